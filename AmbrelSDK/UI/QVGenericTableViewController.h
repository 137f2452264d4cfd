#pragma once
// The page renderer: one server-described page shown as a table. Each group
// of the page is a section, each element a row drawn by a skinned view in a
// skinned cell, whose skin and reuse identifier are the element's "type".
// The navigation controller that pushes a page makes one renderer for it and
// hands it the page's form model (the controller keeps one per page URL). The
// renderer covers itself while the page's data is fetched, follows the fetch
// notifications of the page's URL, drops rows the device cannot serve,
// fetches a mutable page once more after a second, follows redirects, and
// turns row selections into "tablelink" notifications (confirmations,
// purchases that the store cannot make, form actions by "formid").
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVLinkDispatcher.h"
#include "AmbrelSDK/UI/QVMainNavController.h"
#include "AmbrelSDK/UI/QVModalViewController.h"
#include "AmbrelSDK/UI/QVSkinnedTableViewCell.h"
#include "Platform/GameCenter.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformTableView.h"

// A button that keeps the touches of its last began and ended events.
class QVEventButton : public PlatformButton
{
public:
    using PlatformButton::PlatformButton;
    const char* GetClassName() const override { return "EventButton"; }
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override;
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override;
    // Touch-down targets run when a touch begins.
    enum
    {
        kTouchDown = 1,
    };
    const std::vector<PlatformTouch>& lastBeganEvent() const { return m_LastBegan; }
    const std::vector<PlatformTouch>& lastEndedEvent() const { return m_LastEnded; }

private:
    std::vector<PlatformTouch> m_LastBegan;
    std::vector<PlatformTouch> m_LastEnded;
};

class QVGenericTableViewController;

// What a "tablelink" notification's `values` hold when a page posts it. (A
// skinned view posts a plain QVSkinnedView* there.)
struct QVTableLinkValues
{
    QVGenericTableViewController* page = nullptr;
    PlatformView* view = nullptr;                  // "view"
    std::shared_ptr<ServerDataTree> publishInfo;   // "publishinfo"
};

// Reads a "tablelink" notification back. `publishInfo` points into the
// notification and lives as long as it.
QVLinkUserInfo QVLinkUserInfoFromNotification(const PlatformNotification& notification);
// The navigation controller of the page that posted the link, directly or
// through the skinned view of one of its rows; null when the poster is no page
// (every controller then takes the link).
QVMainNavControllerInterface* QVLinkPosterNavController(const PlatformNotification& notification);

// Whether the image picker can take pictures from a source (0 photo library,
// 1 camera, 2 saved photos album); the picker installs the check. Without
// one no source is available, and picture rows are not shown.
void QVSetImagePickerSourceCheck(std::function<bool(int sourceType)> check);
bool QVIsImagePickerSourceAvailable(int sourceType);

