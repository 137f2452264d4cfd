#pragma once
// The edge pull tab on screen: a transparent root view over the game holding
// a portrait and a landscape panel (skinned views of the theme), moved in from
// their edge by the state, with foreground decorations from the theme. Only
// the visible panel takes touches; every other touch reaches the game.
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/UI/QVMainNavController.h"
#include "AmbrelSDK/UI/QVNavControllerBase.h"
#include "AmbrelSDK/UI/QVPullTabPage.h"
#include "AmbrelSDK/UI/QVPullTabGeometry.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"

struct PlatformNotification;
struct ServerImage;
class QVImagePickerUnderlay;
class QVRedirectViewController;

// The root view: touches only where a visible panel lies.
class QVPullTabView : public PlatformView
{
public:
    QVPullTabView() = default;
    const char* GetClassName() const override { return "PullTabView"; }
    bool PointInside(PlatformPoint point) const override;
};

class QVPullTabViewController : public QVPullTabControllerInterface,
                                public QVSkinnedViewDelegate,
                                public QVNavControllerBase
{
public:
    explicit QVPullTabViewController(const QVPullTabRequest& request);
    ~QVPullTabViewController() override;

    // QVPullTabControllerInterface.
    void deactivateWithAnimation(bool animated) override;
    void resetAmbrelPullTabState() override;
    void setTwoStageMode(bool twoStage) override { m_Model.setTwoStageMode(twoStage); }
    void setLeaderboardId(const std::string& leaderboardId) override { _leaderboardId = leaderboardId; }

    void showPullTab();
    void changeState();
    void changeStateTo(int state, float duration, const std::string& animation);
    QVPullTabPoint offsetForState(int state) const;
    PlatformRect rectForOrientation(int orientation) const;
    PlatformAffineTransform transformForAnimation(bool shown) const;
    const ServerDataTree* skinItemForId(const std::string& itemId, bool portrait,
                                        const std::optional<std::string>& suffix) const;
    void setBackButtonDisabled(bool disabled, bool lazy);

    // QVSkinnedViewDelegate.
    void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId,
                                        const std::string& itemType,
                                        const std::optional<std::string>& themeUrl) override;
    bool depressedImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                      std::optional<std::string>& path) override;
    bool normalImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                   std::optional<std::string>& path) override;

    // The news banner.
    void initBannerScroll();
    void doBannerScroll();
    void endBannerScroll();
    void setHeightAndTransformForBanner();
    float getHeightOfCurrentRow() const;
    float keyboardSquishAmountForTableView() const;

    // Pages: the history of the selected tab, pushes and pops in the visible panel.
    void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                  int animation, bool noStackPush) override;
    void popViewWithAnimation(int animation);
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() override;
    PlatformPoint getCurrentRowOffset() const;
    void clearTopTableSelection() override;
    void blockUserInput(bool) override {}
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) override;
    void genericTableViewControllerFailedToLoadPage();
    // A page link: the panel opens fully and the link is dispatched, marked
    // as coming from the pull tab.
    void listItemSelectedInPullTab(QVLinkUserInfo info, const QVNavControllerBase* posterOwner);
    // The fetch manager's notification of a URL with its status.
    void fetchUpdate(const std::optional<std::string>& url, int status);
    void userSignedInChange();
    std::optional<std::pair<std::string, std::string>> findFirstTabUrlAndId() const;
    void prefetchUrls();
    void loadUiDescription();

    // The link dispatcher's operations.
    void activateGlobalNavUi(bool asGuest, const std::string& tabId, const std::optional<std::string>& url) override;
    void activateGlobalNavUiAsGuest(const std::string& tabId, const std::string& url);
    void activateBasicNavUi(bool withTab) override;
    void gameCenterLogin() override;
    void gameCenterAchievements() override;
    void gameCenterLeaderboards(const std::optional<std::string>& category) override;
    void gameCenterSync() override;
    std::optional<std::string> notifyStartChallenge(const std::string& link) override;
    void genericTableViewControllerGotBackNav() { popViewWithAnimation(4); }
    void prefetchUrlLoaded();
    void noPrefetchUrlsToLoad() { prefetchUrlLoaded(); }
    QVPullTabPage* primaryPage() const { return _primaryViewController.get(); }
    QVPullTabPage* incomingPage() const { return _incomingViewController.get(); }
    const std::shared_ptr<QVUIDescription>& currentUIDescription() const { return _currentUIDescription; }

    // Pictures, social log-ins and redirects.
    void initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect& rect,
                             PlatformView* view) override;
    void imagePickerDidFinish(const std::shared_ptr<ServerImage>& edited, const std::shared_ptr<ServerImage>& original);
    void imagePickerDidCancel();
    // The base's upload, closing the pad's popover before the answer is shown.
    void doImagePickerWithImage(const std::shared_ptr<ServerImage>& image);
    void closeImagePicker();
    void clearUnderlay();
    QVImagePickerUnderlay* imagePickerUnderlay() const { return _imagePickerUnderlay.get(); }
    bool imagePickerPopoverShown() const { return _imagePickerPopover; }
    void initiateFacebookLogin() override;
    void initiateFacebookLogout() override;
    void initiateFacebookPublish(const ServerDataTree* publishInfo) override;
    void initiateTwitterLogin() override;
    void initiateTwitterLogout(const std::string& text) override;
    void initiateTwitterProcessPin(const std::optional<std::string>& pin) override;
    void initiateAffiliateRedirect(const std::string& url) override;
    void affiliateRedirectComplete();
    QVRedirectViewController* redirectViewController() const { return _redirectViewController.get(); }

    int state() const { return m_Model.state(); }
    bool twoStageMode() const { return m_Model.twoStageMode(); }
    const std::string& leaderboardId() const { return _leaderboardId; }
    const std::optional<std::string>& selectedTabId() const { return _selectedTabId; }
    QVPullTabView* rootView() const { return m_Root.get(); }
    QVSkinnedView* portraitPanel() const { return _portraitPullTabView.get(); }
    QVSkinnedView* landscapePanel() const { return _landscapePullTabView.get(); }
    QVSkinnedView* visiblePanel() const;

