#pragma once
// The public leaderboard and achievement singletons: they download the
// service's leaderboard tables and the player's achievement document through
// the fetch manager, tell their delegate when a download succeeded, and read
// the lists from the fetch manager's caches. Main thread only.
#include <map>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "Platform/NotificationCenter.h"

enum AmbrelLeaderboardType
{
    AmbrelLeaderboardTypeGlobal = 0,
    AmbrelLeaderboardTypeLastHour = 10,
};

// Forced refreshes wait this long after the last successful download of a
// leaderboard.
constexpr double kAmbrelLeaderboardRefreshSeconds = 1800.0;
// After a download of a URL that left nothing to read, queries wait this long
// before asking again, twice as long after each further such answer, up to
// the refresh time; a forced download does not wait.
constexpr double kAmbrelLeaderboardFirstRetrySeconds = 10.0;

class AmbrelLeaderboards
{
public:
    static AmbrelLeaderboards& sharedInstance();
    static void releaseSharedInstance();

    int categoriesToGet = 0; // 1 top 20, 2 friends' top 20, 4 random 20, 8 the player's entry
    AmbrelLeaderboardDelegate* delegate = nullptr;

    void downloadLeaderboardDataForID(const std::string& leaderboardId, int type = 0, bool force = false);
    // The cached main data for the current categories (null when none); never downloads.
    QVValue dataForLeaderboardID(const std::string& leaderboardId, int type) const;
    QVValue dataForLeaderboardID(const std::string& leaderboardId, int type, bool force);
    QVValue top20EntriesForLeaderboardID(const std::string& leaderboardId, int type = 0, bool force = false);
    QVValue top20FriendsForLeaderboardID(const std::string& leaderboardId, int type = 0, bool force = false);
    QVValue random20ForLeaderboardID(const std::string& leaderboardId, int type = 0, bool force = false);
    QVValue currentUserEntryForLeaderboardID(const std::string& leaderboardId, int type = 0,
                                             bool force = false);

    static QVValue userIdForLeaderboardEntry(const QVValue& entry);
    static QVValue usernameForLeaderboardEntry(const QVValue& entry);
    static int positionForLeaderboardEntry(const QVValue& entry);
    static QVValue percentileRankForLeaderboardEntry(const QVValue& entry);
    static double scoreForLeaderboardEntry(const QVValue& entry);
    static double timeForLeaderboardEntry(const QVValue& entry) { return scoreForLeaderboardEntry(entry); }

    static std::optional<std::string> stringForLeaderboardType(int type);
    static int leaderboardTypeFromString(const std::string& name);
    // Nothing for a type outside 0 to 10 or a URL that cannot be requested.
    std::optional<std::string> urlForLeaderboardID(const std::string& leaderboardId, int type) const;

    void fetchUpdateNotification(const PlatformNotification& notification);
    ~AmbrelLeaderboards();

private:
    AmbrelLeaderboards() = default;
    QVValue listForLeaderboardID(int bit, const char* key, const std::string& leaderboardId, int type,
                                 bool force);
    // A request for the URL is out, or still to be tried.
    bool isDownloading(const std::string& url) const;
    QVFetchObservations m_Observations{this};
    // A URL whose last download ended without data (failed, or an answer that
    // could not be read): when, and how long queries wait before asking again.
    struct Unread
    {
        double since = 0.0;
        double wait = 0.0;
    };
    std::map<std::string, Unread> m_Unread;
};

class AmbrelAchievements
{
public:
    static AmbrelAchievements& sharedInstance();
    static void releaseSharedInstance();

    AmbrelAchievementDelegate* delegate = nullptr;

    std::string urlForAchievements() const;
    // The cached document's main data; starts the one download when none is known.
    QVValue dataForAchievements();
    QVValue getAchievementsUnlocked();
    void fetchUpdateNotification(const PlatformNotification& notification);
    ~AmbrelAchievements();

private:
    AmbrelAchievements() = default;
    QVFetchObservations m_Observations{this};
};

// The cached main data of the fetch manager's object for the URL, as SDK values (null when none).
QVValue QVCachedMainData(const std::string& url);
