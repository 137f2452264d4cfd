#pragma once
// The Game Center outbox: scores and achievements mirrored to the game
// network wait here per player (the player id when queued, or "none"), go out
// two at a time while the network is reachable and that player is signed in,
// and are kept in the archive "GCPostManager" across launches. A report the
// network refused is skipped until retryAllPosts or the next launch.
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVSessionServices.h"

struct QVGameCenterReport
{
    enum Kind
    {
        kScore,
        kAchievement,
    };
    Kind kind = kScore;
    std::string identifier; // leaderboard category or achievement id
    int64_t value = 0;      // scores
    double percent = 0.0;   // achievements
};
typedef std::shared_ptr<QVGameCenterReport> QVGameCenterReportRef;

// The user key of reports queued while no player id is known.
extern const char* const kQVGameCenterNoUser;

// A score as the network takes it: truncated toward zero, saturating at the 64-bit range.
int64_t QVGameCenterScoreValue(double score);

class QVGameCenterPostManager : public QVOutbox
{
public:
    QVGameCenterPostManager();
    ~QVGameCenterPostManager() override;

    void StartPosting() override { startPosting(); }
    void RetryAllPosts() override { retryAllPosts(); }

    void scheduleDataForPost(const QVGameCenterReportRef& report, const std::string& user);
    void clearPostQueueWithGameCenterId(const std::string& identifier, const std::string& user);
    void startPosting();
    void stopPosting() { _isPosting = false; }
    void retryAllPosts();
    void clearData();
    void convertNullUserDataToUseCurrentGameCenterUser();
    void processOutstandingData();

    bool writeToFile();
    void readFromFile();
    std::string saveFilePath() const;

    const std::map<std::string, std::vector<QVGameCenterReportRef>>& outbox() const
    {
        return _serverDataDictionary;
    }
    bool isPosting() const { return _isPosting; }

private:
    void doGameCenterPost(const QVGameCenterReportRef& report, const std::string& user);
    void postItemFinished(const QVGameCenterReportRef& report, const std::string& user, bool success);
    static bool Holds(const std::map<std::string, std::vector<QVGameCenterReportRef>>& lists,
                      const std::string& user, const QVGameCenterReportRef& report);

    std::map<std::string, std::vector<QVGameCenterReportRef>> _serverDataDictionary;
    std::map<std::string, std::vector<QVGameCenterReportRef>> _requestsBeingProcessed;
    std::map<std::string, std::vector<QVGameCenterReportRef>> _requestsFailed;
    bool _isPosting = false;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

// The report builders: each makes its report and queues it for the current
// player ("none" without one), replacing that player's waiting report for the id.
void QVPostGameCenterLeaderboardResult(double score, const std::string& category);
void QVPostGameCenterAchievement(const std::string& identifier, bool obtained);
void QVPostGameCenterAchievementProgress(double percent, const std::string& identifier);
