/*
 * Shows a server-described page as a table of skinned rows and turns row taps into link
 * notifications. The constructor uses the page's data at once or queues a fetch, whose result
 * comes back through fetchUpdateNotification; both paths strip unsupported rows, add the back bar
 * and follow a redirect element. A tap goes to openUrlString, directly or after a dialog whose
 * answer uses the pending fields, and the link is posted a moment later with form flags the
 * receiver reads back. Rows and forms share one form model. Calls to the nav controller may delete
 * the page, so the m_Alive token is tested after them and in queued work.
 */
#include "AmbrelSDK/UI/QVGenericTableViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/GameServices/Player.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVNavControllerBase.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/RunLoop.h"

namespace
{
// Holds the check in a function-local static, so it exists whenever it is first asked for. Until a
// check is set the function is empty and each picker source counts as unavailable, which also
// removes the image rows from pages.
std::function<bool(int)>& SourceCheck()
{
    static std::function<bool(int)> check;
    return check;
}

PlatformColor ColorOf(const ThemeColor& c)
{
    return {c.r, c.g, c.b, c.a};
}

// A member of another type counts as missing, so a numeric "href" gives no link instead of an
// exception from the JSON library.
std::optional<std::string> StringMember(const ServerDataTree& element, const char* key)
{
    if (element.is_object() && element.contains(key) && element[key].is_string())
        return element[key].get<std::string>();
    return std::nullopt;
}

bool HasMember(const ServerDataTree& element, const char* key)
{
    return element.is_object() && element.contains(key);
}

bool IsGameCenterLink(const std::string& href)
{
    return href == "ambrel://gamecenterachievements" || href.rfind("ambrel://gamecenterleaderboards", 0) == 0;
}

// The position of a form id is the source type passed to QVIsImagePickerSourceAvailable, and the
// strings are also the notification keys that QVLinkUserInfoFromNotification looks for. Order and
// spelling must stay in step with both.
const char* const kImageFormIds[] = {"imagesubmitlibrary", "imagesubmitcamera", "imagesubmitalbum"};
} // namespace

void QVSetImagePickerSourceCheck(std::function<bool(int)> check)
{
    SourceCheck() = std::move(check);
}

bool QVIsImagePickerSourceAvailable(int sourceType)
{
    return SourceCheck() && SourceCheck()(sourceType);
}

// The event button

void QVEventButton::TouchesBegan(const std::vector<PlatformTouch*>& touches)
{
    // The touches are copied before the event is sent, because the touch-down handler of the
    // dimming button reads them back through lastBeganEvent.
    m_LastBegan.clear();
    for (const PlatformTouch* touch : touches)
        m_LastBegan.push_back(*touch);
    SendActionsForControlEvents(kTouchDown);
}

void QVEventButton::TouchesEnded(const std::vector<PlatformTouch*>& touches)
{
    m_LastEnded.clear();
    for (const PlatformTouch* touch : touches)
        m_LastEnded.push_back(*touch);
    PlatformButton::TouchesEnded(touches);
}

// Reading a link back

QVLinkUserInfo QVLinkUserInfoFromNotification(const PlatformNotification& notification)
{
    // Reads back what openUrlString packed. Flags count by the presence of their key, since they
    // are stored with an empty value; "nostackpush" with "" is therefore true.
    QVLinkUserInfo info;
    const auto& keys = notification.userInfo;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = keys.find(key);
        return found == keys.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    info.url = text("url");
    info.rect = text("rect");
    info.noStackPush = keys.count("nostackpush") != 0;
    info.formSubmit = keys.count("formsubmit") != 0;
    info.formSubmitUrlEncoded = keys.count("formsubmiturlencoded") != 0;
    info.imageSubmitLibrary = keys.count("imagesubmitlibrary") != 0;
    info.imageSubmitCamera = keys.count("imagesubmitcamera") != 0;
    info.imageSubmitAlbum = keys.count("imagesubmitalbum") != 0;
    // A source address that does not parse is left out, so a reader finds either a usable one or
    // none.
    if (std::optional<std::string> source = text("sourceurl"); source && QVParseUrl(*source))
        info.sourceUrl = source;
    // The view and publish info travel in the typed values, not in the string map; a notification
    // with values of another type leaves them at their defaults. The publish info is passed on as
    // a raw pointer, so it is good only while the notification's values hold the tree.
    if (const auto* values = std::any_cast<QVTableLinkValues>(&notification.values))
    {
        info.view = values->view;
        info.publishInfo = values->publishInfo.get();
    }
    return info;
}

QVMainNavControllerInterface* QVLinkPosterNavController(const PlatformNotification& notification)
{
    // A link can come from a table page, which names itself in the values, or from a skinned view,
    // where the page is found as the view's delegate. Any other poster, or a null view, gives
    // null.
    if (const auto* values = std::any_cast<QVTableLinkValues>(&notification.values))
        return values->page != nullptr ? values->page->_navController() : nullptr;
    if (const auto* view = std::any_cast<QVSkinnedView*>(&notification.values))
        if (*view != nullptr)
            if (auto* page = dynamic_cast<QVGenericTableViewController*>((*view)->delegate()))
                return page->_navController();
    return nullptr;
}

// Making

QVGenericTableViewController::QVGenericTableViewController()
{
    setUpTable();
}

