/*
 * Remembers which achievements, scores and offers were reported and queues a signed post when
 * there is something new to say. A report is compared with the remembered value, older posts for
 * the same id are taken out of the outbox, the new one is queued, and it is remembered only if
 * queueing worked. The leaderboard buffer posts nothing: it keeps the time of each leaderboard's
 * last successful download, by which AmbrelLeaderboards limits forced refreshes. The buffers load
 * their stored dictionaries from the shared data store when they are made and save them back
 * whole.
 */
#include "AmbrelSDK/GameServices/ReportBuffers.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVText.h"
#include "AmbrelSDK/GameServices/GameCenterOutbox.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/PostManager.h"

namespace
{
// These name the entries in the stored file. Under a changed key Load finds nothing, and reports
// already made would count as new again.
const char* const kAchievementKey = "QVAchievementBuffer";
const char* const kPopupKey = "QVAchievementBufferPopups";
const char* const kLeaderboardKey = "QVLeaderboardBuffer";
const char* const kOffersKey = "QVOffersBuffer";

QVDictionary& ReportStore()
{
    return QVDataStore::SharedInstance()->Dictionary();
}

// The stored dictionary under the key, or a new empty one.
QVValue Load(const char* key)
{
    const QVValue* stored = ReportStore().Find(key);
    // A stored value of another type is treated as missing, and the next Save replaces it.
    return stored != nullptr && stored->IsDictionary() ? *stored : QVValue::NewDictionary();
}

void Save(std::initializer_list<std::pair<const char*, const QVValue*>> entries)
{
    for (const auto& [key, value] : entries)
    {
        ReportStore().Remove(key);
        ReportStore().Set(key, *value);
    }
    // Written once after all entries, so the reported values and the popup marks reach the file
    // together.
    QVDataStore::SharedInstance()->WriteToFile();
}

// Queues a signed null post; false when no URL can be formed or there is no outbox.
bool Queue(const std::string& url)
{
    QVAsyncPostManager* outbox = QVReportOutbox();
    if (outbox == nullptr || !QVIsRequestableURL(url))
        return false;
    outbox->scheduleDataForPost(std::make_shared<QVNullPost>(url));
    return true;
}

void ClearQueued(const char* name, const std::string& id)
{
    if (QVAsyncPostManager* outbox = QVReportOutbox())
    {
        // The queued URLs carry the encoded id, so the comparison needs it encoded as well. The
        // value must end at "&" or the end of the URL, so "level1" does not remove a post for
        // "level10".
        const std::string encoded = QVEncodeQueryValue(id);
        outbox->clearPostsMatching([&](const std::string& url)
                                   { return QVURLHasParameter(url, name, encoded); });
    }
}

std::string Format(const char* format, double value)
{
    // The longest "%f" text of a double has 317 characters: a sign, 309 digits, the point and six
    // decimals.
    char text[512];
    snprintf(text, sizeof(text), format, value);
    return text;
}
} // namespace

// ICU counts in milliseconds, and the calendar takes ownership of the time zone. Time 0 gives 31,
// since it was still December 31 in Los Angeles; 0 is no day of the month and means failure.
int QVPacificDayOfMonth(double secondsSince1970)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("America/Los_Angeles"), status);
    if (U_FAILURE(status))
        return 0;
    calendar.setTime(secondsSince1970 * 1000.0, status);
    const int day = calendar.get(UCAL_DAY_OF_MONTH, status);
    return U_FAILURE(status) ? 0 : day;
}

QVAchievementBuffer::QVAchievementBuffer()
{
    loadFromFile();
}

void QVAchievementBuffer::loadFromFile()
{
    _previousValueDict = Load(kAchievementKey);
    _popupDictionary = Load(kPopupKey);
}

void QVAchievementBuffer::writeToFile()
{
    Save({{kAchievementKey, &_previousValueDict}, {kPopupKey, &_popupDictionary}});
}

