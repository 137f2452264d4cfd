#pragma once
// How the navigation controllers answer the session's Facebook and Twitter
// page requests, written once for the three of them. A controller implements
// QVSocialPageHost, keeps one QVSocialPageRefresh over itself and registers it
// as the session's Facebook and Twitter delegate while it is on screen.
//
// Every page shown is a new page for the URL, priority 10, sub-priority 0,
// pushed with no tab, no transition and no stack push. "Afresh" pages are
// first removed from the fetch manager's cache; log-in pages are queued on it.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/ServerData/ServerData.h"

class QVUIDescription;

class QVSocialPageHost
{
public:
    virtual ~QVSocialPageHost() = default;
    // The address of the page on screen: the primary view controller's page
    // (the iPad: the page displayed now); none when there is none.
    virtual std::optional<std::string> currentPageUrl() = 0;
    // Whether the primary view controller is a page table (asked by the
    // iPhone tab bar and the pull tab only).
    virtual bool primaryIsPageTable() = 0;
    // pushView:onTab: with no tab, animation 0, noStackPush YES.
    virtual void showPage(const std::shared_ptr<QVUIDescription>& page) = 0;
};

enum class QVSocialPageStyle
{
    kPhone,   // the iPhone tab bar
    kPad,     // the iPad popovers
    kPullTab, // the edge pull tab: Twitter pages are pull-tab pages
};

class QVSocialPageRefresh : public QVFacebookDelegate, public QVTwitterDelegate
{
public:
    QVSocialPageRefresh(QVSocialPageHost& host, QVSocialPageStyle style) : m_Host(host), m_Style(style) {}
    // Leaves the session's delegates if it is still one of them.
    ~QVSocialPageRefresh() override;

    void registerAsSessionDelegates();

    void facebookSessionRequiredPageRefresh() override;
    void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) override;
    void facebookUserLogin(const std::string& url) override;
    void twitterSessionRequiredPageRefresh() override;
    void twitterSessionRequiredPageRefreshWithUrl(const std::string& url) override;
    void twitterUserLogin(const std::string& url) override;

private:
    std::shared_ptr<QVUIDescription> MakePage(const std::string& url, bool twitter) const;
    void RefreshWithUrl(const std::string& url, bool twitter);
    void UserLogin(const std::string& url, bool twitter);

    QVSocialPageHost& m_Host;
    QVSocialPageStyle m_Style;
};

// "ambrel://facebookpublish": the page's object to publish, as JSON text, to the session.
void QVInitiateFacebookPublishFromPage(const ServerDataTree* publishInfo);
