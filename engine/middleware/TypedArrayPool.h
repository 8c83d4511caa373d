#pragma once

#include "engine/bindings/jswrapper/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace middleware {

class IOTypedArray;

// Recycles script typed arrays by kind and exact size so that producers do
// not create new ones every frame. Every pooled array is rooted and holds one
// reference of the pool. The pool is one for the process; the arrays it keeps
// are the running start's: at clean-up the pool empties itself and releases
// what comes back until the next start.
class TypedArrayPool {
public:
    using ArrayType = se::Object::TypedArrayType;
    static constexpr std::size_t kMaxPerBucket = 50;

    // Never deleted.
    static TypedArrayPool* getInstance();

    // An array of at least `size` bytes (rounded up to whole kilobytes),
    // rooted and with one reference for the caller; null for the kinds the
    // engine cannot create, or while the engine is not running.
    se::Object* pop(ArrayType type, std::size_t size);
    // Takes over the caller's reference; `size` is the array's bucket.
    void push(ArrayType type, std::size_t size, se::Object* array);
    void clearPool();

    // The number of arrays waiting in one bucket (no bucket: 0).
    std::size_t bucketSize(ArrayType type, std::size_t size) const;
    bool isPushAllowed() const;

    // Buffers over typed arrays that are alive: at clean-up they let go of
    // their arrays, whose bytes die with the engine.
    void track(IOTypedArray* buffer);
    void untrack(IOTypedArray* buffer);

    // Clean-up of a start: the buffers let go of their arrays and the pool
    // empties.
    void releaseStartArrays();

private:
    TypedArrayPool() = default;

    std::vector<IOTypedArray*> _liveBuffers;
};

// A new typed array of `size` bytes, rooted, with one reference for the
// caller; null for the refused kinds or while the engine is not running.
se::Object* newRootedTypedArray(se::Object::TypedArrayType type, std::size_t size);
// Gives up the caller's root and reference.
void releaseRootedTypedArray(se::Object* array);

} // namespace middleware
} // namespace engine
