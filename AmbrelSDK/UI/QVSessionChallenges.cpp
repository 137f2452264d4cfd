// The session's challenges, push notifications, launch options and opened
// URLs. Challenge ids come from links and the data store: they are
// percent-encoded before they go into a request's query.
#include <cstdio>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVURL.h"
#include "AmbrelSDK/ServerData/AmbrelServerDataServices.h"
#include "AmbrelSDK/ServerData/PostManager.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"

namespace
{
// These two keys tie the calls together: notifyStartChallengeWithUrlString saves a challenge under
// them, notifyStartChallengeConfirmed reads the config back and postChallengeResult reads the id.
// The store is written to file, so renaming a key would orphan a challenge saved earlier. The
// link's own parameters are spelled differently, "challengeID" and "gameConfigID".
const char* const kChallengeIdKey = "challengeid";
const char* const kChallengeConfigKey = "challengeconfig";

QVPrivateSession* Session()
{
    return QVPrivateSession::SharedInstance();
}

// Every byte but the unreserved marks as "%XX", so that an id cannot add
// parameters or change the path of the request it goes into.
std::string EncodeQueryValue(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a plain char may be negative above 0x7F, and the shift below
    // would then index before the digit table. A space (0x20) becomes "%20", and the byte 0xE9
    // becomes "%E9".
    for (unsigned char c : text)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            out += char(c);
        else
        {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// "%f" writes six decimals and no exponent, so 12.5 becomes "12.500000". The largest double has
// 309 digits before the point; with sign, point, decimals and terminator that is 318 bytes, which
// the buffer holds.
std::string FormatDouble(double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The member's text, or nothing when it is missing or not text.
std::optional<std::string> TextMember(const QVValue& dictionary, const char* key)
{
    if (!dictionary.IsDictionary() || dictionary.DictionaryValue() == nullptr)
        return std::nullopt;
    const QVValue* value = dictionary.DictionaryValue()->Find(key);
    if (value == nullptr || !value->IsString())
        return std::nullopt;
    return value->StringValue();
}

bool ChallengeContains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

// Challenges

std::optional<std::string> QVSessionInterface::notifyStartChallengeWithUrlString(const std::string& link)
{
    // Both parameters must be present before anything is stored, so a link lacking either one
    // leaves the previously saved challenge as it was.
    const auto params = QVPrivateSession::ParamDictionaryFromUrlString(link);
    if (!params)
        return std::nullopt;
    const auto challenge = params->find("challengeID");
    const auto config = params->find("gameConfigID");
    if (challenge == params->end() || config == params->end())
        return std::nullopt;
    const std::string url = startChallengeURLForChallengeId(challenge->second);
    QVDataStore* store = QVDataStore::SharedInstance();
    // The id is stored as parsed, not encoded. Encoding happens once, when a URL is built; storing
    // the encoded form would turn a space into "%2520" in the result request.
    store->Dictionary().Set(kChallengeIdKey, QVValue(challenge->second));
    store->Dictionary().Set(kChallengeConfigKey, QVValue(config->second));
    store->WriteToFile();
    return url;
}

// An id of "a&b" gives "challenge_start?challengeID=a%26b" after the base URL, so the ampersand
// stays inside the value.
std::string QVSessionInterface::startChallengeURLForChallengeId(const std::string& challengeId)
{
    return baseURL() + "challenge_start?challengeID=" + EncodeQueryValue(challengeId);
}

void QVSessionInterface::notifyStartChallengeConfirmed()
{
    // The UI is taken down and the pull tab reset before the delegate hears of the challenge, so
    // the game is told to start only after both calls.
    deactivateAmbrelUI();
    resetAmbrelPullTabState();
    QVPrivateSession* session = Session();
    if (session != nullptr && session->GetDelegate() != nullptr)
        session->GetDelegate()->ChallengeStartedWithGameConfig(
            QVDataStore::SharedInstance()->Dictionary().Get(kChallengeConfigKey));
}

void QVSessionInterface::postChallengeResultForLastChallenge(double result, bool withDialog)
{
    // Kept in the member before either path is taken: postChallengeResult reads the result from
    // here, and with a dialog the answer comes only later.
    m_PendingResult = result;
    if (!withDialog)
    {
        postChallengeResult(result, false);
        return;
    }
    selectCurrentTheme();
    QVPrivateSession* session = Session();
    QVTheming& theming = QVTheming::sharedInstance();
    std::shared_ptr<QVUIDescription> page;
    if (session != nullptr && session->GetReachabilityStatus() != 0)
    {
        // The state records which dialog is up: 3 for the question asked when the network is
        // reachable, 4 for the plain notice without a connection or session, and 0 once no dialog
        // could be made.
        m_DialogState = 3;
        page = theming.uiDescriptionForTwoButtonDialog(
            "Challenge Results", "You have completed a challenge. Would you like to view the results?", "Yes", "No");
    }
    else
    {
        m_DialogState = 4;
        page = theming.uiDescriptionForOneButtonDialog(
            "Challenge Results",
            "Thank you for completing the challenge. Please start this game again when you have an Internet "
            "connection in order to post your results.",
            "OK");
    }
    // An earlier modal's view is detached from its parent first, so that two dialogs are not
    // stacked when the controller is replaced.
    if (_modalViewController != nullptr)
        _modalViewController->GetView().RemoveFromSuperview();
    _modalViewController = QVModalViewController::create(page, *QVGetTopApplicationWindow(), true, false, false);
    if (_modalViewController != nullptr)
    {
        _modalViewController->setDelegate(this);
        return;
    }
    // Without the dialog's skin nobody could ever answer it: post quietly, as
    // a "No" would, rather than lose the result.
    QVLog("Ambrel Error: Unable to show the challenge results dialog - the theme has no dialog; posting the result");
    m_DialogState = 0;
    postChallengeResult(m_PendingResult, false);
}

// The first argument is ignored; the value sent is m_PendingResult, which must be set beforehand.
// With startUi the result URL is opened in the challenges tab, otherwise it is queued as a
// background post.
void QVSessionInterface::postChallengeResult(double, bool startUi)
{
    QVPrivateSession* session = Session();
    if (session == nullptr)
        return;
    const QVValue challengeId = QVDataStore::SharedInstance()->Dictionary().Get(kChallengeIdKey);
    const std::string id = challengeId.IsString() ? challengeId.StringValue() : challengeId.Description();
    const std::string result = FormatDouble(m_PendingResult);
    // The signature covers the same formatted text that goes into the URL, for example
    // "12.500000". Formatting the number differently in either place would make the two disagree.
    const std::string signature = session->SignatureForValues(result);
    const std::string url = baseURL() + "challenge_result?challengeID=" + EncodeQueryValue(id) + "&result=" + result +
                            "&sig=" + signature;
    if (startUi)
    {
        activateMainUIOnTabId(std::string("challengestab"), url, false);
        return;
    }
    if (!QVURLParts::Parse(url).valid)
        return;
    if (QVAsyncPostManager* outbox = GetSessionAsyncPostManager())
        outbox->scheduleDataForPost(std::make_shared<QVNullPost>(url));
}

// Push notifications

void QVSessionInterface::postDeviceToken(const std::vector<uint8_t>* token, bool success)
{
    QVPrivateSession* session = Session();
    if (session == nullptr)
        return;
    // Started before the outbox is asked for below, since the post is handed to that outbox.
    session->StartPostManager();
    std::string url;
    if (token != nullptr && success)
    {
        url = baseURL() + "apns_device_token.apns";
        QVLog("[QVPrivateSession] posting for push with url %s", url.c_str());
    }
    else
    {
        // A token passed along with a failure is dropped here, so the "off" post never carries
        // one.
        token = nullptr;
        url = baseURL() + "apns_off.apns";
        QVLog("[QVPrivateSession] posting for push turned off with %s", url.c_str());
    }
    auto post = std::make_shared<QVDeviceToken>(token);
    post->_url = url;
    if (QVAsyncPostManager* outbox = GetSessionAsyncPostManager())
        outbox->scheduleDataForPost(post);
}

void QVSessionInterface::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    QVLog("[QVPrivateSession] didRegisterForRemoteNotificationsWithDeviceToken %s",
          QVValue::Data(token).Description().c_str());
    postDeviceToken(&token, true);
}

// A failed registration is reported to the server as push turned off, through the same post path
// as a success.
void QVSessionInterface::didFailToRegisterForRemoteNotificationsWithError(const std::string& description)
{
    QVLog("[QVPrivateSession] didFailToRegisterForRemoteNotificationsWithError %s", description.c_str());
    postDeviceToken(nullptr, false);
}

void QVSessionInterface::didReceiveRemoteNotification(const QVValue& payload)
{
    QVLog("[QVPrivateSession] didReceiveRemoteNotification %s", payload.Description().c_str());
    const std::optional<std::string> href = TextMember(payload, "href");
    // With a root controller present the notice is shown inside it or not at all; the popup
    // further down is only for when there is none.
    if (_rootViewController != nullptr)
    {
        if (_rootViewController->kind() == QVMainNavControllerInterface::kNotNavController)
            return;
        std::optional<std::string> alert;
        if (payload.IsDictionary() && payload.DictionaryValue() != nullptr)
            if (const QVValue* aps = payload.DictionaryValue()->Find("aps"))
                alert = TextMember(*aps, "alert");
        // Both texts are needed. The href is appended to the base URL, so it is treated as a
        // relative path. An "alert" that is a dictionary rather than text yields no notice.
        if (href && alert)
            _rootViewController->displayIncomingPushNotice(*alert, baseURL() + *href, "challengestab");
        return;
    }
    // A prefix test: "challenge_results" is 17 characters long, so the count must change with the
    // text. A shorter or missing href falls to the "Incoming Challenge" title.
    const bool result = href && href->compare(0, 17, "challenge_results") == 0;
    presentPopupNotificationWithTitle(result ? "Incoming Challenge Result" : "Incoming Challenge",
                                      "Please open Ambrel for more information");
}

// Launch options and opened URLs

bool QVSessionInterface::didFinishLaunchingWithOptions(const QVValue& options)
{
    QVLog("[QVPrivateSession] didFinishLaunchingWithOptions 02: %s", options.Description().c_str());
    SetStatusBarHidden(true);
    if (options.IsDictionary() && options.DictionaryValue() != nullptr)
    {
        if (const QVValue* push = options.DictionaryValue()->Find("UIApplicationLaunchOptionsRemoteNotificationKey"))
            if (std::optional<std::string> href = TextMember(*push, "href"))
                m_PendingIncomingUrlString = href;
        // Read after the push entry, so when both are present the opened URL replaces the push's
        // href. Nothing is opened here; activateAmbrelUIFromPendingUrl acts on the stored text.
        if (std::optional<std::string> url = TextMember(options, "UIApplicationLaunchOptionsURLKey"))
            m_PendingIncomingUrlString = url;
    }
    return true;
}

// A call without a URL keeps whatever was pending, and the return value is true either way.
bool QVSessionInterface::handleOpenUrl(const std::optional<std::string>& url)
{
    if (url)
    {
        QVLog("[QVPrivateSession] handleOpenURL: %s", url->c_str());
        m_PendingIncomingUrlString = url;
    }
    return true;
}

// At least two characters are required, so an empty text or a lone "/" does not count as a pending
// URL.
bool QVSessionInterface::appWasStartedFromPendingUrl() const
{
    return m_PendingIncomingUrlString && m_PendingIncomingUrlString->size() >= 2;
}

void QVSessionInterface::activateAmbrelUIFromPendingUrl()
{
    if (!appWasStartedFromPendingUrl())
        return;
    const std::string pending = *m_PendingIncomingUrlString;
    // The pending text only selects the tab; the page address is built from the base URL or left
    // to the tab. The challenge test comes first and wins if both names occur, and a text with
    // neither opens nothing.
    if (ChallengeContains(pending, "specific_challenge.cuid"))
    {
        QVDataStore::SharedInstance()->LogUsageDataForUiActivatedWithType("CHALLENGES_PENDINGURL");
        activateAmbrelUIOnTabId(std::string("challengestab"), baseURL() + "challenges.cuid", true);
    }
    else if (ChallengeContains(pending, "leaderboard_global.cuid"))
    {
        QVDataStore::SharedInstance()->LogUsageDataForUiActivatedWithType("LEADERBOARDS_PENDINGURL");
        activateAmbrelUIOnTabId(std::string("leaderboardtab"), std::nullopt, true);
    }
}