// A form model passed in is shared with the caller, so entries made on this page are seen there;
// without one the page starts with its own empty object. A null page leaves an empty table with no
// observers and no fetch.
QVGenericTableViewController::QVGenericTableViewController(std::shared_ptr<QVUIDescription> page,
                                                           std::shared_ptr<ServerDataTree> formModel,
                                                           QVMainNavControllerInterface* navController,
                                                           const std::optional<std::string>& progressSkin,
                                                           const std::optional<std::string>& progressSkinNoBack,
                                                           bool backBar)
    : m_Page(std::move(page)),
      m_ShouldHaveBackBar(backBar),
      m_FormModel(formModel ? std::move(formModel) : std::make_shared<ServerDataTree>(ServerDataTree::object())),
      m_ProgressSkin(progressSkin),
      m_ProgressSkinNoBack(progressSkinNoBack),
      m_NavController(navController)
{
    setUpTable();
    if (!m_Page)
        return;
    RemoveNotificationObserver(this, std::string(), nullptr);
    AddNotificationObserver(this, m_Page->_url, QVFetchManagerNotificationObject(),
                            [this](const PlatformNotification& n) { fetchUpdateNotification(n); });
    if (m_Page->dataAvailable())
    {
        // Done before the prefetch and the first table load, so rows this device cannot serve are
        // neither shown nor counted.
        removeUnsupportedElementsFromUiDescription(*m_Page);
        m_Page->queuePrefetchItemsWithBasePriority(100);
        // After the creator had the chance to turn image prefetch on.
        std::weak_ptr<bool> alive = m_Alive;
        PerformOnMainThreadWithoutWaiting(this, [this, alive] {
            if (!alive.expired())
                doCheckPrefetchImageUrls();
        });
        if (m_ShouldHaveBackBar)
            QVTheming::addBackButttonBarToUiDescription(m_Page.get());
        if (m_Page->isCacheControlUpdatePlayerData())
            AmbrelPlayer::sharedInstance().updatePlayerInfo();
        if (m_Page->isCacheControlSwitchedUser())
            if (QVLoginHandler* login = QVLoginHandler::SharedInstance())
                login->UserWasSwitched();
        if (m_Page->isCacheControlMutable())
            startRefreshTimerForUIDescription();
    }
    else
    {
        // With no data yet, the progress view covers the table until the fetch manager posts a
        // notification under the page's address, for which the observer was registered above.
        showProgressIndicator();
        QVFetchManager::sharedInstance().queueServerData(m_Page, 10, 0);
    }
    m_Title = m_Page->viewTitle();
    m_Table->SetIndicatorStyle(QVTheming::sharedInstance().getMasterConfigScrollIndicatorStyle());
    if (QVIsRunningOniPad())
        initGestureHandling();
    if (const ServerDataTree* redirect = m_Page->uiElementForRedirect())
    {
        // The redirect is queued so that the constructor can return first. The element is captured
        // by value because the page's tree may be replaced or changed before the lambda runs.
        std::weak_ptr<bool> alive = m_Alive;
        PerformOnMainThreadWithoutWaiting(this, [this, alive, element = *redirect] {
            if (!alive.expired())
                handleRedirectElement(element);
        });
    }
    m_Table->ReloadData();
}

QVGenericTableViewController::~QVGenericTableViewController()
{
    // Reset before anything else, so that queued lambdas which hold a weak copy see the page as
    // gone. The refresh timer has its own key, so CancelPerforms(this) alone would not stop it.
    m_Alive.reset();
    cancelRefreshTimer();
    CancelPerforms(this);
    RemoveNotificationObserver(this, std::string(), nullptr);
    m_Table->SetDataSource(nullptr);
    m_Table->SetDelegate(nullptr);
    m_LeftSwipe.reset();
    m_RightSwipe.reset();
    m_DimmingButton.reset();
    m_ProgressIndicator.reset();
    m_TabLoadingView.reset();
    if (m_Dialog)
    {
        m_Dialog->GetView().RemoveFromSuperview();
        m_Dialog->setDelegate(nullptr);
        // The dialog may be in the middle of a button callback that led to this destructor. It is
        // moved into a queued lambda and released on a later turn; the null target keeps that
        // release independent of this page.
        std::shared_ptr<QVModalViewController> held(std::move(m_Dialog));
        PerformOnMainThreadWithoutWaiting(nullptr, [held] {});
    }
}

void QVGenericTableViewController::LoadView()
{
    auto* table = new PlatformTableView(GetApplicationWindow().GetBounds(), PlatformTableView::kStylePlain);
    // The view is handed to SetView; m_Table is a plain pointer to the same object, kept for calls
    // that need the table type.
    m_Table = table;
    SetView(table);
}

void QVGenericTableViewController::setUpTable()
{
    // Runs LoadView, which sets m_Table; the lines below dereference it. As this happens inside
    // the constructor, it is this class's LoadView that runs, not an override in a derived class.
    GetView();
    QVTheming& theme = QVTheming::sharedInstance();
    m_Table->SetAutoresizingMask(PlatformView::kFlexibleWidth | PlatformView::kFlexibleHeight);
    m_Table->SetBackgroundColor(ColorOf(theme.getMasterConfigTableBackgroundColour()));
    m_Table->SetSeparatorStyle(theme.getMasterConfigTableSeparatorStyle());
    m_Table->SetSeparatorColor(ColorOf(theme.getMasterConfigTableItemSeparatorColor()));
    m_Table->SetSectionHeaderHeight(float(theme.getMasterConfigTableHeaderHeight()));
    m_Table->SetDataSource(this);
    m_Table->SetDelegate(this);
    // Image prefetch starts off. A creator that wants it turns it on after construction, in time
    // for the check the constructor has queued.
    m_PrefetchImageUrls = false;
    m_RowReadyForDisplay = false;
}

PlatformTableView& QVGenericTableViewController::tableView()
{
    return *m_Table;
}

bool QVGenericTableViewController::pageDataAvailable() const
{
    return m_Page && m_Page->dataAvailable();
}

