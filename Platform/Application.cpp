/*
 * Connects SDL and a recorded input replay to the application's delegate, touch responder, text
 * handler and display links. ApplicationMain starts the video, picks the clock, calls the
 * delegate's launch and then loops: RunPendingSources delivers the waiting input, and NextDueLink
 * picks the display link to fire or sleep for. Live and replayed touches both pass through
 * DeliverTouch, which keeps the table of fingers that are down. The state is file-wide and
 * unlocked, so it belongs to the thread that called InitPlatformVideo; the exception is the action
 * queue, through which other threads hand work over under a mutex.
 */
#include "Platform/Application.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Clock.h"
#include "Platform/DeviceOrientation.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformOverlay.h"
#include "Platform/PlatformViews.h"
#include "Platform/RunLoop.h"
#include "Platform/WebView.h"

namespace
{
const double kRefreshPeriod = 1.0 / 60.0;
const double kPacingPeriod = 1.0 / 30.0;
// Serves twice in ComputePacingSleep: as the overrun that is tolerated and as the sleep given
// beyond it, in seconds.
const double kPacingOverrun = 0.001;
// Two taps count as one double tap within this time and distance (points).
const double kMultiTapSeconds = 0.35;
const float kMultiTapDistance = 20.0f;
const float kKeyboardHeight = 216.0f;
// Replayed fingers live beside SDL's touch devices under this device number.
const int64_t kReplayTouchDevice = -1000;

bool gVideoReady = false;
bool gHeadless = true;
// Set by InitPlatformVideo to its calling thread; PerformOnMainThreadAndWait compares against it.
std::thread::id gMainThread;
ApplicationDelegate* gDelegate = nullptr;

FakeTimeSource gFixedClock;
bool gFixedClockInstalled = false;
double gFixedFrameTime = 0.0;

// Must be in ascending frame order, because delivery stops at the first event that is not yet due.
std::vector<InputReplayEvent> gReplay;
size_t gReplayNext = 0;

// Scheduled links, not owned. A link takes itself out in Invalidate, which its destructor also
// calls, so no pointer outlives its link.
std::vector<DisplayLink*> gLinks;

TouchResponder* gResponder = nullptr;
float gViewWidth = 0.0f, gViewHeight = 0.0f, gContentScale = 1.0f;

// A finger that is down. x and y hold its last reported position, which becomes previousX and
// previousY of its next touch.
struct Finger
{
    uintptr_t identity;
    float x, y;
    int tapCount;
};
std::map<std::pair<int64_t, int64_t>, Finger> gFingers;
// Starts at 1 because an identity must be non-zero; numbers are not reused when a finger lifts.
uintptr_t gNextIdentity = 1;
struct
{
    // Far enough in the past that the first touch cannot count as a second tap.
    double time = -1000.0;
    float x = 0.0f, y = 0.0f;
    int count = 0;
} gLastTap;

// Lives on the stack of the thread waiting in PerformOnMainThreadAndWait, so the pointer is good
// only until that thread sees done set. Read and write done under gMainQueueMutex.
struct MainThreadAction
{
    const std::function<void()>* action;
    bool done;
};
// Never destroyed: a pacing thread may still wait on them when the process exits
// from inside a frame, and destroying a waited-on condition blocks the exit.
std::mutex& gMainQueueMutex = *new std::mutex;
std::condition_variable& gMainQueueDone = *new std::condition_variable;
std::deque<MainThreadAction*>& gMainQueue = *new std::deque<MainThreadAction*>;

TextInputHandler* gTextHandler = nullptr;
bool gTextInputActive = false;
enum KeyboardNotification
{
    kKeyboardShow,
    kKeyboardHide
};
std::vector<KeyboardNotification> gKeyboardNotifications;

// Turns one finger change into an ApplicationTouch, working out its identity, previous position
// and tap count from gFingers and gLastTap. Coordinates are view points with y down.
void DeliverTouch(std::pair<int64_t, int64_t> key, int phase, float x, float y)
{
    if (gResponder == nullptr)
        return;
    const double now = GetPlatformTimeSeconds();
    auto found = gFingers.find(key);
    if (phase == 0)
    {
        // A begin for a finger still down (a replay that forgot its end) ends the old touch first.
        if (found != gFingers.end())
            DeliverTouch(key, 4, found->second.x, found->second.y);
        // Compares with where and when the last touch ended. If a tap with count 1 ended at (100,
        // 100) at 10.0 s, a begin at (110, 105) at 10.2 s gets count 2, while one at 10.5 s starts
        // again at 1.
        const bool nearLastTap = now - gLastTap.time <= kMultiTapSeconds &&
                                 std::fabs(x - gLastTap.x) <= kMultiTapDistance &&
                                 std::fabs(y - gLastTap.y) <= kMultiTapDistance;
        found =
            gFingers.emplace(key, Finger{gNextIdentity++, x, y, nearLastTap ? gLastTap.count + 1 : 1}).first;
    }
    else if (found == gFingers.end())
        return; // no begin was seen for it
    Finger& finger = found->second;
    ApplicationTouch touch;
    touch.identity = finger.identity;
    touch.phase = phase;
    touch.previousX = finger.x;
    touch.previousY = finger.y;
    touch.x = finger.x = x;
    touch.y = finger.y = y;
    touch.timestamp = now;
    touch.tapCount = finger.tapCount;
    // Collected before the erase below, so a touch that ends or is cancelled is still among all
    // the touches reported with it.
    std::vector<uintptr_t> all;
    for (const auto& entry : gFingers)
        all.push_back(entry.second.identity);
    if (phase == 3 || phase == 4)
    {
        // A cancelled touch leaves gLastTap alone, so it cannot be the first half of a double tap.
        if (phase == 3)
        {
            gLastTap.time = now;
            gLastTap.x = x;
            gLastTap.y = y;
            gLastTap.count = finger.tapCount;
        }
        // Ends the life of the finger reference; the responder gets the copy in touch.
        gFingers.erase(found);
    }
    gResponder->TouchesChanged({touch}, all);
}

HardwareKeyHandler gKeyHandler = nullptr;

// The web view last added to the view tree under view, or null.
PlatformWebView* FindWebView(PlatformView& view)
{
    // Goes backwards through the subviews and looks inside each one before testing the subview
    // itself, so a nested web view wins over the one that contains it.
    const std::vector<PlatformView*>& subviews = view.GetSubviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    {
        if (PlatformWebView* found = FindWebView(**it))
            return found;
        if (auto* web = dynamic_cast<PlatformWebView*>(*it))
            return web;
    }
    return nullptr;
}

// The window closed (by a person or a replay): the application terminates.
void CloseWindow()
{
    if (gDelegate == nullptr)
        return;
    gDelegate->WillTerminate();
    std::exit(0);
}

bool DeliverDueReplayEvents()
{
    // Read once, so the limit stays fixed for this pass. With 4 frames drawn, events of frame 5
    // and earlier go out and those of frame 6 wait.
    const int framesDrawn = gDelegate != nullptr ? gDelegate->GetFramesDrawn() : 0;
    bool handled = false;
    while (gReplayNext < gReplay.size() && gReplay[gReplayNext].frame <= framesDrawn + 1)
    {
        // The index moves on before the event is handled, so each event is delivered once, even
        // when nobody is there to take it.
        const InputReplayEvent& event = gReplay[gReplayNext++];
        handled = true;
        switch (event.kind)
        {
        case InputReplayEvent::kTouch:
        {
            // Surface pixels with y up to view points with y down.
            const float scale = gContentScale > 0.0f ? gContentScale : 1.0f;
            // With a scale of 2 and a view height of 480, surface pixel (100, 200) becomes view
            // point (50, 380).
            DeliverTouch({kReplayTouchDevice, event.finger}, event.phase, event.x / scale,
                         gViewHeight - event.y / scale);
            break;
        }
        case InputReplayEvent::kAcceleration:
            // Also makes the sensor available when the settings started without one. The reading
            // goes out later, when the accelerometer's interval has passed.
            Accelerometer::Shared().SetReading(true, event.x, event.y, event.z);
            break;
        case InputReplayEvent::kKey:
            if (gKeyHandler != nullptr)
                gKeyHandler(event.keyCode, event.keyDown);
            break;
        case InputReplayEvent::kOrientation:
        {
            SetDeviceOrientation(event.orientation);
            PlatformNotification notification;
            notification.name = kDeviceOrientationDidChangeNotification;
            PostNotification(notification);
            break;
        }
        case InputReplayEvent::kKeyboardText:
            if (gTextInputActive && gTextHandler != nullptr)
                gTextHandler->ReplaceText(event.text);
            break;
        case InputReplayEvent::kLink:
            if (PlatformWebView* web = FindWebView(GetApplicationWindow()))
            {
                const std::vector<std::string> links = web->GetLinks();
                // The cast turns a negative index into a huge one, so this single comparison
                // refuses both ends of the range.
                if (size_t(event.keyCode) < links.size())
                    web->FollowLink(links[size_t(event.keyCode)]);
            }
            break;
        case InputReplayEvent::kKeyboardDone:
            if (gTextInputActive && gTextHandler != nullptr)
                gTextHandler->PressDone();
            break;
        case InputReplayEvent::kClose:
            CloseWindow();
            break;
        }
    }
    return handled;
}

void HandleSDLEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        CloseWindow();
        break;
    case SDL_WINDOWEVENT:
        if (gDelegate != nullptr && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            gDelegate->WillResignActive();
        else if (gDelegate != nullptr && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            gDelegate->DidBecomeActive();
        break;
    case SDL_APP_LOWMEMORY:
        if (gDelegate != nullptr)
            gDelegate->DidReceiveMemoryWarning();
        break;
    case SDL_APP_DIDENTERBACKGROUND:
        if (gDelegate != nullptr)
            gDelegate->DidEnterBackground();
        break;
    case SDL_APP_WILLENTERFOREGROUND:
        if (gDelegate != nullptr)
            gDelegate->WillEnterForeground();
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        // Phases as ApplicationTouch numbers them: 0 began, 1 moved, 3 ended.
        const int phase = event.type == SDL_FINGERDOWN ? 0 : event.type == SDL_FINGERUP ? 3 : 1;
        DeliverTouch({event.tfinger.touchId, event.tfinger.fingerId}, phase, event.tfinger.x * gViewWidth,
                     event.tfinger.y * gViewHeight);
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        // A desktop's stand-in for dragging the overlay's lists.
        SDL_Window* window = SDL_GetWindowFromID(event.wheel.windowID);
        int mouseX = 0, mouseY = 0, width = 0, height = 0;
        SDL_GetMouseState(&mouseX, &mouseY);
        if (window != nullptr)
            SDL_GetWindowSize(window, &width, &height);
        // Also catches a window that was not found, whose sizes stayed 0, before the divisions
        // below.
        if (width <= 0 || height <= 0)
            break;
        float lines = float(event.wheel.y);
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            lines = -lines;
        OverlayTakesWheel(mouseX * gViewWidth / width, mouseY * gViewHeight / height, lines,
                          GetStatusBarOrientation());
        break;
    }
    case SDL_TEXTINPUT:
        if (gTextInputActive && gTextHandler != nullptr)
            gTextHandler->InsertText(event.text.text);
        break;
    case SDL_KEYDOWN:
        // Only editing keys are handled here; typed characters come as SDL_TEXTINPUT, so handling
        // them here too would insert them twice.
        if (!gTextInputActive || gTextHandler == nullptr)
            break;
        if (event.key.keysym.sym == SDLK_BACKSPACE)
            gTextHandler->DeleteBackward();
        else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            gTextHandler->InsertReturn();
        break;
    default:
        break;
    }
}

