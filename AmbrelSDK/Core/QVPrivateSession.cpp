/*
 * Holds the one session object, validates activation, starts the two outboxes, and signs and
 * labels requests to the SDK server. Creation ties the session to a reachability monitor, a
 * notification observer and a minute timer. SessionActivated then stores the game's identity and
 * starts posting only once that identity and the theme pass their checks. Settings live in a map
 * that other methods read on demand, and some take effect as soon as they are stored. Request
 * headers draw on all of this state, so activation has to come before the first signed request.
 */
#include "AmbrelSDK/Core/QVPrivateSession.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <openssl/evp.h>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/Core/QVText.h"
#include "AmbrelSDK/Core/QVURL.h"
#include "Platform/DeviceIdentity.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"

const char* const kQVAmbrelVersion = "2.2 build 0227";

namespace
{
// Guards creation and release of gSession, not the members of the session itself.
std::mutex gSessionLock;
QVPrivateSession* gSession = nullptr;

// Wall-clock time is needed because its values are compared with one stored by an earlier run; a
// clock counted from boot would not survive a restart.
double SessionSystemNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

QVPrivateSession::NowFunction* gSessionNow = &SessionSystemNow;

// Takes the text before the first dot, so "4.3" gives "4" and "10.1" gives "10". Text without a
// dot is returned whole, and an unset or empty variable counts as "4.3".
std::string SystemVersionMajor()
{
    const char* version = getenv("ZORVA_SYSTEM_VERSION");
    std::string text = version != nullptr && *version != '\0' ? version : "4.3";
    return text.substr(0, text.find('.'));
}

// A name or value that cannot be converted from UTF-8 drops this one header and leaves the rest of
// the request as it was.
void AddHeader(URLRequest& request, const char* name, const std::string& value)
{
    std::optional<PlatformString> header = PlatformString::FromUTF8(name);
    std::optional<PlatformString> text = PlatformString::FromUTF8(value.c_str());
    if (header && text)
        request.headers.emplace_back(*header, *text);
}

const char* ConnectionName(int status)
{
    return status == 1 ? "cell" : status == 2 ? "wifi" : "none";
}
} // namespace

QVPrivateSession* QVPrivateSession::SharedInstance()
{
    // The lock is held through Init, and std::mutex is not recursive, so nothing that Init calls
    // may ask for SharedInstance.
    std::lock_guard<std::mutex> lock(gSessionLock);
    if (gSession == nullptr)
    {
        QVPrivateSession* session = new QVPrivateSession();
        if (!session->Init())
        {
            delete session;
            return nullptr;
        }
        gSession = session;
    }
    return gSession;
}

void QVPrivateSession::ReleaseSharedInstance()
{
    QVPrivateSession* session = nullptr;
    {
        // The pointer is detached under the lock but deleted after it is freed, so the
        // destructor's work never runs with the lock held.
        std::lock_guard<std::mutex> lock(gSessionLock);
        session = gSession;
        gSession = nullptr;
    }
    delete session;
}

void QVPrivateSession::SetNowFunctionForTests(NowFunction* now)
{
    // Null puts the system clock back.
    gSessionNow = now != nullptr ? now : &SessionSystemNow;
}

double QVPrivateSession::SessionNowForClock()
{
    return gSessionNow();
}

QVPrivateSession::QVPrivateSession() = default;

QVPrivateSession::~QVPrivateSession()
{
    // The timer and the observer both hold lambdas that capture this, so they must be gone before
    // the members are. The timer is still 0 when Init failed early.
    if (m_EveryMinuteTimer != 0)
        InvalidateTimer(m_EveryMinuteTimer);
    RemoveNotificationObserver(this, std::string(), nullptr);
    CancelPerforms(this);
}

