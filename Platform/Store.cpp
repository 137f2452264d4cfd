/*
 * Simulates an app store in memory, backed by a text file of products and scripted outcomes and by
 * a second file of unfinished transactions. The functions share one state through State(), which
 * loads both files on first use. Requests, payments and reports only post work to the main run
 * loop, so a caller sees no answer until that loop runs. Posted transactions pass through Deliver,
 * which records them, saves the list and then calls the observers. They stay recorded until
 * StoreFinishTransaction is called with their identifier.
 */
#include "Platform/Store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Platform/AtomicFile.h"
#include "Platform/RunLoop.h"
#include "Platform/WholeFile.h"

namespace
{
// The default members describe a successful payment, which is what a product with no scripted
// outcome gets.
struct Outcome
{
    int state = kStoreTransactionPurchased;
    int code = 0;
};

struct StoreState
{
    bool loaded = false;
    bool available = false;
    std::string path;
    std::vector<StoreProduct> products;
    std::vector<std::string> invalid;
    bool payments = true;
    std::map<std::string, Outcome> outcomes;
    std::vector<StoreTransactionObserver*> observers;
    std::vector<StoreTransaction> unfinished;
    int nextRequest = 1;
    int64_t nextTransaction = 1;
};

// Only its address matters: it marks this store's posted work so that ReloadStore can cancel it by
// the same key.
const char gOwner = 0;

// An empty field in the middle is kept but one at the end is not, because getline finds nothing
// after the last separator: "a||b" gives three parts, "a|b|" gives two.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::vector<uint8_t> Unhex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

// A whole decimal number of int64_t's range (the store's own identifiers).
bool ParseIdentifier(const std::string& text, int64_t& value)
{
    // strtoll alone would skip leading blanks and accept a plus sign; here the text must begin
    // with a digit or a minus.
    if (text.empty() || !(isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse
    // a good number.
    errno = 0;
    const long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    value = parsed;
    return true;
}

std::string PendingPath(const StoreState& state)
{
    return state.path + ".pending";
}

// Replaced whole, so that a full disk or a kill never loses the purchases
// that were kept before.
void WritePending(const StoreState& state)
{
    // Without a store file there is no path to write beside, so transactions then live in memory
    // only.
    if (!state.available)
        return;
    std::ostringstream text;
    // Each line has the five fields that State() expects: "3 1 gems 0 -" is purchase 3 of gems.
    // The "-" stands for an empty receipt, since Split drops an empty last field and the line
    // would then count as damaged. The errorDescription is not saved.
    for (const StoreTransaction& t : state.unfinished)
        text << t.transactionIdentifier << ' ' << t.state << ' ' << t.productIdentifier << ' ' << t.errorCode
             << ' ' << (t.receipt.empty() ? "-" : Hex(t.receipt)) << '\n';
    const std::string path = PendingPath(state), bytes = text.str();
    std::string problem;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), AtomicWriteOptions(), &problem))
        fprintf(stderr, "The store's unfinished transactions could not be written to %s (%s).\n", path.c_str(),
                problem.c_str());
}

// The text of one of the store's files; empty, with the reason on stderr,
// when it cannot be read (missing is quiet).
bool ReadStoreFile(const std::string& path, std::string& text)
{
    std::string problem;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (ReadEntireFile(path, text, problem, read))
        return true;
    if (!read.missing)
        fprintf(stderr, "The store's file %s could not be read (%s).\n", path.c_str(), problem.c_str());
    return false;
}