bool RunMainThreadActions()
{
    std::unique_lock<std::mutex> lock(gMainQueueMutex);
    bool handled = false;
    while (!gMainQueue.empty())
    {
        MainThreadAction* entry = gMainQueue.front();
        gMainQueue.pop_front();
        // The action runs unlocked, so other threads can queue more meanwhile; this loop then
        // picks those up too. The lock is taken again before done is set, and entry must not be
        // touched once the waiter can get the lock, as it may be gone.
        lock.unlock();
        (*entry->action)();
        lock.lock();
        entry->done = true;
        gMainQueueDone.notify_all();
        handled = true;
    }
    return handled;
}

bool DeliverKeyboardNotifications()
{
    if (gKeyboardNotifications.empty())
        return false;
    std::vector<KeyboardNotification> pending;
    // Swapped out first, so a handler that starts or stops text input adds to the next delivery
    // and does not disturb this loop. Without a handler the notifications are dropped.
    pending.swap(gKeyboardNotifications);
    for (KeyboardNotification notification : pending)
    {
        if (gTextHandler == nullptr)
            continue;
        if (notification == kKeyboardShow)
            gTextHandler->KeyboardDidShow(0.0f, gViewHeight - kKeyboardHeight, gViewWidth, kKeyboardHeight);
        else
            gTextHandler->KeyboardWillHide();
    }
    return true;
}

