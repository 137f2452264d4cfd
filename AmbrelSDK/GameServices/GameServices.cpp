/*
 * Reports achievements, scores and offers through shared buffers and keeps the session in step
 * with Game Center. A sign-in or sign-out notification updates the player identity held by the
 * private session. A player change asks the server for historic scores and achievements; when a
 * fetch notification arrives, its handler reposts the entries to Game Center and stores a mark in
 * the data store so that the same history is not requested again. doGameCenterSync clears those
 * marks to repeat the upload, and refuses to do so within an hour of the last sync. Observers
 * capture the session's raw pointer, so they must be removed before it dies.
 */
#include "AmbrelSDK/GameServices/GameServices.h"

#include <memory>

#include "AmbrelSDK/Core/AmbrelGameServices.h"
#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameCenterOutbox.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/GameServices/Leaderboards.h"
#include "AmbrelSDK/GameServices/Player.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/ServerData/FetchManager.h"

namespace
{
// Neither pointer is guarded by a lock, so creation on demand relies on the callers staying on one
// thread.
std::unique_ptr<QVGameServices> gServices;
std::unique_ptr<QVGameCenterSession> gGameCenter;

// Seconds between the two reference dates (1970 and 2001).
const double kReferenceDateOffset = 978307200.0;
// Holds the time of the last accepted sync in seconds since 2001, not 1970. canSyncGameCenterData
// and doGameCenterSync must keep using the same base.
const char* const kSyncKey = "gcsync";
// This mark and the next hold the string "YES" once a history has been posted. With a missing or
// different value, requestHistoricLeaderboardAndAchievementData fetches that history again.
const char* const kPostedLeaderboardsKey = "postedhistoricleaderboarddata";
const char* const kPostedAchievementsKey = "postedhistoricachievementdata";
const char* const kSyncTitle = "Game Center Sync";

// Hands out the dictionary by reference, so changes act on the shared store itself; the methods
// here that change it follow up with WriteToFile.
QVDictionary& Store()
{
    return QVDataStore::SharedInstance()->Dictionary();
}

// A missing key gives an empty string, so callers cannot tell it from an empty value.
std::string Info(const PlatformNotification& notification, const char* key)
{
    auto found = notification.userInfo.find(key);
    return found != notification.userInfo.end() ? found->second : std::string();
}
} // namespace

QVGameServices& GetQVGameServices()
{
    if (gServices == nullptr)
        gServices = std::make_unique<QVGameServices>();
    return *gServices;
}

void ReleaseQVGameServices()
{
    // References obtained earlier from GetQVGameServices dangle after this; the next call to it
    // builds new buffers.
    gServices.reset();
}

bool QVPostAchievement(const std::string& achievementId, bool obtained,
                       const std::optional<std::string>& description, bool alwaysPopup,
                       const std::string& gameCenterAchievementId)
{
    // An obtained achievement no longer needs its stored text, which is looked up here by the Game
    // Center id, not by achievementId.
    if (obtained)
        QVDataStore::SharedInstance()->RemoveTextForToken(gameCenterAchievementId);
    return GetQVGameServices().achievementBuffer.postAchievement(achievementId, obtained, description,
                                                                 alwaysPopup, gameCenterAchievementId);
}

void QVPostAchievementProgress(const std::string& achievementId, const std::string& gameCenterId,
                               double percentage, const std::optional<std::string>& description)
{
    // The comparison is exact: 100.0 becomes a full achievement report through the buffer, while
    // 99.5 goes to Game Center alone as progress.
    if (percentage == 100.0)
        QVPostAchievement(achievementId, true, description, false, gameCenterId);
    else
        QVPostGameCenterAchievementProgress(percentage, gameCenterId);
    // Stored after the post on purpose of order: reaching 100 runs QVPostAchievement, which
    // removes the text under gameCenterId. Were both ids equal, storing first would lose the new
    // text.
    if (description)
        QVDataStore::SharedInstance()->SetTextForToken(*description, achievementId);
}

