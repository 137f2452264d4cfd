#pragma once
// The SDK's process-wide session: the game's identity towards the SDK server,
// the SDK settings, the outboxes, the reachability monitor of the server's
// host, the identity and state headers of every request and the one signature
// scheme. Main thread only (creation takes a lock).
//
// Headers go only to requests for the SDK base URL's scheme, host and port:
// pictures and links elsewhere never receive the device id or signatures.
// The secret key and the signing constants come from the settings file and
// are never logged.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVError.h"
#include "AmbrelSDK/Core/QVValue.h"
#include "Platform/NetworkReachability.h"
#include "Platform/NotificationCenter.h"
#include "Platform/URLConnection.h"

class AmbrelSessionDelegate;
class QVOutbox;

// The SDK version text sent in "x-ambrel-ambrelversion".
extern const char* const kQVAmbrelVersion;

// SDK settings (activateAmbrelSetting).
enum
{
    kAmbrelSettingPopupWorkaround = 1,
    kAmbrelSettingHoldBackSending = 2,
    kAmbrelSettingClearWindowDelegate = 3,
    kAmbrelSettingStoredOnly = 4,
    kAmbrelSettingGameCenterSupport = 5,
    AmbrelSettingEnableVirtualGoods = 6,
    kAmbrelSettingLeaveBadge = 7,
    kAmbrelSettingDeviceIdOverride = -1001,
};

class QVPrivateSession
{
public:
    // Null when the session cannot be made (no reachability monitor for the
    // base URL's host); the next call tries again.
    static QVPrivateSession* SharedInstance();
    static void ReleaseSharedInstance();
    ~QVPrivateSession();

    // Session start and checks. Nothing (nullopt) stands for the platform's nil.
    void SessionActivated(const std::optional<std::string>& appId, AmbrelSessionDelegate* delegate, double version,
                          const std::optional<std::string>& theme, const std::optional<std::string>& secretKey);
    bool ValidateSession(QVError& error) const;
    void SessionDeactivated() {}
    bool IsUserSignedIn();
    void StartPostManager();
    void StartGameCenterPostManager();
    QVOutbox* GetPostManager() const { return m_PostManager.get(); }
    QVOutbox* GetGameCenterPostManager() const { return m_GameCenterPostManager.get(); }

    // Settings (numbers of the enum above); a null value removes the setting.
    void ActivateAmbrelSetting(int setting, const QVValue& value);
    QVValue ValueForWorkaroundSetting(int setting) const;
    // True when the setting holds a string equal to the text.
    bool IsSettingString(int setting, const char* text) const;

    // Requests.
    void AddHeadersToURLRequest(URLRequest& request);
    // True when the URL's scheme, host and port are the SDK base URL's.
    bool IsSDKServerURL(const std::string& url) const;
    // Upper-case hexadecimal MD5 of the text's bytes up to the first zero byte.
    static std::string HexHashForString(const std::string& text);
    // lower(md5(lower(values + application id + secret key + constant 1 + constant 2))).
    std::string SignatureForValues(const std::string& values) const;
    // The device id that requests send: the override when it is a string, else the device's own.
    std::string CurrentDeviceId() const;
    // The device's own identifier (never the override).
    static std::string DeviceUniqueIdentifier();

    const std::string& GetBaseURL() const;
    // The base URL followed by the relative path.
    std::string URLForPath(const std::string& path) const;

    // Device queries.
    bool IsRunningOniPad();
    bool Is2dotXOSVersion() const;
    bool Is3dotXOSVersion() const;
    // 0 not reachable, 1 cellular, 2 Wi-Fi.
    int GetReachabilityStatus() const;
    ReachabilityMonitor* GetReachability() const { return m_Reachability.get(); }

    void FetchUpdateNotification(const PlatformNotification& notification);
    void TEST_deleteAmbrelUserData();
    // Walks the shared cookie jar's cookies that a request to the SDK base URL
    // would carry (host, path, secure flag, not expired). Nothing is printed;
    // the cookies walked are answered, in the jar's cookie-file form.
    std::vector<std::string> TEST_ambrelPrintSessionCookies() const;