// The result tells about the popup, not the post: true when one was shown, or when an achievement
// with nothing to show is dealt with for the first time.
bool QVAchievementBuffer::postAchievement(const std::string& achievementId, bool obtained,
                                          const std::optional<std::string>& description, bool alwaysPopup,
                                          const std::string& gameCenterAchievementId)
{
    QVDictionary& previous = *_previousValueDict.DictionaryValue();
    QVDictionary& popups = *_popupDictionary.DictionaryValue();
    const QVValue* last = previous.Find(achievementId);
    // Posts when nothing is remembered or the value has changed. Reports of true, true and false
    // post the first and the third.
    if (last == nullptr || last->BoolValue() != obtained)
    {
        // Remembered only once queued: a report that could not be queued is tried again next time.
        if (doPostAchievement(achievementId, obtained))
        {
            if (!gameCenterAchievementId.empty() && QVIsGameCenterSupportEnabled())
                QVPostGameCenterAchievement(gameCenterAchievementId, obtained);
            previous.Set(achievementId, QVValue::Boolean(obtained));
            writeToFile();
        }
    }
    // Set by an earlier popup, and also by an earlier call that had nothing to show.
    const bool dealtWith = popups.Contains(achievementId) && popups.Get(achievementId).BoolValue();
    if (obtained && description && QVStringLength(*description) >= 2)
    {
        // Shows the popup at every call and leaves no mark, so a later call without alwaysPopup
        // can still show it once.
        if (alwaysPopup)
        {
            QVPresentPopup("Achievement", *description);
            return true;
        }
        if (dealtWith)
            return false;
        QVPresentPopup("Achievement", *description);
        popups.Set(achievementId, QVValue::Boolean(true));
        writeToFile();
        return true;
    }
    if (dealtWith)
        return false;
    // Marked although no popup appeared, so repeated calls return false.
    popups.Set(achievementId, QVValue::Boolean(true));
    writeToFile();
    return true;
}

bool QVAchievementBuffer::doPostAchievement(const std::string& achievementId, bool obtained)
{
    // Must come before queueing, or it would remove the new post too. The outbox then holds just
    // the latest value for the achievement.
    clearPostQueueForAchievementId(achievementId);
    const std::string value = obtained ? "1" : "0";
    const std::string sig = QVSignatureForValues(value);
    return Queue(QVServiceBaseURL() + "achievement_obtained?achievementID=" +
                 QVEncodeQueryValue(achievementId) + "&value=" + value + "&sig=" + sig);
}

void QVAchievementBuffer::postLeaderboardResult(double score, const std::string& leaderboardId,
                                                bool lowestValFirst,
                                                const std::string& gameCenterLeaderboardId, bool isTimeBased)
{
    QVDictionary& previous = *_previousValueDict.DictionaryValue();
    QVDictionary& posted = *_havePostedThisSessionDict.DictionaryValue();
    // Runs before any return, because it also records today's date for the next comparison.
    if (logTimeAndPassedMidnightPST())
        posted.RemoveAll();
    // For a time-based board, the first report of a session or of a new Pacific day forgets the
    // old best and is posted whatever its value. With 500 stored and higher scores better, 300 is
    // posted the next day, and 200 after it is not.
    if (isTimeBased && !posted.Contains(leaderboardId))
    {
        posted.Set(leaderboardId, QVValue::Boolean(true));
        previous.Remove(leaderboardId);
    }
    if (const QVValue* last = previous.Find(leaderboardId))
    {
        const double before = last->DoubleValue();
        // Equal scores are not posted again: with the lowest first and 100 remembered, 90 goes on
        // and 100 stops here. Because the comparison is negated, a score that is not a number
        // stops here as well.
        if (lowestValFirst ? !(score < before) : !(score > before))
            return;
    }
    if (!doPostLeaderboardResult(score, leaderboardId))
        return; // not queued: nothing is remembered, so the next report tries again
    if (!gameCenterLeaderboardId.empty() && QVIsGameCenterSupportEnabled())
        QVPostGameCenterLeaderboardResult(score, gameCenterLeaderboardId);
    // Kept in single precision, as stored scores always were.
    previous.Set(leaderboardId, QVValue::Double(double(float(score))));
    writeToFile();
}

bool QVAchievementBuffer::doPostLeaderboardResult(double score, const std::string& leaderboardId)
{
    clearPostQueueForLeaderboardId(leaderboardId);
    // The same text is signed and sent, always with six decimals: 12.5 becomes "12.500000".
    const std::string value = Format("%f", score);
    const std::string sig = QVSignatureForValues(value);
    const bool queued = Queue(QVServiceBaseURL() + "leaderboard_score_obtained?leaderboardID=" +
                              QVEncodeQueryValue(leaderboardId) + "&value=" + value + "&sig=" + sig);
    // Tables fetched earlier do not contain this score, so they are dropped, even if queueing
    // failed.
    clearLeaderboardCacheForLeaderboardId(leaderboardId);
    return queued;
}

void QVAchievementBuffer::clearPostQueueForAchievementId(const std::string& achievementId)
{
    ClearQueued("achievementID", achievementId);
}

