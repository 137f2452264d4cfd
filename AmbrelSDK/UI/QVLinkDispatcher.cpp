/*
 * Turns the text of a tapped link into calls on a QVLinkDispatchTarget. QVDispatchLink is the way
 * in: QVClassifyLink matches the text against fixed commands and prefixes, and a switch then calls
 * the target for the command found. Links that match nothing, and the link that a start-challenge
 * answer supplies, go on to DispatchPageLink, which picks between a form post, a picture upload
 * and opening a page. Parsing, replacing and classifying work on their arguments alone, and no
 * state is kept between calls.
 */
#include "AmbrelSDK/UI/QVLinkDispatcher.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace
{
bool BeginsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

const char* const kProfileTab = "profiletab";
} // namespace

QVLinkRect QVParseLinkRect(const std::optional<std::string>& text)
{
    QVLinkRect rect;
    if (!text)
        return rect;
    double x, y, w, h;
    char end = 0;
    // Five conversions mean that the four numbers and the character straight after the inner brace
    // were read; that character must be the outer brace. "{{10, 20}, {30, 40}}" gives x 10, y 20,
    // width 30, height 40, while "{{10, 20}, {30, 40}" stops at four and leaves the null
    // rectangle. The doubles hold no value until all are read, so they are copied only in this
    // branch.
    if (std::sscanf(text->c_str(), " {{ %lf , %lf } , { %lf , %lf }%c", &x, &y, &w, &h, &end) == 5 && end == '}')
    {
        rect.x = x;
        rect.y = y;
        rect.width = w;
        rect.height = h;
        rect.isNull = false;
    }
    return rect;
}

std::optional<QVParsedUrl> QVParseUrl(const std::string& text)
{
    // Characters that may not stand in a URL, and percent signs not followed
    // by two hex digits, make the text no URL.
    for (size_t i = 0; i < text.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c) != nullptr)
            return std::nullopt;
        // The length test comes first so that the two digits are read only when they exist: in
        // "a%4" i is 1, and i + 2 equals the size of 3, so the text is refused.
        if (c == '%' && (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])))
            return std::nullopt;
    }
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    QVParsedUrl url;
    for (size_t i = 0; i < colon; ++i)
    {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string rest = text.substr(colon + 1);
    // The fragment goes before the query is looked for, so a '?' behind the '#' counts as part of
    // the fragment, which is not kept.
    size_t fragment = rest.find('#');
    if (fragment != std::string::npos)
        rest.erase(fragment);
    size_t question = rest.find('?');
    if (question != std::string::npos)
    {
        url.query = rest.substr(question + 1);
        rest.erase(question);
    }
    if (BeginsWith(rest, "//"))
    {
        size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        // User info goes before the port, so that its own colon is not taken for the port's:
        // "u:p@host:80" becomes "host:80", then "host".
        size_t at = authority.rfind('@');
        if (at != std::string::npos)
            authority.erase(0, at + 1);
        size_t port = authority.rfind(':');
        if (port != std::string::npos && authority.find(']') == std::string::npos)
            authority.erase(port);
        url.host = authority;
    }
    url.path = rest;
    return url;
}

// A leading slash counts as a component of its own and empty names are dropped: "/a//b/" gives
// "/", "a", "b". QVClassifyLink relies on this count to find a leaderboard category.
std::vector<std::string> QVUrlPathComponents(const QVParsedUrl& url)
{
    std::vector<std::string> components;
    if (url.path.empty())
        return components;
    size_t pos = 0;
    if (url.path[0] == '/')
    {
        components.push_back("/");
        pos = 1;
    }
    while (pos < url.path.size())
    {
        size_t slash = url.path.find('/', pos);
        std::string name = url.path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!name.empty())
            components.push_back(name);
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return components;
}

