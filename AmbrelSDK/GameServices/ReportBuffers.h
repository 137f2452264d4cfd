#pragma once
// The report buffers: achievements and scores (with the "Achievement" popup
// and the mirror to Game Center), the download stamps of leaderboards, and
// offer installations. Reports are signed null posts queued in the session's
// post outbox; what the buffers remember lives in the data store.
// Main thread only.
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVValue.h"

class QVAchievementBuffer
{
public:
    QVAchievementBuffer();

    bool postAchievement(const std::string& achievementId, bool obtained,
                         const std::optional<std::string>& description, bool alwaysPopup,
                         const std::string& gameCenterAchievementId);
    void postLeaderboardResult(double score, const std::string& leaderboardId, bool lowestValFirst,
                               const std::string& gameCenterLeaderboardId, bool isTimeBased);
    // Queue the request whatever was sent before; true when it was queued.
    bool doPostAchievement(const std::string& achievementId, bool obtained);
    bool doPostLeaderboardResult(double score, const std::string& leaderboardId);
    void clearPostQueueForAchievementId(const std::string& achievementId);
    void clearPostQueueForLeaderboardId(const std::string& leaderboardId);
    void clearLeaderboardCacheForLeaderboardId(const std::string& leaderboardId);
    // True when the Pacific day of the month changed since the previous score of this run.
    bool logTimeAndPassedMidnightPST();
    void clearBuffer();

    void loadFromFile();
    void writeToFile();

    const QVValue& previousValueDict() const { return _previousValueDict; }
    const QVValue& popupDictionary() const { return _popupDictionary; }

private:
    QVValue _previousValueDict;
    QVValue _popupDictionary;
    QVValue _havePostedThisSessionDict = QVValue::NewDictionary();
    int _lastPostDay = 0; // day of the month in Pacific time; 0: no score yet this run
};

class QVLeaderboardBuffer
{
public:
    QVLeaderboardBuffer();
    // Seconds since 1970 of the last successful download, or nothing.
    std::optional<double> timestampForLeaderboard(const std::string& leaderboardId) const;
    void setTimestampForLeaderboard(const std::string& leaderboardId);
    void clearBuffer();

private:
    void writeToFile();
    QVValue _leaderboardsDict;
};

class QVOffersBuffer
{
public:
    QVOffersBuffer();
    void postOffer(const std::string& offerId);
    bool doPostOffer(const std::string& offerId);
    void clearPostQueueForOfferId(const std::string& offerId);
    void clearBuffer();

private:
    void writeToFile();
    QVValue _offersDict;
};

// The Pacific (America/Los_Angeles) day of the month at a time in seconds since 1970.
int QVPacificDayOfMonth(double secondsSince1970);
