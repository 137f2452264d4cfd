/*
 * Queues Game Center reports per player, saves them to disk and posts those of the signed-in
 * player. The free functions at the end build a report and pass it to Queue, which replaces a
 * waiting report with the same id and schedules the new one. processOutstandingData checks the
 * conditions for sending and starts a few posts, and each successful answer leads to another pass.
 * A report stays in _serverDataDictionary until it is accepted, while two further lists mark it as
 * in flight or refused. Reports are matched by pointer, so a replacement is never confused with
 * the report it replaced.
 */
#include "AmbrelSDK/GameServices/GameCenterOutbox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AmbrelSDK/Core/QVKeyedArchive.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "Platform/GameCenter.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

// Also a key in the saved archive, so reports saved under the old word would no longer be found by
// the conversion if it changed.
const char* const kQVGameCenterNoUser = "none";

// Converting a double outside the 64-bit range to an integer is undefined in C++, so NaN and both
// ends are settled before the cast. For example 12.9 gives 12, -12.9 gives -12 and 1e30 gives the
// largest int64_t.
int64_t QVGameCenterScoreValue(double score)
{
    if (std::isnan(score))
        return 0;
    // As a double this constant rounds up to 2^63, the first value that no longer fits, so >=
    // catches exactly what the cast cannot take.
    if (score >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (score <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(score);
}

namespace
{
// Writes just the number that belongs to the kind. The key names and kind words are the saved
// format that ReportFromValue reads, so both must change together.
QVValue ReportToValue(const QVGameCenterReport& report)
{
    QVValue value = QVValue::NewDictionary();
    QVDictionary& entry = *value.DictionaryValue();
    entry.Set("kind", report.kind == QVGameCenterReport::kScore ? "score" : "achievement");
    entry.Set("id", report.identifier);
    if (report.kind == QVGameCenterReport::kScore)
        entry.Set("value", QVValue::Integer(report.value));
    else
        entry.Set("percent", QVValue::Double(report.percent));
    return value;
}

// Turns a saved entry back into a report, or returns null when it is not a dictionary, lacks a
// string kind or id, or has an unknown kind.
QVGameCenterReportRef ReportFromValue(const QVValue& value)
{
    if (!value.IsDictionary())
        return nullptr;
    const QVDictionary& entry = *value.DictionaryValue();
    const QVValue kind = entry.Get("kind");
    const QVValue id = entry.Get("id");
    if (!id.IsString() || !kind.IsString())
        return nullptr;
    auto report = std::make_shared<QVGameCenterReport>();
    report->identifier = id.StringValue();
    if (kind.StringValue() == "score")
    {
        report->kind = QVGameCenterReport::kScore;
        report->value = entry.Get("value").IntegerValue();
    }
    else if (kind.StringValue() == "achievement")
    {
        report->kind = QVGameCenterReport::kAchievement;
        report->percent = entry.Get("percent").DoubleValue();
    }
    else
        return nullptr;
    return report;
}

// Skips entries that cannot be read, so one bad entry does not cost the player the rest. Anything
// but an array gives an empty list.
std::vector<QVGameCenterReportRef> ReportsFromArray(const QVValue& array)
{
    std::vector<QVGameCenterReportRef> reports;
    if (array.IsArray())
        for (const QVValue& item : array.ArrayValue()->Items())
            if (QVGameCenterReportRef report = ReportFromValue(item))
                reports.push_back(report);
    return reports;
}

void Remove(std::map<std::string, std::vector<QVGameCenterReportRef>>& lists, const std::string& user,
            const QVGameCenterReportRef& report)
{
    auto found = lists.find(user);
    if (found == lists.end())
        return;
    std::vector<QVGameCenterReportRef>& list = found->second;
    // Compares shared pointers, not contents: an equal report made later stays. The user's key
    // stays too, even if its list is now empty.
    list.erase(std::remove(list.begin(), list.end(), report), list.end());
}
} // namespace

QVGameCenterPostManager::QVGameCenterPostManager()
{
    // Saved reports are loaded before the observer is added, so a reachability change finds them
    // in place.
    readFromFile();
    AddNotificationObserver(this, kReachabilityChangedNotification, nullptr,
                            [this](const PlatformNotification&) { processOutstandingData(); });
}

QVGameCenterPostManager::~QVGameCenterPostManager()
{
    *m_Alive = false;
    writeToFile();
    RemoveNotificationObserver(this, std::string(), nullptr);
    RemoveNotificationObserver(this, kReachabilityChangedNotification, nullptr);
    // Delayed passes capture a plain this pointer, so any still pending must be dropped before the
    // object goes.
    CancelPerforms(this);
}

std::string QVGameCenterPostManager::saveFilePath() const
{
    return QVDocumentsPath("GCPostManager");
}

// Replaces the outbox in memory with the saved one. Unless the archive was read in full, the
// outbox stays empty.
void QVGameCenterPostManager::readFromFile()
{
    _serverDataDictionary.clear();
    QVValue root;
    if (QVUnarchiveRootObjectFromFile(saveFilePath(), root) != kQVUnarchiveRead)
        return;
    if (root.IsArray())
    {
        // The older layout: one list, from before reports had players.
        std::vector<QVGameCenterReportRef> reports = ReportsFromArray(root);
        if (!reports.empty())
            _serverDataDictionary[kQVGameCenterNoUser] = std::move(reports);
    }
    else if (root.IsDictionary())
    {
        for (const auto& [user, list] : root.DictionaryValue()->Entries())
        {
            std::vector<QVGameCenterReportRef> reports = ReportsFromArray(list);
            if (!reports.empty())
                _serverDataDictionary[user] = std::move(reports);
        }
    }
}

// Saves all waiting reports, including those in flight or refused, so they are loaded again at the
// next launch. The in-flight and refused marks are not saved.
bool QVGameCenterPostManager::writeToFile()
{
    const std::string path = saveFilePath();
    if (path.empty())
        return false;
    QVValue root = QVValue::NewDictionary();
    for (const auto& [user, list] : _serverDataDictionary)
    {
        QVValue array = QVValue::NewArray();
        for (const QVGameCenterReportRef& report : list)
            array.ArrayValue()->Append(ReportToValue(*report));
        root.DictionaryValue()->Set(user, array);
    }
    return QVArchiveRootObjectToFile(root, path);
}

void QVGameCenterPostManager::scheduleDataForPost(const QVGameCenterReportRef& report,
                                                  const std::string& user)
{
    // Added before the pass below, so the new report can go out at once. When posting has not
    // started, it is just saved.
    _serverDataDictionary[user].push_back(report);
    if (_isPosting)
        processOutstandingData();
    writeToFile();
}

// Matches by id alone, whatever the kind. A report already in flight leaves the outbox too, but
// its post is not cancelled; its later answer finds nothing to remove here and leaves the
// replacement waiting.
void QVGameCenterPostManager::clearPostQueueWithGameCenterId(const std::string& identifier,
                                                             const std::string& user)
{
    auto found = _serverDataDictionary.find(user);
    if (found == _serverDataDictionary.end())
        return;
    std::vector<QVGameCenterReportRef>& list = found->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const QVGameCenterReportRef& report)
                              { return report->identifier == identifier; }),
               list.end());
}