// Searches lower-cased copies but copies from the original, so text outside the matches keeps its
// case. That works because lowering goes byte by byte and leaves each position where it was.
std::string QVReplaceAllCaseInsensitive(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text would match without moving pos on, and the loop below would not end.
    if (from.empty())
        return text;
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string lowerText = lower(text), lowerFrom = lower(from);
    std::string result;
    size_t pos = 0;
    for (size_t found; (found = lowerText.find(lowerFrom, pos)) != std::string::npos; pos = found + from.size())
        result.append(text, pos, found - pos).append(to);
    result.append(text, pos, std::string::npos);
    return result;
}

std::string QVReplaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    std::string result;
    size_t pos = 0;
    for (size_t found; (found = text.find(from, pos)) != std::string::npos; pos = found + from.size())
        result.append(text, pos, found - pos).append(to);
    result.append(text, pos, std::string::npos);
    return result;
}

QVLinkClassification QVClassifyLink(const std::string& link, const std::vector<std::string>& affiliateHosts)
{
    QVLinkClassification c;
    // Returns a copy of c, so a row must fill its other fields before calling this.
    auto is = [&](QVLinkCommand command) {
        c.command = command;
        return c;
    };
    if (link == "ambrel://activateui" || link == "ambrel://activateuiasguest")
    {
        c.asGuest = link == "ambrel://activateuiasguest";
        return is(QVLinkCommand::kActivateUi);
    }
    // Looks for the marker anywhere in the link, not only at its start. The guest marker below
    // does not contain this one, since "asguest" stands before its "://", so guest links are not
    // caught here.
    if (Contains(link, "ambrel-activateui://"))
    {
        c.url = QVReplaceAll(link, "ambrel-activateui://", "");
        return is(QVLinkCommand::kActivateUi);
    }
    if (Contains(link, "ambrel-activateuiasguest://"))
    {
        c.asGuest = true;
        c.url = QVReplaceAll(link, "ambrel-activateuiasguest://", "");
        return is(QVLinkCommand::kActivateUi);
    }
    if (link == "ambrel://deactivateui")
        return is(QVLinkCommand::kDeactivateUi);
    if (link == "ambrel://facebooklogin")
        return is(QVLinkCommand::kFacebookLogin);
    if (link == "ambrel://facebooklogout")
        return is(QVLinkCommand::kFacebookLogout);
    if (BeginsWith(link, "ambrel://facebookpublish"))
        return is(QVLinkCommand::kFacebookPublish);
    if (link == "ambrel://twitterlogin")
        return is(QVLinkCommand::kTwitterLogin);
    if (BeginsWith(link, "ambrel://twitterlogout"))
    {
        c.text = link.substr(std::strlen("ambrel://twitterlogout"));
        return is(QVLinkCommand::kTwitterLogout);
    }
    if (link == "ambrel://twitterpin")
        return is(QVLinkCommand::kTwitterPin);
    if (BeginsWith(link, "itms://"))
    {
        c.url = link;
        return is(QVLinkCommand::kOpenStoreLink);
    }
    if (BeginsWith(link, "ambrel-affiliate://"))
    {
        c.url = QVReplaceAllCaseInsensitive(link, "ambrel-affiliate", "http");
        return is(QVLinkCommand::kAffiliate);
    }
    if (BeginsWith(link, "ambrel-earnvc://"))
    {
        c.url = QVReplaceAllCaseInsensitive(link, "ambrel-earnvc", "https");
        return is(QVLinkCommand::kEarnVirtualCurrency);
    }
    if (BeginsWith(link, "ambrel-http://"))
    {
        c.url = QVReplaceAllCaseInsensitive(link, "ambrel-http", "http");
        // An empty host is skipped because the bare prefix would match every link of this kind.
        for (const std::string& host : affiliateHosts)
            if (!host.empty() && BeginsWith(link, ("ambrel-http://" + host).c_str()))
                c.affiliateRedirect = true;
        return is(QVLinkCommand::kAmbrelHttp);
    }
    if (link == "ambrel://gamecenterlogin")
        return is(QVLinkCommand::kGameCenterLogin);
    if (link == "ambrel://gamecenterachievements")
        return is(QVLinkCommand::kGameCenterAchievements);
    if (BeginsWith(link, "ambrel://gamecenterleaderboards"))
    {
        if (std::optional<QVParsedUrl> url = QVParseUrl(link))
        {
            std::vector<std::string> components = QVUrlPathComponents(*url);
            if (components.size() == 2)
                c.category = components.back();
        }
        return is(QVLinkCommand::kGameCenterLeaderboards);
    }
    if (link == "ambrel://gamecentersync")
        return is(QVLinkCommand::kGameCenterSync);
    if (BeginsWith(link, "ambrel://buyvirtualcurrency"))
        return is(QVLinkCommand::kBuyVirtualCurrency);
    if (link.size() < 2)
        return is(QVLinkCommand::kIgnored);
    if (BeginsWith(link, "ambrel://startchallenge"))
        return is(QVLinkCommand::kStartChallenge);
    return is(QVLinkCommand::kPageLink);
}

