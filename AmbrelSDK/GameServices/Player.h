#pragma once
// The player: what the service knows about the current player (SDK account
// and alias, social links, friends, gifts, badge, virtual goods and balances),
// downloaded as one player document through the fetch manager and posted back
// when goods or balances change. At most one request is in flight.
// Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/ServerData/ServerData.h"
#include "Platform/NotificationCenter.h"

// Readers of a player document's main data (a dictionary value).
struct QVPlayerDataView
{
    QVValue data;
    std::optional<std::string> ambrelUser() const;
    bool facebookUser() const;
    bool twitterUser() const;
    int32_t ambrelFriends() const; // -1 when missing
    int32_t gameFriends() const;   // -1 when missing
    QVValue gifts() const;
    int32_t badge() const;
    std::optional<std::string> ambrelplayerid() const;
    QVValue ambrelfriendids() const;
    QVValue goods() const;    // null when missing or empty
    QVValue balances() const; // null when missing or empty
};

// A player document to post: the goods and balances are set in its main data
// and its body becomes the JSON text of the whole main data.
std::shared_ptr<QVPlayerData> QVNewPlayerDataForPost(const QVValue& goods, const QVValue& balances);

enum AmbrelPlayerUpdateState
{
    kPlayerUpdateNone = 0,
    kPlayerUpdateFailedNoData = 1,
    kPlayerUpdateInFlight = 2,
    kPlayerUpdateUpToDate = 3,
    kPlayerUpdateFailedOldData = 4,
};

class AmbrelPlayer
{
public:
    static AmbrelPlayer& sharedInstance();
    static void releaseSharedInstance();
    static bool checkForSharedInstance();
    ~AmbrelPlayer();

    AmbrelPlayerDelegate* delegate = nullptr;

    void startUpdating();
    bool playerInfoIsUpToDate() const;
    bool isSignedIn() const;
    bool isAmbrelUser();
    bool isFacebookUser();
    bool isTwitterUser();
    uint32_t numberOfAmbrelFriends();
    uint32_t numberOfAmbrelFriendsWithGame();
    QVValue gifts();
    std::optional<std::string> alias();
    uint32_t badgeNumber();
    std::optional<std::string> ambrelPlayerId();
    QVValue ambrelFriendIds();

    int updateState() const { return _updateState; }
    // The held document's main data (null before the first success).
    QVValue playerData() const;
    bool hasPlayerData() const { return _playerData != nullptr; }

    void updatePlayerInfo();
    void postPlayerData(const std::shared_ptr<QVPlayerData>& data);
    std::string urlForPlayerData() const;
    void downloadPlayerDataFromUrl(const std::string& url);
    void updatePlayerDataAtUrl(const std::shared_ptr<QVPlayerData>& data, const std::string& url);
    void fetchUpdateNotification(const PlatformNotification& notification);

private:
    AmbrelPlayer() = default;
    QVPlayerDataView View();
    void Observe(const std::string& url);

    int _updateState = kPlayerUpdateNone;
    ServerDataRef _playerData;
    QVFetchObservations m_Observations{this};
};
