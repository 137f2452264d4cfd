#pragma once
// The SDK's public game-service singletons as the script bridge reaches them:
// the player, the virtual goods, the leaderboards and the achievements. Their
// owners install the hooks; an empty hook does nothing and answers nothing
// (null), except IsSignedIn, which falls back to the log-in handler.
// Main thread only.
#include <functional>
#include <string>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVValue.h"

struct AmbrelGameServices
{
    // AmbrelPlayer
    std::function<void(AmbrelPlayerDelegate* delegate)> playerStartUpdating; // then the delegate is set
    std::function<bool()> playerIsSignedIn;
    std::function<QVValue()> playerData; // the player document (null when none)
    // AmbrelVirtualGoods
    std::function<void(AmbrelVirtualGoodsDelegate* delegate)> goodsStartUpdating;
    std::function<void()> goodsUpdateNow;
    std::function<void(const QVValue& goods)> postGoods;
    std::function<void(const QVValue& balances)> postBalances;
    std::function<void(const QVValue& lockedIds)> setLockedGoods;
    std::function<QVValue()> goods;
    std::function<QVValue()> balances;
    // AmbrelLeaderboards
    std::function<void(AmbrelLeaderboardDelegate* delegate, int categories)> leaderboardsSetDelegate;
    std::function<void(const std::string& id, int type, bool force)> downloadLeaderboardData;
    // One list of a leaderboard: "top20", "top20_friends", "top20_random", "current_user".
    std::function<QVValue(const std::string& list, const std::string& id, int type)> leaderboardList;
    // AmbrelAchievements
    std::function<void(AmbrelAchievementDelegate* delegate)> achievementsSetDelegate;
    std::function<QVValue()> achievementsUnlocked;
};

void InstallAmbrelGameServices(const AmbrelGameServices& services);
const AmbrelGameServices& GetAmbrelGameServices();