void QVPostLeaderboardResult(double score, const std::string& leaderboardId, bool lowestValFirst,
                             const std::string& gameCenterLeaderboardId, bool isTimeBased)
{
    // Scores enter through the achievement buffer's own leaderboard call; leaderboardBuffer is not
    // touched here.
    GetQVGameServices().achievementBuffer.postLeaderboardResult(score, leaderboardId, lowestValFirst,
                                                                gameCenterLeaderboardId, isTimeBased);
}

void QVPostOffer(const std::string& offerId)
{
    GetQVGameServices().offersBuffer.postOffer(offerId);
}

void AmbrelSessionOffers::PostOffer(const std::string& offerId)
{
    QVLog("--> postOffer: [offerId %s]", offerId.c_str());
    QVPostOffer(offerId);
}

// The Game Center side.

QVGameCenterSession& QVGameCenterSession::sharedInstance()
{
    // The constructor is private, which rules out std::make_unique.
    if (gGameCenter == nullptr)
        gGameCenter.reset(new QVGameCenterSession());
    return *gGameCenter;
}

void QVGameCenterSession::releaseSharedInstance()
{
    // Runs the destructor, which takes the observers off. An instance made later starts
    // unregistered until registerForGameCenterNotifications is called on it.
    gGameCenter.reset();
}

// The player and authentication observers go first; m_Observations, destroyed after this body,
// then removes those still waiting for a fetch. Both kinds capture this.
QVGameCenterSession::~QVGameCenterSession()
{
    unregisterFromGameCenterNotifications();
}

bool QVGameCenterSession::isGameCenterSupportEnabled() const
{
    return QVIsGameCenterSupportEnabled();
}

// Depends on the device having Game Center, not on the session setting that
// isGameCenterSupportEnabled also checks. m_Registered makes repeated calls harmless, since a
// second pair of observers would handle each change twice.
void QVGameCenterSession::registerForGameCenterNotifications()
{
    if (!isGameCenterAvailableOnDevice() || m_Registered)
        return;
    m_Registered = true;
    AddNotificationObserver(this, kGameCenterPlayerDidChangeNotification, nullptr,
                            [this](const PlatformNotification&) { doGameCenterLocalPlayerChanged(); });
    AddNotificationObserver(this, kGameCenterAuthenticationDidChangeNotification, nullptr,
                            [this](const PlatformNotification&)
                            { doGameCenterLocalPlayerAuthenticationChanged(); });
}

void QVGameCenterSession::unregisterFromGameCenterNotifications()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    RemoveNotificationObserver(this, kGameCenterPlayerDidChangeNotification, nullptr);
    RemoveNotificationObserver(this, kGameCenterAuthenticationDidChangeNotification, nullptr);
}

// With support off the handler is dropped without a call, so callers must not wait for it. Without
// a local player, or with one already authenticated, it runs before this method returns; otherwise
// it runs when Game Center answers. An empty handler is accepted.
void QVGameCenterSession::authenticateLocalPlayerWithCompletionHandler(GameCenterErrorHandler handler)
{
    if (!isGameCenterSupportEnabled())
        return;
    QVStartGameCenterPostManager();
    if (!GameCenterHasLocalPlayer())
    {
        if (handler)
            handler(std::string("The operation couldn't be completed. (ambrel error -1.)"));
        return;
    }
    if (GameCenterIsAuthenticated())
    {
        if (handler)
            handler(std::nullopt);
        return;
    }
    GameCenterAuthenticate(
        [handler](const std::optional<std::string>& error)
        {
            // Starts loading the friends straight after a successful sign-in, so that
            // getGameCenterLocalPlayerFriendIDsList may find them ready.
            if (!error)
                GameCenterLoadFriends(nullptr);
            if (handler)
                handler(error);
        });
}

bool QVGameCenterSession::isLocalPlayerAuthenticated() const
{
    return isGameCenterSupportEnabled() && GameCenterIsAuthenticated();
}