bool QVPrivateSession::Init()
{
    // Listens only to the object that the fetch manager posts from. It is registered before the
    // monitor is made, so the failure path below has to remove it again.
    AddNotificationObserver(this, std::string(), QVFetchManagerNotificationObject(),
                            [this](const PlatformNotification& notification) { FetchUpdateNotification(notification); });
    m_Reachability = ReachabilityMonitor::ForHost(QVURLParts::Parse(GetBaseURL()).host);
    if (m_Reachability == nullptr)
    {
        QVLog("Failed to create reachability object");
        RemoveNotificationObserver(this, std::string(), nullptr);
        return false;
    }

    // The minute clock: the previous run's minutes, then this run's first clock.
    QVDictionary& store = QVDataStore::SharedInstance()->Dictionary();
    // Both stored values are read before ClockSessionMinutes(0) begins this run's clock.
    const QVValue minutes = store.Get("currentsessionmins");
    m_LastSessionMinutes = minutes.IsNumber() ? minutes.IntValue() : 0;
    const QVValue last = store.Get("lastsessioninterval");
    // Whole minutes, with the fraction cut off: a gap of 150 seconds gives 2. With no stored time
    // the result is -1, which keeps "unknown" apart from a gap of under a minute, which gives 0.
    m_MinsSinceLastSession = last.IsNumber() ? int((gSessionNow() - last.DoubleValue()) / 60.0) : -1;
    ClockSessionMinutes(0);
    m_EveryMinuteTimer = ScheduleRepeatingTimer(this, 60.0, [this]() { EveryMinuteMethod(); });
    return true;
}

void QVPrivateSession::SessionActivated(const std::optional<std::string>& appId, AmbrelSessionDelegate* delegate,
                                        double version, const std::optional<std::string>& theme,
                                        const std::optional<std::string>& secretKey)
{
    // The delegate is a plain pointer that the session does not own or delete. These fields keep
    // their new values even when validation fails further down.
    m_Delegate = delegate;
    m_AppId = appId;
    m_Version = version;
    m_SecretKey = secretKey;
    // The application id and the key are settings kept out of the log.
    QVLog("*** appId %s version %f theme %s ambrel %s ***", appId ? "(set)" : "(null)", version,
          theme ? theme->c_str() : "(null)", kQVAmbrelVersion);
    m_ShouldClearFetchManagerOnStartup = true;

    // The theme must be settled before ValidateSession, which checks m_CurrentTheme. With a
    // theming service, what the service answers is kept rather than the name passed in.
    const QVSessionServices& services = GetQVSessionServices();
    if (services.theming != nullptr)
        m_CurrentTheme = services.theming->SetCurrentTheme(theme);
    else
        m_CurrentTheme = theme;

    QVError error;
    bool valid = ValidateSession(error);
    // The theming service is asked only after the basic checks succeed, so the error logged below
    // belongs to the first check that failed.
    if (valid && services.theming != nullptr)
        valid = services.theming->ValidateTheme(error);
    if (!valid)
    {
        QVLog("%s Session activation failed - %s", "Ambrel Error: ", error.localizedDescription.c_str());
        return;
    }
    QVDataStore* store = QVDataStore::SharedInstance();
    store->MoveUsageDataToReadyToGo();
    // A start from a pending URL leaves "firstrun" unset, so a later activation without such a URL
    // still records it. Once present, the key is not written again.
    const bool pendingUrl =
        GetAmbrelSessionHooks().appWasStartedFromPendingUrl && GetAmbrelSessionHooks().appWasStartedFromPendingUrl();
    if (!store->Dictionary().Contains("firstrun") && !pendingUrl)
    {
        store->Dictionary().Set("firstrun", "YES");
        store->WriteToFile();
    }
    StartPostManager();
}

// Reports the first problem found, the application id before the theme, and leaves the error
// untouched on success. Only absence is tested, so an empty string passes.
bool QVPrivateSession::ValidateSession(QVError& error) const
{
    if (!m_AppId)
    {
        error = {kQVSessionErrorDomain, 1, "The application ID is unset"};
        return false;
    }
    if (!m_CurrentTheme)
    {
        error = {kQVSessionErrorDomain, 2, "The theme is not setup"};
        return false;
    }
    return true;
}

bool QVPrivateSession::IsUserSignedIn()
{
    return QVLoginHandler::SharedInstance()->IsUserLoggedIn();
}

