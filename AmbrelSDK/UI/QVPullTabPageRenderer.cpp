// The pull tab's real pages and picture picker: each page is a page renderer
// whose navigation controller is a small adapter over the pull tab, and the
// picker is the platform's, shown from the underlay on the phone and in a
// popover on the pad.
#include <memory>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformImagePicker.h"
#include "Platform/PlatformPopover.h"
#include "Platform/RunLoop.h"

namespace
{
// A page renderer in the pull tab's panel. The renderer reports to this
// object as its navigation controller; the reports and the links of the
// renderer's rows go on to the pull tab.
class PullTabRendererPage : public QVPullTabPage, public QVMainNavControllerInterface
{
public:
    // The renderer is handed this object as a plain pointer, so the page must detach before it
    // goes. m_Attached is already true while the renderer is being built, so a report made that
    // early still reaches the pull tab.
    PullTabRendererPage(const QVPullTabPageRequest& request, QVPullTabViewController& pullTab) : m_PullTab(pullTab)
    {
        m_Renderer = std::make_shared<QVGenericTableViewController>(request.page, request.formModel, this,
                                                                    std::nullopt, std::nullopt, request.backBar);
        // No sender is named here, so linkPosted has to sort out the links of other pages itself.
        AddNotificationObserver(this, kQVTableLinkNotification, nullptr,
                                [this](const PlatformNotification& notification) { linkPosted(notification); });
    }
    // Detaches a page that was destroyed without willDealloc; after willDealloc it does nothing.
    ~PullTabRendererPage() override { detach(); }

    QVGenericTableViewController& renderer() { return *m_Renderer; }

    // QVPullTabPage.
    PlatformView& view() override { return m_Renderer->GetView(); }
    std::shared_ptr<QVUIDescription> uiDescription() const override { return m_Renderer->_currentUIDescription(); }
    std::optional<float> heightOfRow(int row, int section) const override
    {
        PlatformTableView& table = m_Renderer->tableView();
        // The section is checked before its rows are counted, so the renderer is never asked about
        // a section it does not have. In a section of 3 rows, row 3 answers none.
        if (section < 0 || row < 0 || section >= m_Renderer->NumberOfSectionsInTableView(table) ||
            row >= m_Renderer->NumberOfRowsInSection(table, section))
            return std::nullopt;
        return m_Renderer->HeightForRowAtIndexPath(table, {section, row});
    }
    bool rowReadyForDisplay() const override { return m_Renderer->_rowReadyForDisplay(); }
    void scrollToRow(int row, int section, ScrollPosition position, bool animated) override
    {
        m_Renderer->tableView().ScrollToRowAtIndexPath(
            {section, row},
            position == kScrollTop ? PlatformTableView::kScrollPositionTop : PlatformTableView::kScrollPositionNone,
            animated);
    }
    PlatformPoint contentOffset() const override { return m_Renderer->tableView().GetContentOffset(); }
    void setContentOffset(PlatformPoint offset) override { m_Renderer->tableView().SetContentOffset(offset); }
    void clearSelection() override { m_Renderer->clearSelection(); }
    void flashScrollIndicators() override { m_Renderer->flashScrollIndicators(); }
    void setPrefetchImageUrls(bool prefetch) override { m_Renderer->setPrefetchImageUrls(prefetch); }
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) override
    {
        m_Renderer->displayDialogWithUiDescription(dialog, nullptr);
    }
    void willDealloc() override { detach(); }

