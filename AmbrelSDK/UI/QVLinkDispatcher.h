#pragma once
// The link dispatcher of the navigation controllers. Every tap on a link in a
// page or a skinned view arrives as a "tablelink" notification; the
// dispatcher decides whether the link is an "ambrel://" command, a link of
// another scheme, a form submission, a picture upload or a page to open, and
// calls the matching operation of its target (the navigation controller).
// Main thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/ServerData/ServerData.h"

class PlatformView;

// What a "tablelink" notification carries. Flags stand for the presence of
// their keys, whatever the value.
struct QVLinkUserInfo
{
    std::optional<std::string> url;
    bool noStackPush = false;          // "nostackpush"
    bool formSubmit = false;           // "formsubmit"
    bool formSubmitUrlEncoded = false; // "formsubmiturlencoded"
    bool imageSubmitLibrary = false;   // "imagesubmitlibrary"
    bool imageSubmitCamera = false;    // "imagesubmitcamera"
    bool imageSubmitAlbum = false;     // "imagesubmitalbum"
    PlatformView* view = nullptr;      // "view"
    std::optional<std::string> rect;   // "rect", in the platform's rectangle text form
    const ServerDataTree* publishInfo = nullptr; // "publishinfo"
    std::optional<std::string> sourceUrl;        // "sourceurl", only when it is a URL
};

struct QVLinkRect
{
    double x = 0, y = 0, width = 0, height = 0;
    bool isNull = true;
};
// Parses "{{x, y}, {w, h}}"; the null rectangle when absent or malformed.
QVLinkRect QVParseLinkRect(const std::optional<std::string>& text);

// A URL split into its parts; parsing fails on text that forms no URL (no
// scheme, spaces or control characters).
struct QVParsedUrl
{
    std::string scheme; // lower case
    std::string host;
    std::string path; // begins with "/" when not empty
    std::string query;
};
std::optional<QVParsedUrl> QVParseUrl(const std::string& text);
// The path's components as the platform counts them: "/" first, then each name.
std::vector<std::string> QVUrlPathComponents(const QVParsedUrl& url);

// Replaces every occurrence of `from` (compared without regard to case) by `to`.
std::string QVReplaceAllCaseInsensitive(const std::string& text, const std::string& from, const std::string& to);
// Replaces every exact occurrence.
std::string QVReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// The command rows, in the order they are tested.
enum class QVLinkCommand
{
    kActivateUi,              // 1, 2, 3, 4
    kDeactivateUi,            // 5
    kFacebookLogin,           // 6
    kFacebookLogout,          // 7
    kFacebookPublish,         // 8
    kTwitterLogin,            // 9
    kTwitterLogout,           // 10
    kTwitterPin,              // 11
    kOpenStoreLink,           // 12 "itms://"
    kAffiliate,               // 13
    kEarnVirtualCurrency,     // 14
    kAmbrelHttp,              // 15
    kGameCenterLogin,         // 16
    kGameCenterAchievements,  // 17
    kGameCenterLeaderboards,  // 18
    kGameCenterSync,          // 19
    kBuyVirtualCurrency,      // 20
    kIgnored,                 // 21 fewer than 2 characters
    kStartChallenge,          // 22
    kPageLink,                // anything else
};

struct QVLinkClassification
{
    QVLinkCommand command = QVLinkCommand::kPageLink;
    bool asGuest = false;                    // activate rows
    std::optional<std::string> url;          // activate rows 3, 4: the URL to open; 13, 14, 15: the rewritten link
    std::string text;                        // twitter log-out: the text after the prefix
    std::optional<std::string> category;     // leaderboards
    bool affiliateRedirect = false;          // row 15: through the affiliate redirect
};

// Classifies a link against the command table. `affiliateHosts` are the two
// affiliate-network hosts recognised after "ambrel-http://".
QVLinkClassification QVClassifyLink(const std::string& link, const std::vector<std::string>& affiliateHosts);

// How a page link is carried out.
enum class QVPageLinkMode
{
    kPostFormJson,
    kPostFormUrlEncoded,
    kPicture,
    kOpenPage,
};
struct QVPageLinkDecision
{
    QVPageLinkMode mode = QVPageLinkMode::kOpenPage;
    int pictureSource = 0; // 0 photo library, 1 camera, 2 saved photos album
};
QVPageLinkDecision QVDecidePageLink(const QVLinkUserInfo& info, bool hasFormModel);

// Form models, picture uploads and earn-currency posts leave the device only
// for https targets.
bool QVIsSecurePostTarget(const std::string& url);

// The operations the dispatcher drives; the navigation controllers implement
// them over the session, the fetch manager and the store.
class QVLinkDispatchTarget
{
public:
    virtual ~QVLinkDispatchTarget() = default;
    virtual void activateGlobalNavUi(bool asGuest, const std::string& tabId,
                                     const std::optional<std::string>& url) = 0;
    virtual void activateBasicNavUi(bool withTab) = 0;
    virtual void clearUrlFromCache(const std::string& url) = 0;
    virtual void initiateFacebookLogin() = 0;
    virtual void initiateFacebookLogout() = 0;
    virtual void initiateFacebookPublish(const ServerDataTree* publishInfo) = 0;
    virtual void initiateTwitterLogin() = 0;
    virtual void initiateTwitterLogout(const std::string& text) = 0;
    virtual void initiateTwitterProcessPin(const std::optional<std::string>& pin) = 0;
    virtual void saveDataStore() = 0;
    virtual void openSystemUrl(const std::string& url) = 0;
    virtual void initiateAffiliateRedirect(const std::string& url) = 0;
    virtual void gameCenterLogin() = 0;
    virtual void gameCenterAchievements() = 0;
    virtual void gameCenterLeaderboards(const std::optional<std::string>& category) = 0;
    virtual void gameCenterSync() = 0;
    virtual bool initiateInAppPurchase(const std::string& link) = 0;
    virtual void clearTopTableSelection() = 0;
    // The session's start-challenge notice: the URL to request instead.
    virtual std::optional<std::string> notifyStartChallenge(const std::string& link) = 0;

    // The shown page's URL and its form model (an object of field name -> value).
    virtual std::optional<std::string> currentPageUrl() = 0;
    virtual const QVDictionary* formModelForUrl(const std::string& url) = 0;

    // Posts the form model (with the session's common fields) to the target;
    // the answer is pushed as a page.
    virtual void postForm(const std::string& targetUrl, const QVDictionary& model,
                          bool urlEncoded, const std::optional<std::string>& sourceUrl, bool noStackPush) = 0;
    // Posts the shown page's form model to the earn-currency URL; no page is shown.
    virtual void postEarnVirtualCurrency(const std::string& url,
                                         const QVDictionary* model,
                                         const std::optional<std::string>& sourceUrl) = 0;
    virtual void initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect& rect,
                                     PlatformView* view) = 0;
    // Shows the page for the URL: cached unless marked "no_cache", else made anew.
    virtual void openPage(const std::string& url, bool noStackPush) = 0;
    // A post refused (for instance to a target that is not https).
    virtual void reportRefusedPost(const std::string& url, const std::string& reason) = 0;
};

// Runs a link through the table and calls the target.
void QVDispatchLink(QVLinkDispatchTarget& target, const QVLinkUserInfo& info,
                    const std::vector<std::string>& affiliateHosts);
