// The pull tab as a navigation controller: page links, the fetch manager's
// notifications, failed pages, the guest and log-out pages and the link
// dispatcher's session commands.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/RunLoop.h"

namespace
{
// Counts matches that do not overlap. The part must not be empty: the search would then restart at
// the same place for ever.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Answers null both when the manager has nothing for the address and when what it has is not a
// page description.
std::shared_ptr<QVUIDescription> FetchedPage(const std::string& url)
{
    return std::dynamic_pointer_cast<QVUIDescription>(QVFetchManager::sharedInstance().serverDataForURL(url));
}
} // namespace

// Marks an address as shown inside the tab. Only one that holds "https:" exactly once is marked,
// so relative links and addresses that carry a second one within them pass unchanged. An address
// ending in ?a=1 gains &inTabbedView, one without a question mark gains ?inTabbedView.
std::string QVPullTabLinkUrl(const std::string& url)
{
    if (Occurrences(url, "https:") != 1)
        return url;
    return url + (Occurrences(url, "?") == 1 ? "&" : "?") + "inTabbedView";
}

void QVPullTabViewController::observeFetches()
{
    // Removing first keeps a repeated call from leaving two observers, which would run fetchUpdate
    // twice for each notification.
    RemoveNotificationObserver(this, "", QVFetchManagerNotificationObject());
    AddNotificationObserver(this, "", QVFetchManagerNotificationObject(),
                            [this](const PlatformNotification& notification)
                            {
                                // A missing address lets fetchUpdate fall back to the current
                                // page. A missing status becomes -1, which matches none of the
                                // values tested there, whereas text that is not a number becomes 0
                                // and counts as that status.
                                const auto url = notification.userInfo.find("url");
                                const auto status = notification.userInfo.find("status");
                                fetchUpdate(url != notification.userInfo.end() ? std::optional(url->second)
                                                                               : std::nullopt,
                                            status != notification.userInfo.end() ? std::atoi(status->second.c_str())
                                                                                  : -1);
                            });
}

void QVPullTabViewController::displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog)
{
    if (_primaryViewController != nullptr)
        _primaryViewController->displayDialogWithUiDescription(dialog);
}

// With fewer than two history entries the phone has no earlier page to return to, so the tab
// closes instead of popping. The pad pops in either case, without looking at the history.
void QVPullTabViewController::genericTableViewControllerFailedToLoadPage()
{
    if (QVIsRunningOniPad())
        popViewWithAnimation(0);
    else if (_viewUrlStack.size() < 2)
        changeStateTo(kQVPullTabClosed, 0.1f, "pull_contract");
    else
        popViewWithAnimation(4);
}

// The link info is taken by value, so marking its address does not touch the poster's copy. The
// recipient test comes first, so that a link meant for another controller neither opens the tab
// nor changes the page.
void QVPullTabViewController::listItemSelectedInPullTab(QVLinkUserInfo info, const QVNavControllerBase* posterOwner)
{
    if (!isIntendedRecipient(posterOwner))
        return;
    if (m_Model.state() != kQVPullTabOpen)
        changeStateTo(kQVPullTabOpen, 0.4f, "pull_expand_2");
    if (info.url)
        info.url = QVPullTabLinkUrl(*info.url);
    listItemSelected(info, posterOwner);
}

// Handles a fetch notification in three steps: a pending affiliate redirect, a pending challenge,
// then the page on show. The first match on a redirect ends the call; a challenge ends it only
// when no data came.
void QVPullTabViewController::fetchUpdate(const std::optional<std::string>& notifiedUrl, int status)
{
    std::optional<std::string> url = notifiedUrl;
    if (!url && _currentUIDescription != nullptr)
        url = _currentUIDescription->_url;
    if (!url)
        return;
    if (_earnVCRedirectUrl && *_earnVCRedirectUrl == *url)
    {
        ServerDataRef entry = QVFetchManager::sharedInstance().serverDataForURL(*url);
        // The pending address is dropped before the redirect starts, so a later notification for
        // it is treated as an ordinary one. It is dropped even when the data does not ask for a
        // redirect.
        _earnVCRedirectUrl.reset();
        if (entry != nullptr && entry->_mainDataDictionary != nullptr &&
            entry->_mainDataDictionary->contains("ambrel-affiliate"))
            initiateAffiliateRedirect(*url);
        return;
    }
    if (_startChallengeUrl && *_startChallengeUrl == *url)
    {
        ServerDataRef entry = QVFetchManager::sharedInstance().serverDataForURL(*url);
        _startChallengeUrl.reset();
        // A challenge address without data counts as confirmed. With data it goes on below and is
        // handled like any page, which has an effect only if it is the current one.
        if (entry == nullptr || entry->_mainDataDictionary == nullptr)
        {
            QVSessionInterface::sharedInstance().notifyStartChallengeConfirmed();
            return;
        }
    }
    // Updates for pages other than the current one stop here, so a prefetched tab cannot redraw
    // the panels or open the tab.
    if (_currentUIDescription == nullptr || *url != _currentUIDescription->_url)
        return;
    if (status == 1)
    {
        std::shared_ptr<QVUIDescription> badges = FetchedPage(*url);
        if (badges == nullptr)
            return;
        _currentUIDescription = badges;
        // The pointer shares ownership with the page but points at its element tree, so the tree
        // lives as long as a panel holds it. It compares equal to null when the page has no such
        // element, and the panels then keep what they have.
        std::shared_ptr<ServerDataTree> element(badges, badges->flatUIElement());
        for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
            if (panel != nullptr && element != nullptr)
                panel->updateWithUIElement(element, nullptr, true);
        redrawPanels();
    }
    else if (status == 0 || status == 3)
        changeStateTo(kQVPullTabOpen, 0.4f, "pull_expand_2");
}