std::shared_ptr<ServerDataTree> QVGenericTableViewController::sharedElement(int row, int section) const
{
    // Rows or sections outside the page give null, so callers need only test the pointer. This
    // covers a table that still asks for rows of a page it has not reloaded.
    if (!pageDataAvailable() || section < 0 || section >= m_Page->numberOfGroups() || row < 0 ||
        row >= m_Page->itemsInGroup(section))
        return nullptr;
    ServerDataTree* element = m_Page->elementForItem(row, section);
    if (element == nullptr)
        return nullptr;
    // Shares the page's data, so that the rows' changes reach the page.
    return std::shared_ptr<ServerDataTree>(m_Page->_mainDataDictionary, element);
}

// The table

int QVGenericTableViewController::NumberOfSectionsInTableView(PlatformTableView&)
{
    return m_Page ? std::max(1, m_Page->numberOfGroups()) : 1;
}

int QVGenericTableViewController::NumberOfRowsInSection(PlatformTableView&, int section)
{
    if (!pageDataAvailable() || section >= m_Page->numberOfGroups())
        return 0;
    return m_Page->itemsInGroup(section);
}

std::optional<std::string> QVGenericTableViewController::TitleForHeaderInSection(PlatformTableView&, int section)
{
    if (!pageDataAvailable() || section >= m_Page->numberOfGroups())
        return std::nullopt;
    const ServerDataTree* title = m_Page->titleForGroup(section);
    if (title == nullptr || !title->is_string())
        return std::nullopt;
    return title->get<std::string>();
}

std::unique_ptr<PlatformTableViewCell> QVGenericTableViewController::CellForRowAtIndexPath(
    PlatformTableView& table, const PlatformIndexPath& path)
{
    std::shared_ptr<ServerDataTree> element = sharedElement(path.row, path.section);
    if (!element)
        return nullptr;
    // The element type serves as both the reuse identifier and the skin name, so a reused cell
    // already has the right skin and needs only the new element, form model and index path.
    const std::string type = m_Page->elementTypeForItem(path.row, path.section);
    const bool cache = m_Page->isCacheControlInitial();
    const QVIndexPath index{path.row, path.section};
    std::unique_ptr<PlatformTableViewCell> cell = table.DequeueReusableCell(type);
    if (cell)
    {
        if (auto* skinned = dynamic_cast<QVSkinnedTableViewCell*>(cell.get()))
        {
            skinned->updateWithUIElement(element, m_FormModel.get(), cache);
            skinned->setIndexPath(index);
        }
    }
    else if (std::shared_ptr<ServerDataTree> skin = QVTheming::sharedInstance().getSkinDescription(type))
    {
        auto skinned = std::make_unique<QVSkinnedTableViewCell>(element, skin, type, m_FormModel.get(), cache, this,
                                                                PlatformRect{0, 0, table.GetBounds().width,
                                                                             HeightForRowAtIndexPath(table, path)});
        // The index path is set on new cells as well as reused ones, so that a cell knows its row
        // in both cases.
        skinned->setIndexPath(index);
        cell = std::move(skinned);
    }
    else
    {
        // A type the theme has no skin for: an empty row, so that the table still has a cell for it.
        cell = std::make_unique<PlatformTableViewCell>(type, PlatformRect{0, 0, table.GetBounds().width,
                                                                          table.GetRowHeight()});
        cell->SetBackgroundColor({0, 0, 0, 0});
    }
    // Only the back bar at the very first row reports its buttons to this page, which answers in
    // skinnedViewButtonPressedWithId. The cast is needed because a type without a skin gets a
    // plain cell.
    if (m_ShouldHaveBackBar && path == PlatformIndexPath{0, 0} && StringMember(*element, "type") == "back_bar")
        if (auto* skinned = dynamic_cast<QVSkinnedTableViewCell*>(cell.get()))
            if (QVSkinnedView* view = skinned->skinnedView())
                view->setDelegate(this);
    return cell;
}

float QVGenericTableViewController::HeightForRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath& path)
{
    std::shared_ptr<ServerDataTree> element = sharedElement(path.row, path.section);
    if (!element)
        return table.GetRowHeight();
    const std::string type = m_Page->elementTypeForItem(path.row, path.section);
    std::shared_ptr<ServerDataTree> skin = QVTheming::sharedInstance().getSkinDescription(type, false);
    if (!skin)
        return table.GetRowHeight();
    // The height is chosen in order: an override for the row, the measured height of a stretchy
    // skin, the height of the skin's background item, and last the table's default. A row whose
    // type has no skin gets the default before overrides are looked at.
    if (auto found = m_RowHeightOverrides.find(path); found != m_RowHeightOverrides.end())
        return found->second;
    if (QVTheming::itemIsStretchy(*skin))
    {
        // A throwaway cell is built just to measure the content at the table's current width. It
        // gets no form model and no delegate, so measuring has no effect on either. A result of 0
        // falls through to the background height.
        QVSkinnedTableViewCell measure(element, skin, type, nullptr, false, nullptr,
                                       {0, 0, table.GetBounds().width, table.GetRowHeight()});
        const float height = measure.determineHeightForRow();
        if (height > 0)
            return height;
    }
    if (const ServerDataTree* background = QVTheming::itemForId("background", *skin))
        return QVTheming::dimensionsFromItem(*background).h;
    return table.GetRowHeight();
}

// Loading

