/*
 * Connects the game services to the rest of the SDK by filling three tables of callbacks: the
 * session hooks, the session services and the script bridge. The callbacks capture nothing and
 * look up their singleton at the time of the call, so installing them does not create the services
 * behind them. The one instance made during installation is QVGameCenterSession, which is
 * registered for notifications as the last step. The release function drops the singletons but
 * leaves the installed callbacks in place.
 */
#include "AmbrelSDK/Core/AmbrelGameServices.h"
#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameCenterOutbox.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/GameServices/Leaderboards.h"
#include "AmbrelSDK/GameServices/Player.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"

namespace
{
// Turns a missing id into an empty string, because the session operations take plain strings; past
// this point the two cannot be told apart. Descriptions skip this step and stay optional, since
// QVPostAchievementProgress stores a text only when one was given.
std::string Or(const std::optional<std::string>& text)
{
    return text.value_or(std::string());
}
} // namespace

// Pointers and references to these singletons must not be used afterwards. The installed callbacks
// survive, and one that needs the report buffers or QVGameCenterSession makes a new one.
void ReleaseAmbrelGameServicesForTests()
{
    QVSKTransactionHandler::releaseSharedInstance();
    QVSKProductInfo::releaseSharedInstance();
    AmbrelVirtualGoods::releaseSharedInstance();
    AmbrelPlayer::releaseSharedInstance();
    AmbrelLeaderboards::releaseSharedInstance();
    AmbrelAchievements::releaseSharedInstance();
    // Also removes the Game Center observers. A replacement made by a callback is not registered,
    // so notifications are handled again only after another InstallAmbrelGameServicesHooks or a
    // direct registration.
    QVGameCenterSession::releaseSharedInstance();
    ReleaseQVGameServices();
}

