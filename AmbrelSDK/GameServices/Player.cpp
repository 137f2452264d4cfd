/*
 * Holds one player document, downloaded from the service or posted to it, and answers questions
 * about the player from it. Getters built on View start a download when no document is held and
 * give an empty answer meanwhile. When the notification arrives, fetchUpdateNotification takes
 * over the document, settles the state, sets the icon badge and tells the delegate and then the
 * virtual goods. Downloads and posts share _updateState: neither starts while it says in flight,
 * and the notification is what ends that.
 */
#include "AmbrelSDK/GameServices/Player.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/GameServices/Leaderboards.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "Platform/IconBadge.h"

namespace
{
std::unique_ptr<AmbrelPlayer> gPlayer;
std::mutex gPlayerLock;

// Data that is not a dictionary gives null for every key, which lets the readers below work on a
// default-made view.
QVValue Member(const QVValue& data, const char* key)
{
    return data.IsDictionary() ? data.DictionaryValue()->Get(key) : QVValue();
}

// Null and containers without members count as empty; 0, false and "" do not.
bool Empty(const QVValue& value)
{
    return value.IsNull() || (value.IsArray() && value.ArrayValue()->Empty()) ||
           (value.IsDictionary() && value.DictionaryValue()->Empty());
}

// The whole document is written out and parsed again at each call. Code that needs several fields
// does better to keep one view than to call several getters.
QVValue MainData(const QVAbstractServerData& data)
{
    QVValue value;
    if (data._mainDataDictionary == nullptr || !QVJSONParse(data._mainDataDictionary->dump(), value))
        return QVValue();
    return value;
}
} // namespace

std::optional<std::string> QVPlayerDataView::ambrelUser() const
{
    const QVValue user = Member(data, "ambreluser");
    if (user.IsNull())
        return std::nullopt;
    // A value that is not text is returned as its description. Its presence alone is enough for
    // isAmbrelUser.
    return user.IsString() ? user.StringValue() : user.Description();
}

bool QVPlayerDataView::facebookUser() const
{
    return Member(data, "facebookuser").BoolValue();
}

bool QVPlayerDataView::twitterUser() const
{
    return Member(data, "twitteruser").BoolValue();
}

int32_t QVPlayerDataView::ambrelFriends() const
{
    const QVValue value = Member(data, "ambrelfriends");
    return value.IsNull() ? -1 : value.IntValue();
}

int32_t QVPlayerDataView::gameFriends() const
{
    const QVValue value = Member(data, "gamefriends");
    return value.IsNull() ? -1 : value.IntValue();
}

QVValue QVPlayerDataView::gifts() const
{
    const QVValue value = Member(data, "gifts");
    return value.IsArray() ? value : QVValue();
}

int32_t QVPlayerDataView::badge() const
{
    return Member(data, "badge").IntValue();
}

std::optional<std::string> QVPlayerDataView::ambrelplayerid() const
{
    const QVValue value = Member(data, "ambrelplayerid");
    // The id may come as a number or as text; both go through an integer, so 42 and "42" both give
    // "42".
    if (!value.IsNumber() && !value.IsString())
        return std::nullopt;
    // A 32-bit number needs at most 12 characters, sign and terminator included.
    char text[32];
    snprintf(text, sizeof(text), "%d", value.IntValue());
    return std::string(text);
}

QVValue QVPlayerDataView::ambrelfriendids() const
{
    const QVValue value = Member(data, "ambrelfriendids");
    return value.IsArray() ? value : QVValue();
}

QVValue QVPlayerDataView::goods() const
{
    const QVValue value = Member(data, "goods");
    return Empty(value) ? QVValue() : value;
}

QVValue QVPlayerDataView::balances() const
{
    const QVValue value = Member(data, "balances");
    return Empty(value) ? QVValue() : value;
}