    // URL utilities, forms and the minute clock.
    static std::string UrlEncodedDictionary(const QVDictionary& dictionary);
    // Nothing when the text has no "?". A part without "=" gives its key with an empty value.
    static std::optional<std::map<std::string, std::string>> ParamDictionaryFromUrlString(const std::string& url);
    void AddCommonFieldsToFormModel(QVDictionary& form);
    void StartLocationManager();
    void StopLocationManager();
    bool LocationServicesAvailable() const;
    // Address-book contacts: every e-mail address; first address -> {"name", "image"}; address -> name.
    QVValue GetArrayOfAddressBookEmailAddresses() const;
    QVValue GetArrayOfAddressBookEmailAddressesNamesAndContactIDs() const;
    QVValue GetDictionaryOfAddressBookEmailAddressesAndNames() const;
    void EveryMinuteMethod();
    void ClockSessionMinutes(int minutes);
    void PostAnalyticData();
    // Made for the analytics post (the post manager's record type installs it).
    std::function<void()> postAnalyticsHook;

    // Accessors.
    const std::optional<std::string>& GetAppId() const { return m_AppId; }
    double GetVersion() const { return m_Version; }
    const std::optional<std::string>& GetSecretKey() const { return m_SecretKey; }
    const std::optional<std::string>& GetCurrentTheme() const { return m_CurrentTheme; }
    AmbrelSessionDelegate* GetDelegate() const { return m_Delegate; }
    const std::optional<std::string>& GetSecret() const { return m_Secret; }
    int GetLastSessionMinutes() const { return m_LastSessionMinutes; }
    int GetMinsSinceLastSession() const { return m_MinsSinceLastSession; }
    int GetCurrentSessionMinutes() const { return m_CurrentSessionMinutes; }
    bool GetShouldClearFetchManagerOnStartup() const { return m_ShouldClearFetchManagerOnStartup; }
    void SetShouldClearFetchManagerOnStartup(bool value) { m_ShouldClearFetchManagerOnStartup = value; }
    // Game Center identity (set by the Game Center session).
    void SetGameCenterIdentity(const std::optional<std::string>& playerId, const std::optional<std::string>& alias,
                               const std::optional<std::string>& secret);
    const std::optional<std::string>& GetGCPlayerID() const { return m_GCPlayerID; }
    bool IsGameCenterSupportEnabled() const { return IsSettingString(kAmbrelSettingGameCenterSupport, "YES"); }

    // Tests: the session's clock (seconds since 1970) and the device's idiom.
    typedef double NowFunction();
    static void SetNowFunctionForTests(NowFunction* now);
    static double SessionNowForClock();

private:
    QVPrivateSession();
    bool Init();

    std::optional<std::string> m_AppId;
    double m_Version = 0.0;
    std::optional<std::string> m_SecretKey;
    std::optional<std::string> m_CurrentTheme;
    std::optional<std::string> m_Secret;
    AmbrelSessionDelegate* m_Delegate = nullptr;
    std::shared_ptr<QVOutbox> m_PostManager;
    std::shared_ptr<QVOutbox> m_GameCenterPostManager;
    std::map<int, QVValue> m_Settings;
    std::unique_ptr<ReachabilityMonitor> m_Reachability;
    std::optional<std::string> m_GCPlayerID;
    std::optional<std::string> m_GCPlayerAlias;
    std::optional<std::string> m_GCSecret;
    int m_IsRunningOniPadCache = 0;
    bool m_ShouldClearFetchManagerOnStartup = false;
    bool m_LocationUpdating = false;
    bool m_HasLocationManager = false;
    int m_LastSessionMinutes = 0;
    int m_MinsSinceLastSession = -1;
    int m_CurrentSessionMinutes = 0;
    bool m_AnalyticsHaveBeenPosted = false;
    int m_EveryMinuteTimer = 0;
};