void QVGameCenterPostManager::startPosting()
{
    _isPosting = true;
    processOutstandingData();
}

void QVGameCenterPostManager::retryAllPosts()
{
    writeToFile();
    // Refused reports never left the outbox, so forgetting the marks is enough to make them
    // eligible again.
    _requestsFailed.clear();
    processOutstandingData();
}

// Empties memory and leaves the saved file as it is until the next writeToFile.
void QVGameCenterPostManager::clearData()
{
    _isPosting = false;
    _serverDataDictionary.clear();
}

// Moves the reports kept under "none" to the player the session now knows. Does nothing without a
// player id or without such reports. Reports with the same id are not merged: "none" holding A and
// the player holding B gives A, B.
void QVGameCenterPostManager::convertNullUserDataToUseCurrentGameCenterUser()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    if (_serverDataDictionary.empty() || session == nullptr || !session->GetGCPlayerID())
        return;
    auto none = _serverDataDictionary.find(kQVGameCenterNoUser);
    if (none == _serverDataDictionary.end())
        return;
    // The reports made before the player was known go first, and the player's own follow.
    std::vector<QVGameCenterReportRef> moved = std::move(none->second);
    // The list has been moved out by now, so the key can go before the player's list is looked up
    // or created.
    _serverDataDictionary.erase(none);
    std::vector<QVGameCenterReportRef>& list = _serverDataDictionary[*session->GetGCPlayerID()];
    list.insert(list.begin(), moved.begin(), moved.end());
    writeToFile();
    // They need not wait for another trigger now that their player is signed in.
    if (_isPosting)
        processOutstandingData();
}

bool QVGameCenterPostManager::Holds(const std::map<std::string, std::vector<QVGameCenterReportRef>>& lists,
                                    const std::string& user, const QVGameCenterReportRef& report)
{
    auto found = lists.find(user);
    return found != lists.end() &&
           std::find(found->second.begin(), found->second.end(), report) != found->second.end();
}

// Runs one pass: saves, checks each condition for sending, then starts at most two posts. A
// condition that fails ends the pass and leaves the reports waiting. It does not look at
// _isPosting, which just decides whether scheduling and conversion start a pass.
void QVGameCenterPostManager::processOutstandingData()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    // While sending is held back the pass ends before its save; scheduleDataForPost still writes
    // the file itself.
    if (session != nullptr && session->IsSettingString(kAmbrelSettingHoldBackSending, "YES"))
        return;
    writeToFile();
    if (_serverDataDictionary.empty() || session == nullptr)
        return;
    // Started before the status check, so that when the network is down now, a later change can
    // trigger the observer and a new pass.
    if (ReachabilityMonitor* reachability = session->GetReachability())
        reachability->StartNotifier();
    if (session->GetReachabilityStatus() == 0)
        return;
    if (!QVIsGameCenterSupportEnabled() || !GameCenterIsAuthenticated())
        return;
    // Only this player's list is sent. Reports of other players, and those under "none", wait.
    const std::string user = GameCenterLocalPlayerID();
    auto found = _serverDataDictionary.find(user);
    if (found == _serverDataDictionary.end() || found->second.empty())
        return;
    // Works on a copy, because an answer given during the post call would change the stored list
    // and break the iteration.
    const std::vector<QVGameCenterReportRef> list = found->second;
    // Counts posts started in this pass. Reports in flight or refused are passed over without
    // using it up: with A in flight, B refused and C, D, E waiting, C and D start and E waits.
    int budget = 2;
    for (const QVGameCenterReportRef& report : list)
    {
        if (budget == 0)
            break;
        if (!Holds(_requestsBeingProcessed, user, report) && !Holds(_requestsFailed, user, report))
        {
            doGameCenterPost(report, user);
            --budget;
        }
    }
}