StoreState& State()
{
    // Never destroyed: objects destroyed at the process's exit (the SDK's
    // singletons among them) still remove themselves from it.
    static StoreState& state = *new StoreState;
    if (state.loaded)
        return state;
    // Set before the files are read, so a store that could not be loaded is not tried again until
    // ReloadStore.
    state.loaded = true;
    const char* path = getenv("ZORVA_STORE");
    std::string text;
    if (path == nullptr || *path == 0 || !ReadStoreFile(path, text))
        return state;
    state.available = true;
    state.path = path;
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line))
    {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "product")
        {
            const std::vector<std::string> fields = Split(value, '|');
            if (fields.size() == 5)
                state.products.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
        else if (key == "invalid")
            state.invalid.push_back(value);
        else if (key == "payments")
            state.payments = value != "NO";
        else if (key == "outcome")
        {
            const std::vector<std::string> fields = Split(value, ' ');
            if (fields.size() >= 2)
            {
                Outcome outcome;
                // Any word other than "failed" and "restored" counts as purchased, and a missing
                // code as 0.
                outcome.state = fields[1] == "failed"     ? kStoreTransactionFailed
                                : fields[1] == "restored" ? kStoreTransactionRestored
                                                          : kStoreTransactionPurchased;
                outcome.code = fields.size() > 2 ? atoi(fields[2].c_str()) : 0;
                state.outcomes[fields[0]] = outcome;
            }
        }
    }
    std::string pendingText;
    ReadStoreFile(PendingPath(state), pendingText);
    std::istringstream pending(pendingText);
    size_t damaged = 0;
    while (std::getline(pending, line))
    {
        const std::vector<std::string> fields = Split(line, ' ');
        if (fields.size() != 5)
        {
            damaged += line.empty() ? 0 : 1;
            continue;
        }
        StoreTransaction t;
        t.transactionIdentifier = fields[0];
        t.state = atoi(fields[1].c_str());
        t.productIdentifier = fields[2];
        t.errorCode = atoi(fields[3].c_str());
        if (fields[4] != "-")
            t.receipt = Unhex(fields[4]);
        state.unfinished.push_back(t);
        // New identifiers follow the highest kept one that a number can follow.
        int64_t kept = 0;
        // With 3 and 7 kept, the next number is 8. Identifiers that are not numbers do not affect
        // the count, and INT64_MAX is left out because adding 1 to it would overflow.
        if (ParseIdentifier(t.transactionIdentifier, kept) && kept < INT64_MAX)
            state.nextTransaction = std::max(state.nextTransaction, kept + 1);
    }
    if (damaged > 0)
    {
        // The next write keeps only the transactions read: the lines that are
        // none (purchases, perhaps, that were never delivered) stay beside.
        const std::string path = PendingPath(state);
        std::string aside, problem;
        if (SetDamagedFileAside(path, aside, problem))
            fprintf(stderr,
                    "The store's file %s holds %zu line(s) that are no transaction; its bytes were moved to %s and "
                    "the %zu transaction(s) read are kept.\n",
                    path.c_str(), damaged, aside.c_str(), state.unfinished.size());
        else
            fprintf(stderr,
                    "The store's file %s holds %zu line(s) that are no transaction and could not be moved aside "
                    "(%s); its next write keeps the %zu transaction(s) read.\n",
                    path.c_str(), damaged, problem.c_str(), state.unfinished.size());
    }
    return state;
}

// The transactions are recorded and saved before an observer hears of them. A run that ends during
// a callback therefore leaves them for the next one, and an observer that calls
// StoreFinishTransaction at once finds them in the list.
void Deliver(const std::vector<StoreTransaction>& transactions)
{
    StoreState& state = State();
    // Purchasing is only a stage on the way to an outcome and is not kept. An identifier already
    // listed is not added again, so kept transactions can be reported through here without
    // doubling.
    for (const StoreTransaction& t : transactions)
        if (t.state != kStoreTransactionPurchasing)
        {
            auto same = [&](const StoreTransaction& other)
            { return other.transactionIdentifier == t.transactionIdentifier; };
            if (std::find_if(state.unfinished.begin(), state.unfinished.end(), same) ==
                state.unfinished.end())
                state.unfinished.push_back(t);
        }
    WritePending(state);
    // A callback may add or remove observers, which would invalidate iterators into the live list,
    // so the loop walks a copy. The look-up before each call skips an observer that an earlier
    // callback removed and that may no longer exist.
    const std::vector<StoreTransactionObserver*> observers = state.observers;
    for (StoreTransactionObserver* observer : observers)
        if (std::find(State().observers.begin(), State().observers.end(), observer) !=
            State().observers.end())
            observer->PaymentQueueUpdatedTransactions(transactions);
}
} // namespace

bool StoreIsAvailable()
{
    return State().available;
}

void ReloadStore()
{
    // Work posted for the old state is cancelled first, or its answers would arrive in the new
    // one. Assigning a fresh StoreState clears loaded, so the next State() call reads both files
    // again.
    CancelPerforms(&gOwner);
    State() = StoreState();
    State();
}

