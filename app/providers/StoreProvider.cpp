/*
 * Plays an in-app store from the "store" section of the provider file. requestProducts matches the
 * catalogue against the wanted identifiers, and buy takes the outcome from the product's row; both
 * read the file on the calling thread and pass finished copies to completeOffThread. That waits
 * for ServiceProviders::complete and then runs the callback on a new thread, listed until it is
 * joined. The current purchase, the worker list and each purchase's products have separate
 * mutexes.
 */
#include "app/providers/StoreProvider.h"

#include "app/providers/ServiceProviders.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace providers {

namespace {
const char* const kStore = "store";

std::mutex g_managerMutex;
std::shared_ptr<StorePurchase> g_purchase;

// The catalogue rows of the provider file, in order.
const rapidjson::Value* catalogue() {
    const rapidjson::Value* section = ServiceProviders::section(kStore);
    if (!section) return nullptr;
    const auto it = section->FindMember("products");
    return it != section->MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
}

// The row must be a JSON object, which callers check first. A missing or non-string member gives
// "".
std::string member(const rapidjson::Value& row, const char* key) {
    const auto it = row.FindMember(key);
    return it != row.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

// Completes at the next frame (or when released) on a thread of its own.
// Worker threads still to be joined, each with the flag it sets when done.
// Never destroyed: a process that ends without joining them must not run
// the destructor of a joinable thread.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::mutex g_workersMutex;
std::vector<Worker>& workers() {
    static auto* list = new std::vector<Worker>();
    return *list;
}

void completeOffThread(const std::function<void()>& work) {
    ServiceProviders::complete(kStore, [work] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Held while the new thread starts and is listed, so joinWorkers sees the list either
        // before or after the whole step.
        std::lock_guard<std::mutex> lock(g_workersMutex);
        auto& list = workers();
        // Finished workers are joined as new ones start, so the list stays short.
        for (auto it = list.begin(); it != list.end();) {
            if (it->done->load()) {
                // The flag is set after the work has returned, so this join waits only for the
                // thread's last few instructions.
                it->thread.join();
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        list.push_back({std::thread([work, done] {
                            work();
                            done->store(true);
                        }),
                        done});
    });
}
} // namespace

StorePurchase::StorePurchase(std::set<std::string> identifiers) : _identifiers(std::move(identifiers)) {}

// The object must be owned by a shared_ptr, because shared_from_this keeps it alive until the
// worker has stored the products.
void StorePurchase::requestProducts(const std::function<void()>& done) {
    ServiceRecord(kStore, "request-products")
        .texts("products", std::vector<std::string>(_identifiers.begin(), _identifiers.end()))
        .write();
    std::vector<StoreProduct> found;
    if (const rapidjson::Value* rows = catalogue())
        for (rapidjson::SizeType i = 0; i < rows->Size(); ++i) {
            // A row that is no object, or has no string "id", gets an empty identifier instead of
            // stopping the scan.
            const std::string id = (*rows)[i].IsObject() ? member((*rows)[i], "id") : "";
            // The row index is kept with the identifier: if rows 0 and 2 both say "gem", both are
            // found and buy can tell them apart.
            if (_identifiers.count(id)) found.push_back({id, i});
        }
    auto self = shared_from_this();
    completeOffThread([self, found, done] {
        {
            // The lock ends before done runs, so done can call products(), which takes the same
            // mutex.
            std::lock_guard<std::mutex> lock(self->_mutex);
            self->_products = found;
        }
        done();
    });
}

std::vector<StoreProduct> StorePurchase::products() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _products;
}

void StorePurchase::buy(const StoreProduct& product, const std::function<void(const StoreTransaction&)>& done) {
    ServiceRecord(kStore, "buy").text("product", product.identifier).write();
    StoreTransaction transaction;
    transaction.productIdentifier = product.identifier;
    const rapidjson::Value* rows = catalogue();
    // The row is checked against the file as it is now, since the product may come from an earlier
    // load. No file or a row past the end gives null, which ends as a failed transaction.
    const rapidjson::Value* row = rows && product.row < rows->Size() ? &(*rows)[product.row] : nullptr;
    const std::string outcome = row && row->IsObject() ? member(*row, "outcome") : "";
    if (outcome == "purchased") {
        transaction.state = StoreTransactionState::Purchased;
    } else if (outcome == "restored") {
        transaction.state = StoreTransactionState::Restored;
    } else {
        // Any other outcome, including none, fails. The row's "error" text is used if it has one,
        // otherwise the fixed message, so a failure has a non-empty description.
        transaction.state = StoreTransactionState::Failed;
        transaction.hasError = true;
        transaction.errorDescription = row && row->IsObject() ? member(*row, "error") : "";
        if (transaction.errorDescription.empty()) transaction.errorDescription = "Cannot connect to iTunes Store";
    }
    completeOffThread([transaction, done] { done(transaction); });
}

std::shared_ptr<StorePurchase> StoreManager::purchase() {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    return g_purchase;
}

void StoreManager::setPurchase(const std::shared_ptr<StorePurchase>& purchase) {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    g_purchase = purchase;
}

std::string StoreManager::receiptPath() { return ServiceProviders::file(kStore, "receipt"); }

bool StoreManager::readReceipt(const std::string& path, std::vector<unsigned char>* bytes) {
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // An empty file still counts as read: the result is true with no bytes. On failure the
    // caller's bytes are left as they were.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void StoreManager::reset() {
    // Workers finish first, so a purchase that one of their callbacks sets is cleared too.
    joinWorkers();
    setPurchase(nullptr);
}

// Takes the list under the lock but joins outside it, so other threads can use the list meanwhile.
// It must not run on a worker, as a thread cannot join itself. Completions still queued or held
// have no thread yet and are not waited for.
void StoreManager::joinWorkers() {
    std::vector<Worker> running;
    {
        std::lock_guard<std::mutex> lock(g_workersMutex);
        running.swap(workers());
    }
    for (Worker& worker : running) worker.thread.join();
}

} // namespace providers
