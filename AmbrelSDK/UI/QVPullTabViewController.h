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

class QVPullTabViewController : public QVPullTabControllerInterface, public QVSkinnedViewDelegate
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
                  int animation, bool noStackPush);
    void popViewWithAnimation(int animation);
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() const;
    PlatformPoint getCurrentRowOffset() const;
    void clearTopTableSelection();
    void genericTableViewControllerGotBackNav() { popViewWithAnimation(4); }
    void prefetchUrlLoaded();
    void noPrefetchUrlsToLoad() { prefetchUrlLoaded(); }
    size_t urlHistoryCount() const { return _viewUrlStack.size(); }
    const QVViewUrlHistory* lastUrlHistoryItem() const;
    QVPullTabPage* primaryPage() const { return _primaryViewController.get(); }
    QVPullTabPage* incomingPage() const { return _incomingViewController.get(); }
    const std::shared_ptr<QVUIDescription>& currentUIDescription() const { return _currentUIDescription; }

    // Pictures, social log-ins and redirects.
    void initiateImagePicker(int sourceType, const std::string& url, const PlatformRect& rect, PlatformView* view);
    void imagePickerDidFinish(const std::shared_ptr<ServerImage>& edited, const std::shared_ptr<ServerImage>& original);
    void imagePickerDidCancel();
    void doImagePickerWithImage(const std::shared_ptr<ServerImage>& image);
    void closeImagePicker();
    void clearUnderlay();
    QVImagePickerUnderlay* imagePickerUnderlay() const { return _imagePickerUnderlay.get(); }
    bool imagePickerPopoverShown() const { return _imagePickerPopover; }
    void initiateFacebookLogin();
    void initiateFacebookLogout();
    void initiateFacebookPublish(const ServerDataTree* publishInfo);
    void initiateTwitterLogin();
    void initiateTwitterLogout(const std::string& text);
    void initiateTwitterProcessPin(const std::optional<std::string>& pin);
    void initiateAffiliateRedirect(const std::string& url);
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
    std::vector<QVViewUrlHistory> _viewUrlStack;
    std::map<std::string, QVDictionary> _formModelHeap;
    int _currentBannerRow = 0;
    float _keyboardSquishAmount = 0;
    std::optional<std::string> _pendingUrlString;
    int _pendingImagePickerType = 0;
    bool _imagePickerPopover = false;
    std::unique_ptr<QVImagePickerUnderlay> _imagePickerUnderlay;
    std::unique_ptr<QVRedirectViewController> _redirectViewController;
    // Owner tokens of the timed calls, so each kind can be cancelled alone.
    char m_BannerTimer = 0;
    char m_UnderlayTimer = 0;
    bool m_Deactivated = false;
};

// Installs the pull tab's factory for the session.
void InstallQVPullTab();
