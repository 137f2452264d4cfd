#pragma once
// Virtual goods and store purchases: the goods singleton (goods and balances
// live in the player document), the store's product descriptions with their
// replacement texts for SDK pages, and the payment-queue observer that starts
// one purchase at a time and delivers each finished purchase's receipt.
// A purchased transaction stays open in the store until its receipt reached
// the service, so the store delivers it again at the next launch when it did
// not. Main thread only.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVBase64.h"
#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store.h"

class QVAbstractServerData;

// The price in the product's price locale, in that locale's currency style.
std::string QVPriceAsString(const StoreProduct& product);

class AmbrelVirtualGoods
{
public:
    static AmbrelVirtualGoods& sharedInstance();
    static void releaseSharedInstance();
    static bool checkForSharedInstance();

    AmbrelVirtualGoodsDelegate* delegate = nullptr;

    bool virtualGoodsInfoIsUpToDate();
    void startUpdating();
    void updateNow();
    void postGoods(const QVValue& goods);
    void postBalances(const QVValue& balances);
    void postGoodsAndBalances(const QVValue& goods, const QVValue& balances);
    void setLockedGoods(const QVValue& tokens);
    QVValue goods();
    QVValue balances();
    void ambrelPlayerUpdateFinishedWithSuccess(bool success);

private:
    AmbrelVirtualGoods();
};

class QVSKProductInfo
{
public:
    static QVSKProductInfo& sharedInstance();
    static void releaseSharedInstance();
    static bool checkForSharedInstance();

    void startUpdating();
    bool productInfoIsUpToDate() const;
    const StoreProduct* productForProductId(const std::string& identifier) const;
    const std::vector<StoreProduct>& products() const { return _products; }
    int updateState() const { return _updateState; }
    void productsRequestDidReceiveResponse(int request, const std::vector<StoreProduct>& products,
                                           const std::vector<std::string>& invalid);
    static void setReplacementTextForProduct(const StoreProduct& product);

private:
    QVSKProductInfo() = default;
    std::vector<StoreProduct> _products;
    int _productsRequest = 0;
    int _updateState = 0; // 0 nothing asked, 2 asked, 3 loaded
};

// Told of each finished purchase: a success (no error, the receipt) or a failure.
class QVSKTransactionObserver
{
public:
    virtual ~QVSKTransactionObserver() = default;
    virtual void transactionFinishedWithError(const std::optional<std::string>& error, bool wasCancelled,
                                              const std::string& productId,
                                              const std::optional<std::string>& base64Receipt) = 0;
};

class QVSKTransactionHandler : public StoreTransactionObserver
{
public:
    static QVSKTransactionHandler& sharedInstance();
    static void releaseSharedInstance();
    static bool checkForSharedInstance();
    ~QVSKTransactionHandler() override;

    QVSKTransactionObserver* delegate = nullptr;

    bool canMakePayments() const;
    bool canInitiateTransaction() const;
    void initiateTransactionWithId(const std::string& productId);
    const std::optional<std::string>& currentPayment() const { return _currentPayment; }

    void PaymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) override;
    void transactionCompleted(const StoreTransaction& transaction, bool tellServerSilently);
    void transactionFailed(const StoreTransaction& transaction);
    void transactionRestored(const StoreTransaction&) {}
    // The observer reports whether the receipt of a purchase it was given reached
    // the service: the transaction is finished on success, kept open otherwise.
    void receiptPostFinished(const std::string& transactionIdentifier, bool success);
    // Called by the delegate while it is told of a purchase: it sends that purchase's receipt with this
    // page (a post to buy_virtual_currency.cuid). The transaction is finished once the page's own post
    // is accepted; a post that fails leaves it open for the next launch.
    void finishDelegatedTransactionWhenPosted(const std::shared_ptr<QVAbstractServerData>& page);

private:
    QVSKTransactionHandler();
    void postReceipt(const StoreTransaction& transaction, const std::string& receipt);
    void postNextReceipt();

    std::optional<std::string> _currentPayment; // the product of the payment this handler started
    // Receipts waiting for the service (transaction id, JSON body), the front one in flight.
    std::deque<std::pair<std::string, std::string>> m_Receipts;
    QVFetchObservations m_Observations{this};
    void delegatedPostAnswered(const std::string& url, const PlatformNotification& notification);
    std::optional<std::string> m_DelegatedTransaction; // the purchase the delegate is being told of
    // Purchases whose receipt the delegate posts (transaction id, its page).
    std::vector<std::pair<std::string, std::shared_ptr<QVAbstractServerData>>> m_DelegatedPosts;
    QVFetchObservations m_DelegatedObservations{&m_DelegatedPosts};
};
