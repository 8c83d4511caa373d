/*
 * Deletes handles at count zero, or queues them while deletion is deferred.
 */
#include "engine/bindings/jswrapper/RefCounter.h"

#include <vector>

namespace se {

bool RefCounter::s_deferring = false;

namespace {
std::vector<RefCounter*>& pendingDeletes() {
    static std::vector<RefCounter*> pending;
    return pending;
}
} // namespace

void RefCounter::decRef() {
    if (--_refCount != 0) return;
    if (s_deferring) {
        pendingDeletes().push_back(this);
        return;
    }
    delete this;
}

void RefCounter::flushDeferred() {
    // Reset first, so handles released by the destructors below are deleted directly.
    s_deferring = false;
    auto& pending = pendingDeletes();
    while (!pending.empty()) {
        std::vector<RefCounter*> batch;
        // Swapping keeps the loop's iterators valid if a destructor queues more.
        batch.swap(pending);
        for (RefCounter* r : batch) delete r;
    }
}

} // namespace se