void QVAchievementBuffer::clearPostQueueForLeaderboardId(const std::string& leaderboardId)
{
    ClearQueued("leaderboardID", leaderboardId);
}

// Covers every cached type and category of the leaderboard, since just the class and the decoded
// gameConfigID are compared.
void QVAchievementBuffer::clearLeaderboardCacheForLeaderboardId(const std::string& leaderboardId)
{
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    if (fetch == nullptr)
        return;
    // The URLs are collected first because clearing one changes the cache that the loop walks
    // through.
    std::vector<std::string> urls;
    for (const ServerDataRef& data : fetch->temporaryCache())
    {
        if (ServerDataClassType(*data) != kServerDataLeaderboard)
            continue;
        const auto params = QVPrivateSession::ParamDictionaryFromUrlString(data->_url);
        if (!params)
            continue;
        auto id = params->find("gameConfigID");
        if (id != params->end() && QVDecodeQueryValue(id->second) == leaderboardId)
            urls.push_back(data->_url);
    }
    for (const std::string& url : urls)
        fetch->clearUrlFromCache(url);
}

bool QVAchievementBuffer::logTimeAndPassedMidnightPST()
{
    const int today = QVPacificDayOfMonth(QVGameServicesNow());
    // A last day of 0 means none is recorded, so the first call reports no midnight. Calls on the
    // 14th, the 14th and the 15th give false, false and true.
    const bool passed = _lastPostDay != 0 && _lastPostDay != today;
    _lastPostDay = today;
    return passed;
}

// Afterwards each achievement and score counts as new, so it is posted again and its popup can
// show again. The marks of the running session stay.
void QVAchievementBuffer::clearBuffer()
{
    _previousValueDict = QVValue::NewDictionary();
    _popupDictionary.DictionaryValue()->RemoveAll();
    writeToFile();
}

QVLeaderboardBuffer::QVLeaderboardBuffer() : _leaderboardsDict(Load(kLeaderboardKey)) {}

std::optional<double> QVLeaderboardBuffer::timestampForLeaderboard(const std::string& leaderboardId) const
{
    const QVValue* stamp = _leaderboardsDict.DictionaryValue()->Find(leaderboardId);
    // Dates and plain numbers are both accepted as seconds since 1970. Anything else gives
    // nothing, and the caller falls back on its own default.
    if (stamp == nullptr || (stamp->GetType() != QVValue::kDate && !stamp->IsNumber()))
        return std::nullopt;
    return stamp->GetType() == QVValue::kDate ? stamp->DateValue() : stamp->DoubleValue();
}

void QVLeaderboardBuffer::setTimestampForLeaderboard(const std::string& leaderboardId)
{
    _leaderboardsDict.DictionaryValue()->Set(leaderboardId, QVValue::Date(QVGameServicesNow()));
    // Saved at once, so the limit on forced refreshes outlasts a restart of the app.
    writeToFile();
}

void QVLeaderboardBuffer::clearBuffer()
{
    _leaderboardsDict = QVValue::NewDictionary();
    writeToFile();
}

void QVLeaderboardBuffer::writeToFile()
{
    Save({{kLeaderboardKey, &_leaderboardsDict}});
}

QVOffersBuffer::QVOffersBuffer() : _offersDict(Load(kOffersKey)) {}

// An offer is posted once and then ignored until clearBuffer. One that could not be queued is not
// remembered, so the next call tries again.
void QVOffersBuffer::postOffer(const std::string& offerId)
{
    if (_offersDict.DictionaryValue()->Contains(offerId))
        return;
    if (!doPostOffer(offerId))
        return;
    _offersDict.DictionaryValue()->Set(offerId, QVValue::Boolean(true));
    writeToFile();
}

bool QVOffersBuffer::doPostOffer(const std::string& offerId)
{
    // Comes first for the same reason as with achievements: afterwards it would take out the post
    // just queued.
    clearPostQueueForOfferId(offerId);
    const std::string sig = QVSignatureForValues("1");
    return Queue(QVServiceBaseURL() + "post_app_install?offerID=" + QVEncodeQueryValue(offerId) +
                 "&value=1&sig=" + sig);
}

void QVOffersBuffer::clearPostQueueForOfferId(const std::string& offerId)
{
    ClearQueued("offerID", offerId);
}

void QVOffersBuffer::clearBuffer()
{
    _offersDict = QVValue::NewDictionary();
    writeToFile();
}

void QVOffersBuffer::writeToFile()
{
    Save({{kOffersKey, &_offersDict}});
}
