#pragma once
// The local in-app purchase component: one shared manager holding at most one
// purchase object, which loads its products from the provider file's "store"
// section and buys them with the outcome the file gives each product. Product
// requests and purchases complete on a worker thread, as StoreKit's may.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace providers {

struct StoreProduct {
    std::string identifier;
    // Catalogue row, so products with one identifier stay apart.
    size_t row = 0;
};

// StoreKit's transaction states.
enum class StoreTransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };

struct StoreTransaction {
    std::string productIdentifier;
    StoreTransactionState state = StoreTransactionState::Failed;
    bool hasError = false;
    std::string errorDescription;
};

class StorePurchase : public std::enable_shared_from_this<StorePurchase> {
public:
    explicit StorePurchase(std::set<std::string> identifiers);

    const std::set<std::string>& identifiers() const { return _identifiers; }
    // Asks for this object's products; they are kept before `done` runs.
    void requestProducts(const std::function<void()>& done);
    std::vector<StoreProduct> products() const;
    void buy(const StoreProduct& product, const std::function<void(const StoreTransaction&)>& done);

private:
    const std::set<std::string> _identifiers;
    mutable std::mutex _mutex;
    std::vector<StoreProduct> _products;
};

class StoreManager {
public:
    static std::shared_ptr<StorePurchase> purchase();
    static void setPurchase(const std::shared_ptr<StorePurchase>& purchase);
    // Where the receipt is kept ("" for none); asked on the main thread.
    static std::string receiptPath();
    // The receipt's bytes; false when there is none to read. Any thread.
    static bool readReceipt(const std::string& path, std::vector<unsigned char>* bytes);
    static void reset();
    // Waits for the worker threads that complete requests; the host calls it
    // before it ends, so none outlives the run.
    static void joinWorkers();
};

} // namespace providers