// Takes the first tab in the order of the portrait skin's items. The address is answered as the
// skin has it; activateGlobalNavUi puts the session's base address in front.
std::optional<std::pair<std::string, std::string>> QVPullTabViewController::findFirstTabUrlAndId() const
{
    if (_portraitSkin == nullptr || !_portraitSkin->is_object() || !_portraitSkin->contains("items") ||
        !(*_portraitSkin)["items"].is_array())
        return std::nullopt;
    for (const ServerDataTree& item : (*_portraitSkin)["items"])
        if (item.is_object() && QVItemString(item, "type") == "tab")
            return std::make_pair(QVItemString(item, "href"), QVItemString(item, "id"));
    return std::nullopt;
}

// Prefetches every item that has an address, not only the tabs.
void QVPullTabViewController::prefetchUrls()
{
    if (_portraitSkin == nullptr || !_portraitSkin->contains("items") || !(*_portraitSkin)["items"].is_array())
        return;
    for (const ServerDataTree& item : (*_portraitSkin)["items"])
        if (item.is_object() && QVItemHas(item, "href"))
            QVFetchManager::sharedInstance().prefetchURL(SessionBaseURL() + QVItemString(item, "href"));
}

void QVPullTabViewController::loadUiDescription()
{
    if (_currentUIDescription != nullptr)
        QVFetchManager::sharedInstance().queueServerData(_currentUIDescription, 400, 0);
}

// Looks for an already fetched page under the address marked with inTabbedView=1. If there is
// none, or the marked address cannot be built, it pushes a new description of the plain address.
void QVPullTabViewController::activateGlobalNavUiAsGuest(const std::string& tabId, const std::string& url)
{
    std::shared_ptr<QVUIDescription> page;
    if (std::optional<std::string> tabbed = urlStringUsingBaseUrl(url, {{"inTabbedView", "1"}}))
        page = FetchedPage(*tabbed);
    if (page == nullptr)
        page = std::make_shared<QVUIDescription>(url, 10, 0, 2);
    pushView(page, tabId, 0, false);
}

void QVPullTabViewController::activateGlobalNavUi(bool, const std::string& tabId,
                                                  const std::optional<std::string>& url)
{
    // A given address is pushed on top of the history as it stands. Without one, the history
    // starts again at the skin's first tab and the passed tab id is ignored, which is why
    // userSignedInChange can pass an empty one. A skin without tabs leaves the history untouched.
    if (url)
    {
        activateGlobalNavUiAsGuest(tabId, *url);
        return;
    }
    const auto first = findFirstTabUrlAndId();
    if (!first)
        return;
    const std::string firstUrl = SessionBaseURL() + first->first;
    _viewUrlStack.clear();
    QVFetchManager::sharedInstance().clearUrlFromCache(firstUrl);
    activateGlobalNavUiAsGuest(first->second, firstUrl);
}

void QVPullTabViewController::userSignedInChange()
{
    activateGlobalNavUi(false, std::string(), std::nullopt);
}

// Shows the log-out page under the first tab's id. Without a tab to show it on, nothing is cleared
// either.
void QVPullTabViewController::activateBasicNavUi(bool)
{
    const auto first = findFirstTabUrlAndId();
    if (!first)
        return;
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    fetch.clearDataWithCompleteClean(true);
    // Fetching is stopped before the push below; the other way round it could stop the log-out
    // page's own fetch.
    fetch.stopFetching();
    if (QVLoginHandler* login = QVLoginHandler::SharedInstance())
        login->SetIsFirstUiActivationToday(true);
    const std::string url = SessionBaseURL() + "logout";
    _viewUrlStack.clear();
    fetch.clearUrlFromCache(url);
    activateGlobalNavUiAsGuest(first->second, url);
}

void QVPullTabViewController::gameCenterLogin()
{
    // A failed log-in keeps the fetched data; a successful one drops it and prefetches the tabs
    // again. The handler captures nothing, so it may run after this controller is gone. The
    // selection is cleared whatever the result.
    QVGameCenterSession::sharedInstance().authenticateLocalPlayerWithCompletionHandler(
        [](const std::optional<std::string>& error)
        {
            if (error)
                return;
            QVFetchManager::sharedInstance().clearDataWithCompleteClean(false);
            QVFetchManager::sharedInstance().attemptToPrefetchTabs();
        });
    clearTopTableSelection();
}

void QVPullTabViewController::gameCenterAchievements()
{
    QVGameCenterSession::sharedInstance().displayGKAchievementViewController();
    clearTopTableSelection();
}

void QVPullTabViewController::gameCenterLeaderboards(const std::optional<std::string>& category)
{
    QVGameCenterSession::sharedInstance().displayGKLeaderboardViewControllerWithCategory(category.value_or(""));
    clearTopTableSelection();
}

// Unlike the other Game Center calls here, this leaves the row selection as it is.
void QVPullTabViewController::gameCenterSync()
{
    QVGameCenterSession::sharedInstance().doGameCenterSync();
}

std::optional<std::string> QVPullTabViewController::notifyStartChallenge(const std::string& link)
{
    return QVSessionInterface::sharedInstance().notifyStartChallengeWithUrlString(link);
}
