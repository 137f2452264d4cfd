#pragma once
// The application object the phone's platform gave: its event loop with the
// display link, the touches, the accelerometer, the focus changes and the
// text input of the on-screen keyboard, here over SDL2. With a display SDL
// makes a real window; headless it uses SDL's offscreen video driver, so the
// same code runs in tests. Main thread only, except PerformOnMainThreadAndWait.
//
// Time: on the real clock display links fire at 60 Hz divided by their frame
// interval and the loop sleeps in between. In the fixed-clock mode (for
// tests) nothing sleeps: the platform clock is a fake one that advances by
// the fixed frame time each time PassFrameTime is called, and display links
// fire back to back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/InputReplay.h"

// One touch as one event reports it.
struct ApplicationTouch
{
    uintptr_t identity = 0;                   // non-zero, the same from the touch's begin to its end
    int phase = 0;                            // 0 began, 1 moved, 3 ended, 4 cancelled
    float x = 0.0f, y = 0.0f;                 // view points, y down
    float previousX = 0.0f, previousY = 0.0f; // view points, y down
    double timestamp = 0.0;                   // seconds on the platform clock
    int tapCount = 1;
};

// The view that takes the touches (the GL view).
class TouchResponder
{
public:
    virtual ~TouchResponder() {}
    // changed: this event's touches; allTouches: every touch the event knows,
    // the changed ones included.
    virtual void TouchesChanged(const std::vector<ApplicationTouch>& changed,
                                const std::vector<uintptr_t>& allTouches) = 0;
};

// The view's size in points and its pixels per point: SDL's finger positions
// (fractions of the window) and replayed positions (surface pixels, y up) are
// turned into view points with it.
void SetTouchResponder(TouchResponder* responder, float viewWidth, float viewHeight, float contentScale);

// What the application was started with: the URL that opened it and the
// remote notification that started it (its payload as JSON text); empty when none.
struct ApplicationLaunchOptions
{
    std::string url;
    std::string remoteNotification;
};

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() {}
    virtual void DidFinishLaunching() {}
    // The launch with its options; without an override, DidFinishLaunching.
    virtual void DidFinishLaunchingWithOptions(const ApplicationLaunchOptions& options) { DidFinishLaunching(); }
    // A URL of the application's schemes opened while it runs.
    virtual bool HandleOpenURL(const std::string& url) { return false; }
    // The three remote-notification events (the payload as JSON text).
    virtual void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) {}
    virtual void DidFailToRegisterForRemoteNotifications(const std::string& error) {}
    virtual void DidReceiveRemoteNotification(const std::string& payload) {}
    virtual void WillResignActive() {}
    virtual void DidBecomeActive() {}
    // The process ends after it returns.
    virtual void WillTerminate() {}
    virtual void DidReceiveMemoryWarning() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    // Frames drawn so far; replayed events of frame n arrive once n - 1 frames were drawn.
    virtual int GetFramesDrawn() const { return 0; }
};

struct ApplicationSettings
{
    bool headless = true;
    // > 0: the fixed-clock mode with frames of this many seconds.
    double fixedFrameTime = 0.0;
    // What the accelerometer reads (in g) until a replayed reading changes it.
    bool hasAccelerometer = true;
    float acceleration[3] = {0.0f, 0.0f, -1.0f};
    std::vector<InputReplayEvent> replay;
    ApplicationLaunchOptions launchOptions;
};

// Runs the application: video and events up, the delegate's launch, then the
// event loop until the process ends. Answers 1 (with the reason on stderr)
// when SDL cannot start.
int ApplicationMain(const ApplicationSettings& settings, ApplicationDelegate& delegate);

// Starts SDL's video (the offscreen driver when headless) once per process;
// ApplicationMain does this itself, tests call it directly.
bool InitPlatformVideo(bool headless);
bool IsPlatformVideoHeadless();
// Installs the fake clock of the fixed-clock mode (tests; ApplicationMain does
// it from its settings). 0 goes back to the real clock.
void SetFixedFrameTime(double seconds);
double GetFixedFrameTime();
// The frame's time passes: the fixed clock advances by one frame time; on
// the real clock nothing happens.
void PassFrameTime();