// Unlike the alias getter, this does not ask whether the player is authenticated; an empty id is
// what counts as having none.
std::optional<std::string> QVGameCenterSession::getGameCenterLocalPlayerID() const
{
    const std::string id = isGameCenterSupportEnabled() ? GameCenterLocalPlayerID() : std::string();
    return id.empty() ? std::nullopt : std::optional<std::string>(id);
}

std::optional<std::string> QVGameCenterSession::getGameCenterLocalPlayerAlias() const
{
    if (!isGameCenterSupportEnabled() || !GameCenterIsAuthenticated())
        return std::nullopt;
    return GameCenterLocalPlayerAlias();
}

// Answers true when the player is unknown, so callers apply the under-age restrictions until Game
// Center says otherwise.
bool QVGameCenterSession::isGameCenterLocalPlayerUnderAge() const
{
    if (!isGameCenterSupportEnabled() || !GameCenterHasLocalPlayer())
        return true;
    return GameCenterIsUnderage();
}

// Does not wait: if no list is loaded yet it starts a load and returns nullopt, and a later call
// can pick up the result.
std::optional<std::vector<std::string>> QVGameCenterSession::getGameCenterLocalPlayerFriendIDsList()
{
    if (!isGameCenterSupportEnabled() || !GameCenterHasLocalPlayer())
        return std::nullopt;
    std::optional<std::vector<std::string>> friends = GameCenterLoadedFriends();
    if (!friends)
        GameCenterLoadFriends(nullptr);
    return friends;
}

// The handler is called without a null check, so it must not be empty. Support being off is
// reported as no players and no error, which differs from
// authenticateLocalPlayerWithCompletionHandler, where the handler stays silent.
void QVGameCenterSession::getGameCenterLocalPlayerFriendsListWithCompletionHandler(
    std::function<void(const std::optional<std::vector<GameCenterPlayer>>& players,
                       const std::optional<std::string>& error)>
        handler)
{
    if (!isGameCenterSupportEnabled())
    {
        handler(std::nullopt, std::nullopt);
        return;
    }
    if (!GameCenterHasLocalPlayer())
    {
        handler(std::nullopt, std::string("The operation couldn't be completed. (ambrel error -1.)"));
        return;
    }
    // Works in two stages: friend ids first, then the players for those ids. The handler is copied
    // into both callbacks because this method may have returned by the time they run.
    GameCenterLoadFriends(
        [handler](const std::optional<std::vector<std::string>>& ids, const std::optional<std::string>& error)
        {
            // A list of ids that is empty or came with an error gives an empty player list; no
            // list at all gives nullopt. The error is passed on in both cases.
            if (error || !ids || ids->empty())
            {
                // The ids themselves are not players: none are handed on.
                handler(ids ? std::optional<std::vector<GameCenterPlayer>>(std::vector<GameCenterPlayer>())
                            : std::nullopt,
                        error);
                return;
            }
            GameCenterLoadPlayers(*ids, [handler](const std::vector<GameCenterPlayer>& players,
                                                  const std::optional<std::string>& loadError)
                                  { handler(players, loadError); });
        });
}

// Records the new identity before asking the outbox to convert its entries without user data. The
// cast gives null for a missing outbox or one of another type, and the conversion is then skipped.
void QVGameCenterSession::doGameCenterLocalPlayerAuthenticationChanged()
{
    if (GameCenterIsAuthenticated())
    {
        handleGameCenterUserLoginWithID(GameCenterLocalPlayerID(), GameCenterLocalPlayerAlias());
        QVPrivateSession* session = QVPrivateSession::SharedInstance();
        if (auto* outbox = session != nullptr
                               ? dynamic_cast<QVGameCenterPostManager*>(session->GetGameCenterPostManager())
                               : nullptr)
            outbox->convertNullUserDataToUseCurrentGameCenterUser();
    }
    else
        handleGameCenterUserLogout();
}

void QVGameCenterSession::doGameCenterLocalPlayerChanged()
{
    requestHistoricLeaderboardAndAchievementData();
}