int StoreRequestProducts(const std::vector<std::string>& identifiers,
                         std::function<void(int request, const std::vector<StoreProduct>& products,
                                            const std::vector<std::string>& invalid)>
                             handler)
{
    // The number is returned while the answer is still only posted, so a caller can store it and
    // match the answer to it. Products are looked up when the posted work runs.
    const int request = State().nextRequest++;
    PerformOnMainThreadWithoutWaiting(
        &gOwner,
        [request, identifiers, handler]()
        {
            std::vector<StoreProduct> products;
            std::vector<std::string> invalid;
            for (const StoreProduct& product : State().products)
                if (std::find(identifiers.begin(), identifiers.end(), product.productIdentifier) !=
                    identifiers.end())
                    products.push_back(product);
            // Goes by the requested list, so an unknown identifier asked for twice is reported
            // twice.
            for (const std::string& id : identifiers)
            {
                auto known = [&](const StoreProduct& product) { return product.productIdentifier == id; };
                if (std::find_if(products.begin(), products.end(), known) == products.end())
                    invalid.push_back(id);
            }
            if (handler)
                handler(request, products, invalid);
        });
    return request;
}

bool StoreCanMakePayments()
{
    return State().available && State().payments;
}

void StoreAddTransactionObserver(StoreTransactionObserver* observer)
{
    StoreState& state = State();
    if (std::find(state.observers.begin(), state.observers.end(), observer) != state.observers.end())
        return;
    state.observers.push_back(observer);
    if (!state.unfinished.empty())
    {
        // What an earlier run left unfinished is reported again.
        const std::vector<StoreTransaction> again = state.unfinished;
        // The list is captured by value because it may change before this runs. Deliver calls
        // every registered observer, so those added earlier get the report too.
        PerformOnMainThreadWithoutWaiting(&gOwner, [again]() { Deliver(again); });
    }
}

void StoreRemoveTransactionObserver(StoreTransactionObserver* observer)
{
    std::vector<StoreTransactionObserver*>& observers = State().observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

// The number and the outcome are fixed at the call, so a later StoreScriptOutcome does not change
// a payment already posted.
void StoreAddPayment(const std::string& productIdentifier)
{
    StoreState& state = State();
    StoreTransaction t;
    t.transactionIdentifier = std::to_string(state.nextTransaction++);
    t.productIdentifier = productIdentifier;
    auto outcome = state.outcomes.find(productIdentifier);
    const Outcome chosen = outcome != state.outcomes.end() ? outcome->second : Outcome();
    t.state = chosen.state;
    t.errorCode = chosen.code;
    if (t.state == kStoreTransactionFailed)
        t.errorDescription = t.errorCode == kStoreErrorPaymentCancelled
                                 ? "Cannot connect to the store: cancelled"
                                 : "Cannot connect to the store";
    // A failed or restored transaction carries no receipt. Product "gems" with transaction 4 gets
    // "receipt:gems:4".
    if (t.state == kStoreTransactionPurchased)
    {
        const std::string text = "receipt:" + productIdentifier + ":" + t.transactionIdentifier;
        t.receipt.assign(text.begin(), text.end());
    }
    // Observers get two reports under one identifier, first purchasing and then the outcome.
    // Deliver does not record the first; otherwise the second would be taken for a duplicate and
    // not kept.
    PerformOnMainThreadWithoutWaiting(&gOwner,
                                      [t]()
                                      {
                                          StoreTransaction purchasing = t;
                                          purchasing.state = kStoreTransactionPurchasing;
                                          purchasing.receipt.clear();
                                          Deliver({purchasing});
                                          Deliver({t});
                                      });
}

// An identifier that is not in the list removes nothing; the pending file is written again either
// way.
void StoreFinishTransaction(const std::string& transactionIdentifier)
{
    StoreState& state = State();
    auto same = [&](const StoreTransaction& t) { return t.transactionIdentifier == transactionIdentifier; };
    state.unfinished.erase(std::remove_if(state.unfinished.begin(), state.unfinished.end(), same),
                           state.unfinished.end());
    WritePending(state);
}

std::vector<StoreTransaction> StoreUnfinishedTransactions()
{
    return State().unfinished;
}

// Replaces an outcome read from the file, until ReloadStore reads it again.
void StoreScriptOutcome(const std::string& productIdentifier, int state, int errorCode)
{
    State().outcomes[productIdentifier] = {state, errorCode};
}

void StoreReportTransactions(const std::vector<StoreTransaction>& transactions)
{
    std::vector<StoreTransaction> numbered = transactions;
    // Only transactions without an identifier get one, taken now and in list order from the
    // counter that StoreAddPayment uses. The whole list then reaches an observer in one call.
    for (StoreTransaction& t : numbered)
        if (t.transactionIdentifier.empty())
            t.transactionIdentifier = std::to_string(State().nextTransaction++);
    PerformOnMainThreadWithoutWaiting(&gOwner, [numbered]() { Deliver(numbered); });
}