// Delivers what is waiting: window, touch and text events, replayed events
// that are due, accelerometer readings that are due, actions performed on the
// main thread, and the main run loop's own sources. True when anything was handled.
bool RunPendingSources();

// A timer synchronised to the screen's 60 Hz refresh.
class DisplayLink
{
public:
    explicit DisplayLink(std::function<void()> target);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Fires every interval-th refresh; at least 1.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_Interval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    void AddToRunLoop();
    void Invalidate();

    // The loop's side.
    bool IsScheduled() const { return m_Scheduled; }
    double GetNextFire() const { return m_NextFire; }
    void Fire(double now);

private:
    std::function<void()> m_Target;
    int m_Interval = 1;
    bool m_Paused = false;
    bool m_Scheduled = false;
    double m_NextFire = 0.0;
};

// Runs the action on the main thread at its next RunPendingSources and
// returns when it has run. From the main thread itself it runs at once.
void PerformOnMainThreadAndWait(const std::function<void()>& action);

// Seconds a pacing thread sleeps after a frame that took frameSeconds of a
// 1/30 s period: the rest of the period, 1 ms after an overrun of more than
// 1 ms, nothing after a smaller overrun.
double ComputePacingSleep(double frameSeconds);

// Posted (Platform/NotificationCenter.h) when the device's physical orientation changes.
extern const char* const kDeviceOrientationDidChangeNotification;

// Seconds on the platform clock (Platform/Clock.h).
double GetPlatformTimeSeconds();

class AccelerometerDelegate
{
public:
    virtual ~AccelerometerDelegate() {}
    virtual void DidAccelerate(float x, float y, float z, double timestamp) = 0;
};

// The device's one accelerometer: readings go to its delegate every update
// interval while the sensor has a reading.
class Accelerometer
{
public:
    static Accelerometer& Shared();
    void SetDelegate(AccelerometerDelegate* delegate);
    AccelerometerDelegate* GetDelegate() const { return m_Delegate; }
    void SetUpdateInterval(double seconds) { m_UpdateInterval = seconds; }
    double GetUpdateInterval() const { return m_UpdateInterval; }

    // What the sensor reads; without a reading nothing is delivered.
    void SetReading(bool available, float x, float y, float z);
    // Delivers one reading when one is due; true when it did.
    bool DeliverDueReading(double now);

private:
    AccelerometerDelegate* m_Delegate = nullptr;
    double m_UpdateInterval = 0.1;
    double m_LastDelivery = -1.0;
    bool m_Available = false;
    float m_Reading[3] = {0.0f, 0.0f, 0.0f};
};

// The platform's text input behind the on-screen keyboard: SDL's text input
// events while started; return ends the line. The keyboard's did-show and
// will-hide notifications follow a start and a stop at the next pending-sources run.
class TextInputHandler
{
public:
    virtual ~TextInputHandler() {}
    virtual void InsertText(const std::string& utf8) = 0;
    virtual void DeleteBackward() = 0;
    virtual void InsertReturn() = 0;
    // Replayed editing: the whole text becomes utf8; the Done button ends editing.
    virtual void ReplaceText(const std::string& utf8) = 0;
    virtual void PressDone() { InsertReturn(); }
    // The keyboard's frame in view points.
    virtual void KeyboardDidShow(float x, float y, float width, float height) = 0;
    virtual void KeyboardWillHide() = 0;
};

void SetTextInputHandler(TextInputHandler* handler);
// Where hardware keyboard keys go (replayed key lines); none by default.
typedef void (*HardwareKeyHandler)(int code, bool down);
void SetHardwareKeyHandler(HardwareKeyHandler handler);
void StartTextInput();
void StopTextInput();
bool IsTextInputActive();
