#pragma once
// The native half of the script bridge: it takes over the application's
// launch (the engine starts first, then the SDK session), runs the scripts'
// commands from the preferences key "QVCommands" on a 0.2-second timer,
// answers the query under "QVCommandWithReturn" before the scripts' write
// returns, and writes what the SDK reports under the notification keys.
//
// Commands are joined by "!<->!", fields by "|"; the value is taken and the
// key removed once, before the first command, so that a command appended
// while a batch runs waits for the next tick. A command with too few fields
// is reported and not called; one with extra fields is reported and called.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "Platform/Application.h"
#include "Platform/PlatformAlertView.h"

class AppController;

class AmbrelAppBridge : public AmbrelSessionDelegate,
                        public AmbrelPlayerDelegate,
                        public AmbrelVirtualGoodsDelegate,
                        public AmbrelLeaderboardDelegate,
                        public AmbrelAchievementDelegate
{
public:
    static AmbrelAppBridge& Shared();

    // The launch sequence; startEngine is the shell's StartZorva.
    void Launch(const QVValue& launchOptions, const std::function<void()>& startEngine);
    void ClearCommandChannels();
    void ProcessCommandChannels();
    void UpdateStartedFromChallenge();
    void ObserveQuery();
    static int OrientationFromString(const std::string& name); // 0: none
    void DidRotate();
    bool HandleOpenURL(const std::string& url);

    // One command's fields, as the timer runs it.
    void RunCommand(const std::vector<std::string>& fields);

    // Delegate operations: notification writes.
    void AmbreliPadPopoversActivated(bool activated) override;
    void AmbrelUiDeactivated() override;
    void SplashScreenFinishedWithActivateAmbrel(bool activate) override;
    void ChallengeStartedWithGameConfig(const QVValue& config) override;
    void AmbrelPlayerInfoUpdatedWithSuccess(bool success) override;
    void AmbrelVirtualGoodsInfoUpdatedWithSuccess(bool success) override;
    void AmbrelLeaderboardUpdated(const std::string& leaderboardId, int leaderboardType) override;
    void AmbrelAchievementsUpdated() override;

    bool IsGameCenterFlagOn() const { return m_GameCenter; }
    void SetGameCenterFlag(bool on) { m_GameCenter = on; }
    int GetCommandTimer() const { return m_CommandTimer; }
    // Count reports made so far (tests).
    int GetCountReports() const { return m_CountReports; }
    // Forgets the timer, observers and flags (tests).
    void Reset();
    // An alert telling the player that the service cannot be reached (one at a time).
    void TellServiceUnreachable();

private:
    void CountReport(const char* message);
    void PausePlayer();

    bool m_StartedFromChallenge = false;
    bool m_GameCenter = false;
    int m_PreviousOrientation = 3;
    int m_CommandTimer = 0;
    int m_QueryObserver = 0;
    int m_CountReports = 0;
    std::unique_ptr<PlatformAlertView> m_UnreachableNotice;
};

// The player's pause, as the shell offers it (tests put their own).
typedef void AmbrelPauseFunction(bool paused);
void SetAmbrelPauseFunction(AmbrelPauseFunction* pause);

// Installs the bridge as the shell's launch step and the receiver of its
// opened URLs and remote-notification events.
void InstallAmbrelBridge();
// The launch options as the SDK takes them: "url" (text) and
// "remoteNotification" (the payload's dictionary), each only when given.
QVValue AmbrelLaunchOptions(const ApplicationLaunchOptions& options);

// Splits a command value: commands at "!<->!", fields at "|".
std::vector<std::string> SplitAmbrelCommands(const std::string& value);
std::vector<std::string> SplitAmbrelFields(const std::string& command);
