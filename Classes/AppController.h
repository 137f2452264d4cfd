#pragma once
// The top of the program: the application delegate and the frame driver that
// calls the engine once per display tick. StartZorva initialises the engine,
// starts the frame driver (a display link every second refresh on system 3.1
// and later, a pacing thread before that), registers for accelerometer
// readings and draws the first two frames. Every tick then runs Repaint: the
// input step, one player-loop step, the orientation check and the
// accelerometer watchdog. Focus loss and gain pause and resume the engine.
// Main thread only (the pacing thread only hands ticks to it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Application.h"

class AppController;

// The launch step: the publisher SDK installs its own, which must call
// StartZorva first and then set itself up. Without one the delegate's own
// ApplicationDidFinishLaunching runs.
typedef void AppLaunchHook(AppController& controller);
void SetAppLaunchHook(AppLaunchHook* hook);

// The application's other platform events, for the publisher SDK's bridge:
// opened URLs and the remote-notification events. Empty: ignored.
struct AppEventHooks
{
    std::function<bool(const std::string& url)> handleOpenURL;
    std::function<void(const std::vector<uint8_t>& deviceToken)> didRegisterForRemoteNotifications;
    std::function<void(const std::string& error)> didFailToRegisterForRemoteNotifications;
    std::function<void(const std::string& payload)> didReceiveRemoteNotification;
};
void SetAppEventHooks(const AppEventHooks& hooks);

class AppController : public ApplicationDelegate, public AccelerometerDelegate
{
public:
    // bundlePath: the application bundle; dataFolder: its "Data" unless given;
    // systemVersion: the device's system version ("4.3").
    AppController(std::string bundlePath, std::string dataFolder, std::string systemVersion);
    ~AppController() override;

    void DidFinishLaunching() override;
    void DidFinishLaunchingWithOptions(const ApplicationLaunchOptions& options) override;
    const ApplicationLaunchOptions& GetLaunchOptions() const { return m_LaunchOptions; }
    bool HandleOpenURL(const std::string& url) override;
    void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) override;
    void DidFailToRegisterForRemoteNotifications(const std::string& error) override;
    void DidReceiveRemoteNotification(const std::string& payload) override;
    void ApplicationDidFinishLaunching();
    void StartZorva();
    void Repaint();
    void RepaintDisplayLink();
    void StartRendering();
    void RegisterAccelerometer();

    void DidAccelerate(float x, float y, float z, double timestamp) override;
    void WillResignActive() override;
    void DidBecomeActive() override;
    void WillTerminate() override;
    void DidReceiveMemoryWarning() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    int GetFramesDrawn() const override;

private:
    std::string m_BundlePath;
    std::string m_DataFolder;
    std::string m_SystemVersion;
    std::unique_ptr<DisplayLink> m_DisplayLink;
    ApplicationLaunchOptions m_LaunchOptions;
};

// Numeric comparison of dotted versions ("4.10" is newer than "4.9"); true
// when version is not smaller than minimum.
bool IsSystemVersionAtLeast(const std::string& version, const std::string& minimum);
