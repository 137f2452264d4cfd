#pragma once
// What the pull tab needs of the pages it shows and of the services it starts,
// as seams: the page renderer, the platform's picture picker and the social
// log-ins install their halves here. Without a page factory the pull tab
// keeps its history and panels but shows no page; without a picker or a
// social hook the request is logged and dropped. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "Platform/PlatformViews.h"

class QVDictionary;
class QVUIDescription;
class QVImagePickerUnderlay;
class QVPullTabViewController;

// A server-described page in the pull tab's panel.
class QVPullTabPage
{
public:
    enum ScrollPosition
    {
        kScrollNone,
        kScrollTop,
    };

    virtual ~QVPullTabPage() = default;
    virtual PlatformView& view() = 0;
    virtual std::shared_ptr<QVUIDescription> uiDescription() const = 0;
    // The height of a row of the table's section, none when the row does not exist.
    virtual std::optional<float> heightOfRow(int row, int section) const = 0;
    // The row the banner shows has its picture and can be shown.
    virtual bool rowReadyForDisplay() const = 0;
    virtual void scrollToRow(int row, int section, ScrollPosition position, bool animated) = 0;
    virtual PlatformPoint contentOffset() const = 0;
    virtual void setContentOffset(PlatformPoint offset) = 0;
    virtual void clearSelection() = 0;
    virtual void flashScrollIndicators() {}
    // The page renderer's picture prefetch; its end calls prefetchUrlLoaded or
    // noPrefetchUrlsToLoad on the pull tab.
    virtual void setPrefetchImageUrls(bool prefetch) {}
    virtual void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) {}
    // The page goes away; it must not call the pull tab any more.
    virtual void willDealloc() {}
};

struct QVPullTabPageRequest
{
    std::shared_ptr<QVUIDescription> page;
    std::shared_ptr<ServerDataTree> formModel; // shared with the pull tab's form-model heap
    bool backBar = false;
};
typedef std::function<std::unique_ptr<QVPullTabPage>(const QVPullTabPageRequest&, QVPullTabViewController&)>
    QVPullTabPageFactory;
void QVSetPullTabPageFactory(QVPullTabPageFactory factory);

// The platform's picture picker. Source types: 0 photo library, 1 camera,
// 2 saved-photos album. The picker reports to the pull tab's
// imagePickerDidFinish / imagePickerDidCancel.
struct QVPullTabPickerHooks
{
    // Phone: presented modally from the underlay.
    std::function<void(QVImagePickerUnderlay& underlay, int sourceType, QVPullTabViewController& delegate)>
        presentFromUnderlay;
    // Pad: a popover anchored on a rectangle of a view with an arrow direction.
    std::function<void(int sourceType, const PlatformRect& anchor, PlatformView* view, int arrowDirection,
                       QVPullTabViewController& delegate)>
        presentPopover;
    std::function<void()> dismissPopover;
};
void QVSetPullTabPickerHooks(QVPullTabPickerHooks hooks);

// The session's Facebook and Twitter starts; the pull tab passes itself as
// the delegate the session is to report to.
struct QVPullTabSocialHooks
{
    std::function<void(QVPullTabViewController& delegate)> facebookLogin;
    std::function<void(QVPullTabViewController& delegate)> facebookLogout;
    std::function<void(QVPullTabViewController& delegate, const ServerDataTree* publishInfo)> facebookPublish;
    std::function<void(QVPullTabViewController& delegate)> twitterLogin;
    std::function<void(QVPullTabViewController& delegate)> twitterLogout;
    // Leaves the session's Twitter delegate as it is.
    std::function<void(const std::optional<std::string>& pin)> twitterProcessPin;
    // The pull tab is going away: nothing may report to it any more.
    std::function<void(QVPullTabViewController& pullTab)> pullTabGone;
};
void QVSetPullTabSocialHooks(QVPullTabSocialHooks hooks);
// The pull tab's destructor tells the hooks it goes.
void QVPullTabSocialGone(QVPullTabViewController& pullTab);

class PlatformPopoverController;
class QVGenericTableViewController;
// Installs the real halves of the pages and the picker: page renderers whose
// reports and row links go to the pull tab, the platform's picture picker
// (and its source check for the renderers' picture rows).
void InstallQVPullTabPages();
// The page renderer showing an installed page, null for another kind of page.
QVGenericTableViewController* QVPullTabPageRenderer(QVPullTabPage* page);
// The pad's picture popover while it is shown, else null.
PlatformPopoverController* QVPullTabPickerPopover();