std::shared_ptr<QVPlayerData> QVNewPlayerDataForPost(const QVValue& goods, const QVValue& balances)
{
    auto data = std::make_shared<QVPlayerData>();
    data->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree::object());
    for (const auto& [key, value] :
         {std::pair<const char*, const QVValue*>{"goods", &goods}, {"balances", &balances}})
    {
        // Null leaves the key out of the body, while an empty dictionary is still sent. Goods
        // {"a":1} with null balances give {"goods":{"a":1}}.
        if (value->IsNull())
            continue;
        std::string text;
        // A value that cannot be written as JSON is left out. The parse has exceptions turned off,
        // so it does not throw on bad text.
        if (QVJSONWrite(*value, text))
            (*data->_mainDataDictionary)[key] = ServerDataTree::parse(text, nullptr, false);
    }
    // Taken after the loop because the body is a snapshot: later changes to the main data do not
    // reach it. The URL is filled in by updatePlayerDataAtUrl.
    const std::string body = data->_mainDataDictionary->dump();
    data->_postData = std::vector<uint8_t>(body.begin(), body.end());
    return data;
}

AmbrelPlayer& AmbrelPlayer::sharedInstance()
{
    std::lock_guard<std::mutex> lock(gPlayerLock);
    if (gPlayer == nullptr)
        gPlayer.reset(new AmbrelPlayer());
    return *gPlayer;
}

void AmbrelPlayer::releaseSharedInstance()
{
    gPlayer.reset();
}

// Does not create the player, unlike sharedInstance().
bool AmbrelPlayer::checkForSharedInstance()
{
    return gPlayer != nullptr;
}

AmbrelPlayer::~AmbrelPlayer() = default;

// Does nothing once a document is held; updatePlayerInfo is the call that refreshes it. Repeated
// calls during a download are stopped by the state check further down.
void AmbrelPlayer::startUpdating()
{
    QVLog("--> AmbrelPlayer startUpdating");
    if (_playerData == nullptr)
        downloadPlayerDataFromUrl(urlForPlayerData());
}

// False again as soon as a refresh starts, although the old document is still held and read.
bool AmbrelPlayer::playerInfoIsUpToDate() const
{
    QVLog("--> AmbrelPlayer playerInfoIsUpToDate");
    return _updateState == kPlayerUpdateUpToDate;
}

bool AmbrelPlayer::isSignedIn() const
{
    return QVLoginHandler::SharedInstance()->IsUserLoggedIn();
}

QVPlayerDataView AmbrelPlayer::View()
{
    if (_playerData == nullptr)
    {
        startUpdating();
        // The empty view makes each reader give its answer for a missing value.
        return QVPlayerDataView();
    }
    return QVPlayerDataView{MainData(*_playerData)};
}

bool AmbrelPlayer::isAmbrelUser()
{
    return View().ambrelUser().has_value();
}

bool AmbrelPlayer::isFacebookUser()
{
    // The comma expression starts the download and then yields false.
    return _playerData != nullptr ? View().facebookUser() : (startUpdating(), false);
}

bool AmbrelPlayer::isTwitterUser()
{
    return _playerData != nullptr ? View().twitterUser() : (startUpdating(), false);
}

uint32_t AmbrelPlayer::numberOfAmbrelFriends()
{
    // Tested here rather than left to View, whose empty document would give the -1 for a missing
    // count; without a document the answer is 0.
    return _playerData != nullptr ? uint32_t(View().ambrelFriends()) : (startUpdating(), 0u);
}

uint32_t AmbrelPlayer::numberOfAmbrelFriendsWithGame()
{
    return _playerData != nullptr ? uint32_t(View().gameFriends()) : (startUpdating(), 0u);
}

QVValue AmbrelPlayer::gifts()
{
    const QVValue gifts = View().gifts();
    // An empty list becomes null, so callers see "no gifts" in a single form.
    return gifts.IsArray() && gifts.ArrayValue()->Empty() ? QVValue() : gifts;
}

std::optional<std::string> AmbrelPlayer::alias()
{
    return View().ambrelUser();
}

uint32_t AmbrelPlayer::badgeNumber()
{
    return _playerData != nullptr ? uint32_t(View().badge()) : (startUpdating(), 0u);
}

std::optional<std::string> AmbrelPlayer::ambrelPlayerId()
{
    return View().ambrelplayerid();
}

