/*
 * Runs the Facebook side of a session as the listener of a FacebookClient, turning its callbacks
 * into page refreshes and addresses for the app's delegate. A log-in stores a mode and optional
 * publish text; fbDidLogin then uses the saved permission and that mode to choose between
 * requesting the user's data and opening the publish dialog. The dialog's outcome is saved as the
 * permission, and loaded user data becomes a settings-page address. _userWasAskedForFacebookInput
 * links these steps, so that log-in and dialog results refresh the page only while a prompt is
 * pending.
 */
#include "AmbrelSDK/Social/QVSessionFacebook.h"

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/Core/QVURL.h"

namespace
{
std::unique_ptr<QVSessionFacebook> gShared;

const char* const kPermissionKey = "fbpermission";
const char* const kSharePrompt = "Share on Facebook";

// The query must bring its own "?"; it is appended as it stands.
std::string SettingsPage(const std::string& query)
{
    return GetQVSettings().GetBaseURL() + "facebook_settings.cuid" + query;
}

std::string JSONText(const QVValue& value)
{
    std::string text;
    QVJSONWrite(value, text);
    return text;
}
} // namespace

QVSessionFacebook& QVSessionFacebook::sharedInstance()
{
    if (gShared == nullptr)
        gShared = std::make_unique<QVSessionFacebook>();
    return *gShared;
}

// References from sharedInstance() are invalid after this. The next call there builds a new
// object, which restores the stored token again.
void QVSessionFacebook::releaseSharedInstance()
{
    gShared.reset();
}

// The client is created in the initialiser list so that it exists when the body restores the saved
// token.
QVSessionFacebook::QVSessionFacebook() : _facebook(std::make_unique<FacebookClient>(GetQVSettings().GetEntryText("facebookGraphHost")))
{
    facebookRestoreAccessTokenAndExpirationDate();
}

QVSessionFacebook::~QVSessionFacebook() = default;

void QVSessionFacebook::SetPermission(const char* value)
{
    QVDataStore* store = QVDataStore::SharedInstance();
    store->Dictionary().Set(kPermissionKey, QVValue(value));
    // Written out at once, so the answer outlives the process.
    store->WriteToFile();
}

void QVSessionFacebook::facebookDisplayLoginDialogForMode(int mode, const std::optional<std::string>& publishInfo)
{
    _facebook->authorize(GetQVSettings().GetEntryText("facebookAppId"), {"publish_stream", "offline_access"}, this);
    // A saved "NO" keeps fbDidLogin out of its first branch, so the mode decides: 1 requests the
    // user's data, 2 opens the publish dialog, and other values only store the token.
    SetPermission("NO");
    _userWasAskedForFacebookInput = true;
    _facebookRequestMode = mode;
    _facebookRequestInfo = publishInfo;
}

// Uses the text saved by facebookDisplayLoginDialogForMode as the attachment. Without one it sends
// an empty attachment, where facebookPostMessageWithAttachment would leave the key out.
void QVSessionFacebook::facebookDisplayPublishDialog()
{
    _facebook->dialog("stream.publish",
                      {{"api_key", GetQVSettings().GetEntryText("facebookAppId")},
                       {"user_message_prompt", kSharePrompt},
                       {"action_links", ""},
                       {"attachment", _facebookRequestInfo.value_or(std::string())}},
                      this);
    _userWasAskedForFacebookInput = true;
}

void QVSessionFacebook::facebookPostMessage(const std::string& message, const std::string& title,
                                            const std::string& titleUrl, const std::string& caption,
                                            const std::string& actionName, const std::string& actionUrl,
                                            const QVValue& media)
{
    std::optional<std::string> actionLinks = std::string();
    // A link needs both its name and its address; with either one missing the text stays empty and
    // no action link is sent. Otherwise it becomes a JSON array with a single object.
    if (!actionUrl.empty() && !actionName.empty())
    {
        auto link = std::make_shared<QVDictionary>();
        link->Set("text", QVValue(actionName));
        link->Set("href", QVValue(actionUrl));
        auto links = std::make_shared<QVArray>();
        links->Append(QVValue::Dictionary(link));
        actionLinks = JSONText(QVValue::Array(links));
    }
    // Empty inputs add no key, and if none remains the attachment text is empty rather than "{}".
    // The message itself goes in as the description.
    auto attachment = std::make_shared<QVDictionary>();
    if (!title.empty())
        attachment->Set("name", QVValue(title));
    if (!titleUrl.empty())
        attachment->Set("href", QVValue(titleUrl));
    if (!caption.empty())
        attachment->Set("caption", QVValue(caption));
    // Media that is not an array, or is an empty one, is ignored.
    if (media.IsArray() && media.ArrayValue()->Count() > 0)
        attachment->Set("media", media);
    if (!message.empty())
        attachment->Set("description", QVValue(message));
    const std::string attachmentText = attachment->Count() > 0 ? JSONText(QVValue::Dictionary(attachment)) : std::string();
    facebookPostMessageWithAttachment(attachmentText, actionLinks);
}