void QVGenericTableViewController::fetchUpdateNotification(const PlatformNotification& notification)
{
    // Taken at the start because several nav controller calls below can end with this page
    // deleted; after them the members may be read only if the token has not expired.
    std::weak_ptr<bool> alive = m_Alive;
    const auto& keys = notification.userInfo;
    const std::string pageUrl = m_Page ? m_Page->_url : std::string();
    auto urlKey = keys.find(kFetchNotificationURLKey);
    // A notification without an address is taken as meant for this page. One without a status
    // gives -1, which matches no case.
    const std::string url = urlKey != keys.end() ? urlKey->second : pageUrl;
    if (m_Page && url == pageUrl)
    {
        auto statusKey = keys.find(kFetchNotificationStatusKey);
        const int status = statusKey != keys.end() ? std::atoi(statusKey->second.c_str()) : -1;
        switch (status)
        {
        case kFetchStatusAvailable:
        {
            // Read before removeProgressIndicator, which deletes the loading view; afterwards it
            // could no longer be told whether the cover had been up.
            const bool loadingCoverWasUp = m_TabLoadingView != nullptr;
            removeProgressIndicator();
            // The fetched description replaces the page only if it is of the right type; otherwise
            // the old object stays and is used below.
            if (auto page = std::dynamic_pointer_cast<QVUIDescription>(QVFetchManager::sharedInstance().serverDataForURL(url)))
                m_Page = page;
            if (m_Page->dataAvailable())
            {
                // A fetched page comes without the changes made to the earlier one, so unsupported
                // rows are removed and the back bar is added again before the table reloads.
                removeUnsupportedElementsFromUiDescription(*m_Page);
                if (m_ShouldHaveBackBar)
                    QVTheming::addBackButttonBarToUiDescription(m_Page.get());
            }
            if (const ServerDataTree* redirect = m_Page->uiElementForRedirect())
            {
                // The element is copied out of the page before the link is opened. The return also
                // skips the reload and the steps after the switch, since this page is about to be
                // left.
                handleRedirectElement(ServerDataTree(*redirect));
                return;
            }
            m_Title = m_Page->viewTitle();
            m_Table->ReloadData();
            m_Page->queuePrefetchItemsWithBasePriority(100);
            doCheckPrefetchImageUrls();
            if (m_Page->isCacheControlUpdateGlobalNav() && m_NavController)
                m_NavController->loadUiDescription();
            if (alive.expired())
                return;
            if (m_Page->isCacheControlSwitchedUser())
                if (QVLoginHandler* login = QVLoginHandler::SharedInstance())
                    login->UserWasSwitched();
            if (loadingCoverWasUp)
                flashScrollIndicators();
            // Local copies, so that the steps after the call work with the page and nav controller
            // that were current when the load was announced, even if the members have changed
            // meanwhile.
            const std::shared_ptr<QVUIDescription> page = m_Page;
            QVMainNavControllerInterface* nav = m_NavController;
            if (nav)
                nav->genericTableViewControllerLoadedPage(*this);
            if (alive.expired())
                return;
            // After a post the address that sent the form is taken out of the form model. Only a
            // nav controller derived from QVNavControllerBase offers this; for others the cast
            // gives null and the step is skipped.
            if (keys.count(kFetchNotificationWasPostKey) != 0 && !page->_sourceUrl.empty())
                if (auto* base = dynamic_cast<QVNavControllerBase*>(nav))
                    base->removeUrlStringFromFormModel(page->_sourceUrl);
            break;
        }
        case kFetchStatusNone:
            m_ProgressIndicator.reset();
            displayDialogWithUiDescription(QVTheming::sharedInstance().uiDescriptionForNoConnection(), this);
            if (alive.expired())
                return;
            // Marks the dialog as the no-connection one: modalViewControllerButtonPressedWithId
            // then treats whichever button is pressed as a failed load. It follows the alive test
            // because showing the dialog calls the nav controller.
            m_PendingLink = kGoBackLink;
            break;
        case kFetchStatusRejectedOnOldSystem:
            if (m_NavController)
                m_NavController->loadUiDescription();
            // Tested after each of the two calls, as the first may already have deleted the page
            // and the second reads a member.
            if (alive.expired())
                return;
            if (m_NavController)
                m_NavController->genericTableViewControllerFailedToLoadPage(*this);
            if (alive.expired())
                return;
            break;
        default:
            break;
        }
    }
    if (m_Page && m_Page->containsActivateUi())
    {
        // Reached for each status unless a return above ended the handling. With no reachability
        // hook set, or no network, neither the tabs nor the navigation are loaded again.
        const ServerDataSessionHooks& hooks = GetServerDataSessionHooks();
        if (hooks.getReachability && hooks.getReachability() != kReachabilityNone)
        {
            if (m_Page->_url.find("inbox.cuid") == std::string::npos)
                QVFetchManager::sharedInstance().attemptToPrefetchTabs();
            if (m_NavController)
                m_NavController->loadUiDescription();
        }
    }
}

void QVGenericTableViewController::prefetchUpdateNotification(const PlatformNotification&)
{
    if (m_NavController)
        m_NavController->prefetchUrlLoaded();
}

void QVGenericTableViewController::removeUnsupportedElementsFromUiDescription(QVUIDescription& page)
{
    const bool gameCenter = QVIsGameCenterSupportEnabled();
    const bool authenticated = gameCenter && QVGameCenterSession::sharedInstance().isLocalPlayerAuthenticated();
    auto unsupported = [&](const ServerDataTree& element) {
        // The form id decides which picker source the row needs; "imagesubmitcamera", for example,
        // is at position 1 and goes if source 1 is not available.
        if (std::optional<std::string> formId = StringMember(element, "formid"))
            for (int source = 0; source < 3; ++source)
                if (*formId == kImageFormIds[source] && !QVIsImagePickerSourceAvailable(source))
                    return true;
        if (std::optional<std::string> href = StringMember(element, "href"))
        {
            // The log-in row stays only while Game Center is supported and the player is not yet
            // signed in. The achievement and leaderboard rows below need the opposite: support and
            // a signed-in player.
            if (*href == "ambrel://gamecenterlogin" && !(gameCenter && !authenticated))
                return true;
            if (IsGameCenterLink(*href) && !(gameCenter && authenticated))
                return true;
        }
        // A product row is kept only when its product information is there, as it is needed for
        // the purchase; DidSelectRowAtIndexPath tests the same again at the tap.
        if (std::optional<std::string> product = StringMember(element, "productID"))
            if (QVSKProductInfo::sharedInstance().productForProductId(*product) == nullptr)
                return true;
        return false;
    };
    // After each removal the scan starts again from the top.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (int group = 0; group < page.numberOfGroups() && !removed; ++group)
            for (int item = 0; item < page.itemsInGroup(group) && !removed; ++item)
                if (const ServerDataTree* element = page.elementForItem(item, group); element && unsupported(*element))
                {
                    // Removal shifts the rows behind it. If rows 2 and 3 both have to go, old row
                    // 3 becomes row 2, and a loop that went on to 3 would miss it. The flag ends
                    // both loops, and a pass without removals ends the scan.
                    page.removeElementForItem(item, group);
                    removed = true;
                }
    }
}

