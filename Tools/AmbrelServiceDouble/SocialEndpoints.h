#pragma once
// The social hosts as the stand-in service plays them, all on the double's
// one address: the Twitter web host's token endpoints, the Twitter API host's
// authorisation page (an allow link leads to the page that shows the PIN, or,
// with pinReadable off, to a page without forms and without a readable PIN),
// its log-out page and status updates, the graph host's "me", and the SDK
// server's Facebook settings, Twitter settings and PIN pages (empty pages).
// Answer() takes the requests it knows and leaves the rest to the caller.
#include <string>

#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

struct SocialEndpointValues
{
    std::string requestToken = "RT1";
    std::string requestSecret = "RS1";
    std::string accessToken = "AT-9";
    std::string accessSecret = "AS9";
    std::string userId = "9";
    std::string screenName = "pella";
    std::string pin = "7654321";
    std::string facebookId = "4242";
    bool pinReadable = true;
};

inline bool AnswerSocialRequest(const SocialEndpointValues& values, const DoubleRequest& request,
                                DoubleAnswer& answer)
{
    const std::string& target = request.target;
    const std::string path = target.substr(0, target.find('?'));
    const auto endsWith = [&path](const char* end) {
        const std::string tail = end;
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (path == "/oauth/request_token")
        answer.body = "oauth_token=" + values.requestToken + "&oauth_token_secret=" + values.requestSecret +
                      "&oauth_callback_confirmed=true";
    else if (path == "/oauth/access_token")
        answer.body = "oauth_token=" + values.accessToken + "&oauth_token_secret=" + values.accessSecret +
                      "&user_id=" + values.userId + "&screen_name=" + values.screenName;
    else if (path == "/oauth/authorize" && target.find("allow=1") == std::string::npos)
        answer.body = "<html><body><form action=\"/oauth/authorize\"></form><a href=\"/oauth/authorize?oauth_token=" +
                      values.requestToken + "&allow=1\">Allow</a></body></html>";
    else if (path == "/oauth/authorize")
        answer.body = values.pinReadable
                          ? "<html><body><p>Your PIN: <code>" + values.pin + "</code>.</p></body></html>"
                          : std::string("<html><body>Allowed. <a href=\"/home\">Home</a></body></html>");
    else if (path == "/logout")
        answer.body = "<html><body>Signed out.</body></html>";
    else if (path == "/1/statuses/update.json")
        answer.body = "{}";
    else if (path == "/me")
        answer.body = "{\"id\":\"" + values.facebookId + "\"}";
    else if (endsWith("/facebook_settings.cuid") || endsWith("/twitter_settings.cuid") ||
             endsWith("/twitter_pin.cuid"))
        answer.body = R"({"meta":{"type":"uidesc"},"data":{"cache":"basedata"}})";
    else
        return false;
    answer.status = 200;
    return true;
}
