/*
 * Connects virtual goods and purchases to the rest of the SDK through three lazily created shared
 * objects. Goods and balances are read from and posted through the player's document, so they have
 * no update state of their own. Product data is requested for the ids in a session setting, and
 * its titles and prices become replacement texts. Store transactions go either to the delegate or
 * straight to the service as a receipt, and a purchase is finished with the store only after an
 * accepted post. Products must have arrived before a payment can start.
 */
#include "AmbrelSDK/GameServices/VirtualGoods.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/GameServices/Player.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/UIDescription.h"

namespace
{
std::unique_ptr<AmbrelVirtualGoods> gGoods;
std::unique_ptr<QVSKProductInfo> gProducts;
std::unique_ptr<QVSKTransactionHandler> gTransactions;
// Shared by the three sharedInstance methods while they create their object. It is not recursive,
// so a constructor run under it must not call any of these three methods.
std::mutex gGoodsLock;
} // namespace

// Formats the price with the currency and number style of the product's own locale, not the
// device's: "0.99" with de_DE becomes "0,99 €" with a no-break space. The result is UTF-8.
std::string QVPriceAsString(const StoreProduct& product)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(product.priceLocale.c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
    // Without a usable formatter the store's plain price text is shown, so a price is still
    // displayed but without a currency sign.
    if (U_FAILURE(status) || format == nullptr)
        return product.price;
    icu::UnicodeString text;
    format->format(strtod(product.price.c_str(), nullptr), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The virtual goods.

AmbrelVirtualGoods::AmbrelVirtualGoods()
{
    // Makes sure the player object exists, because the goods live in its document. This runs while
    // gGoodsLock is held.
    AmbrelPlayer::sharedInstance();
}

AmbrelVirtualGoods& AmbrelVirtualGoods::sharedInstance()
{
    std::lock_guard<std::mutex> lock(gGoodsLock);
    if (gGoods == nullptr)
        gGoods.reset(new AmbrelVirtualGoods());
    return *gGoods;
}

void AmbrelVirtualGoods::releaseSharedInstance()
{
    gGoods.reset();
}

// Asks without creating, for code that should act only if the goods are already in use.
bool AmbrelVirtualGoods::checkForSharedInstance()
{
    return gGoods != nullptr;
}

bool AmbrelVirtualGoods::virtualGoodsInfoIsUpToDate()
{
    QVLog("--> AmbrelVirtualGoods virtualGoodsInfoIsUpToDate");
    // There is no separate state for goods: they are current exactly when the player document is.
    return AmbrelPlayer::sharedInstance().updateState() == kPlayerUpdateUpToDate;
}

void AmbrelVirtualGoods::startUpdating()
{
    QVLog("--> AmbrelVirtualGoods startUpdating");
    AmbrelPlayer::sharedInstance().startUpdating();
}

void AmbrelVirtualGoods::updateNow()
{
    QVLog("--> AmbrelVirtualGoods updateNow");
    AmbrelPlayer::sharedInstance().updatePlayerInfo();
}

void AmbrelVirtualGoods::postGoods(const QVValue& goods)
{
    QVLog("--> AmbrelVirtualGoods postGoods: %s", goods.Description().c_str());
    postGoodsAndBalances(goods, QVValue());
}

void AmbrelVirtualGoods::postBalances(const QVValue& balances)
{
    QVLog("--> AmbrelVirtualGoods postBalances: %s", balances.Description().c_str());
    postGoodsAndBalances(QVValue(), balances);
}

// Common end of the three post methods. A null value stands for the part that is not being posted,
// so postGoods passes null balances and postBalances null goods.
void AmbrelVirtualGoods::postGoodsAndBalances(const QVValue& goods, const QVValue& balances)
{
    QVLog("--> AmbrelVirtualGoods postGoods: %s andBalances: %s", goods.Description().c_str(),
          balances.Description().c_str());
    // Posts nothing unless the shared object exists, and does not create it for the purpose.
    if (!checkForSharedInstance())
        return;
    AmbrelPlayer::sharedInstance().postPlayerData(QVNewPlayerDataForPost(goods, balances));
}

void AmbrelVirtualGoods::setLockedGoods(const QVValue& tokens)
{
    QVLog("--> AmbrelVirtualGoods setLockedGoods: %s", tokens.Description().c_str());
    QVDataStore::SharedInstance()->SetImageActivationList(tokens);
}

// Returns what is there now and never waits. With null the caller has to ask again after the
// delegate has been told of an update.
QVValue AmbrelVirtualGoods::goods()
{
    AmbrelPlayer& player = AmbrelPlayer::sharedInstance();
    const QVValue goods = player.hasPlayerData() ? QVPlayerDataView{player.playerData()}.goods() : QVValue();
    // Covers both a missing document and a document without goods, so each query of either kind
    // calls startUpdating.
    if (goods.IsNull())
        player.startUpdating();
    return goods;
}

QVValue AmbrelVirtualGoods::balances()
{
    AmbrelPlayer& player = AmbrelPlayer::sharedInstance();
    const QVValue balances =
        player.hasPlayerData() ? QVPlayerDataView{player.playerData()}.balances() : QVValue();
    if (balances.IsNull())
        player.startUpdating();
    return balances;
}

// Passes the player's result on; success and failure alike reach the delegate, so a waiting caller
// is released in both cases.
void AmbrelVirtualGoods::ambrelPlayerUpdateFinishedWithSuccess(bool success)
{
    if (delegate != nullptr)
        delegate->AmbrelVirtualGoodsInfoUpdatedWithSuccess(success);
}

// The store's products.

QVSKProductInfo& QVSKProductInfo::sharedInstance()
{
    std::lock_guard<std::mutex> lock(gGoodsLock);
    if (gProducts == nullptr)
        gProducts.reset(new QVSKProductInfo());
    return *gProducts;
}

void QVSKProductInfo::releaseSharedInstance()
{
    gProducts.reset();
}

bool QVSKProductInfo::checkForSharedInstance()
{
    return gProducts != nullptr;
}

// Asks the store for the products named in the setting. Entries that are not strings are skipped,
// and if no id remains the state and any earlier products stay as they were.
void QVSKProductInfo::startUpdating()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    const QVValue ids =
        session != nullptr ? session->ValueForWorkaroundSetting(AmbrelSettingEnableVirtualGoods) : QVValue();
    std::vector<std::string> identifiers;
    if (ids.IsArray())
        for (const QVValue& id : ids.ArrayValue()->Items())
            if (id.IsString())
                identifiers.push_back(id.StringValue());
    if (identifiers.empty())
        return;
    // A request still waiting is replaced: its answer is ignored.
    _productsRequest = StoreRequestProducts(
        identifiers,
        [](int request, const std::vector<StoreProduct>& products, const std::vector<std::string>& invalid)
        {
            // The answer can arrive after the object was released; without this check
            // sharedInstance would create a new one just to receive it.
            if (checkForSharedInstance())
                sharedInstance().productsRequestDidReceiveResponse(request, products, invalid);
        });
    // State 2 means waiting, 3 means answered, so a new request makes the products count as not up
    // to date and blocks payments until its answer. The answer must come after this line: handled
    // earlier, it would not match _productsRequest yet and its state 3 would be overwritten.
    _updateState = 2;
}

bool QVSKProductInfo::productInfoIsUpToDate() const
{
    return checkForSharedInstance() && _updateState == 3;
}

// The pointer leads into _products and becomes invalid when the next answer replaces the list, so
// it should not be kept. Unknown ids give null.
const StoreProduct* QVSKProductInfo::productForProductId(const std::string& identifier) const
{
    for (const StoreProduct& product : _products)
        if (product.productIdentifier == identifier)
            return &product;
    return nullptr;
}

void QVSKProductInfo::productsRequestDidReceiveResponse(int request,
                                                        const std::vector<StoreProduct>& products,
                                                        const std::vector<std::string>& invalid)
{
    // If startUpdating ran twice, only the answer to the later request matches; the earlier one
    // must not replace newer products.
    if (request != _productsRequest)
        return;
    _products = products;
    // Set even when the store recognized none of the ids: the request is answered, and the missing
    // products show up as null in productForProductId.
    _updateState = 3;
    for (const StoreProduct& product : _products)
        setReplacementTextForProduct(product);
    if (!invalid.empty())
    {
        // Joins the rejected ids for the log, for example "(a, b)"; the comma is written before
        // each one but the first.
        std::string list = "(";
        for (size_t i = 0; i < invalid.size(); ++i)
            list += (i == 0 ? "" : ", ") + invalid[i];
        list += ")";
        QVLog(">>> Invalid product identifiers in product request response from Apple!\n%s\nCheck your IDs "
              "in the "
              "AmbrelSettingEnableVirtualGoods call.",
              list.c_str());
    }
}

// Stores three texts under the product id plus a suffix: coins gives coins_title, coins_desc and
// coins_curr. A later answer writes the same tokens again.
void QVSKProductInfo::setReplacementTextForProduct(const StoreProduct& product)
{
    QVDataStore* store = QVDataStore::SharedInstance();
    store->SetTextForToken(product.localizedTitle, product.productIdentifier + "_title");
    store->SetTextForToken(product.localizedDescription, product.productIdentifier + "_desc");
    store->SetTextForToken(QVPriceAsString(product), product.productIdentifier + "_curr");
}

// The payment queue.

QVSKTransactionHandler::QVSKTransactionHandler()
{
    // The store holds the bare pointer from here on, so the destructor has to withdraw it before
    // the object goes away.
    StoreAddTransactionObserver(this);
}

QVSKTransactionHandler::~QVSKTransactionHandler()
{
    StoreRemoveTransactionObserver(this);
}

QVSKTransactionHandler& QVSKTransactionHandler::sharedInstance()
{
    std::lock_guard<std::mutex> lock(gGoodsLock);
    if (gTransactions == nullptr)
        gTransactions.reset(new QVSKTransactionHandler());
    return *gTransactions;
}

void QVSKTransactionHandler::releaseSharedInstance()
{
    gTransactions.reset();
}

bool QVSKTransactionHandler::checkForSharedInstance()
{
    return gTransactions != nullptr;
}

// Checks for the product object first so that the question alone does not create it. The tests are
// ordered from the local state to the call into the store.
bool QVSKTransactionHandler::canMakePayments() const
{
    return QVSKProductInfo::checkForSharedInstance() &&
           QVSKProductInfo::sharedInstance().productInfoIsUpToDate() && StoreCanMakePayments();
}

// One payment at a time: _currentPayment is set from initiateTransactionWithId until a finished,
// failed or restored transaction for that product arrives.
bool QVSKTransactionHandler::canInitiateTransaction() const
{
    return canMakePayments() && !_currentPayment;
}

// Callers ask canInitiateTransaction first, because this method does not and a second call would
// replace _currentPayment. A product the store has not confirmed is ignored, and the delegate
// hears nothing.
void QVSKTransactionHandler::initiateTransactionWithId(const std::string& productId)
{
    if (!QVSKProductInfo::checkForSharedInstance() ||
        QVSKProductInfo::sharedInstance().productForProductId(productId) == nullptr)
        return;
    // Recorded before the payment is handed over, so an update arriving during that call already
    // finds it.
    _currentPayment = productId;
    StoreAddPayment(productId);
}

// Only the last transaction of a batch is reported to the delegate. Earlier purchases are posted
// silently and earlier failures are just finished. With [first, second] both purchased, first goes
// to the service and second to the delegate.
void QVSKTransactionHandler::PaymentQueueUpdatedTransactions(
    const std::vector<StoreTransaction>& transactions)
{
    for (size_t i = 0; i < transactions.size(); ++i)
    {
        const StoreTransaction& transaction = transactions[i];
        const bool last = i + 1 == transactions.size();
        if (last)
        {
            if (transaction.state == kStoreTransactionRestored)
                transactionRestored(transaction);
            else if (transaction.state == kStoreTransactionFailed)
                transactionFailed(transaction);
            else if (transaction.state == kStoreTransactionPurchased)
                transactionCompleted(transaction, false);
        }
        else if (transaction.state == kStoreTransactionPurchased)
            transactionCompleted(transaction, true);
        // Nothing is decided yet, so the transaction stays open and the current payment keeps
        // blocking new ones.
        if (transaction.state == kStoreTransactionPurchasing)
            continue;
        // A purchase stays open until its receipt reached the service.
        if (transaction.state != kStoreTransactionPurchased)
            StoreFinishTransaction(transaction.transactionIdentifier);
        // Cleared after the delegate call above, so canInitiateTransaction is still false inside
        // that callback. A purchased transaction clears it too, although its receipt may still be
        // on its way to the service.
        if (_currentPayment && *_currentPayment == transaction.productIdentifier)
            _currentPayment.reset();
    }
}

// With a delegate and no silence asked for, the delegate gets the receipt and is responsible for
// posting it; otherwise the handler posts it itself.
void QVSKTransactionHandler::transactionCompleted(const StoreTransaction& transaction,
                                                  bool tellServerSilently)
{
    const std::string receipt = QVBase64(transaction.receipt);
    if (!tellServerSilently && delegate != nullptr)
    {
        // Valid only during the callback. It lets finishDelegatedTransactionWhenPosted, called
        // from inside, know which transaction the posted page belongs to; called later, it finds
        // nothing and the purchase stays open.
        m_DelegatedTransaction = transaction.transactionIdentifier;
        delegate->transactionFinishedWithError(std::nullopt, false, transaction.productIdentifier, receipt);
        m_DelegatedTransaction.reset();
        return;
    }
    postReceipt(transaction, receipt);
}

void QVSKTransactionHandler::postReceipt(const StoreTransaction& transaction, const std::string& receipt)
{
    QVValue body = QVValue::NewDictionary();
    body.DictionaryValue()->Set("productID", transaction.productIdentifier);
    body.DictionaryValue()->Set("receipt", receipt);
    std::string text;
    QVJSONWrite(body, text);
    // The entry stays at the front while its post is out. A size of 1 therefore means that nothing
    // was running and this one has to start it; otherwise the answer to the one in front starts
    // the next.
    m_Receipts.push_back({transaction.transactionIdentifier, text});
    if (m_Receipts.size() == 1)
        postNextReceipt();
}

void QVSKTransactionHandler::postNextReceipt()
{
    // One receipt at a time: the answers all carry the same URL, so each one
    // belongs to the receipt in front.
    if (m_Receipts.empty())
        return;
    const std::string url = QVServiceBaseURL() + "buy_virtual_currency.cuid";
    auto page = std::make_shared<QVUIDescription>(url, 500, 0);
    const std::string& text = m_Receipts.front().second;
    page->_postData = std::vector<uint8_t>(text.begin(), text.end());
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // All receipts use one URL, so an entry cached from an earlier post must not stand in for this
    // one.
    fetch.clearUrlFromCache(url);
    m_Observations.Observe(url,
                           [this, url](const PlatformNotification& notification)
                           {
                               // Only an accepted post is reported with "waspost"; its status may still be 2
                               // while another entry of the same URL is in the fetch queue.
                               auto wasPost = notification.userInfo.find("waspost");
                               const bool posted =
                                   wasPost != notification.userInfo.end() && wasPost->second == "YES";
                               // Stopped before postNextReceipt below observes the same URL again;
                               // stopping afterwards would remove the new observation.
                               m_Observations.Stop(url);
                               if (m_Receipts.empty())
                                   return;
                               // Copied because pop_front destroys the entry.
                               const std::string transactionIdentifier = m_Receipts.front().first;
                               m_Receipts.pop_front();
                               // A refused receipt has already left the queue, so it is not
                               // repeated here and does not hold up the next; its transaction just
                               // stays open.
                               receiptPostFinished(transactionIdentifier, posted);
                               postNextReceipt();
                           });
    // Queued after the observation is in place, so that the answer cannot be missed.
    fetch.queueServerDataForPost(page);
}

void QVSKTransactionHandler::finishDelegatedTransactionWhenPosted(
    const std::shared_ptr<QVAbstractServerData>& page)
{
    // Outside a delegate callback there is no transaction to link, and the call has no effect.
    if (!m_DelegatedTransaction || page == nullptr)
        return;
    m_DelegatedPosts.push_back({*m_DelegatedTransaction, page});
    // The first page posted in a callback takes the transaction; a second one in the same callback
    // is not linked.
    m_DelegatedTransaction.reset();
    const std::string url = page->_url;
    m_DelegatedObservations.Observe(url, [this, url](const PlatformNotification& notification)
                                    { delegatedPostAnswered(url, notification); });
}

void QVSKTransactionHandler::delegatedPostAnswered(const std::string& url,
                                                   const PlatformNotification& notification)
{
    // Every answer to this URL is announced alike (the unattended receipts' too): a
    // delegated post counts as accepted only when its own page has just had a success.
    auto wasPost = notification.userInfo.find(kFetchNotificationWasPostKey);
    const bool posted = wasPost != notification.userInfo.end() && wasPost->second == "YES";
    // The iterator advances by hand because erase already returns the next entry. Entries for
    // other URLs, or whose request is still out, are kept for a later notification.
    for (auto it = m_DelegatedPosts.begin(); it != m_DelegatedPosts.end();)
    {
        const QVAbstractServerData& page = *it->second;
        if (page._url != url || page._networkOpInProgress)
        {
            ++it;
            continue;
        }
        const int code = page._urlResponseStatus;
        // Needs both signs: the announcement says that some post to this URL succeeded, the page's
        // own status says that it was this one. A first answer of 500 keeps the entry; after a
        // second attempt it is dropped and the purchase stays open.
        if (posted && code >= 200 && code <= 202)
        {
            StoreFinishTransaction(it->first);
            it = m_DelegatedPosts.erase(it);
        }
        else if (page._networkOpAttemptCount >= 2)
            it = m_DelegatedPosts.erase(it); // given up: the store delivers it again at the next launch
        else
            ++it;
    }
    // Several linked pages can share a URL and thus one observation, so it ends when the last
    // entry for that URL has gone.
    if (std::none_of(m_DelegatedPosts.begin(), m_DelegatedPosts.end(),
                     [&](const auto& entry) { return entry.second->_url == url; }))
        m_DelegatedObservations.Stop(url);
}

void QVSKTransactionHandler::receiptPostFinished(const std::string& transactionIdentifier, bool success)
{
    // On failure nothing is done on purpose: an unfinished purchase is what makes the store report
    // it again.
    if (success)
        StoreFinishTransaction(transactionIdentifier);
}

// Only reports; finishing the failed transaction is left to PaymentQueueUpdatedTransactions.
// Cancelling by the user also arrives here as an error, told apart by the flag, and there is no
// receipt to pass.
void QVSKTransactionHandler::transactionFailed(const StoreTransaction& transaction)
{
    if (delegate != nullptr)
        delegate->transactionFinishedWithError(transaction.errorDescription,
                                               transaction.errorCode == kStoreErrorPaymentCancelled,
                                               transaction.productIdentifier, std::nullopt);
}