void QVGenericTableViewController::startRefreshTimerForUIDescription()
{
    // Cancelling first keeps at most one refresh pending. The address of m_RefreshPending is the
    // key instead of this, so that cancelling the refresh leaves other delayed calls of the page,
    // such as a link waiting to be posted, untouched.
    cancelRefreshTimer();
    m_RefreshPending = true;
    PerformAfterDelay(&m_RefreshPending, 1.0, [this] { refreshPageTimerMethod(); });
}

void QVGenericTableViewController::refreshPageTimerMethod()
{
    // Fires once and does not start itself again. The queued fetch reports back through
    // fetchUpdateNotification like the first load.
    m_RefreshPending = false;
    if (m_Page)
        QVFetchManager::sharedInstance().queueServerData(m_Page, 10, 0);
}

void QVGenericTableViewController::cancelRefreshTimer()
{
    CancelPerforms(&m_RefreshPending);
    m_RefreshPending = false;
}

void QVGenericTableViewController::showProgressIndicator()
{
    // Pages without a progress skin get the plain loading view instead. removeProgressIndicator
    // makes the same distinction, so the two must agree.
    if (!m_ProgressSkin)
    {
        showTabLoadingView();
        return;
    }
    QVTheming& theme = QVTheming::sharedInstance();
    std::shared_ptr<ServerDataTree> skin = theme.getSkinDescription(*m_ProgressSkin);
    std::shared_ptr<ServerDataTree> noBack = m_ProgressSkinNoBack ? theme.getSkinDescription(*m_ProgressSkinNoBack, false) : nullptr;
    // The variant without a back button is used only when the page has no back bar and that skin
    // exists; otherwise the normal progress skin stays.
    if (!m_ShouldHaveBackBar && noBack)
        skin = noBack;
    if (!skin)
        return;
    // A made-up back bar element gives the progress skin something to draw. With this page as the
    // view's delegate, its back button works while the page is still loading.
    m_ProgressElement = std::make_shared<ServerDataTree>(ServerDataTree{{"type", "back_bar"}, {"backtext", "Back"}});
    PlatformRect frame;
    // The view takes its size from the skin's background item; a skin without one leaves the frame
    // empty.
    if (const ServerDataTree* background = QVTheming::itemForId("background", *skin))
        frame = QVItemRect(*background);
    m_ProgressIndicator = std::make_unique<QVSkinnedView>(m_ProgressElement, skin, frame, nullptr, false);
    m_ProgressIndicator->setDelegate(this);
    GetView().SetBackgroundColor(ColorOf(theme.getMasterConfigTableBackgroundColour()));
    GetView().AddSubview(*m_ProgressIndicator);
}

void QVGenericTableViewController::removeProgressIndicator()
{
    if (!m_ProgressSkin)
        removeTabLoadingView();
    m_ProgressIndicator.reset();
}

void QVGenericTableViewController::showTabLoadingView()
{
    // A second request while the view is up does nothing, so views do not pile up over the table.
    if (m_TabLoadingView)
        return;
    m_TabLoadingView = std::make_unique<QVTabLoadingView>(GetView().GetBounds());
    GetView().AddSubview(*m_TabLoadingView);
}

void QVGenericTableViewController::removeTabLoadingView()
{
    m_TabLoadingView.reset();
}

void QVGenericTableViewController::doCheckPrefetchImageUrls()
{
    // Called after construction and after each arrival of data. It does nothing unless the creator
    // has turned image prefetch on.
    if (!m_PrefetchImageUrls || !m_Page)
        return;
    const std::vector<std::string> urls = m_Page->queuePrefetchImageUrls();
    if (urls.empty())
    {
        // With nothing to fetch no notification would ever come, so the nav controller is told at
        // once instead of through prefetchUpdateNotification.
        if (m_NavController)
            m_NavController->noPrefetchUrlsToLoad();
        return;
    }
    for (const std::string& url : urls)
    {
        // An address is observed once only. This method runs again when the page is fetched again,
        // and a second registration would report the same image twice.
        if (std::find(m_PrefetchObserved.begin(), m_PrefetchObserved.end(), url) != m_PrefetchObserved.end())
            continue;
        m_PrefetchObserved.push_back(url);
        AddNotificationObserver(this, url, QVFetchManagerNotificationObject(),
                                [this](const PlatformNotification& n) { prefetchUpdateNotification(n); });
    }
}

void QVGenericTableViewController::viewDidAppear(bool)
{
    // Announces a page whose data is already here when it comes on screen. While a load is still
    // running nothing is sent, because fetchUpdateNotification will announce the page.
    if (pageDataAvailable() && m_NavController)
        m_NavController->genericTableViewControllerLoadedPage(*this);
}

void QVGenericTableViewController::didReceiveMemoryWarning()
{
    cancelRefreshTimer();
}

// Size, dimming, dialogs

