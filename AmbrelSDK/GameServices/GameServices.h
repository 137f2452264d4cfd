#pragma once
// The session's game services: its report buffers, its Game Center side
// (availability, the local player, friends, the one-off history upload and
// the network's screens) and the session operations that report achievements,
// scores and offers. InstallAmbrelGameServicesHooks connects them to the
// session, its log-in handler and the script bridge. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/GameServices/ReportBuffers.h"
#include "Platform/GameCenter.h"
#include "Platform/NotificationCenter.h"

struct QVGameServices
{
    QVAchievementBuffer achievementBuffer;
    QVLeaderboardBuffer leaderboardBuffer;
    QVOffersBuffer offersBuffer;
};
// Made on first use (it reads the data store); released with the session's singletons.
QVGameServices& GetQVGameServices();
void ReleaseQVGameServices();

// Session operations.
bool QVPostAchievement(const std::string& achievementId, bool obtained,
                       const std::optional<std::string>& description, bool alwaysPopup,
                       const std::string& gameCenterAchievementId);
void QVPostAchievementProgress(const std::string& achievementId, const std::string& gameCenterId,
                               double percentage, const std::optional<std::string>& description);
void QVPostLeaderboardResult(double score, const std::string& leaderboardId, bool lowestValFirst,
                             const std::string& gameCenterLeaderboardId, bool isTimeBased);
void QVPostOffer(const std::string& offerId);

// The Game Center side of the session.
class QVGameCenterSession
{
public:
    static QVGameCenterSession& sharedInstance();
    static void releaseSharedInstance();
    ~QVGameCenterSession();

    bool isGameCenterAvailableOnDevice() const { return GameCenterIsAvailable(); }
    bool isGameCenterSupportEnabled() const;
    void registerForGameCenterNotifications();
    void unregisterFromGameCenterNotifications();

    void authenticateLocalPlayerWithCompletionHandler(GameCenterErrorHandler handler);
    bool isLocalPlayerAuthenticated() const;
    std::optional<std::string> getGameCenterLocalPlayerID() const;
    std::optional<std::string> getGameCenterLocalPlayerAlias() const;
    bool isGameCenterLocalPlayerUnderAge() const;
    std::optional<std::vector<std::string>> getGameCenterLocalPlayerFriendIDsList();
    void getGameCenterLocalPlayerFriendsListWithCompletionHandler(
        std::function<void(const std::optional<std::vector<GameCenterPlayer>>& players,
                           const std::optional<std::string>& error)>
            handler);

    void doGameCenterLocalPlayerAuthenticationChanged();
    void doGameCenterLocalPlayerChanged();
    void handleGameCenterUserLoginWithID(const std::string& playerId, const std::string& alias);
    void handleGameCenterUserLogout();

    bool canSyncGameCenterData() const;
    void doGameCenterSync();
    void requestHistoricLeaderboardAndAchievementData();
    void postHistoricLeaderboardDataToGameCenter(const PlatformNotification& notification);
    void postHistoricAchievementDataToGameCenter(const PlatformNotification& notification);

    void displayGKLeaderboardViewControllerWithCategory(const std::string& category);
    void displayGKAchievementViewController();
    // Whether the SDK interface already presents a modal screen (none: never).
    std::function<bool()> rootPresentsModal;

private:
    QVGameCenterSession() = default;
    bool m_Registered = false;
    bool m_ScreenShown = false;
    QVFetchObservations m_Observations{this};
};

// Connects the game services to the session, the log-in handler and the bridge.
void InstallAmbrelGameServicesHooks();

// The public offer report.
class AmbrelSessionOffers
{
public:
    static void PostOffer(const std::string& offerId);
};

// Forgets every game-service singleton (tests).
void ReleaseAmbrelGameServicesForTests();
