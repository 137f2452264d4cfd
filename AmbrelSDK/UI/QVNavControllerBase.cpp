/*
 * Turns links, form posts, purchase results and picked pictures into page requests, and keeps the
 * URL history and form models behind them. A link enters through listItemSelected, and the
 * dispatcher gets this object as its target for the resulting actions. Posting paths share one
 * order: check the target where it comes from outside, build the page, fill its body, then queue
 * it or hand it to the derived controller's pushView. A purchase spans two calls, with input
 * blocked from initiateInAppPurchase until transactionFinishedWithError releases it.
 */
#include "AmbrelSDK/UI/QVNavControllerBase.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/URLOpener.h"

namespace
{
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Decodes %XX pairs and copies everything else as it stands, including a plus sign and a percent
// sign without two hex digits after it. "a%2Eb" becomes "a.b", while "5%" and "%zz" come back
// unchanged.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The bound keeps both digits inside the text, and the hex test keeps std::stoi from
        // throwing. The casts matter because isxdigit is undefined for negative char values.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Returns null for a URL that does not parse, so callers must test the result before filling in a
// body.
std::shared_ptr<QVUIDescription> MakePage(const std::string& url, int priority)
{
    if (!QVParseUrl(url))
        return nullptr;
    return std::make_shared<QVUIDescription>(url, priority, 0);
}
} // namespace