private:
    void loadView();
    void usePullTabWithSkins();
    void attachOverlay();
    void translatePanels(const QVPullTabPoint& by);
    void redrawPanels();
    void animationDidStop(const std::string& name);
    void keyboardWillAppear(const PlatformNotification& notification);
    void keyboardWillDisappear();
    void closeKeyboard();
    void placePage(QVPullTabPage& page, bool below);
    void removePrimaryView();
    void incomingAnimationDidStop();
    std::unique_ptr<QVPullTabPage> makePage(const std::shared_ptr<QVUIDescription>& page, bool backBar);
    QVPullTabBannerRow bannerRow() const;
    void startBannerSteps();
    void observeFetches();
    void openTabPage(const std::string& path);
    void willRotate();
    void didRotate();
    void doDeactivation();
    void cleanUp();
    int orientation() const;

    QVPullTabViewControllerDelegate* _delegate = nullptr;
    PlatformView* _parentView = nullptr;
    QVPullTabStateModel m_Model;
    std::string _portraitPullTabLaunchString;
    std::string _landscapePullTabLaunchString;
    std::shared_ptr<ServerDataTree> _frameData;
    std::shared_ptr<ServerDataTree> _portraitSkin;
    std::shared_ptr<ServerDataTree> _landscapeSkin;
    std::unique_ptr<QVPullTabView> m_Root;
    std::unique_ptr<QVSkinnedView> _portraitPullTabView;
    std::unique_ptr<QVSkinnedView> _landscapePullTabView;
    std::unique_ptr<PlatformView> _portraitOverlay;
    std::unique_ptr<PlatformView> _landscapeOverlay;
    std::optional<std::string> _selectedTabId;
    std::string _leaderboardId;
    QVSkinnedView* _currentEditingItem = nullptr; // a view inside a panel, not owned
    std::unique_ptr<QVPullTabPage> _primaryViewController;
    std::unique_ptr<QVPullTabPage> _incomingViewController;
    std::shared_ptr<QVUIDescription> _currentUIDescription;
    int _currentBannerRow = 0;
    float _keyboardSquishAmount = 0;
    int _pendingImagePickerType = 0;
    bool _imagePickerPopover = false;
    std::unique_ptr<QVImagePickerUnderlay> _imagePickerUnderlay;
    std::unique_ptr<QVRedirectViewController> _redirectViewController;
    // Owner tokens of the timed calls, so each kind can be cancelled alone.
    char m_BannerTimer = 0;
    char m_UnderlayTimer = 0;
    bool m_Deactivated = false;
};

// A page link's URL as the pull tab passes it on: a URL naming "https:" once
// gets the bare parameter "inTabbedView".
std::string QVPullTabLinkUrl(const std::string& url);

// Installs the pull tab's factory for the session.
void InstallQVPullTab();
