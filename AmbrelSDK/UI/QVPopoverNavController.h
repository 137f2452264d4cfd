#pragma once
// The SDK interface's navigation on the iPad: a skinned bar along the left
// edge ("padnav_left" for the full navigation, "padnav_basic_left" for the
// basic one) slides in over the game; pages open in popovers that point at
// the bar item that opened them, stacked and cascaded (QVPopoverNavStack).
// While popovers are open a full-screen button behind them shades the game
// and catches taps outside them; otherwise the root view shrinks to the bar
// and the game gets its touches. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVGlobalNavShared.h"
#include "AmbrelSDK/UI/QVPopoverNavStack.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"

class QVPadTabController : public QVSharedNavController,
                           public QVSkinnedViewDelegate,
                           public PlatformPopoverControllerDelegate
{
public:
    // Bar positions: 1 shown, 0 and 2 hidden.
    QVPadTabController(const std::optional<std::string>& defaultTabId, const std::optional<std::string>& url,
                       int tabPosition, bool loginRequired);
    ~QVPadTabController() override;

    Kind kind() const override { return kPadTabController; }
    // Made on first use and attached to the top window at once.
    PlatformView& rootView() override;
    void setPadTabPosition(int position);
    void animatePadBarOutOfViewAndTell(std::function<void()> done) override;

    // Bar.
    void useNavBarWithLeftSkin(const std::string& leftSkin);
    const ServerDataTree* skinItemForId(const std::string& itemId, bool isLeft) const;
    void setBackButtonDisabled(bool disabled, bool lazy);
    void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId, const std::string& itemType,
                                        const std::optional<std::string>& themeUrl) override;

    // Pages in popovers.
    void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                  int animation, bool noStackPush) override;
    void pushViewFromRect(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                          int animation, const PlatformRect& rect, PlatformView& view, bool noStackPush);
    void popViewWithAnimation(int animation) override;
    QVNavPage* currentDisplayedGenericTableViewController();
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() override;
    void clearTopTableSelection() override;
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) override;
    PlatformPoint getCurrentRowOffset();
    void genericTableViewControllerFailedToLoadPage(QVGenericTableViewController& page) override;
    void genericTableViewControllerLoadedPage(QVGenericTableViewController& page) override;
    void genericTableViewControllerGotTouchPoint(PlatformPoint point, QVGenericTableViewController& page,
                                                 PlatformView& view) override;
    void genericTableViewControllerGotBackNav() override { popViewWithAnimation(0); }

    // The stack and the screen.
    PlatformRect normalisedRectForRect(const PlatformRect& rect, PlatformView& view);
    std::vector<PlatformView*> popoverPassthroughViews();
    void clearLastPopover();
    void clearAllPopoversAndTellClient(bool tell);
    void updateMainViewShouldIntercept(bool intercept, bool opaque);
    void do_bigButton();
    bool PopoverControllerShouldDismissPopover(PlatformPopoverController&) override { return false; }
    void PopoverControllerDidDismissPopover(PlatformPopoverController&) override { m_Stack._lastPopoverAdded = nullptr; }

    // Switching navigation.
    void activateGlobalNavUi(bool asGuest, const std::string& tabId, const std::optional<std::string>& url) override;
    void activateBasicNavUi(bool withTab) override;

    // Pictures and notices.
    void initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect& rect,
                             PlatformView* view) override;
    void ImagePickerDidFinishPickingMedia(PlatformImagePickerController& picker,
                                          const PlatformPickedMedia& media) override;
    void ImagePickerDidCancel(PlatformImagePickerController& picker) override;
    void displayIncomingPushNotice(const std::string& message, const std::string& url, const std::string&) override
    {
        displayIncomingNoticeAlert(message, url);
    }

    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int orientation) override;

    // State for tests.
    QVPopoverNavStack& stack() { return m_Stack; }
    QVSkinnedView* _leftBarView() const { return m_LeftBar.get(); }
    QVEventButton* _bigButton() const { return m_BigButton.get(); }
    bool _uiHasBeenActivated() const { return m_UiHasBeenActivated; }
    const std::optional<std::string>& _selectedTabId() const { return m_SelectedTabId; }
    QVNavPage* pageOf(PlatformPopoverController* popover);

protected:
    const ServerDataTree* tabItemForId(const std::string& tabId) override
    {
        return skinItemForId(tabId, m_CurrentPadTabPosition == 1);
    }
    void navigationDescriptionUpdated() override;
    std::optional<std::string> noticeTabId(const std::optional<std::string>&) override
    {
        return std::string("challengestab");
    }

private:
    void loadView();
    void viewDidLoad();
    void setRootFrame(const PlatformRect& frame);
    void pruneClosedPages();
    void animationDidStop(const std::string& name);
    bool popoversOpen() const { return !m_Stack.empty(); }

    QVPopoverNavStack m_Stack;
    std::unique_ptr<PlatformView> m_Root;
    std::unique_ptr<QVEventButton> m_BigButton;
    std::unique_ptr<QVSkinnedView> m_LeftBar;
    std::unique_ptr<QVSkinnedView> m_OutgoingBar;
    std::shared_ptr<ServerDataTree> m_LeftBarSkin;
    std::shared_ptr<QVUIDescription> m_PendingUIDescription;
    std::optional<std::string> m_LaunchUrlStringMainNav;
    std::optional<std::string> m_LaunchUrlStringBasicNav;
    std::optional<std::string> m_SelectedTabId;
    int m_CurrentPadTabPosition = 1;
    bool m_UiHasBeenActivated = false;
    bool m_IsFirstPageOfSession = false;
    bool m_TabViewGotButton = false;
    std::function<void()> m_AnimateOutDone;
    // The pages shown in popovers, by their view controller.
    std::map<PlatformViewController*, std::unique_ptr<QVNavPage>> m_Pages;
    PlatformPopoverController* m_PoppingPopover = nullptr;
};