class QVGenericTableViewController : public PlatformViewController,
                                     public PlatformTableViewDataSource,
                                     public PlatformTableViewDelegate,
                                     public QVModalViewDelegate,
                                     public QVSkinnedViewDelegate
{
public:
    static constexpr const char* kInitialTitle = "Shouldn't See This";
    static constexpr const char* kGoBackLink = "ambrel://goback";
    static constexpr const char* kUnableToPurchaseTitle = "Unable to Purchase";
    static constexpr const char* kUnableToPurchaseBody =
        "Unfortunately it's not possible to communicate with the StoreKit servers to purchase this item.\n\n"
        "Please try again later.";

    // The table set-up alone.
    QVGenericTableViewController();
    // A renderer for the page. The form model is shared with the navigation
    // controller (null: a model of the renderer's own); the controller is not
    // owned and must call willDealloc before the renderer goes.
    QVGenericTableViewController(std::shared_ptr<QVUIDescription> page, std::shared_ptr<ServerDataTree> formModel,
                                 QVMainNavControllerInterface* navController,
                                 const std::optional<std::string>& progressSkin,
                                 const std::optional<std::string>& progressSkinNoBack, bool backBar);
    ~QVGenericTableViewController() override;

    PlatformTableView& tableView();
    const std::string& title() const { return m_Title; }

    // The table's data source and delegate.
    int NumberOfSectionsInTableView(PlatformTableView& table) override;
    int NumberOfRowsInSection(PlatformTableView& table, int section) override;
    std::optional<std::string> TitleForHeaderInSection(PlatformTableView& table, int section) override;
    std::unique_ptr<PlatformTableViewCell> CellForRowAtIndexPath(PlatformTableView& table,
                                                                 const PlatformIndexPath& path) override;
    float HeightForRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath& path) override;
    std::optional<PlatformIndexPath> WillSelectRowAtIndexPath(PlatformTableView& table,
                                                              const PlatformIndexPath& path) override;
    void DidSelectRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath& path) override;

    // Loading.
    void fetchUpdateNotification(const PlatformNotification& notification);
    void prefetchUpdateNotification(const PlatformNotification& notification);
    void removeUnsupportedElementsFromUiDescription(QVUIDescription& page);
    void startRefreshTimerForUIDescription();
    void refreshPageTimerMethod();
    void cancelRefreshTimer();
    bool isRefreshPending() const { return m_RefreshPending; }
    void showProgressIndicator();
    void removeProgressIndicator();
    void showTabLoadingView();
    void removeTabLoadingView();
    void doCheckPrefetchImageUrls();
    // The page has been put on screen (the navigation controller's call).
    void viewDidAppear(bool animated);
    void didReceiveMemoryWarning();

    // Size, dimming, dialogs and selection.
    float totalHeight();
    PlatformSize contentSizeForViewInPopoverView();
    void setContentSizeForTableView();
    void setDimAmount(float alpha);
    void do_dimmingButton(QVEventButton& button);
    void displayDialogWithUiDescription(std::shared_ptr<QVUIDescription> dialog, QVModalViewDelegate* delegate);
    void clearSelection();
    void flashScrollIndicators();
    // Detaches the table and the navigation controller: no more calls back.
    void willDealloc();
    void initGestureHandling();
    void handleSwipeGesture(PlatformSwipeGestureRecognizer& recognizer);
    bool ShouldAutorotateToInterfaceOrientation(int orientation) override;

    // The skinned views' delegate: the back bar's "backbutton".
    void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId, const std::string& itemType,
                                        const std::optional<std::string>& themeUrl) override;
    bool isPageRenderer() const override { return true; }
    void dataForRowReady(QVSkinnedView& view) override { m_RowReadyForDisplay = true; }

    // Row actions.
    void openUrlString(const std::optional<std::string>& link, const std::shared_ptr<ServerDataTree>& element,
                       const std::optional<std::string>& flags, const PlatformRect& rect, PlatformView* view);
    void postLinkNotificationTimerMethod(const PlatformNotification& notification);
    // Asks Game Center for the local player's friends; the answer, on whatever
    // thread it comes, is handed to the main thread, where the friends go into
    // the form model ("gcfriends") and the link is posted.
    void postGameCenterFriends(PlatformNotification notification, std::shared_ptr<ServerDataTree> model);
    void setAllSwitchesToOn();
    void modalViewControllerButtonPressedWithId(QVModalViewController& controller,
                                                const std::string& buttonId) override;
    // An alert's answer: index 1 opens the pending link.
    void alertViewClickedButtonAtIndex(int index);
    void handleRedirectElement(const ServerDataTree& element);

    // Fields.
    const std::shared_ptr<QVUIDescription>& _currentUIDescription() const { return m_Page; }
    void set_currentUIDescription(std::shared_ptr<QVUIDescription> page) { m_Page = std::move(page); }
    bool _shouldHaveBackBar() const { return m_ShouldHaveBackBar; }
    void set_shouldHaveBackBar(bool backBar) { m_ShouldHaveBackBar = backBar; }
    const std::shared_ptr<ServerDataTree>& _formModel() const { return m_FormModel; }
    void set_formModel(std::shared_ptr<ServerDataTree> model) { m_FormModel = std::move(model); }
    const std::optional<std::string>& _pendingConfirmedURLString() const { return m_PendingLink; }
    const std::shared_ptr<ServerDataTree>& _pendingConfirmedUiElement() const { return m_PendingElement; }
    const std::optional<std::string>& _pendingFlags() const { return m_PendingFlags; }
    const PlatformRect& _pendingRect() const { return m_PendingRect; }
    QVModalViewController* _modalViewController() const { return m_Dialog.get(); }
    QVTabLoadingView* _tabLoadingView() const { return m_TabLoadingView.get(); }
    QVSkinnedView* _progressIndicator() const { return m_ProgressIndicator.get(); }
    const std::optional<std::string>& _progressSkin() const { return m_ProgressSkin; }
    const std::optional<std::string>& _progressSkinNoBack() const { return m_ProgressSkinNoBack; }
    std::map<PlatformIndexPath, float>& _rowHeightOverrides() { return m_RowHeightOverrides; }
    bool _willSelectCurrentlySelectedRow() const { return m_WillSelectCurrentlySelectedRow; }
    QVEventButton* _dimmingButton() const { return m_DimmingButton.get(); }
    bool _rowReadyForDisplay() const { return m_RowReadyForDisplay; }
    PlatformSwipeGestureRecognizer* _leftSwipeRecognizer() const { return m_LeftSwipe.get(); }
    PlatformSwipeGestureRecognizer* _rightSwipeRecognizer() const { return m_RightSwipe.get(); }
    bool prefetchImageUrls() const { return m_PrefetchImageUrls; }
    void setPrefetchImageUrls(bool prefetch) { m_PrefetchImageUrls = prefetch; }
    QVMainNavControllerInterface* _navController() const { return m_NavController; }
    void set_navController(QVMainNavControllerInterface* controller) { m_NavController = controller; }

