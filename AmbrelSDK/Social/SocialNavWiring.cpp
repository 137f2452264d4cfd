// The navigation controllers' and the pull tab's Facebook and Twitter starts,
// sent to the session through the social entry points, with the controller
// that started them registered (through a page refresh over it) as the
// session's Facebook and Twitter delegate.
#include "AmbrelSDK/Social/SocialNavWiring.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/UI/QVGlobalNavController.h"
#include "AmbrelSDK/UI/QVGlobalNavShared.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSocialPageRefresh.h"

namespace
{
// A tab-bar or popover controller as the page refresh sees it.
class NavControllerHost : public QVSocialPageHost
{
public:
    explicit NavControllerHost(QVSharedNavController& controller) : m_Controller(controller) {}
    std::optional<std::string> currentPageUrl() override { return m_Controller.currentPageUrl(); }
    // For the phone's tab bar the answer depends on whether it has a primary controller at the
    // moment; a controller of another class is answered with true, unchecked.
    bool primaryIsPageTable() override
    {
        // The tab bar's pages are all page renderers; it shows one or none.
        if (auto* phone = dynamic_cast<QVGlobalNavController*>(&m_Controller))
            return phone->_primaryViewController() != nullptr;
        return true;
    }
    void showPage(const std::shared_ptr<QVUIDescription>& page) override
    {
        // With no stack push and animation 0 the page takes the place of the one on screen and
        // adds no step to the history, so a log-out's settings page leaves a history of one page
        // at one.
        m_Controller.pushView(page, std::nullopt, 0, true);
    }

private:
    // Not owned: the controller must outlive this host, which is why a leaving controller has to
    // end its registration.
    QVSharedNavController& m_Controller;
};

class PullTabHost : public QVSocialPageHost
{
public:
    explicit PullTabHost(QVPullTabViewController& pullTab) : m_PullTab(pullTab) {}
    std::optional<std::string> currentPageUrl() override { return m_PullTab.currentPageUrl(); }
    bool primaryIsPageTable() override { return m_PullTab.primaryPage() != nullptr; }
    void showPage(const std::shared_ptr<QVUIDescription>& page) override
    {
        m_PullTab.pushView(page, std::nullopt, 0, true);
    }

private:
    QVPullTabViewController& m_PullTab;
};

// The one controller the session reports to.
struct Registration
{
    // Only compared as an address, never dereferenced, so a navigation controller and a pull tab
    // can share the field.
    const void* owner = nullptr;
    bool pullTab = false;
    std::unique_ptr<QVSocialPageHost> host;
    // Built on *host, so it is declared after it: members are destroyed in reverse order, and the
    // refresh goes before the host it uses.
    std::unique_ptr<QVSocialPageRefresh> refresh;

    void Set(const void* newOwner, bool isPullTab, std::unique_ptr<QVSocialPageHost> newHost, QVSocialPageStyle style)
    {
        // A repeated start by the same owner keeps its host and refresh and only registers them
        // again; newHost and style are then dropped.
        if (owner == newOwner && refresh != nullptr)
        {
            refresh->registerAsSessionDelegates();
            return;
        }
        // The old refresh has to go before host is assigned below, since that assignment destroys
        // the host it was built on.
        Clear();
        owner = newOwner;
        pullTab = isPullTab;
        host = std::move(newHost);
        refresh = std::make_unique<QVSocialPageRefresh>(*host, style);
        refresh->registerAsSessionDelegates();
    }
    void Clear()
    {
        refresh.reset(); // leaves the session's delegates
        host.reset();
        owner = nullptr;
        pullTab = false;
    }
};

Registration& Current()
{
    static Registration registration;
    return registration;
}

void RegisterNavController(QVMainNavControllerInterface* controller)
{
    Registration& current = Current();
    if (controller == nullptr)
    {
        // A navigation controller leaves; a pull tab's registration is the pull tab's to end.
        if (!current.pullTab)
            current.Clear();
        return;
    }
    auto* shared = dynamic_cast<QVSharedNavController*>(controller);
    // The registration made before stays in force here.
    if (shared == nullptr)
    {
        QVLog("Ambrel Error: social results have no navigation controller to go to");
        return;
    }
    const QVSocialPageStyle style = controller->kind() == QVMainNavControllerInterface::kPadTabController
                                        ? QVSocialPageStyle::kPad
                                        : QVSocialPageStyle::kPhone;
    // Stores the pointer after the cast, the same type the leaving hook compares with; the
    // interface pointer could hold a different address for the same object.
    current.Set(shared, false, std::make_unique<NavControllerHost>(*shared), style);
}

// Takes the session's reports over from whichever controller had them. They do not go back when
// the pull tab ends: nobody is registered until the next registration.
void RegisterPullTab(QVPullTabViewController& pullTab)
{
    Current().Set(&pullTab, true, std::make_unique<PullTabHost>(pullTab), QVSocialPageStyle::kPullTab);
}
} // namespace