QVPageLinkDecision QVDecidePageLink(const QVLinkUserInfo& info, bool hasFormModel)
{
    QVPageLinkDecision d;
    // The order sets the precedence: JSON form, then URL-encoded form, then picture. A form flag
    // without a form model is passed over, so such a link can still become a picture upload or
    // open as a page.
    if (info.formSubmit && hasFormModel)
        d.mode = QVPageLinkMode::kPostFormJson;
    else if (info.formSubmitUrlEncoded && hasFormModel)
        d.mode = QVPageLinkMode::kPostFormUrlEncoded;
    else if (info.imageSubmitLibrary || info.imageSubmitCamera || info.imageSubmitAlbum)
    {
        d.mode = QVPageLinkMode::kPicture;
        d.pictureSource = info.imageSubmitLibrary ? 0 : info.imageSubmitCamera ? 1 : 2;
    }
    return d;
}

bool QVIsSecurePostTarget(const std::string& url)
{
    std::optional<QVParsedUrl> parsed = QVParseUrl(url);
    return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

namespace
{
// Carries out a link that is to be opened or posted to. The link is the tapped one or the
// replacement given for a start-challenge, while the flags in info come from the tap in both
// cases.
void DispatchPageLink(QVLinkDispatchTarget& target, const QVLinkUserInfo& info, const std::string& link)
{
    // A link that forms no URL is dropped: nothing is posted, nothing opens.
    if (!QVParseUrl(link))
        return;
    std::optional<std::string> shownUrl = target.currentPageUrl();
    // With no page shown there is no model, and QVDecidePageLink then chooses no form post. That
    // is why the form cases below dereference model and shownUrl without testing them.
    const QVDictionary* model = shownUrl ? target.formModelForUrl(*shownUrl) : nullptr;
    QVPageLinkDecision decision = QVDecidePageLink(info, model != nullptr);
    switch (decision.mode)
    {
    case QVPageLinkMode::kPostFormJson:
    case QVPageLinkMode::kPostFormUrlEncoded:
        // The model may hold a password: it goes only to an https target.
        if (!QVIsSecurePostTarget(link))
        {
            target.reportRefusedPost(link, "form submissions go only to https URLs");
            return;
        }
        target.clearUrlFromCache(link);
        target.clearUrlFromCache(*shownUrl);
        target.postForm(link, *model, decision.mode == QVPageLinkMode::kPostFormUrlEncoded, info.sourceUrl,
                        info.noStackPush);
        return;
    case QVPageLinkMode::kPicture:
        if (!QVIsSecurePostTarget(link))
        {
            target.reportRefusedPost(link, "picture uploads go only to https URLs");
            return;
        }
        target.clearUrlFromCache(link);
        // Unlike a form post, a picture upload can be chosen with no page shown.
        if (shownUrl)
            target.clearUrlFromCache(*shownUrl);
        target.initiateImagePicker(decision.pictureSource, link, QVParseLinkRect(info.rect), info.view);
        return;
    case QVPageLinkMode::kOpenPage:
        target.openPage(link, info.noStackPush);
        return;
    }
}
} // namespace

void QVDispatchLink(QVLinkDispatchTarget& target, const QVLinkUserInfo& info,
                    const std::vector<std::string>& affiliateHosts)
{
    if (!info.url)
        return;
    const std::string& link = *info.url;
    // The cases below that read *c.url depend on QVClassifyLink having set it for their command; a
    // new command handled that way must set it too.
    QVLinkClassification c = QVClassifyLink(link, affiliateHosts);
    switch (c.command)
    {
    case QVLinkCommand::kActivateUi:
        target.activateGlobalNavUi(c.asGuest, kProfileTab, c.url);
        return;
    case QVLinkCommand::kDeactivateUi:
        target.activateBasicNavUi(true);
        return;
    case QVLinkCommand::kFacebookLogin:
        target.clearUrlFromCache(link);
        target.initiateFacebookLogin();
        return;
    case QVLinkCommand::kFacebookLogout:
        target.clearUrlFromCache(link);
        target.initiateFacebookLogout();
        return;
    case QVLinkCommand::kFacebookPublish:
        target.initiateFacebookPublish(info.publishInfo);
        return;
    case QVLinkCommand::kTwitterLogin:
        target.clearUrlFromCache(link);
        target.initiateTwitterLogin();
        return;
    case QVLinkCommand::kTwitterLogout:
        target.initiateTwitterLogout(c.text);
        return;
    case QVLinkCommand::kTwitterPin:
    {
        // The pin stays unset when no page is shown, the page has no model, or "pinCode" is
        // missing or not a string. The target is called in these cases too.
        std::optional<std::string> pin;
        std::optional<std::string> shownUrl = target.currentPageUrl();
        const QVDictionary* model = shownUrl ? target.formModelForUrl(*shownUrl) : nullptr;
        if (const QVValue* found = model ? model->Find("pinCode") : nullptr; found && found->IsString())
            pin = found->StringValue();
        target.initiateTwitterProcessPin(pin);
        return;
    }
    case QVLinkCommand::kOpenStoreLink:
        target.saveDataStore();
        target.openSystemUrl(*c.url);
        return;
    case QVLinkCommand::kAffiliate:
        target.saveDataStore();
        target.initiateAffiliateRedirect(*c.url);
        return;
    case QVLinkCommand::kEarnVirtualCurrency:
    {
        if (!QVParseUrl(*c.url))
            return;
        if (!QVIsSecurePostTarget(*c.url))
        {
            target.reportRefusedPost(*c.url, "earn-currency posts go only to https URLs");
            return;
        }
        std::optional<std::string> shownUrl = target.currentPageUrl();
        const QVDictionary* model = shownUrl ? target.formModelForUrl(*shownUrl) : nullptr;
        target.postEarnVirtualCurrency(*c.url, model, info.sourceUrl);
        return;
    }
    case QVLinkCommand::kAmbrelHttp:
        target.saveDataStore();
        if (c.affiliateRedirect)
            target.initiateAffiliateRedirect(*c.url);
        else
            target.openSystemUrl(*c.url);
        return;
    case QVLinkCommand::kGameCenterLogin:
        target.gameCenterLogin();
        target.clearTopTableSelection();
        return;
    case QVLinkCommand::kGameCenterAchievements:
        target.gameCenterAchievements();
        target.clearTopTableSelection();
        return;
    case QVLinkCommand::kGameCenterLeaderboards:
        target.gameCenterLeaderboards(c.category);
        target.clearTopTableSelection();
        return;
    case QVLinkCommand::kGameCenterSync:
        target.gameCenterSync();
        return;
    case QVLinkCommand::kBuyVirtualCurrency:
        target.initiateInAppPurchase(link);
        return;
    case QVLinkCommand::kIgnored:
        return;
    case QVLinkCommand::kStartChallenge:
    {
        // The session can replace the link or, by returning nothing, stop it. The replacement is
        // not classified again, so a command in it would be treated as a page link.
        std::optional<std::string> requested = target.notifyStartChallenge(link);
        if (!requested)
            return;
        DispatchPageLink(target, info, *requested);
        return;
    }
    case QVLinkCommand::kPageLink:
        DispatchPageLink(target, info, link);
        return;
    }
}