void QVGameCenterSession::handleGameCenterUserLoginWithID(const std::string& playerId,
                                                          const std::string& alias)
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    // The same player signing in again changes nothing, so no new signature is made and the stored
    // alias stays as it was.
    if (session == nullptr || (session->GetGCPlayerID() && *session->GetGCPlayerID() == playerId))
        return;
    // The signature covers the player id directly followed by the device identifier, with no
    // separator, and is kept with the identity.
    const std::string secret =
        session->SignatureForValues(playerId + QVPrivateSession::DeviceUniqueIdentifier());
    session->SetGameCenterIdentity(playerId, alias, secret);
}

void QVGameCenterSession::handleGameCenterUserLogout()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    // The identity is cleared only when one is recorded, so repeated sign-out notifications do not
    // set it again.
    if (session != nullptr && session->GetGCPlayerID())
        session->SetGameCenterIdentity(std::nullopt, std::nullopt, std::nullopt);
}

// A missing or non-numeric time allows a sync. Otherwise more than 3600 seconds must have passed:
// with 1000 stored, a current time of 4600 seconds since 2001 is still refused and 4601 is
// accepted.
bool QVGameCenterSession::canSyncGameCenterData() const
{
    const QVValue* last = Store().Find(kSyncKey);
    if (last == nullptr || !last->IsNumber())
        return true;
    return QVGameServicesNow() - kReferenceDateOffset - last->DoubleValue() > 3600.0;
}

void QVGameCenterSession::doGameCenterSync()
{
    if (canSyncGameCenterData())
    {
        // Both marks must go before the request below, which skips a history still marked "YES".
        Store().Remove(kPostedLeaderboardsKey);
        Store().Remove(kPostedAchievementsKey);
        // The time is stored before the request is tried, so the hour starts even if the request
        // returns early because nobody is signed in.
        Store().Set(kSyncKey, QVValue::Double(QVGameServicesNow() - kReferenceDateOffset));
        QVDataStore::SharedInstance()->WriteToFile();
        requestHistoricLeaderboardAndAchievementData();
        return;
    }
    // An unset hook counts as no popup showing. The refusal is shown only when it would not land
    // on top of another popup.
    const bool popupShowing =
        GetQVGameServicesHooks().popupIsActive && GetQVGameServicesHooks().popupIsActive();
    if (!popupShowing)
        QVPresentPopup(kSyncTitle, "Too soon since last sync, please try again in the future");
}

// Needs support enabled, a logged-in user and an authenticated Game Center player; otherwise it
// returns quietly and leaves the marks alone. The two histories are handled independently, so one
// may be fetched while the other is already marked.
void QVGameCenterSession::requestHistoricLeaderboardAndAchievementData()
{
    if (!isGameCenterSupportEnabled() || !QVLoginHandler::SharedInstance()->IsUserLoggedIn() ||
        !isLocalPlayerAuthenticated())
        return;
    bool requested = false;
    const auto request = [&](const char* mark, const char* path, ServerDataRef data,
                             void (QVGameCenterSession::*handler)(const PlatformNotification&))
    {
        const QVValue posted = Store().Get(mark);
        if (posted.IsString() && posted.StringValue() == "YES")
            return;
        data->_url = QVServiceBaseURL() + path;
        const std::string url = data->_url;
        QVFetchManager::sharedInstance().queueServerData(data, 500, 0);
        // The fetch notification is named after the URL, which is why the URL serves as the
        // observation key. The observer stays until the handler stops it or the session is
        // destroyed.
        m_Observations.Observe(url, [this, handler](const PlatformNotification& notification)
                               { (this->*handler)(notification); });
        requested = true;
    };
    request(kPostedLeaderboardsKey, "game_center_leaderboards",
            std::make_shared<QVGameCenterLeaderboardData>(),
            &QVGameCenterSession::postHistoricLeaderboardDataToGameCenter);
    request(kPostedAchievementsKey, "game_center_achievements",
            std::make_shared<QVGameCenterAchievementData>(),
            &QVGameCenterSession::postHistoricAchievementDataToGameCenter);
    // One popup covers both requests, and none appears when both histories were already posted.
    if (requested)
        QVPresentPopup(kSyncTitle, "Syncronising with Game Center");
}