float QVGenericTableViewController::totalHeight()
{
    // The progress view decides the height while it is up. Otherwise a table with a content size
    // gives at least 45, and one without is measured by adding up its sections. A dialog needs
    // 320: content of 20 gives 45, but 320 while a dialog is up.
    float height = 0;
    if (m_ProgressIndicator)
        height = m_ProgressIndicator->SizeThatFits({0, 0}).height;
    else
    {
        const PlatformSize content = m_Table->GetContentSize();
        if (content.width != 0 || content.height != 0)
            height = std::max(content.height, 45.0f);
        else
        {
            setContentSizeForTableView();
            height = m_Table->GetContentSize().height;
        }
    }
    if (height < 320 && m_Dialog)
        height = 320;
    return height;
}

PlatformSize QVGenericTableViewController::contentSizeForViewInPopoverView()
{
    return {320, totalHeight()};
}

void QVGenericTableViewController::setContentSizeForTableView()
{
    // The width is fixed at 320, the same as the popover's. Two sections of 100 and 250 give a
    // content size of 320 by 350.
    float height = 0;
    for (int s = 0; s < m_Table->NumberOfSections(); ++s)
        height += m_Table->RectForSection(s).height;
    m_Table->SetContentSize({320, height});
}

void QVGenericTableViewController::setDimAmount(float alpha)
{
    if (alpha == 0 && m_DimmingButton)
    {
        // Deleting the button, rather than leaving it at zero alpha, lets touches reach the table
        // again.
        m_DimmingButton.reset();
        return;
    }
    if (!m_DimmingButton)
    {
        m_DimmingButton = std::make_unique<QVEventButton>(PlatformButton::kCustom, PlatformRect{0, 0, 3000, 3000});
        m_DimmingButton->SetBackgroundColor({0, 0, 0, 1});
        // The handler holds a plain pointer to the button it belongs to, so the two live equally
        // long. The large frame covers the page whatever its size or orientation.
        QVEventButton* button = m_DimmingButton.get();
        m_DimmingButton->AddTarget(QVEventButton::kTouchDown, [this, button] { do_dimmingButton(*button); });
        GetView().AddSubview(*m_DimmingButton);
    }
    m_DimmingButton->SetAlpha(alpha);
    // Repeated on each call, because views added since the last one, such as a dialog or the
    // progress view, would otherwise lie above the dimming.
    GetView().BringSubviewToFront(*m_DimmingButton);
}

void QVGenericTableViewController::do_dimmingButton(QVEventButton& button)
{
    clearSelection();
    if (m_NavController == nullptr)
        return;
    const std::vector<PlatformTouch>& touches = button.lastBeganEvent();
    // Only a single touch is passed on, as a point in the button's coordinates. Touches with
    // several fingers merely clear the selection.
    if (touches.size() == 1)
        m_NavController->genericTableViewControllerGotTouchPoint(touches.front().LocationInView(&button), *this, button);
}

void QVGenericTableViewController::displayDialogWithUiDescription(std::shared_ptr<QVUIDescription> dialog,
                                                                  QVModalViewDelegate* delegate)
{
    if (m_Dialog)
    {
        // The old dialog loses its delegate first, so it cannot answer for the new one. It may be
        // in the middle of its own callback, so its release is queued instead of done here.
        m_Dialog->setDelegate(nullptr);
        m_Dialog->GetView().RemoveFromSuperview();
        std::shared_ptr<QVModalViewController> held(std::move(m_Dialog));
        PerformOnMainThreadWithoutWaiting(nullptr, [held] {});
    }
    m_Dialog = QVModalViewController::create(std::move(dialog), GetView(), false, false, QVIsRunningOniPad());
    // No dialog is made for some descriptions, so the pointer is tested. The nav controller is
    // told in either case.
    if (m_Dialog)
        m_Dialog->setDelegate(delegate);
    if (m_NavController)
        m_NavController->genericTableViewControllerLoadedPage(*this);
}

void QVGenericTableViewController::clearSelection()
{
    if (std::optional<PlatformIndexPath> selected = m_Table->IndexPathForSelectedRow())
        m_Table->DeselectRowAtIndexPath(*selected, false);
}

void QVGenericTableViewController::flashScrollIndicators()
{
    m_Table->FlashScrollIndicators();
}

void QVGenericTableViewController::willDealloc()
{
    // The table must not ask a page that is being let go for rows. With m_NavController null the
    // later callbacks fall silent, since each use in this class tests it first.
    m_Table->SetDataSource(nullptr);
    m_Table->SetDelegate(nullptr);
    m_NavController = nullptr;
}

void QVGenericTableViewController::initGestureHandling()
{
    // Both recognisers share one handler that captures this, which is why the destructor resets
    // them along with the other parts of the page.
    auto handler = [this](PlatformSwipeGestureRecognizer& recognizer) { handleSwipeGesture(recognizer); };
    m_LeftSwipe = std::make_unique<PlatformSwipeGestureRecognizer>(PlatformSwipeGestureRecognizer::kLeft, handler);
    m_RightSwipe = std::make_unique<PlatformSwipeGestureRecognizer>(PlatformSwipeGestureRecognizer::kRight, handler);
    m_LeftSwipe->AttachToView(*m_Table);
    m_RightSwipe->AttachToView(*m_Table);
}

void QVGenericTableViewController::handleSwipeGesture(PlatformSwipeGestureRecognizer& recognizer)
{
    // Both directions go back; only the animation number differs.
    if (m_NavController)
        m_NavController->popViewWithAnimation(recognizer.GetDirection() == PlatformSwipeGestureRecognizer::kLeft ? 5 : 4);
}

bool QVGenericTableViewController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    return QVTheming::sharedInstance().shouldAutorotateToInterfaceOrientationStockAnswer(orientation);
}

void QVGenericTableViewController::skinnedViewButtonPressedWithId(QVSkinnedView&, const std::string& buttonId,
                                                                 const std::string&, const std::optional<std::string>&)
{
    // Comes from the back bar row and from the progress view alike. Other button ids are ignored.
    if (buttonId == "backbutton" && m_NavController)
        m_NavController->genericTableViewControllerGotBackNav();
}

// Row actions

