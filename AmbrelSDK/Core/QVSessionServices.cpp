/*
 * Holds the one set of services that the session reads and the other SDK parts fill in. Installs
 * merge into it, so parts can install their own fields in any order without erasing each other's.
 */
#include "AmbrelSDK/Core/QVSessionServices.h"

namespace
{
QVSessionServices gServices;
// Only its address matters: a unique, non-null identity for fetch notifications.
const char gFetchManagerObject = 0;

// An empty function or null pointer tests false and leaves the field as it was; a set one replaces
// the earlier value.
template <typename T>
void Take(T& field, const T& value)
{
    if (value)
        field = value;
}
} // namespace

void InstallQVSessionServices(const QVSessionServices& services)
{
    Take(gServices.makePostManager, services.makePostManager);
    Take(gServices.makeGameCenterPostManager, services.makeGameCenterPostManager);
    Take(gServices.theming, services.theming);
    Take(gServices.pageAsksForPlayerUpdate, services.pageAsksForPlayerUpdate);
    Take(gServices.updatePlayerInfo, services.updatePlayerInfo);
    Take(gServices.requestHistoricLeaderboardAndAchievementData, services.requestHistoricLeaderboardAndAchievementData);
    Take(gServices.facebookSyncClientTokenWithServerToken, services.facebookSyncClientTokenWithServerToken);
    Take(gServices.clearReportBuffers, services.clearReportBuffers);
    Take(gServices.facebookLogoutOnClientOnly, services.facebookLogoutOnClientOnly);
    Take(gServices.pullTabUserSignedInChange, services.pullTabUserSignedInChange);
    Take(gServices.startProductRequests, services.startProductRequests);
}

void ResetQVSessionServicesForTests()
{
    gServices = QVSessionServices();
}

// The reference is to the shared object itself, so a caller that keeps it sees later installs and
// resets.
const QVSessionServices& GetQVSessionServices()
{
    return gServices;
}

const void* QVFetchManagerNotificationObject()
{
    return &gFetchManagerObject;
}