// The unpaused link with the earliest fire time, or null. It need not be due yet: the caller
// compares the time. On a tie the link added first wins.
DisplayLink* NextDueLink()
{
    DisplayLink* next = nullptr;
    for (DisplayLink* link : gLinks)
        if (!link->IsPaused() && (next == nullptr || link->GetNextFire() < next->GetNextFire()))
            next = link;
    return next;
}
} // namespace

const char* const kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

void SetTouchResponder(TouchResponder* responder, float viewWidth, float viewHeight, float contentScale)
{
    gResponder = responder;
    gViewWidth = viewWidth;
    gViewHeight = viewHeight;
    gContentScale = contentScale;
}

bool InitPlatformVideo(bool headless)
{
    // A later call keeps the first call's driver, whatever its headless argument says.
    if (gVideoReady)
        return true;
    gMainThread = std::this_thread::get_id();
    // Mouse presses stand for a finger; SDL's own touch-to-mouse events are not read.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    // The driver hint has to be set before SDL_Init, which chooses the driver.
    if (headless)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        fprintf(stderr, "SDL could not start its video: %s\n", SDL_GetError());
        return false;
    }
    gHeadless = headless;
    gVideoReady = true;
    return true;
}

bool IsPlatformVideoHeadless()
{
    return gHeadless;
}

