#pragma once
// The seams between the session and the SDK parts built beside it: the
// outboxes, the theme loader, the fetch manager's notifications and the player.
// Each part installs its own object at start-up (InstallQVSessionServices);
// until then the session works with the stand-ins noted below.
//
// Fetch notifications: the fetch manager posts one PlatformNotification per
// object, named after the object's absolute URL text, with
// QVFetchManagerNotificationObject() as object, the texts "url", "status"
// (decimal, 0 to 3) and, after a successful post, "waspost" = "YES".
// Observers of every fetch notification register with an empty name.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVError.h"

// An outbox of reports to the SDK server (the post manager, the Game Center post manager).
class QVOutbox
{
public:
    virtual ~QVOutbox() = default;
    virtual void StartPosting() = 0;
    virtual void RetryAllPosts() = 0;
};

// The theme loader's part in the session start and in every request's headers.
class QVThemeService
{
public:
    virtual ~QVThemeService() = default;
    // The selected theme's name, or nothing when it cannot be selected.
    virtual std::optional<std::string> SetCurrentTheme(const std::optional<std::string>& name) = 0;
    // False with an error of the "AmbrelTheme" domain when the selected theme is not usable.
    virtual bool ValidateTheme(QVError& error) = 0;
    // The theme's capability text ("" when none).
    virtual std::string ThemeCapsString() = 0;
};

struct QVSessionServices
{
    // Makes the session's post manager (none: no outbox yet).
    std::function<std::shared_ptr<QVOutbox>()> makePostManager;
    // Makes the Game Center post manager (none: no outbox yet).
    std::function<std::shared_ptr<QVOutbox>()> makeGameCenterPostManager;
    // The theme loader (none: a theme name is selected as given, and a
    // selected name validates; no capabilities).
    std::shared_ptr<QVThemeService> theming;
    // Whether the fetched page at the URL asks for a player update (none: never).
    std::function<bool(const std::string& url)> pageAsksForPlayerUpdate;
    // The shared player's update (none: nothing).
    std::function<void()> updatePlayerInfo;
    // Steps of the log-in handler owned by later parts (none: nothing):
    // the Game Center history request, the Facebook token sync, clearing the
    // achievement, offer and leaderboard buffers, the client-side Facebook
    // log-out and the pull tab's signed-in change.
    std::function<void()> requestHistoricLeaderboardAndAchievementData;
    std::function<void()> facebookSyncClientTokenWithServerToken;
    std::function<void()> clearReportBuffers;
    std::function<void()> facebookLogoutOnClientOnly;
    std::function<void()> pullTabUserSignedInChange;
    // Setting 6 with product identifiers: the store's product requests start (none: nothing).
    std::function<void()> startProductRequests;
};

// Replaces the installed services (fields left empty keep the stand-ins).
void InstallQVSessionServices(const QVSessionServices& services);
const QVSessionServices& GetQVSessionServices();
// Back to no services at all (tests).
void ResetQVSessionServicesForTests();

// The object that fetch notifications are posted with.
const void* QVFetchManagerNotificationObject();