// Fills both hook sets but registers nobody yet; a registration comes only when a controller calls
// one of the hooks. The lambdas capture nothing and share their state through Current().
void InstallSocialNavWiring()
{
    QVSocialNavHooks nav;
    nav.facebookDisplayLoginDialog = [](int mode, const ServerDataTree* info)
    {
        // Every mode other than 2 is treated as a log-in, and info is then ignored.
        if (mode != 2)
        {
            QVInitiateFacebookLogin();
            return;
        }
        // The controllers wrap the page's object as {"publishinfo": ...}.
        const ServerDataTree* publish = nullptr;
        // Stays null when info is missing, is no object or lacks the key. Otherwise it points into
        // the caller's tree, without a copy, so {"publishinfo": {"name":"N"}} yields {"name":"N"}.
        if (info != nullptr && info->is_object())
            if (auto it = info->find("publishinfo"); it != info->end())
                publish = &*it;
        QVInitiateFacebookPublishFromPage(publish);
    };
    nav.facebookLogout = [](bool, bool) { QVInitiateFacebookLogout(); };
    nav.twitterLogin = [] { QVInitiateTwitterLogin(); };
    nav.twitterLogout = [](bool, bool) { QVInitiateTwitterLogout(); };
    nav.twitterProcessManualPinEntry = [](const std::optional<std::string>& pin)
    {
        // Tests only whether a PIN was given; an empty string still goes on to the session.
        if (pin)
            QVInitiateTwitterProcessPin(*pin);
        else
            QVLog("Twitter PIN entry without a PIN: ignored");
    };
    nav.setSocialDelegate = &RegisterNavController;
    nav.socialDelegateLeaving = [](QVSharedNavController* leaving)
    {
        // Controllers may overlap: if A registers, then B, and A leaves afterwards, the owner is B
        // and its registration stays.
        if (!Current().pullTab && Current().owner == leaving)
            Current().Clear();
    };
    QVSetSocialNavHooks(std::move(nav));

    QVPullTabSocialHooks pullTab;
    pullTab.facebookLogin = [](QVPullTabViewController& delegate)
    {
        // Registered before the start, so that what the session reports about it reaches this pull
        // tab.
        RegisterPullTab(delegate);
        QVInitiateFacebookLogin();
    };
    pullTab.facebookLogout = [](QVPullTabViewController& delegate)
    {
        RegisterPullTab(delegate);
        QVInitiateFacebookLogout();
    };
    pullTab.facebookPublish = [](QVPullTabViewController& delegate, const ServerDataTree* publishInfo)
    {
        RegisterPullTab(delegate);
        // The object is passed on as it comes, with no "publishinfo" wrapper to take off as in the
        // navigation hook.
        QVInitiateFacebookPublishFromPage(publishInfo);
    };
    pullTab.twitterLogin = [](QVPullTabViewController& delegate)
    {
        RegisterPullTab(delegate);
        QVInitiateTwitterLogin();
    };
    pullTab.twitterLogout = [](QVPullTabViewController& delegate)
    {
        RegisterPullTab(delegate);
        QVInitiateTwitterLogout();
    };
    // Gets no pull tab and so leaves the registration as it is.
    pullTab.twitterProcessPin = [](const std::optional<std::string>& pin)
    {
        if (pin)
            QVInitiateTwitterProcessPin(*pin);
        else
            QVLog("Twitter PIN entry without a PIN: ignored");
    };
    pullTab.pullTabGone = [](QVPullTabViewController& gone)
    {
        if (Current().owner == &gone)
            Current().Clear();
    };
    QVSetPullTabSocialHooks(std::move(pullTab));
}

void ReleaseSocialNavWiring()
{
    // Ends the registration first, while the hooks are still set, then replaces both sets with
    // empty ones.
    Current().Clear();
    QVSetSocialNavHooks(QVSocialNavHooks());
    QVSetPullTabSocialHooks(QVPullTabSocialHooks());
}