void SetFixedFrameTime(double seconds)
{
    gFixedFrameTime = seconds > 0.0 ? seconds : 0.0;
    if (gFixedFrameTime > 0.0 && !gFixedClockInstalled)
    {
        // Seeded from the current clock before it is installed, so time carries on from the
        // present value. After the installation GetClockTicks would read the fake clock itself.
        // Changing from one positive frame time to another keeps the running fake clock.
        gFixedClock.SetTicks(GetClockTicks());
        InstallTimeSource(&gFixedClock);
        gFixedClockInstalled = true;
    }
    else if (gFixedFrameTime == 0.0 && gFixedClockInstalled)
    {
        InstallTimeSource(nullptr);
        gFixedClockInstalled = false;
    }
}

double GetFixedFrameTime()
{
    return gFixedFrameTime;
}

void PassFrameTime()
{
    // In the fixed-clock mode time stands still between these calls, so double-tap times and
    // accelerometer intervals only pass through them.
    if (gFixedClockInstalled)
        gFixedClock.AdvanceSeconds(gFixedFrameTime);
}

double GetPlatformTimeSeconds()
{
    ClockTimebase timebase;
    if (!GetClockTimebase(timebase))
        return 0.0;
    // Ticks times numer / denom are nanoseconds: 24,000,000 ticks at 125/3 make 1e9 ns, or 1 s.
    // Converting to double first keeps the product from overflowing an integer.
    return double(GetClockTicks()) * timebase.numer / timebase.denom / 1e9;
}

bool RunPendingSources()
{
    bool handled = false;
    if (gVideoReady)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
            HandleSDLEvent(event);
            handled = true;
        }
    }
    // The |= operator does not short-circuit, so each source runs whatever the earlier ones
    // answered. Keyboard notifications follow the input, so text input started by a touch is
    // announced in the same pass, and a replayed acceleration is stored before the accelerometer
    // is asked.
    handled |= DeliverDueReplayEvents();
    handled |= DeliverKeyboardNotifications();
    handled |= Accelerometer::Shared().DeliverDueReading(GetPlatformTimeSeconds());
    handled |= RunMainThreadActions();
    // A changed number of pending performs is what counts as work done by the run loop.
    const int pendingBefore = GetPendingPerformCount();
    RunMainRunLoopOnce();
    handled |= GetPendingPerformCount() != pendingBefore;
    return handled;
}

int ApplicationMain(const ApplicationSettings& settings, ApplicationDelegate& delegate)
{
    if (!InitPlatformVideo(settings.headless))
        return 1;
    // The clock is chosen before the launch, because a display link added there computes its first
    // fire time from it.
    SetFixedFrameTime(settings.fixedFrameTime);
    gReplay = settings.replay;
    gReplayNext = 0;
    Accelerometer::Shared().SetReading(settings.hasAccelerometer, settings.acceleration[0],
                                       settings.acceleration[1], settings.acceleration[2]);
    gDelegate = &delegate;
    delegate.DidFinishLaunchingWithOptions(settings.launchOptions);
    for (;;)
    {
        RunPendingSources();
        DisplayLink* link = NextDueLink();
        const double now = GetPlatformTimeSeconds();
        // On the fixed clock the earliest link fires without waiting for its time; the fire times
        // then only decide the order between links.
        if (link != nullptr && (gFixedClockInstalled || link->GetNextFire() <= now))
        {
            link->Fire(now);
            continue;
        }
        // Sleep until the next refresh, waking for events (and, without a link,
        // for actions a pacing thread queues).
        double wait = link != nullptr ? link->GetNextFire() - now : 0.001;
        // Capped at 0.1 s because an action queued by another thread does not wake SDL's wait.
        wait = std::clamp(wait, 0.0, 0.1);
        // A null event leaves what arrived in SDL's queue for the next RunPendingSources. The 1 ms
        // minimum keeps a wait that truncates to 0, such as 0.0005 s, from spinning.
        SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(wait * 1000.0)));
    }
}