std::string QVFormPostBody(const QVDictionary& model, bool urlEncoded)
{
    // Works on a copy, so the common fields added for the session do not leak into the caller's
    // model. Without a session the model goes out as it is.
    QVDictionary form = model;
    if (QVPrivateSession* session = QVPrivateSession::SharedInstance())
        session->AddCommonFieldsToFormModel(form);
    if (urlEncoded)
        return QVPrivateSession::UrlEncodedDictionary(form);
    // A text that is not UTF-8 (a product identifier from the store's files,
    // a field a page filled in) has no JSON form: its bad bytes go as U+FFFD
    // rather than the library's exception ending the process.
    return QVServerDataTreeFromValue(QVValue::Dictionary(std::make_shared<QVDictionary>(form)))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Crops without scaling and leaves the source untouched. Null comes back as null, and a square
// picture as the same shared object, so the result may alias the input.
std::shared_ptr<ServerImage> QVMakeSquareImage(const std::shared_ptr<ServerImage>& image)
{
    if (!image || image->width == image->height)
        return image;
    const int side = std::min(image->width, image->height);
    // Only the longer dimension gets an offset, with an odd remainder rounded down. A 200 x 100
    // picture has side 100, x0 = 50 and y0 = 0, so each row takes source columns 50 to 149.
    const int x0 = image->width > image->height ? (image->width - image->height) / 2 : 0;
    const int y0 = image->height > image->width ? (image->height - image->width) / 2 : 0;
    auto square = std::make_shared<ServerImage>();
    square->width = side;
    square->height = side;
    square->scale = image->scale;
    square->pixels.resize(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            square->pixels[size_t(y) * size_t(side) + size_t(x)] =
                image->pixels[size_t(y + y0) * size_t(image->width) + size_t(x + x0)];
    return square;
}

std::optional<std::vector<uint8_t>> QVPictureUploadJPEG(const std::shared_ptr<ServerImage>& image)
{
    // The crop indexes pixels by width and height without checking, so the buffer must hold
    // exactly width times height entries before it runs.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() != size_t(image->width) * size_t(image->height))
        return std::nullopt;
    // Cropping comes first so that scaling to equal sides does not distort the picture.
    std::shared_ptr<ServerImage> resized = ResizeServerImage(*QVMakeSquareImage(image), 114, 114);
    std::vector<uint8_t> jpeg;
    if (!resized || !EncodeServerImageAsJPEG(*resized, 0.8, jpeg) || jpeg.empty())
        return std::nullopt;
    return jpeg;
}

QVNavControllerBase::QVNavControllerBase()
{
    // Reserves capacity only; the history may grow beyond it.
    _viewUrlStack.reserve(25);
}

// Detaches from the transaction handler so that it does not keep a pointer to a destroyed object.
// The comparison leaves the delegate alone when another controller has since taken it over.
QVNavControllerBase::~QVNavControllerBase()
{
    emptyUrlHistory();
    if (QVSKTransactionHandler::checkForSharedInstance() && QVSKTransactionHandler::sharedInstance().delegate == this)
        QVSKTransactionHandler::sharedInstance().delegate = nullptr;
}

std::vector<std::string>& QVNavControllerBase::affiliateHosts()
{
    // One list serves every controller, and callers get a mutable reference, so a change affects
    // all later calls to listItemSelected.
    static std::vector<std::string> hosts = {"affiliate-one.example", "affiliate-two.example"};
    return hosts;
}

void QVNavControllerBase::addUrlHistoryItemWithUrl(const std::string& url)
{
    _viewUrlStack.push_back(QVViewUrlHistory{url, 0, 0});
}

void QVNavControllerBase::updatePreviousUrlHistoryItemWithOffset(double x, double y)
{
    if (_viewUrlStack.empty())
        return;
    // The offset belongs to the page being left, so store it before the next URL is added;
    // afterwards back() is the new page.
    _viewUrlStack.back().rowOffsetX = x;
    _viewUrlStack.back().rowOffsetY = y;
}

void QVNavControllerBase::removeLastUrlHistoryItem()
{
    if (!_viewUrlStack.empty())
        _viewUrlStack.pop_back();
}

const QVViewUrlHistory* QVNavControllerBase::lastUrlHistoryItem() const
{
    // Points into the vector: adding, removing or clearing history items can invalidate it.
    return _viewUrlStack.empty() ? nullptr : &_viewUrlStack.back();
}

void QVNavControllerBase::emptyUrlHistory()
{
    _viewUrlStack.clear();
}

std::shared_ptr<ServerDataTree> QVNavControllerBase::formModelCreatingForUrl(const std::string& url)
{
    // The map's operator[] inserts a null entry for an unknown URL, and the reference lets the
    // next lines fill that entry in place. Later calls for the URL return the same model.
    std::shared_ptr<ServerDataTree>& model = _formModelHeap[url];
    if (!model)
        model = std::make_shared<ServerDataTree>(ServerDataTree::object());
    return model;
}

const QVDictionary* QVNavControllerBase::formModelForUrl(const std::string& url)
{
    // Uses find rather than operator[], so a lookup does not create a model. Null means that no
    // model exists, which differs from an empty one.
    auto found = _formModelHeap.find(url);
    if (found == _formModelHeap.end() || !found->second)
        return nullptr;
    // The one member serves every URL, so the previous page's fields must go first. A model that
    // is not a JSON object yields an empty dictionary.
    m_FormModelCopy.RemoveAll();
    if (found->second->is_object())
        for (const auto& [key, value] : found->second->items())
            m_FormModelCopy.Set(key, QVValueFromServerDataTree(value));
    return &m_FormModelCopy;
}

void QVNavControllerBase::removeUrlStringFromFormModel(const std::string& url)
{
    _formModelHeap.erase(url);
}

bool QVNavControllerBase::isIntendedRecipient(const QVNavControllerBase* posterOwner) const
{
    return posterOwner == nullptr || posterOwner == this;
}

void QVNavControllerBase::listItemSelected(const QVLinkUserInfo& info, const QVNavControllerBase* posterOwner)
{
    if (!isIntendedRecipient(posterOwner))
        return;
    QVDispatchLink(*this, info, affiliateHosts());
}

bool QVNavControllerBase::initiateInAppPurchase(const std::string& link)
{
    std::optional<std::map<std::string, std::string>> params = QVPrivateSession::ParamDictionaryFromUrlString(link);
    // A link without parameters or without a productID starts nothing yet still returns true;
    // false is kept for a device that cannot start a transaction.
    if (!params)
        return true;
    auto found = params->find("productID");
    if (found == params->end())
        return true;
    const std::string productId = PercentDecode(found->second);
    QVSKTransactionHandler& handler = QVSKTransactionHandler::sharedInstance();
    // Must be set before the transaction starts, since the result is reported through this
    // delegate.
    handler.delegate = this;
    if (!handler.canInitiateTransaction())
    {
        std::shared_ptr<QVUIDescription> dialog = QVTheming::sharedInstance().uiDescriptionForOneButtonDialog(
            kUnableToPurchaseTitle, kUnableToPurchaseBody, "OK");
        clearTopTableSelection();
        displayDialogWithUiDescription(dialog);
        return false;
    }
    blockUserInput(true);
    handler.initiateTransactionWithId(productId);
    return true;
}

void QVNavControllerBase::transactionFinishedWithError(const std::optional<std::string>& error, bool wasCancelled,
                                                       const std::string& productId,
                                                       const std::optional<std::string>& base64Receipt)
{
    blockUserInput(false);
    clearTopTableSelection();
    // A cancelled purchase ends here, after input is unblocked and the selection cleared. Other
    // errors go on and are posted with the product identifier in place of a receipt.
    if (error && wasCancelled)
        return;
    ServerDataTree body = ServerDataTree::object();
    body["productID"] = productId;
    if (error)
        body["error"] = *error;
    else
        body["receipt"] = base64Receipt.value_or(std::string());
    std::shared_ptr<QVUIDescription> page = MakePage(SessionBaseURL() + "buy_virtual_currency.cuid", 10);
    if (!page)
        return;
    page->_postData = Bytes(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); // as a form's
    // Every purchase result uses the same URL, so an answer cached for an earlier one has to be
    // dropped.
    QVFetchManager::sharedInstance().clearUrlFromCache(page->_url);
    // The store keeps the purchase open until this page's post is accepted.
    if (!error && QVSKTransactionHandler::checkForSharedInstance())
        QVSKTransactionHandler::sharedInstance().finishDelegatedTransactionWhenPosted(page);
    pushView(page, std::nullopt, 0, true);
}

void QVNavControllerBase::doImagePickerWithImage(const std::shared_ptr<ServerImage>& image)
{
    if (!_pendingUploadUrl)
        return;
    const std::string url = *_pendingUploadUrl;
    if (!QVIsSecurePostTarget(url))
    {
        reportRefusedPost(url, "picture uploads go only to https URLs");
        return;
    }
    std::optional<std::vector<uint8_t>> jpeg = QVPictureUploadJPEG(image);
    if (!jpeg)
        return;
    std::shared_ptr<QVUIDescription> page = MakePage(url, 10);
    if (!page)
        return;
    page->_postData = std::move(*jpeg);
    // The body must be in place before the page is queued. The same page object is then pushed, so
    // the view shows the answer to this post.
    QVFetchManager::sharedInstance().queueServerDataForPost(page);
    pushView(page, std::nullopt, 0, true);
}

void QVNavControllerBase::requestSplashScreenBanner()
{
    auto banner = std::make_shared<QVImageData>(SessionBaseURL() + "advert_global.img");
    banner->_placeInPermanentCache = true;
    QVFetchManager::sharedInstance().queueServerData(banner, 10, 0);
}

void QVNavControllerBase::clearUrlFromCache(const std::string& url)
{
    QVFetchManager::sharedInstance().clearUrlFromCache(url);
}

void QVNavControllerBase::saveDataStore()
{
    if (QVDataStore* store = QVDataStore::SharedInstance())
        store->WriteToFile();
}

void QVNavControllerBase::openSystemUrl(const std::string& url)
{
    // One argument to the opener, never through a shell.
    SpawnURLOpener(url);
}

std::optional<std::string> QVNavControllerBase::currentPageUrl()
{
    std::shared_ptr<QVUIDescription> page = currentDisplayedUiDescription();
    if (!page || page->_url.empty())
        return std::nullopt;
    return page->_url;
}

void QVNavControllerBase::postForm(const std::string& targetUrl, const QVDictionary& model, bool urlEncoded,
                                   const std::optional<std::string>& sourceUrl, bool noStackPush)
{
    // Checked before the body is built, so a refused target causes no page, no queueing and no
    // navigation.
    if (!QVIsSecurePostTarget(targetUrl))
    {
        reportRefusedPost(targetUrl, "form submissions go only to https URLs");
        return;
    }
    std::shared_ptr<QVUIDescription> page = MakePage(targetUrl, 10);
    if (!page)
        return;
    page->_postData = Bytes(QVFormPostBody(model, urlEncoded));
    if (sourceUrl)
        page->_sourceUrl = *sourceUrl;
    QVFetchManager::sharedInstance().queueServerDataForPost(page);
    // A page that joins the history is pushed with animation code 1, one that does not with code
    // 0.
    pushView(page, std::nullopt, noStackPush ? 0 : 1, noStackPush);
}

void QVNavControllerBase::postEarnVirtualCurrency(const std::string& url, const QVDictionary* model,
                                                  const std::optional<std::string>& sourceUrl)
{
    if (!QVIsSecurePostTarget(url))
    {
        reportRefusedPost(url, "earn-currency posts go only to https URLs");
        return;
    }
    std::shared_ptr<QVUIDescription> page = MakePage(url, 500);
    if (!page)
        return;
    // Recorded only after both checks pass, so a refused or malformed URL leaves the earlier value
    // in place.
    _earnVCRedirectUrl = url;
    if (model)
        page->_postData = Bytes(QVFormPostBody(*model, false));
    if (sourceUrl)
        page->_sourceUrl = *sourceUrl;
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // No view is pushed here; the page is just queued. Clearing the cache first keeps an older
    // answer for the URL from standing in for the new one.
    fetch.clearUrlFromCache(url);
    fetch.queueServerDataForPost(page);
}

void QVNavControllerBase::openPage(const std::string& url, bool noStackPush)
{
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // The cast gives null both when nothing is cached and when the cached item is not a page;
    // either way a new page is made below.
    std::shared_ptr<QVUIDescription> page = std::dynamic_pointer_cast<QVUIDescription>(fetch.serverDataForURL(url));
    // A page marked no-cache is dropped from the cache as well as from this call, so that the page
    // made below is loaded anew.
    if (page && page->isCacheControlNoCache())
    {
        fetch.clearUrlFromCache(url);
        page.reset();
    }
    if (!page)
        page = MakePage(url, 10);
    if (!page)
        return;
    pushView(page, std::nullopt, noStackPush ? 0 : 1, noStackPush);
}

void QVNavControllerBase::reportRefusedPost(const std::string& url, const std::string& reason)
{
    QVLog("Refused a post to %s: %s", url.c_str(), reason.c_str());
}