void QVGameCenterPostManager::doGameCenterPost(const QVGameCenterReportRef& report, const std::string& user)
{
    // Marked before the call, so that a pass started meanwhile does not post it twice and an early
    // answer finds the mark to remove.
    _requestsBeingProcessed[user].push_back(report);
    // The answer can come after this object is gone. m_Alive is owned by the manager alone, so the
    // weak pointer expires with it and the callback returns before touching this.
    std::weak_ptr<bool> alive = m_Alive;
    const bool score = report->kind == QVGameCenterReport::kScore;
    auto answered = [this, alive, report, user, score](const std::optional<std::string>& error)
    {
        if (alive.expired())
            return;
        // An error parks the report and starts no new pass; an empty optional means it was
        // accepted.
        if (error)
        {
            QVLog(score ? "An error occured posting to the game center leaderboards"
                        : "An error occured when posting Game Center acheivement");
            QVLog("Error: %s", error->c_str());
            postItemFinished(report, user, false);
            return;
        }
        postItemFinished(report, user, true);
        // Runs the next pass from the run loop and not inside the callback, so a chain of quick
        // answers does not nest calls. This is how a queue longer than two drains.
        PerformAfterDelay(this, 0.0, [this] { processOutstandingData(); });
    };
    if (score)
        GameCenterReportScore(report->identifier, report->value, answered);
    else
        GameCenterReportAchievement(report->identifier, report->percent, answered);
}

// Settles one answer. An accepted report leaves the outbox and the file is saved at once, so that
// it is not sent again after a restart. A refused one stays in the outbox and gets a mark that
// makes later passes skip it.
void QVGameCenterPostManager::postItemFinished(const QVGameCenterReportRef& report, const std::string& user,
                                               bool success)
{
    if (success)
    {
        Remove(_serverDataDictionary, user, report);
        auto found = _serverDataDictionary.find(user);
        if (found != _serverDataDictionary.end() && found->second.empty())
            _serverDataDictionary.erase(found);
        writeToFile();
    }
    else
        _requestsFailed[user].push_back(report);
    // Comes last, so a refused report is already marked as failed when its in-flight mark goes and
    // is never briefly eligible.
    Remove(_requestsBeingProcessed, user, report);
}

namespace
{
void Queue(const QVGameCenterReportRef& report)
{
    QVGameCenterPostManager* outbox = QVStartGameCenterPostManager();
    if (outbox == nullptr)
        return;
    const std::string player = GameCenterLocalPlayerID();
    const std::string user = !player.empty() ? player : std::string(kQVGameCenterNoUser);
    // Clearing must come before scheduling, or the new report would be removed as well. The latest
    // report wins, not the best: a score of 300 replaces a waiting 500 for the same category.
    outbox->clearPostQueueWithGameCenterId(report->identifier, user);
    outbox->scheduleDataForPost(report, user);
}
} // namespace

void QVPostGameCenterLeaderboardResult(double score, const std::string& category)
{
    if (!QVIsGameCenterSupportEnabled())
        return;
    QVLog("Posting result to GameCenter leader board");
    auto report = std::make_shared<QVGameCenterReport>();
    report->kind = QVGameCenterReport::kScore;
    report->identifier = category;
    report->value = QVGameCenterScoreValue(score);
    Queue(report);
}

void QVPostGameCenterAchievement(const std::string& identifier, bool obtained)
{
    if (!QVIsGameCenterSupportEnabled())
        return;
    QVLog("Posting result for GameCenter achievement");
    auto report = std::make_shared<QVGameCenterReport>();
    report->kind = QVGameCenterReport::kAchievement;
    report->identifier = identifier;
    // An achievement that is not obtained is still reported, as 0 percent.
    report->percent = obtained ? 100.0 : 0.0;
    Queue(report);
}

void QVPostGameCenterAchievementProgress(double percent, const std::string& identifier)
{
    if (!QVIsGameCenterSupportEnabled())
        return;
    auto report = std::make_shared<QVGameCenterReport>();
    report->kind = QVGameCenterReport::kAchievement;
    report->identifier = identifier;
    // The percentage is passed on as given, with no clamping to 0 to 100.
    report->percent = percent;
    Queue(report);
}