std::optional<PlatformIndexPath> QVGenericTableViewController::WillSelectRowAtIndexPath(PlatformTableView& table,
                                                                                       const PlatformIndexPath& path)
{
    // Has to be noted now, while the table still holds the earlier selection. With nothing
    // selected the comparison is false. Returning the path lets the selection go ahead.
    m_WillSelectCurrentlySelectedRow = table.IndexPathForSelectedRow() == path;
    return path;
}

PlatformRect QVGenericTableViewController::rowRect(const PlatformIndexPath& path)
{
    return m_Table->RectForRowAtIndexPath(path);
}

void QVGenericTableViewController::showOneButtonOrConfirmation(const std::shared_ptr<QVUIDescription>& dialog)
{
    displayDialogWithUiDescription(dialog, this);
    if (m_Dialog)
        m_Dialog->GetView();
}

void QVGenericTableViewController::DidSelectRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath& path)
{
    std::shared_ptr<ServerDataTree> element = sharedElement(path.row, path.section);
    if (!element)
        return;
    std::optional<std::string> link = StringMember(*element, "href");
    const std::optional<std::string> confirm = StringMember(*element, "yesnoconfirm");
    const std::optional<std::string> flags = StringMember(*element, "flags");
    const std::optional<std::string> product = StringMember(*element, "productID");
    const PlatformRect rect = rowRect(path);
    // Logged before any decision, so a tap counts even if the purchase is refused, the user
    // declines or the row has no link.
    if (HasMember(*element, "usage"))
        if (QVDataStore* store = QVDataStore::SharedInstance())
            store->LogUsageData(QVValueFromServerDataTree((*element)["usage"]), false);

    std::weak_ptr<bool> alive = m_Alive;
    bool refused = false;
    if (link && product && QVSKProductInfo::sharedInstance().productForProductId(*product) == nullptr)
    {
        // The product is unknown, so the link is dropped. Clearing m_PendingLink also removes a
        // value left by an earlier dialog, such as the go-back mark; with it empty, the OK button
        // of the message opens nothing.
        refused = true;
        link.reset();
        m_PendingLink.reset();
        m_PendingElement = element;
        m_PendingFlags.reset();
        m_PendingRect = rect;
        if (!confirm)
        {
            showOneButtonOrConfirmation(QVTheming::sharedInstance().uiDescriptionForOneButtonDialog(
                kUnableToPurchaseTitle, kUnableToPurchaseBody, "OK"));
            return;
        }
    }
    if (confirm)
    {
        // The link waits in the pending fields until the dialog is answered; "button1" then opens
        // it with the same flags and rectangle. After a refusal link is already empty, so the
        // purchase message is shown in place of the question and its button has no effect.
        m_PendingLink = link;
        m_PendingElement = element;
        m_PendingFlags = flags;
        m_PendingRect = rect;
        if (refused)
            showOneButtonOrConfirmation(QVTheming::sharedInstance().uiDescriptionForOneButtonDialog(
                kUnableToPurchaseTitle, kUnableToPurchaseBody, "OK"));
        else
            showOneButtonOrConfirmation(
                QVTheming::sharedInstance().uiDescriptionForTwoButtonDialog("Confirmation", *confirm, "Yes", "No"));
        return;
    }
    // A row without a link ends here, after its usage has been logged.
    if (link)
        openUrlString(link, element, flags, rect, &table);
}

// Builds the notification that asks for the link to be opened. Strings and flags go into userInfo,
// pointers into the typed values, and the row's form id decides how the form model is to be sent.
// The Game Center branch posts later by itself; the others meet at the end. Row taps, dialog
// answers and redirects all come through here.
void QVGenericTableViewController::openUrlString(const std::optional<std::string>& link,
                                                 const std::shared_ptr<ServerDataTree>& element,
                                                 const std::optional<std::string>& flags, const PlatformRect& rect,
                                                 PlatformView* view)
{
    // The page is about to be left, so a waiting refresh is dropped.
    cancelRefreshTimer();
    if (!link)
        return;
    if (*link == "ambrel://selectall")
    {
        // Handled on the page itself; no notification is posted.
        setAllSwitchesToOn();
        return;
    }
    PlatformNotification notification;
    notification.name = kQVTableLinkNotification;
    notification.object = this;
    auto& info = notification.userInfo;
    info["url"] = *link;
    if (m_Page && QVParseUrl(m_Page->_url))
        info["sourceurl"] = m_Page->_url;
    // The flag is looked for anywhere in the text, so it may stand among others, as in
    // "a,no_stack_push".
    if (flags && flags->find("no_stack_push") != std::string::npos)
        info["nostackpush"] = "";
    info["rect"] = PlatformStringFromRect(rect);
    QVTableLinkValues values;
    values.page = this;
    values.view = view;

    const std::optional<std::string> formId = element ? StringMember(*element, "formid") : std::nullopt;
    const std::string action = formId.value_or(std::string());
    if (action == "submit")
    {
        info["formsubmit"] = "";
        info["nostackpush"] = "";
    }
    else if (action == "submiturlencoded")
    {
        info["formsubmiturlencoded"] = "";
        info["nostackpush"] = "";
    }
    else if (action == "submitcontactsext" || action == "submitcontacts")
    {
        // Unlike a plain submit, this sets no "nostackpush" key; only the row's own flags can add
        // it.
        info["formsubmit"] = "";
        if (QVPrivateSession* session = QVPrivateSession::SharedInstance())
        {
            const QVValue contacts = action == "submitcontactsext"
                                         ? session->GetArrayOfAddressBookEmailAddressesNamesAndContactIDs()
                                         : session->GetArrayOfAddressBookEmailAddresses();
            // The addresses come as a list, the contacts with names as a dictionary by address.
            const bool any = (contacts.ArrayValue() && !contacts.ArrayValue()->Empty()) ||
                             (contacts.DictionaryValue() && !contacts.DictionaryValue()->Empty());
            // An empty address book leaves the form model as it is, and the form is submitted
            // without new contacts.
            if (any)
                (*m_FormModel)["contacts"] = QVServerDataTreeFromValue(contacts);
        }
    }
    else if (action == "getGameCenterFriends")
    {
        if (!QVIsGameCenterSupportEnabled())
            return;
        // Set here because this branch returns before the common assignment at the end. The
        // friends list arrives later, and the link is posted only then.
        notification.values = values;
        postGameCenterFriends(std::move(notification), m_FormModel);
        return;
    }
    else if (action == kImageFormIds[0] || action == kImageFormIds[1] || action == kImageFormIds[2])
    {
        // The form id itself is the key, which is how the reader tells library, camera and album
        // apart.
        info[action] = "";
        info["nostackpush"] = "";
    }
    else if (element && HasMember(*element, "publishinfo"))
        values.publishInfo = std::make_shared<ServerDataTree>((*element)["publishinfo"]);
    notification.values = values;
    postThroughTimer(std::move(notification));
}