void QVPrivateSession::StartPostManager()
{
    const QVSessionServices& services = GetQVSessionServices();
    // An existing post manager is kept as it is. When the maker is absent or gives null, the
    // member stays null and a later call tries again.
    if (m_PostManager == nullptr && services.makePostManager)
    {
        m_PostManager = services.makePostManager();
        if (m_PostManager != nullptr)
            m_PostManager->StartPosting();
    }
    // Unlike the post manager above, a Game Center outbox that already exists is told to start
    // posting again.
    if (m_GameCenterPostManager != nullptr)
        m_GameCenterPostManager->StartPosting();
    else
        StartGameCenterPostManager();
}

void QVPrivateSession::StartGameCenterPostManager()
{
    // The Game Center outbox: made once by its owner (which may decline while
    // Game Center cannot be used) and switched on when made.
    const QVSessionServices& services = GetQVSessionServices();
    // Keeps the call repeatable: at most one outbox is held, and a maker that declined earlier is
    // asked again.
    if (m_GameCenterPostManager != nullptr || !services.makeGameCenterPostManager)
        return;
    m_GameCenterPostManager = services.makeGameCenterPostManager();
    if (m_GameCenterPostManager != nullptr)
        m_GameCenterPostManager->StartPosting();
}

void QVPrivateSession::ActivateAmbrelSetting(int setting, const QVValue& value)
{
    // Removing the device id override also clears the copy in the data store, because
    // CurrentDeviceId reads that copy and not m_Settings.
    if (value.IsNull())
    {
        m_Settings.erase(setting);
        if (setting == kAmbrelSettingDeviceIdOverride)
            QVDataStore::SharedInstance()->SetSpoofUdid(QVValue());
        return;
    }
    // Stored before the reactions below, so code they call already sees the new value through the
    // getters.
    m_Settings[setting] = value;
    if (setting == kAmbrelSettingDeviceIdOverride)
        QVDataStore::SharedInstance()->SetSpoofUdid(value);
    else if (setting == AmbrelSettingEnableVirtualGoods)
    {
        // Product requests start only for an array with at least one entry; other values are
        // stored without further effect.
        if (value.IsArray() && !value.ArrayValue()->Empty() && GetQVSessionServices().startProductRequests)
            GetQVSessionServices().startProductRequests();
    }
    else if (setting == kAmbrelSettingHoldBackSending && IsSettingString(setting, "NO"))
    {
        // Only the string "NO" releases the outboxes. Either may still be null if activation has
        // not made it yet.
        if (m_PostManager != nullptr)
            m_PostManager->StartPosting();
        if (m_GameCenterPostManager != nullptr)
            m_GameCenterPostManager->StartPosting();
    }
}

QVValue QVPrivateSession::ValueForWorkaroundSetting(int setting) const
{
    // A missing setting reads as a null value, the same value that removes one in
    // ActivateAmbrelSetting.
    auto it = m_Settings.find(setting);
    return it == m_Settings.end() ? QVValue() : it->second;
}

bool QVPrivateSession::IsSettingString(int setting, const char* text) const
{
    auto it = m_Settings.find(setting);
    return it != m_Settings.end() && it->second.IsString() && it->second.StringValue() == text;
}

const std::string& QVPrivateSession::GetBaseURL() const
{
    return GetQVSettings().GetBaseURL();
}

std::string QVPrivateSession::URLForPath(const std::string& path) const
{
    // No slash is added at the join, so the two parts must supply it between them.
    return GetBaseURL() + path;
}

bool QVPrivateSession::IsSDKServerURL(const std::string& url) const
{
    // Both URLs go through the same parser, and one that does not parse never matches. The path
    // plays no part. AddHeadersToURLRequest relies on this answer to decide who receives the
    // device id.
    const QVURLParts base = QVURLParts::Parse(GetBaseURL());
    const QVURLParts target = QVURLParts::Parse(url);
    return base.valid && target.valid && base.scheme == target.scheme && base.host == target.host &&
           base.port == target.port;
}