protected:
    void LoadView() override;

private:
    void setUpTable();
    bool pageDataAvailable() const;
    void takePageData(const PlatformNotification& notification);
    void showOneButtonOrConfirmation(const std::shared_ptr<QVUIDescription>& dialog);
    void postThroughTimer(PlatformNotification notification);
    void gameCenterFriendsListArrived(PlatformNotification notification, const std::shared_ptr<ServerDataTree>& model,
                                      const std::optional<std::vector<GameCenterPlayer>>& players,
                                      const std::optional<std::string>& error);
    std::shared_ptr<ServerDataTree> sharedElement(int row, int section) const;
    PlatformRect rowRect(const PlatformIndexPath& path);

    std::string m_Title = kInitialTitle;
    std::shared_ptr<QVUIDescription> m_Page;
    bool m_ShouldHaveBackBar = false;
    std::shared_ptr<ServerDataTree> m_FormModel;
    std::optional<std::string> m_PendingLink;
    std::shared_ptr<ServerDataTree> m_PendingElement;
    std::optional<std::string> m_PendingFlags;
    PlatformRect m_PendingRect;
    std::unique_ptr<QVModalViewController> m_Dialog;
    std::unique_ptr<QVTabLoadingView> m_TabLoadingView;
    std::unique_ptr<QVSkinnedView> m_ProgressIndicator;
    std::shared_ptr<ServerDataTree> m_ProgressElement;
    std::optional<std::string> m_ProgressSkin;
    std::optional<std::string> m_ProgressSkinNoBack;
    std::map<PlatformIndexPath, float> m_RowHeightOverrides;
    bool m_WillSelectCurrentlySelectedRow = false;
    bool m_RefreshPending = false;
    std::unique_ptr<QVEventButton> m_DimmingButton;
    bool m_RowReadyForDisplay = false;
    std::unique_ptr<PlatformSwipeGestureRecognizer> m_LeftSwipe;
    std::unique_ptr<PlatformSwipeGestureRecognizer> m_RightSwipe;
    bool m_PrefetchImageUrls = false;
    QVMainNavControllerInterface* m_NavController = nullptr;
    PlatformTableView* m_Table = nullptr;
    std::vector<std::string> m_PrefetchObserved;
    // Cleared when the renderer goes, so that late completions do nothing.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