namespace
{
// The historic document for the notification's URL when it is of the class; null otherwise.
ServerDataRef HistoricDocument(const PlatformNotification& notification, int classType)
{
    // Uses existingInstance so that a late notification does not create a fetch manager just to
    // look up a document.
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    const ServerDataRef data =
        fetch != nullptr ? fetch->serverDataForURL(Info(notification, "url")) : nullptr;
    return data != nullptr && ServerDataClassType(*data) == classType ? data : nullptr;
}
} // namespace

// Posts the numeric entries as scores, using the key as the leaderboard id. A notification without
// a matching document returns before Stop, so the observer remains for the next one.
void QVGameCenterSession::postHistoricLeaderboardDataToGameCenter(const PlatformNotification& notification)
{
    if (!isGameCenterSupportEnabled())
        return;
    const ServerDataRef data = HistoricDocument(notification, kServerDataGameCenterLeaderboard);
    if (data == nullptr)
        return;
    const QVValue main = QVCachedMainData(data->_url);
    // Skips the "meta" entry and rules out booleans explicitly, so a true value is not posted as a
    // score.
    if (main.IsDictionary())
        for (const auto& [key, value] : main.DictionaryValue()->Entries())
            if (key != "meta" && value.IsNumber() && value.GetType() != QVValue::kBoolean)
                QVPostGameCenterLeaderboardResult(value.DoubleValue(), key);
    m_Observations.Stop(notification.name);
    // The mark is set only if the document holds data. A fetch that brought none still ends the
    // observation, but leaves the history to be requested again.
    if (data->_mainDataDictionary != nullptr)
    {
        Store().Set(kPostedLeaderboardsKey, "YES");
        QVDataStore::SharedInstance()->WriteToFile();
    }
}

// Mirrors the leaderboard handler, with its own mark and its own test for which entries to post.
void QVGameCenterSession::postHistoricAchievementDataToGameCenter(const PlatformNotification& notification)
{
    if (!isGameCenterSupportEnabled())
        return;
    const ServerDataRef data = HistoricDocument(notification, kServerDataGameCenterAchievement);
    if (data == nullptr)
        return;
    const QVValue main = QVCachedMainData(data->_url);
    // Only strings that read as 1.0 count as obtained; a plain number 1 is skipped, as is "meta".
    if (main.IsDictionary())
        for (const auto& [key, value] : main.DictionaryValue()->Entries())
            if (key != "meta" && value.IsString() && value.DoubleValue() == 1.0)
                QVPostGameCenterAchievement(key, true);
    m_Observations.Stop(notification.name);
    if (data->_mainDataDictionary != nullptr)
    {
        Store().Set(kPostedAchievementsKey, "YES");
        QVDataStore::SharedInstance()->WriteToFile();
    }
}

void QVGameCenterSession::displayGKLeaderboardViewControllerWithCategory(const std::string& category)
{
    // Refuses a second screen while the SDK interface shows a modal one or an earlier Game Center
    // screen is still open. An unset rootPresentsModal counts as nothing shown.
    if (!isGameCenterSupportEnabled() || (rootPresentsModal && rootPresentsModal()) || m_ScreenShown)
        return;
    // Set before the screen is requested, so it also holds if the closing callback runs at once;
    // that callback is what allows the next screen.
    m_ScreenShown = true;
    GameCenterShowScreen(kGameCenterLeaderboardScreen, category, [this] { m_ScreenShown = false; });
}

void QVGameCenterSession::displayGKAchievementViewController()
{
    if (!isGameCenterSupportEnabled() || (rootPresentsModal && rootPresentsModal()) || m_ScreenShown)
        return;
    // Shares m_ScreenShown with the leaderboard screen, so the two cannot be opened over each
    // other from here.
    m_ScreenShown = true;
    GameCenterShowScreen(kGameCenterAchievementScreen, std::string(), [this] { m_ScreenShown = false; });
}