void QVGenericTableViewController::postThroughTimer(PlatformNotification notification)
{
    // The short delay lets the table's or dialog's callback return before the nav controller
    // reacts, as that may replace this page. The notification carries plain pointers to the page,
    // so it is posted only while the page is alive.
    std::weak_ptr<bool> alive = m_Alive;
    PerformAfterDelay(this, 0.01, [this, alive, notification = std::move(notification)] {
        if (!alive.expired())
            postLinkNotificationTimerMethod(notification);
    });
}

void QVGenericTableViewController::postGameCenterFriends(PlatformNotification notification,
                                                         std::shared_ptr<ServerDataTree> model)
{
    // The token and the form model are captured by the completion, which may come long after the
    // tap. The shared pointer keeps the model alive; the weak one is tested on the main thread
    // just before the page is used.
    std::weak_ptr<bool> alive = m_Alive;
    QVGameCenterSession::sharedInstance().getGameCenterLocalPlayerFriendsListWithCompletionHandler(
        [this, alive, notification, model](const std::optional<std::vector<GameCenterPlayer>>& players,
                                           const std::optional<std::string>& error) {
            // Whatever thread the list comes on, the form model and the link are the main thread's.
            PerformOnMainThreadWithoutWaiting(this, [this, alive, notification, model, players, error] {
                if (!alive.expired())
                    gameCenterFriendsListArrived(notification, model, players, error);
            });
        });
}

void QVGenericTableViewController::gameCenterFriendsListArrived(
    PlatformNotification notification, const std::shared_ptr<ServerDataTree>& model,
    const std::optional<std::vector<GameCenterPlayer>>& players, const std::optional<std::string>& error)
{
    // After an error the link is still posted, but without "formsubmit", so it opens as an
    // ordinary link.
    if (error)
        QVLog("%s", error->c_str());
    else
    {
        // Maps player ids to aliases. It replaces an earlier "gcfriends" entry, and a missing list
        // is sent as an empty object.
        ServerDataTree friends = ServerDataTree::object();
        if (players)
            for (const GameCenterPlayer& player : *players)
                friends[player.playerID] = player.alias;
        (*model)["gcfriends"] = std::move(friends);
        notification.userInfo["formsubmit"] = "";
    }
    postThroughTimer(std::move(notification));
}

void QVGenericTableViewController::postLinkNotificationTimerMethod(const PlatformNotification& notification)
{
    PostNotification(notification);
}

void QVGenericTableViewController::setAllSwitchesToOn()
{
    // Switch states are held as numbers, so only those become 1: {"a": 0, "note": "x"} turns into
    // {"a": 1, "note": "x"}.
    if (m_FormModel && m_FormModel->is_object())
        for (auto& [key, value] : m_FormModel->items())
            if (value.is_number())
                value = 1;
    std::weak_ptr<bool> alive = m_Alive;
    // The call usually comes from inside the table's selection callback, so the reload waits until
    // that has returned. The reload hands the cells the changed form model.
    PerformAfterDelay(this, 0, [this, alive] {
        if (!alive.expired())
            m_Table->ReloadData();
    });
}

void QVGenericTableViewController::modalViewControllerButtonPressedWithId(QVModalViewController&,
                                                                         const std::string& buttonId)
{
    clearSelection();
    // This dialog was the no-connection message. Whichever button closed it, the nav controller is
    // told that the page failed to load, and it may delete the page; hence the return with no
    // further use of members.
    if (m_PendingLink == std::optional<std::string>(kGoBackLink))
    {
        if (m_NavController)
            m_NavController->genericTableViewControllerFailedToLoadPage(*this);
        return;
    }
    // Any other button declines. After a refused purchase the pending link is empty, so "button1"
    // does nothing either.
    if (buttonId == "button1" && m_PendingLink && !m_PendingLink->empty())
        openUrlString(m_PendingLink, m_PendingElement, m_PendingFlags, m_PendingRect, m_Table);
}

void QVGenericTableViewController::alertViewClickedButtonAtIndex(int index)
{
    // Index 1 accepts. An alert has no place in the table, so the link goes out with an empty
    // rectangle and no view.
    if (index == 1 && m_PendingLink && !m_PendingLink->empty())
        openUrlString(m_PendingLink, m_PendingElement, m_PendingFlags, PlatformRect(), nullptr);
}

void QVGenericTableViewController::handleRedirectElement(const ServerDataTree& element)
{
    // openUrlString takes a shared element, so the redirect is copied into one of its own. No row
    // was tapped; the first row's rectangle stands in as the origin.
    auto shared = std::make_shared<ServerDataTree>(element);
    openUrlString(StringMember(element, "href"), shared, StringMember(element, "flags"),
                  rowRect({0, 0}), m_Table);
}
