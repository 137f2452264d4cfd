#pragma once
// A stand-in for the phone's store: products and invalid identifiers read from
// the file that ZORVA_STORE names, whether payments are allowed, and a payment
// queue whose outcomes are scripted. A transaction that the queue reported and
// that was not finished is kept in "<file>.pending" and reported again when an
// observer is added in a later run. Main thread only; answers arrive through
// the main run loop.
//
// The file holds "key=value" lines:
//   product=<id>|<title>|<description>|<price>|<locale>   (price as "0.99", locale as "de_DE")
//   invalid=<id>
//   payments=NO                           payments refused (default: allowed)
//   outcome=<id> purchased|restored|failed <code>   what a payment for the product gives (default purchased)
// A purchased transaction's receipt is the text "receipt:<product id>:<transaction id>".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StoreProduct
{
    std::string productIdentifier;
    std::string localizedTitle;
    std::string localizedDescription;
    std::string price;       // decimal text
    std::string priceLocale; // ICU locale id
};

enum StoreTransactionState
{
    kStoreTransactionPurchasing = 0,
    kStoreTransactionPurchased = 1,
    kStoreTransactionFailed = 2,
    kStoreTransactionRestored = 3,
};

// The store's code for a payment the player cancelled.
constexpr int kStoreErrorPaymentCancelled = 2;

struct StoreTransaction
{
    std::string transactionIdentifier;
    int state = kStoreTransactionPurchasing;
    std::string productIdentifier;
    int errorCode = 0;
    std::string errorDescription;
    std::vector<uint8_t> receipt;
};

class StoreTransactionObserver
{
public:
    virtual ~StoreTransactionObserver() = default;
    virtual void PaymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) = 0;
};

bool StoreIsAvailable();
// Reads the file again as a new launch would (tests): observers are dropped, unfinished transactions kept.
void ReloadStore();

// Answers a request number; the handler gets it with the products found (in the file's order) and the invalid
// ids.
int StoreRequestProducts(const std::vector<std::string>& identifiers,
                         std::function<void(int request, const std::vector<StoreProduct>& products,
                                            const std::vector<std::string>& invalid)>
                             handler);
bool StoreCanMakePayments();

void StoreAddTransactionObserver(StoreTransactionObserver* observer);
void StoreRemoveTransactionObserver(StoreTransactionObserver* observer);
void StoreAddPayment(const std::string& productIdentifier);
void StoreFinishTransaction(const std::string& transactionIdentifier);
// The reported transactions not finished yet (this run's and the earlier runs').
std::vector<StoreTransaction> StoreUnfinishedTransactions();

// Tests: the outcome of the next payments for a product; one report holding several transactions.
void StoreScriptOutcome(const std::string& productIdentifier, int state, int errorCode);
void StoreReportTransactions(const std::vector<StoreTransaction>& transactions);
