#pragma once
// The top of the program: the application delegate and the frame driver that
// calls the engine once per display tick. StartZorva initialises the engine,
// starts the frame driver (a display link every second refresh on system 3.1
// and later, a pacing thread before that), registers for accelerometer
// readings and draws the first two frames. Every tick then runs Repaint: the
// input step, one player-loop step, the orientation check and the
// accelerometer watchdog. Focus loss and gain pause and resume the engine.
// Main thread only (the pacing thread only hands ticks to it).
#include <memory>
#include <string>

#include "Platform/Application.h"

class AppController;

// The launch step: the publisher SDK installs its own, which must call
// StartZorva first and then set itself up. Without one the delegate's own
// ApplicationDidFinishLaunching runs.
typedef void AppLaunchHook(AppController& controller);
void SetAppLaunchHook(AppLaunchHook* hook);

class AppController : public ApplicationDelegate, public AccelerometerDelegate
{
public:
    // bundlePath: the application bundle; dataFolder: its "Data" unless given;
    // systemVersion: the device's system version ("4.3").
    AppController(std::string bundlePath, std::string dataFolder, std::string systemVersion);
    ~AppController() override;

    void DidFinishLaunching() override;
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
};

// Numeric comparison of dotted versions ("4.10" is newer than "4.9"); true
// when version is not smaller than minimum.
bool IsSystemVersionAtLeast(const std::string& version, const std::string& minimum);