// May be called again: the callbacks are simply assigned anew, and QVGameCenterSession ignores a
// second registration.
void InstallAmbrelGameServicesHooks()
{
    // The session hooks are changed in place, so hooks not named here keep their values. The
    // services and the bridge below are instead built as new objects and handed over whole.
    AmbrelSessionHooks& hooks = GetAmbrelSessionHooks();
    hooks.postAchievement = [](const std::optional<std::string>& id, bool obtained,
                               const std::optional<std::string>& text, bool alwaysPopup,
                               const std::optional<std::string>& gameCenterId)
    { return QVPostAchievement(Or(id), obtained, text, alwaysPopup, Or(gameCenterId)); };
    hooks.postAchievementProgress = [](const std::optional<std::string>& id,
                                       const std::optional<std::string>& gameCenterId, double percentage,
                                       const std::optional<std::string>& text)
    { QVPostAchievementProgress(Or(id), Or(gameCenterId), percentage, text); };
    hooks.postLeaderboardResult = [](double result, const std::optional<std::string>& id, bool lowestFirst,
                                     const std::optional<std::string>& gameCenterId, bool timeBased)
    { QVPostLeaderboardResult(result, Or(id), lowestFirst, Or(gameCenterId), timeBased); };
    hooks.authenticateLocalPlayer = [](std::function<void(const std::optional<std::string>& error)> handler) {
        QVGameCenterSession::sharedInstance().authenticateLocalPlayerWithCompletionHandler(
            std::move(handler));
    };
    hooks.isGameCenterAvailableOnDevice = [] { return QVGameCenterSession::sharedInstance().isGameCenterAvailableOnDevice(); };
    hooks.getGameCenterLocalPlayerFriendsList =
        [](std::function<void(const std::optional<std::vector<GameCenterPlayer>>& players,
                              const std::optional<std::string>& error)>
               handler)
    { QVGameCenterSession::sharedInstance().getGameCenterLocalPlayerFriendsListWithCompletionHandler(std::move(handler)); };

    QVSessionServices services;
    // The return type is spelled out because the two returns differ, a null pointer and a
    // shared_ptr to the derived class. Null tells the session there is no Game Center outbox while
    // support is off.
    services.makeGameCenterPostManager = []() -> std::shared_ptr<QVOutbox>
    {
        if (!QVIsGameCenterSupportEnabled())
            return nullptr;
        return std::make_shared<QVGameCenterPostManager>();
    };
    services.updatePlayerInfo = [] { AmbrelPlayer::sharedInstance().updatePlayerInfo(); };
    services.requestHistoricLeaderboardAndAchievementData = []
    { QVGameCenterSession::sharedInstance().requestHistoricLeaderboardAndAchievementData(); };
    // Empties all three buffers together, so no unsent report of one kind outlives the others. If
    // the buffers do not exist yet, GetQVGameServices makes them first.
    services.clearReportBuffers = []
    {
        QVGameServices& buffers = GetQVGameServices();
        buffers.achievementBuffer.clearBuffer();
        buffers.offersBuffer.clearBuffer();
        buffers.leaderboardBuffer.clearBuffer();
    };
    services.startProductRequests = []
    {
        QVSKProductInfo::sharedInstance().startUpdating();
        // Called for its effect alone: the result is dropped, and the point is that the
        // transaction handler exists once product requests have started.
        QVSKTransactionHandler::sharedInstance();
    };
    InstallQVSessionServices(services);

    AmbrelGameServices bridge;
    bridge.playerStartUpdating = [](AmbrelPlayerDelegate* delegate)
    {
        AmbrelPlayer& player = AmbrelPlayer::sharedInstance();
        // Updating starts before the new delegate is set, so whatever startUpdating does during
        // the call still sees the previous one. goodsStartUpdating below keeps the same order.
        player.startUpdating();
        player.delegate = delegate;
    };
    bridge.playerIsSignedIn = [] { return AmbrelPlayer::sharedInstance().isSignedIn(); };
    bridge.playerData = [] { return AmbrelPlayer::sharedInstance().playerData(); };
    bridge.goodsStartUpdating = [](AmbrelVirtualGoodsDelegate* delegate)
    {
        AmbrelVirtualGoods& goods = AmbrelVirtualGoods::sharedInstance();
        goods.startUpdating();
        goods.delegate = delegate;
    };
    bridge.goodsUpdateNow = [] { AmbrelVirtualGoods::sharedInstance().updateNow(); };
    bridge.postGoods = [](const QVValue& goods) { AmbrelVirtualGoods::sharedInstance().postGoods(goods); };
    bridge.postBalances = [](const QVValue& balances)
    { AmbrelVirtualGoods::sharedInstance().postBalances(balances); };
    bridge.setLockedGoods = [](const QVValue& ids)
    { AmbrelVirtualGoods::sharedInstance().setLockedGoods(ids); };
    bridge.goods = [] { return AmbrelVirtualGoods::sharedInstance().goods(); };
    bridge.balances = [] { return AmbrelVirtualGoods::sharedInstance().balances(); };
    bridge.leaderboardsSetDelegate = [](AmbrelLeaderboardDelegate* delegate, int categories)
    {
        AmbrelLeaderboards& leaderboards = AmbrelLeaderboards::sharedInstance();
        // Delegate and categories are set together, and no download starts here; that takes a
        // separate downloadLeaderboardData call.
        leaderboards.delegate = delegate;
        leaderboards.categoriesToGet = categories;
    };
    bridge.downloadLeaderboardData = [](const std::string& id, int type, bool force)
    { AmbrelLeaderboards::sharedInstance().downloadLeaderboardDataForID(id, type, force); };
    // Chooses the list by its exact name, so "top20_friends" does not match the "top20" test above
    // it. An unknown name gives a default QVValue instead of an error. Each branch must return the
    // same type, because the lambda's return type is deduced.
    bridge.leaderboardList = [](const std::string& list, const std::string& id, int type)
    {
        AmbrelLeaderboards& leaderboards = AmbrelLeaderboards::sharedInstance();
        if (list == "top20")
            return leaderboards.top20EntriesForLeaderboardID(id, type);
        if (list == "top20_friends")
            return leaderboards.top20FriendsForLeaderboardID(id, type);
        if (list == "top20_random")
            return leaderboards.random20ForLeaderboardID(id, type);
        if (list == "current_user")
            return leaderboards.currentUserEntryForLeaderboardID(id, type);
        return QVValue();
    };
    bridge.achievementsSetDelegate = [](AmbrelAchievementDelegate* delegate)
    { AmbrelAchievements::sharedInstance().delegate = delegate; };
    bridge.achievementsUnlocked = []
    { return AmbrelAchievements::sharedInstance().getAchievementsUnlocked(); };
    InstallAmbrelGameServices(bridge);

    // Comes last so that the hooks, services and bridge are in place before a Game Center
    // notification can arrive. On a device without Game Center the call does nothing.
    QVGameCenterSession::sharedInstance().registerForGameCenterNotifications();
}
