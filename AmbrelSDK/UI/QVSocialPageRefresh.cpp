/*
 * Answers the session's Facebook and Twitter requests by building a page for an address and
 * handing it to the host controller. The delegate methods settle the address and a flag for
 * Twitter, then go through RefreshWithUrl or UserLogin, which share MakePage.
 * registerAsSessionDelegates has to run before the session can call in, and the destructor
 * withdraws the object again. The host is held by reference, so it must outlive this object.
 */
#include "AmbrelSDK/UI/QVSocialPageRefresh.h"

#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/UIDescription.h"

#include <nlohmann/json.hpp>

namespace
{
constexpr int kPagePriority = 10;
constexpr int kPullTabViewType = 2;
} // namespace

QVSocialPageRefresh::~QVSocialPageRefresh()
{
    QVClearFacebookDelegate(this);
    QVClearTwitterDelegate(this);
}

void QVSocialPageRefresh::registerAsSessionDelegates()
{
    QVSetFacebookDelegate(this);
    QVSetTwitterDelegate(this);
}

std::shared_ptr<QVUIDescription> QVSocialPageRefresh::MakePage(const std::string& url, bool twitter) const
{
    // Both conditions must hold for view type 2: a Facebook page on the pull tab still gets 1, as
    // does a Twitter page on the phone.
    const int viewType = twitter && m_Style == QVSocialPageStyle::kPullTab ? kPullTabViewType : 1;
    return std::make_shared<QVUIDescription>(url, kPagePriority, 0, viewType);
}

void QVSocialPageRefresh::RefreshWithUrl(const std::string& url, bool twitter)
{
    // The pad test comes first, so a pad host is not asked about page tables; elsewhere the
    // request is dropped without touching the cache.
    if (m_Style != QVSocialPageStyle::kPad && !m_Host.primaryIsPageTable())
        return;
    std::shared_ptr<QVUIDescription> page = MakePage(url, twitter);
    // Clearing comes before showPage, so the host cannot be served the old cached answer.
    QVFetchManager::sharedInstance().clearUrlFromCache(url);
    m_Host.showPage(page);
}

void QVSocialPageRefresh::UserLogin(const std::string& url, bool twitter)
{
    std::shared_ptr<QVUIDescription> page = MakePage(url, twitter);
    QVFetchManager::sharedInstance().queueServerData(page, kPagePriority, 0);
    m_Host.showPage(page);
}

void QVSocialPageRefresh::facebookSessionRequiredPageRefresh()
{
    if (const std::optional<std::string> url = m_Host.currentPageUrl())
        facebookSessionRequiredPageRefreshWithUrl(*url);
}

void QVSocialPageRefresh::facebookSessionRequiredPageRefreshWithUrl(const std::string& url)
{
    RefreshWithUrl(url, false);
}

void QVSocialPageRefresh::facebookUserLogin(const std::string& url)
{
    UserLogin(url, false);
}

void QVSocialPageRefresh::twitterSessionRequiredPageRefresh()
{
    if (m_Style == QVSocialPageStyle::kPad)
        twitterSessionRequiredPageRefreshWithUrl(GetQVSettings().GetBaseURL() + "twitter_settings.cuid");
    else if (const std::optional<std::string> url = m_Host.currentPageUrl())
        twitterSessionRequiredPageRefreshWithUrl(*url);
}

void QVSocialPageRefresh::twitterSessionRequiredPageRefreshWithUrl(const std::string& url)
{
    RefreshWithUrl(url, true);
}

void QVSocialPageRefresh::twitterUserLogin(const std::string& url)
{
    UserLogin(url, true);
}

void QVInitiateFacebookPublishFromPage(const ServerDataTree* publishInfo)
{
    // A null tree becomes "no text", which stays distinct from an empty object's "{}".
    QVInitiateFacebookPublish(publishInfo != nullptr ? std::optional<std::string>(publishInfo->dump())
                                                     : std::optional<std::string>());
}