    // QVMainNavControllerInterface: what the renderer asks of its controller.
    Kind kind() const override { return kOtherNavController; }
    // A reference must be returned, so the renderer's own view stands in while the pull tab has no
    // root view.
    PlatformView& rootView() override
    {
        if (QVPullTabView* root = m_PullTab.rootView())
            return *root;
        return m_Renderer->GetView();
    }
    std::optional<std::string> tabUrlStringForTabId(const std::string&) override { return std::nullopt; }
    void pushViewOnTab(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                       int animation) override
    {
        // Once detached, the page drops whatever the renderer still reports, here and in the
        // reports below, because the pull tab may already be on its way out.
        if (m_Attached)
            m_PullTab.pushView(page, tabId, animation, false);
    }
    void displayIncomingPushNotice(const std::string&, const std::string&, const std::string&) override {}
    void willRotateToInterfaceOrientation(int, double) override {}
    void didRotateFromInterfaceOrientation(int) override {}
    void genericTableViewControllerFailedToLoadPage(QVGenericTableViewController&) override
    {
        if (m_Attached)
            m_PullTab.genericTableViewControllerFailedToLoadPage();
    }
    void loadUiDescription() override
    {
        if (m_Attached)
            m_PullTab.loadUiDescription();
    }
    void popViewWithAnimation(int animation) override
    {
        if (m_Attached)
            m_PullTab.popViewWithAnimation(animation);
    }
    void genericTableViewControllerGotBackNav() override
    {
        if (m_Attached)
            m_PullTab.genericTableViewControllerGotBackNav();
    }
    void prefetchUrlLoaded() override
    {
        if (m_Attached)
            m_PullTab.prefetchUrlLoaded();
    }
    void noPrefetchUrlsToLoad() override
    {
        if (m_Attached)
            m_PullTab.noPrefetchUrlsToLoad();
    }

private:
    // Only the links of this page's rows are the pull tab's; other
    // controllers' pages are theirs.
    void linkPosted(const PlatformNotification& notification)
    {
        // Each page observes the same notification, so without this test a link would be handled
        // once for every live page, and links from other controllers' pages would be taken too.
        if (!m_Attached || QVLinkPosterNavController(notification) != this)
            return;
        // The pull tab is named as the owner in place of this adapter, since
        // listItemSelectedInPullTab checks whether the link is meant for it.
        m_PullTab.listItemSelectedInPullTab(QVLinkUserInfoFromNotification(notification), &m_PullTab);
    }

    // Runs its steps once, whether willDealloc or the destructor comes first.
    void detach()
    {
        if (!m_Attached)
            return;
        // The flag falls before the renderer is told, so reports it makes during its own
        // willDealloc are dropped and a nested call returns at once.
        m_Attached = false;
        RemoveNotificationObserver(this, std::string(), nullptr);
        m_Renderer->willDealloc();
    }

    // The pull tab must outlive the attached page; after detach the reference is no longer used
    // for reports.
    QVPullTabViewController& m_PullTab;
    std::shared_ptr<QVGenericTableViewController> m_Renderer;
    bool m_Attached = true;
};

// A picture the picker did not supply stays null, so the pull tab can tell a missing edited image
// from a present one. Size, scale and pixels are taken over unconverted.
std::shared_ptr<ServerImage> ToServerImage(const std::shared_ptr<PlatformImage>& picked)
{
    if (picked == nullptr)
        return nullptr;
    auto image = std::make_shared<ServerImage>();
    image->width = picked->width;
    image->height = picked->height;
    image->scale = picked->scale;
    image->pixels = picked->pixels;
    return image;
}

// The platform picker's answers, passed to the pull tab that asked. One
// picker is shown at a time; the pad's popover lives here until dismissed.
class PullTabPicker : public PlatformImagePickerDelegate, public PlatformPopoverControllerDelegate
{
public:
    void presentFromUnderlay(QVImagePickerUnderlay& underlay, int sourceType, QVPullTabViewController& pullTab)
    {
        // Set before the picker starts, so that an answer given during the call already finds its
        // pull tab. The pointer stays until dismissPopover clears it, and the pull tab has to live
        // that long.
        m_PullTab = &pullTab;
        underlay.initiateImagePickerWithType(sourceType, this);
    }

    void presentPopover(int sourceType, const PlatformRect& anchor, PlatformView* view, int arrowDirection,
                        QVPullTabViewController& pullTab)
    {
        // Without a view the popover is anchored in the pull tab's root view. If that is missing
        // too, the request is logged and dropped, and a popover already on screen stays.
        PlatformView* in = view != nullptr ? view : pullTab.rootView();
        if (in == nullptr)
        {
            QVLog("Ambrel Error: no view to show the picture picker from");
            return;
        }
        // The old popover goes before the new pull tab is stored, because dismissPopover clears
        // m_PullTab; in the other order the new picker's answers would be lost.
        dismissPopover();
        m_PullTab = &pullTab;
        auto picker = std::make_shared<PlatformImagePickerController>();
        picker->SetDelegate(this);
        picker->SetSourceType(sourceType);
        picker->SetAllowsEditing(true);
        m_Popover = std::make_unique<PlatformPopoverController>(picker);
        m_Popover->SetDelegate(this);
        m_Popover->PresentFromRect(anchor, *in, arrowDirection, true);
    }