std::string QVPrivateSession::HexHashForString(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), strnlen(text.c_str(), text.size()), digest, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i)
    {
        // Each byte gives two digits, high half first: 0xAF becomes "AF". The 16 bytes of an MD5
        // digest make 32 characters.
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string QVPrivateSession::SignatureForValues(const std::string& values) const
{
    // lower(hex(md5(lower(text)))) in one buffer: the digest's hex is written
    // in lower case at once, which is what lower-casing the upper-case hex gives.
    const QVSettings& settings = GetQVSettings();
    // The order is part of the signature scheme, and the parts are joined without a separator. An
    // absent application id or secret key is left out, while values and the two constants are
    // present each time.
    const std::string* parts[] = {&values, m_AppId ? &*m_AppId : nullptr, m_SecretKey ? &*m_SecretKey : nullptr,
                                  &settings.GetSigningConstant1(), &settings.GetSigningConstant2()};
    // The sizes are summed first so that the joined text is built with a single reservation.
    size_t size = 0;
    for (const std::string* part : parts)
        size += part != nullptr ? part->size() : 0;
    std::string text;
    text.reserve(size);
    for (const std::string* part : parts)
        if (part != nullptr)
            text += *part;
    text = QVLowercaseString(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), strnlen(text.c_str(), text.size()), digest, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(length * 2, '0');
    for (unsigned int i = 0; i < length; ++i)
    {
        // Byte i fills positions 2i and 2i+1: a third byte of 0x3F puts '3' at 4 and 'f' at 5.
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

std::string QVPrivateSession::DeviceUniqueIdentifier()
{
    return GetDeviceUniqueIdentifier();
}

std::string QVPrivateSession::CurrentDeviceId() const
{
    // A non-string override is ignored here, although ActivateAmbrelSetting passes it on to the
    // store.
    const QVValue spoof = QVDataStore::SharedInstance()->SpoofUdid();
    return spoof.IsString() ? spoof.StringValue() : DeviceUniqueIdentifier();
}

void QVPrivateSession::AddHeadersToURLRequest(URLRequest& request)
{
    // The identity goes to the SDK server only, never to pictures or links elsewhere.
    if (!IsSDKServerURL(request.url))
        return;
    const std::string udid = CurrentDeviceId();
    if (!m_Secret)
        m_Secret = SignatureForValues(udid);
    char version[64];
    // Four decimals whatever the version, so 1.5 is sent as "1.5000".
    snprintf(version, sizeof(version), "%4.4f", m_Version);
    AddHeader(request, "x-ambrel-appid", m_AppId.value_or(std::string()));
    AddHeader(request, "x-ambrel-udid", udid);
    AddHeader(request, "x-ambrel-uname", GetDeviceProfile().GetMachine());
    AddHeader(request, "x-ambrel-secret", *m_Secret);
    AddHeader(request, "x-ambrel-appversion", version);
    AddHeader(request, "x-ambrel-ambrelversion", kQVAmbrelVersion);
    // The three Game Center headers go together, and only when the setting is "YES" and a player
    // id is known. The alias is percent-escaped before it becomes a header value.
    if (IsGameCenterSupportEnabled() && m_GCPlayerID)
    {
        AddHeader(request, "x-ambrel-gcid", *m_GCPlayerID);
        AddHeader(request, "x-ambrel-gcalias", QVAddPercentEscapes(m_GCPlayerAlias.value_or(std::string())));
        AddHeader(request, "x-ambrel-gcsecret", m_GCSecret.value_or(std::string()));
    }
    const QVSessionServices& services = GetQVSessionServices();
    const std::string caps = services.theming != nullptr ? services.theming->ThemeCapsString() : std::string();
    if (!caps.empty())
        AddHeader(request, "x-ambrel-themecaps", caps);
    AddHeader(request, "x-ambrel-connection", ConnectionName(GetReachabilityStatus()));
}

void QVPrivateSession::SetGameCenterIdentity(const std::optional<std::string>& playerId,
                                             const std::optional<std::string>& alias,
                                             const std::optional<std::string>& secret)
{
    // All three values are replaced together, so passing no player id stops the Game Center
    // headers from the next request on.
    m_GCPlayerID = playerId;
    m_GCPlayerAlias = alias;
    m_GCSecret = secret;
}

bool QVPrivateSession::IsRunningOniPad()
{
    // 0 means not asked yet, 1 no and 2 yes, so the machine name is read once. A name such as
    // "iPad1,1" matches on its first four characters.
    if (m_IsRunningOniPadCache == 0)
        m_IsRunningOniPadCache = GetDeviceProfile().GetMachine().compare(0, 4, "iPad") == 0 ? 2 : 1;
    return m_IsRunningOniPadCache == 2;
}

bool QVPrivateSession::Is2dotXOSVersion() const
{
    return SystemVersionMajor() == "2";
}

bool QVPrivateSession::Is3dotXOSVersion() const
{
    return SystemVersionMajor() == "3";
}

int QVPrivateSession::GetReachabilityStatus() const
{
    return m_Reachability != nullptr ? int(m_Reachability->GetCurrentStatus()) : 0;
}

void QVPrivateSession::FetchUpdateNotification(const PlatformNotification& notification)
{
    // Acts only when both entries are present and the status is 1. The page is then tested first,
    // and the player is updated only if that page calls for it.
    auto status = notification.userInfo.find("status");
    auto url = notification.userInfo.find("url");
    if (status == notification.userInfo.end() || url == notification.userInfo.end() ||
        QVValue(status->second).IntValue() != 1)
        return;
    const QVSessionServices& services = GetQVSessionServices();
    if (services.pageAsksForPlayerUpdate && services.pageAsksForPlayerUpdate(url->second) &&
        services.updatePlayerInfo)
        services.updatePlayerInfo();
}

void QVPrivateSession::TEST_deleteAmbrelUserData()
{
    QVDataStore* store = QVDataStore::SharedInstance();
    // Clears the whole dictionary, including "firstrun" and the stored session minutes, and writes
    // it out at once. Members already loaded into the session keep their values.
    store->Dictionary().RemoveAll();
    store->WriteToFile();
}

namespace
{
std::vector<std::string> SplitAtTabs(const std::string& line)
{
    // Empty fields are kept so that positions stay fixed: "a", two tabs and "b" give three fields.
    // A line without tabs gives one.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The path of a URL ("/" when it has none), without its query or fragment.
std::string PathOfURL(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos)
        return "/";
    // With no query or fragment the count becomes very large, and substr cuts it at the end of the
    // string.
    return url.substr(slash, url.find_first_of("?#", slash) - slash);
}
} // namespace

std::vector<std::string> QVPrivateSession::TEST_ambrelPrintSessionCookies() const
{
    std::vector<std::string> walked;
    const QVURLParts base = QVURLParts::Parse(GetBaseURL());
    if (!base.valid)
        return walked;
    const std::string path = PathOfURL(GetBaseURL());
    const long long now = static_cast<long long>(time(nullptr));
    for (const std::string& line : GetURLCookieLines())
    {
        // domain, subdomains too, path, secure only, expiry (0: this session), name, value
        const std::vector<std::string> fields = SplitAtTabs(line);
        // Fields up to index 4 are read below, so shorter lines are passed over first.
        if (fields.size() < 7)
            continue;
        std::string domain = fields[0];
        const char* const httpOnly = "#HttpOnly_";
        // The cookie file marks HttpOnly cookies with this prefix on the domain; left in place, it
        // would keep the host from matching.
        if (domain.rfind(httpOnly, 0) == 0)
            domain.erase(0, strlen(httpOnly));
        domain = QVURLParts::Parse("http://" + domain).host;
        while (!domain.empty() && domain[0] == '.')
            domain.erase(0, 1);
        const bool subdomains = fields[1] == "TRUE";
        // The dot test keeps a match on a label boundary: for the domain "example.com",
        // "api.example.com" matches but "badexample.com" does not. Without the subdomain flag the
        // hosts must be equal.
        const bool hostMatches =
            !domain.empty() &&
            (base.host == domain || (subdomains && base.host.size() > domain.size() &&
                                     base.host.compare(base.host.size() - domain.size(), domain.size(), domain) == 0 &&
                                     base.host[base.host.size() - domain.size() - 1] == '.'));
        const std::string& cookiePath = fields[2];
        // A prefix counts only if it ends at a path boundary: "/a" covers "/a" and "/a/b" but not
        // "/ab".
        const bool pathMatches =
            path.rfind(cookiePath, 0) == 0 &&
            (path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/');
        const bool secureMatches = fields[3] != "TRUE" || base.scheme == "https";
        const long long expiry = std::atoll(fields[4].c_str());
        if (hostMatches && pathMatches && secureMatches && (expiry == 0 || expiry > now))
            walked.push_back(line);
    }
    return walked;
}
