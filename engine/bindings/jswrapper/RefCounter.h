#pragma once

#include <cstdint>

namespace se {

// Intrusive count for script-side handles. Deletion can be held back while
// the collector runs weak callbacks: another callback of the same pass may
// still refer to the object being released.
class RefCounter {
public:
    void incRef() { ++_refCount; }
    void decRef();
    int32_t getRefCount() const { return _refCount; }

    // Deletions requested while deferred are carried out by flushDeferred.
    static void deferDeletion() { s_deferring = true; }
    static void flushDeferred();

protected:
    RefCounter() = default;
    virtual ~RefCounter() = default;

private:
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    int32_t _refCount = 1;
    static bool s_deferring;
};

} // namespace se