void QVSessionFacebook::facebookPostMessageWithAttachment(const std::optional<std::string>& attachment,
                                                          const std::optional<std::string>& actionLinks)
{
    std::map<std::string, std::string> params = {{"api_key", GetQVSettings().GetEntryText("facebookAppId")},
                                                 {"user_message_prompt", kSharePrompt}};
    // No value and empty text are treated alike: the dialog gets no such key.
    if (attachment && !attachment->empty())
        params["attachment"] = *attachment;
    if (actionLinks && !actionLinks->empty())
        params["action_links"] = *actionLinks;
    _facebook->dialog("stream.publish", params, this);
    _userWasAskedForFacebookInput = true;
}

void QVSessionFacebook::facebookLogout(bool refresh, bool clientOnly)
{
    // Stored before the log-out starts, because fbDidLogout reads it.
    _facebookDoLogoutRefresh = refresh;
    _facebook->logout(this, !clientOnly);
}

// The answer comes back through requestDidLoad or requestDidFailWithError.
void QVSessionFacebook::facebookRequestUserInformation()
{
    _facebook->requestWithGraphPath("me", this);
}

void QVSessionFacebook::fbDidLogin()
{
    const QVValue permission = QVDataStore::SharedInstance()->Dictionary().Get(kPermissionKey);
    // Any saved text but "NO" counts as granted; a missing entry is handled like "NO" and falls
    // through to the mode.
    if (permission.IsString() && permission.StringValue() != "NO")
    {
        if (_userWasAskedForFacebookInput)
        {
            _userWasAskedForFacebookInput = false;
            facebookRequestUserInformation();
        }
    }
    else if (_facebookRequestMode == 1)
    {
        // Cleared before the request, as no dialog follows. Mode 2 leaves it set, so that the
        // publish dialog's result can still refresh the page.
        _userWasAskedForFacebookInput = false;
        facebookRequestUserInformation();
    }
    else if (_facebookRequestMode == 2)
        facebookDisplayPublishDialog();
    // Reached on every path, so the token is stored even when no further step was chosen.
    facebookStoreAccessTokenAndExpirationDate();
}

void QVSessionFacebook::fbDidNotLogin(bool)
{
    if (_userWasAskedForFacebookInput)
    {
        if (QVFacebookDelegate* delegate = QVGetFacebookDelegate())
            delegate->facebookSessionRequiredPageRefresh();
        // Cleared even without a delegate, so a later callback cannot cause a refresh for this
        // prompt.
        _userWasAskedForFacebookInput = false;
    }
    facebookStoreAccessTokenAndExpirationDate();
}

void QVSessionFacebook::fbDidLogout()
{
    // The page reloads only if facebookLogout asked for it; the token state is stored either way.
    if (_facebookDoLogoutRefresh)
        if (QVFacebookDelegate* delegate = QVGetFacebookDelegate())
            delegate->facebookSessionRequiredPageRefreshWithUrl(SettingsPage("?logout=1"));
    facebookStoreAccessTokenAndExpirationDate();
}

void QVSessionFacebook::requestDidLoad(const std::string& body)
{
    QVValue result;
    if (!QVJSONParse(body, result) || !result.IsDictionary())
        return;
    const QVValue id = result.DictionaryValue()->Get("id");
    // An id sent as a JSON number is ignored as well. With the id "42" the query starts
    // "?facebookID=42", and the escaped access token follows.
    if (!id.IsString())
        return;
    const std::string address = SettingsPage("?facebookID=" + id.StringValue() +
                                              "&facebookAccessToken=" + QVAddPercentEscapesToValue(_facebook->accessToken()));
    if (QVFacebookDelegate* delegate = QVGetFacebookDelegate())
        delegate->facebookUserLogin(address);
}

void QVSessionFacebook::requestDidFailWithError(const std::string& description)
{
    QVLog("Facebook error: %s", description.c_str());
    // Refreshes without looking at the flag, since fbDidLogin has already cleared it before making
    // its request.
    if (QVFacebookDelegate* delegate = QVGetFacebookDelegate())
        delegate->facebookSessionRequiredPageRefresh();
}

void QVSessionFacebook::dialogDidComplete()
{
    // With "YES" saved, an fbDidLogin that finds it goes straight to the user's data and skips the
    // publish dialog.
    SetPermission("YES");
    if (_userWasAskedForFacebookInput)
    {
        if (QVFacebookDelegate* delegate = QVGetFacebookDelegate())
            delegate->facebookSessionRequiredPageRefresh();
        _userWasAskedForFacebookInput = false;
    }
}

void QVSessionFacebook::dialogDidNotComplete()
{
    // A dialog left unfinished counts as a refusal, but a waiting page is still refreshed just as
    // after a completed one.
    SetPermission("NO");
    if (_userWasAskedForFacebookInput)
    {
        if (QVFacebookDelegate* delegate = QVGetFacebookDelegate())
            delegate->facebookSessionRequiredPageRefresh();
        _userWasAskedForFacebookInput = false;
    }
}
