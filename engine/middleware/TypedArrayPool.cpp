#include "engine/middleware/TypedArrayPool.h"

#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/middleware/IOBuffer.h"
#include "engine/middleware/IOTypedArray.h"

#include <algorithm>
#include <map>

namespace engine {
namespace middleware {

namespace {

// The arrays kept for one start: made with the start's first array, so every
// start that made one lets its buffers' arrays go at its clean-up.
struct StartArrays final : se::StartState::Piece {
    using ArrayType = se::Object::TypedArrayType;
    using Bucket = std::vector<se::Object*>;
    std::map<int32_t, std::map<std::size_t, Bucket>> buckets;

    Bucket& bucket(ArrayType type, std::size_t size) { return buckets[static_cast<int32_t>(type)][size]; }
    void clear() {
        for (auto& byType : buckets) {
            for (auto& bySize : byType.second) {
                for (se::Object* array : bySize.second) releaseRootedTypedArray(array);
            }
        }
        buckets.clear();
    }
    void releaseScriptValues() override { TypedArrayPool::getInstance()->releaseStartArrays(); }
    ~StartArrays() override { clear(); }
};

StartArrays* startArrays() { return se::StartState::piece<StartArrays>(); }

// The running start's arrays while it keeps them: null outside a start and
// from its clean-up on, when what comes back is released.
StartArrays* openArrays() { return se::ScriptEngine::getInstance()->isInCleanup() ? nullptr : startArrays(); }

} // namespace

se::Object* newRootedTypedArray(se::Object::TypedArrayType type, std::size_t size) {
    if (!se::ScriptEngine::getInstance()->isValid()) return nullptr;
    se::AutoHandleScope scope;
    se::Object* array = se::Object::createTypedArray(type, nullptr, size);
    if (array == nullptr) return nullptr;
    array->root();
    startArrays();
    return array;
}

// After the engine's clean-up the handle is already disposed: unroot then
// only counts down and decRef frees the wrapper, touching no script API.
void releaseRootedTypedArray(se::Object* array) {
    array->unroot();
    array->decRef();
}

TypedArrayPool* TypedArrayPool::getInstance() {
    static TypedArrayPool* instance = new TypedArrayPool();
    return instance;
}

void TypedArrayPool::releaseStartArrays() {
    // A copy: nothing untracks during the loop, but stay safe if it did.
    const std::vector<IOTypedArray*> live = _liveBuffers;
    for (IOTypedArray* buffer : live) buffer->dropArray();
    clearPool();
}

bool TypedArrayPool::isPushAllowed() const { return openArrays() != nullptr; }

std::size_t TypedArrayPool::bucketSize(ArrayType type, std::size_t size) const {
    const StartArrays* arrays = startArrays();
    if (arrays == nullptr) return 0;
    auto byType = arrays->buckets.find(static_cast<int32_t>(type));
    if (byType == arrays->buckets.end()) return 0;
    auto bySize = byType->second.find(size);
    return bySize == byType->second.end() ? 0 : bySize->second.size();
}

se::Object* TypedArrayPool::pop(ArrayType type, std::size_t size) {
    const std::size_t rounded = IOBuffer::roundUpToKilobytes(size);
    StartArrays* arrays = openArrays();
    if (arrays == nullptr) return newRootedTypedArray(type, rounded);
    StartArrays::Bucket& bucket = arrays->bucket(type, rounded);
    if (bucket.empty()) return newRootedTypedArray(type, rounded);
    se::Object* array = bucket.back();
    bucket.pop_back();
    return array;
}

void TypedArrayPool::push(ArrayType type, std::size_t size, se::Object* array) {
    if (array == nullptr) return;
    StartArrays* arrays = openArrays();
    if (arrays == nullptr) {
        releaseRootedTypedArray(array);
        return;
    }
    StartArrays::Bucket& bucket = arrays->bucket(type, size);
    if (std::find(bucket.begin(), bucket.end(), array) != bucket.end()) return;
    if (bucket.size() < kMaxPerBucket) {
        bucket.push_back(array);
    } else {
        releaseRootedTypedArray(array);
    }
}

void TypedArrayPool::track(IOTypedArray* buffer) { _liveBuffers.push_back(buffer); }

void TypedArrayPool::untrack(IOTypedArray* buffer) {
    auto it = std::find(_liveBuffers.begin(), _liveBuffers.end(), buffer);
    if (it != _liveBuffers.end()) _liveBuffers.erase(it);
}

void TypedArrayPool::clearPool() {
    if (StartArrays* arrays = startArrays()) arrays->clear();
}

} // namespace middleware
} // namespace engine