    // Takes the popover down without reporting a cancel: the pull tab is forgotten first and both
    // delegates are cut before the dismissal. It may be called with no popover shown, and then
    // only forgets the pull tab.
    void dismissPopover()
    {
        m_PullTab = nullptr;
        if (m_Popover == nullptr)
            return;
        m_Popover->SetDelegate(nullptr);
        // The cast yields null if the popover holds some other controller, and there is then no
        // picker delegate to cut.
        if (auto* picker = dynamic_cast<PlatformImagePickerController*>(m_Popover->GetContentViewController().get()))
            picker->SetDelegate(nullptr);
        m_Popover->Dismiss(true);
        // Dismissals may come from inside the popover's or the picker's own
        // calls: let it go at the end of the run-loop turn.
        std::shared_ptr<PlatformPopoverController> held(std::move(m_Popover));
        // The empty lambda exists only to hold the popover until it has run. The shared pointer
        // keeps the lambda copyable, which a captured unique pointer would not. popover() already
        // answers null from here on, although the object still lives.
        PerformOnMainThreadWithoutWaiting(nullptr, [held] {});
    }

    PlatformPopoverController* popover() const { return m_Popover.get(); }

    void ImagePickerDidFinishPickingMedia(PlatformImagePickerController&, const PlatformPickedMedia& media) override
    {
        // The popover is not taken down here: it stays in m_Popover until dismissPopover is called
        // or another popover is presented.
        if (m_PullTab != nullptr)
            m_PullTab->imagePickerDidFinish(ToServerImage(media.editedImage), ToServerImage(media.originalImage));
    }
    void ImagePickerDidCancel(PlatformImagePickerController&) override
    {
        if (m_PullTab != nullptr)
            m_PullTab->imagePickerDidCancel();
    }
    // A tap outside the popover is a cancel.
    void PopoverControllerDidDismissPopover(PlatformPopoverController&) override
    {
        if (m_PullTab != nullptr)
            m_PullTab->imagePickerDidCancel();
    }

private:
    QVPullTabViewController* m_PullTab = nullptr;
    // Owned here because the popover has to outlast the call that presents it.
    std::unique_ptr<PlatformPopoverController> m_Popover;
};

// One picker serves all pull tabs, created at first use. Its address stays the same for the rest
// of the run, so it can be handed out as a delegate.
PullTabPicker& Picker()
{
    static PullTabPicker picker;
    return picker;
}
} // namespace

// A null page and a page of another kind both fail the cast and answer null.
QVGenericTableViewController* QVPullTabPageRenderer(QVPullTabPage* page)
{
    auto* shown = dynamic_cast<PullTabRendererPage*>(page);
    return shown != nullptr ? &shown->renderer() : nullptr;
}

PlatformPopoverController* QVPullTabPickerPopover()
{
    return Picker().popover();
}

// Has to run before the first page or picture is asked for, since the pull tab shows no page
// without a factory. The hooks capture nothing and look the shared picker up at each call, so they
// hold no pull tab alive and keep no pointer to one.
void InstallQVPullTabPages()
{
    QVSetPullTabPageFactory([](const QVPullTabPageRequest& request, QVPullTabViewController& pullTab)
                            { return std::make_unique<PullTabRendererPage>(request, pullTab); });

    QVPullTabPickerHooks hooks;
    hooks.presentFromUnderlay = [](QVImagePickerUnderlay& underlay, int sourceType, QVPullTabViewController& pullTab)
    { Picker().presentFromUnderlay(underlay, sourceType, pullTab); };
    hooks.presentPopover = [](int sourceType, const PlatformRect& anchor, PlatformView* view, int arrowDirection,
                              QVPullTabViewController& pullTab)
    { Picker().presentPopover(sourceType, anchor, view, arrowDirection, pullTab); };
    hooks.dismissPopover = [] { Picker().dismissPopover(); };
    QVSetPullTabPickerHooks(std::move(hooks));

    QVSetImagePickerSourceCheck(&PlatformImagePickerController::IsSourceTypeAvailable);
}