DisplayLink::DisplayLink(std::function<void()> target) : m_Target(std::move(target)) {}

DisplayLink::~DisplayLink()
{
    Invalidate();
}

void DisplayLink::SetFrameInterval(int interval)
{
    // An interval of 0 would give a period of 0. A new interval takes effect when the next fire
    // time is computed, not on the one already set.
    m_Interval = std::max(1, interval);
}

void DisplayLink::AddToRunLoop()
{
    // A second entry in gLinks is refused, and the pending fire time stays as it was.
    if (m_Scheduled)
        return;
    m_Scheduled = true;
    m_NextFire = GetPlatformTimeSeconds() + m_Interval * kRefreshPeriod;
    gLinks.push_back(this);
}

void DisplayLink::Invalidate()
{
    // Does nothing for a link that is not scheduled. The loop is not walking gLinks while a target
    // runs, so a target may invalidate its own link.
    gLinks.erase(std::remove(gLinks.begin(), gLinks.end(), this), gLinks.end());
    m_Scheduled = false;
}

void DisplayLink::Fire(double now)
{
    const double period = m_Interval * kRefreshPeriod;
    // After a long stall the link skips the refreshes it missed instead of catching up.
    m_NextFire = m_NextFire + period < now ? now + period : m_NextFire + period;
    if (m_Target)
        m_Target();
}

void PerformOnMainThreadAndWait(const std::function<void()>& action)
{
    // Queuing from the main thread would wait for a queue that only this thread empties. Before
    // the video is up no main thread is known, so the action runs on the caller.
    if (!gVideoReady || std::this_thread::get_id() == gMainThread)
    {
        action();
        return;
    }
    MainThreadAction entry{&action, false};
    std::unique_lock<std::mutex> lock(gMainQueueMutex);
    gMainQueue.push_back(&entry);
    // All waiters share one condition, so each checks its own done flag. The caller must not hold
    // a lock that the main thread needs to reach or run the action.
    gMainQueueDone.wait(lock, [&entry] { return entry.done; });
}

double ComputePacingSleep(double frameSeconds)
{
    // A frame of 0.020 s leaves about 0.0133 s to sleep; 0.034 s overruns by under 1 ms and gives
    // 0; 0.040 s gives 0.001 s.
    const double remaining = kPacingPeriod - frameSeconds;
    if (remaining < -kPacingOverrun)
        return kPacingOverrun;
    return remaining > 0.0 ? remaining : 0.0;
}

Accelerometer& Accelerometer::Shared()
{
    static Accelerometer accelerometer;
    return accelerometer;
}

void Accelerometer::SetDelegate(AccelerometerDelegate* delegate)
{
    m_Delegate = delegate;
}

void Accelerometer::SetReading(bool available, float x, float y, float z)
{
    m_Available = available;
    m_Reading[0] = x;
    m_Reading[1] = y;
    m_Reading[2] = z;
}

bool Accelerometer::DeliverDueReading(double now)
{
    if (m_Delegate == nullptr || !m_Available)
        return false;
    // A negative m_LastDelivery means nothing was delivered yet, so the first reading goes out at
    // once. The 1e-9 absorbs rounding when frame times add up to just under the interval.
    if (m_LastDelivery >= 0.0 && now - m_LastDelivery < m_UpdateInterval - 1e-9)
        return false;
    // Counted from the actual delivery, so intervals missed in a stall are not made up.
    m_LastDelivery = now;
    m_Delegate->DidAccelerate(m_Reading[0], m_Reading[1], m_Reading[2], now);
    return true;
}

void SetTextInputHandler(TextInputHandler* handler)
{
    gTextHandler = handler;
}

void StartTextInput()
{
    if (gVideoReady)
        SDL_StartTextInput();
    gTextInputActive = true;
    // Queued instead of called, so the handler in place at delivery gets it, even one set after
    // this call.
    gKeyboardNotifications.push_back(kKeyboardShow);
}

void StopTextInput()
{
    // A stop without a start announces no hiding keyboard.
    if (!gTextInputActive)
        return;
    if (gVideoReady)
        SDL_StopTextInput();
    gTextInputActive = false;
    gKeyboardNotifications.push_back(kKeyboardHide);
}

bool IsTextInputActive()
{
    return gTextInputActive;
}

void SetHardwareKeyHandler(HardwareKeyHandler handler)
{
    gKeyHandler = handler;
}
