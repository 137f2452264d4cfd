/*
 * Passes the pages' social commands to functions installed from outside and remembers which
 * controller shows the results. Each QVInitiate call goes through Start, which runs the installed
 * function or logs that the service is not available. The delegates are plain pointers, so a
 * controller must clear itself before it is destroyed.
 */
#include "AmbrelSDK/Core/QVSocialServices.h"

#include "AmbrelSDK/Core/QVLog.h"

namespace
{
QVFacebookDelegate* gFacebookDelegate = nullptr;
QVTwitterDelegate* gTwitterDelegate = nullptr;
QVSocialStarts gStarts;

template <typename Function, typename... Arguments>
void Start(const Function& function, const char* what, Arguments&&... arguments)
{
    if (function)
        function(std::forward<Arguments>(arguments)...);
    else
        QVLog("Ambrel Error: %s is not available in this build", what);
}
} // namespace

void QVSetFacebookDelegate(QVFacebookDelegate* delegate)
{
    gFacebookDelegate = delegate;
}

QVFacebookDelegate* QVGetFacebookDelegate()
{
    return gFacebookDelegate;
}

// If a new controller registers before the old one goes away, the old one's clear does not match
// and the new registration survives.
void QVClearFacebookDelegate(QVFacebookDelegate* delegate)
{
    if (gFacebookDelegate == delegate)
        gFacebookDelegate = nullptr;
}

void QVSetTwitterDelegate(QVTwitterDelegate* delegate)
{
    gTwitterDelegate = delegate;
}

QVTwitterDelegate* QVGetTwitterDelegate()
{
    return gTwitterDelegate;
}

void QVClearTwitterDelegate(QVTwitterDelegate* delegate)
{
    if (gTwitterDelegate == delegate)
        gTwitterDelegate = nullptr;
}

// Replaces the whole set: a start left empty here becomes unavailable even if it was installed
// earlier.
void InstallQVSocialStarts(const QVSocialStarts& starts)
{
    gStarts = starts;
}

void QVInitiateFacebookLogin()
{
    Start(gStarts.facebookDisplayLoginDialog, "Facebook", 1, std::optional<std::string>());
}

void QVInitiateFacebookPublish(const std::optional<std::string>& publishInfo)
{
    Start(gStarts.facebookDisplayLoginDialog, "Facebook", 2, publishInfo);
}

void QVInitiateFacebookLogout()
{
    // The flags ask for a page refresh and for a log-out that is not limited to the client.
    Start(gStarts.facebookLogout, "Facebook", true, false);
}

void QVInitiateTwitterLogin()
{
    Start(gStarts.twitterLogin, "Twitter");
}

void QVInitiateTwitterLogout()
{
    Start(gStarts.twitterLogout, "Twitter", true, false);
}

void QVInitiateTwitterProcessPin(const std::string& pin)
{
    Start(gStarts.twitterProcessManualPinEntry, "Twitter", pin);
}

bool QVURLCarriesSocialToken(const std::string& url)
{
    const size_t query = url.find('?');
    if (query == std::string::npos)
        return false;
    for (const char* key : {"facebookAccessToken=", "twitterToken=", "twitterSecretToken="})
    {
        // A match counts only as a whole parameter name, so "?mytwitterToken=" is passed over and
        // the search goes on. Reading at - 1 stays in range because the search starts at the "?",
        // which no key begins with.
        for (size_t at = url.find(key, query); at != std::string::npos; at = url.find(key, at + 1))
            if (url[at - 1] == '?' || url[at - 1] == '&')
                return true;
    }
    return false;
}