QVValue AmbrelPlayer::ambrelFriendIds()
{
    const QVValue ids = View().ambrelfriendids();
    return ids.IsArray() && ids.ArrayValue()->Empty() ? QVValue() : ids;
}

QVValue AmbrelPlayer::playerData() const
{
    return _playerData != nullptr ? MainData(*_playerData) : QVValue();
}

std::string AmbrelPlayer::urlForPlayerData() const
{
    return QVServiceBaseURL() + "user_info?sig=" + QVSignatureForValues(std::string());
}

void AmbrelPlayer::updatePlayerInfo()
{
    downloadPlayerDataFromUrl(urlForPlayerData());
}

void AmbrelPlayer::postPlayerData(const std::shared_ptr<QVPlayerData>& data)
{
    updatePlayerDataAtUrl(data, urlForPlayerData());
}

void AmbrelPlayer::Observe(const std::string& url)
{
    m_Observations.Observe(url, [this](const PlatformNotification& notification)
                           { fetchUpdateNotification(notification); });
}

void AmbrelPlayer::downloadPlayerDataFromUrl(const std::string& url)
{
    // A refused request is dropped, not postponed, and brings no notification of its own.
    if (!checkForSharedInstance() || _updateState == kPlayerUpdateInFlight)
        return;
    // Turns away further downloads and posts until fetchUpdateNotification sets a final state.
    _updateState = kPlayerUpdateInFlight;
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // Drops the earlier answer, so that it cannot be taken for the new one when the URL is looked
    // up later.
    fetch.clearUrlFromCache(url);
    fetch.queueServerData(std::make_shared<QVPlayerData>(url), 499, 0);
    Observe(url);
}

void AmbrelPlayer::updatePlayerDataAtUrl(const std::shared_ptr<QVPlayerData>& data, const std::string& url)
{
    // Null data must be turned away before the state changes; otherwise the state would say in
    // flight with nothing queued to end it.
    if (!checkForSharedInstance() || _updateState == kPlayerUpdateInFlight || data == nullptr)
        return;
    _updateState = kPlayerUpdateInFlight;
    // Posts through postPlayerData use the download's URL, and their answer takes the same path:
    // on success it replaces the held document.
    data->_url = url;
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    fetch.clearUrlFromCache(url);
    fetch.queueServerDataForPost(data);
    Observe(url);
}

void AmbrelPlayer::fetchUpdateNotification(const PlatformNotification& notification)
{
    auto status = notification.userInfo.find("status");
    auto url = notification.userInfo.find("url");
    ServerDataRef data;
    if (status != notification.userInfo.end() && QVValue(status->second).IntValue() == 1 &&
        url != notification.userInfo.end())
        if (QVFetchManager* fetch = QVFetchManager::existingInstance())
            data = fetch->serverDataForURL(url->second);
    // An answer that is not a player document counts as a failure, so that
    // the state never stays in flight.
    const bool success = data != nullptr && ServerDataClassType(*data) == kServerDataPlayerData;
    if (success)
    {
        // Replaced on success alone. After a failure the getters go on reading the old document,
        // and the state tells the two failures apart by whether there is one.
        _playerData = data;
        _updateState = kPlayerUpdateUpToDate;
        const int32_t badge = QVPlayerDataView{MainData(*data)}.badge();
        QVPrivateSession* session = QVPrivateSession::SharedInstance();
        const bool leaveBadge =
            session != nullptr && session->IsSettingString(kAmbrelSettingLeaveBadge, "YES");
        // A badge of 0 leaves the icon's number as it is rather than clearing it. Without a
        // session the setting cannot object, and the badge is set.
        if (badge != 0 && !leaveBadge)
            SetApplicationIconBadgeNumber(badge);
    }
    else
        _updateState = _playerData != nullptr ? kPlayerUpdateFailedOldData : kPlayerUpdateFailedNoData;
    // The state is already final here, so the delegate may start a new request from the callback.
    // The virtual goods still get the result of this request afterwards.
    if (delegate != nullptr)
        delegate->AmbrelPlayerInfoUpdatedWithSuccess(success);
    AmbrelVirtualGoods::sharedInstance().ambrelPlayerUpdateFinishedWithSuccess(success);
}
