#include "engine/middleware/TypedArrayPool.h"

#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/middleware/IOBuffer.h"
#include "engine/middleware/IOTypedArray.h"

#include <algorithm>

namespace engine {
namespace middleware {

se::Object* newRootedTypedArray(se::Object::TypedArrayType type, std::size_t size) {
    if (!se::ScriptEngine::getInstance()->isValid()) return nullptr;
    se::AutoHandleScope scope;
    se::Object* array = se::Object::createTypedArray(type, nullptr, size);
    if (array != nullptr) array->root();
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

TypedArrayPool::TypedArrayPool() {
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] { afterCleanup(); });
}

// The engine empties each hook list after running it: re-register every time.
void TypedArrayPool::afterCleanup() {
    _allowPush = false;
    // A copy: nothing untracks during the loop, but stay safe if it did.
    const std::vector<IOTypedArray*> live = _liveBuffers;
    for (IOTypedArray* buffer : live) buffer->dropArray();
    clearPool();
    se::ScriptEngine::getInstance()->addAfterInitHook([this] { afterInit(); });
}

void TypedArrayPool::afterInit() {
    _allowPush = true;
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] { afterCleanup(); });
}

TypedArrayPool::Bucket& TypedArrayPool::getBucket(ArrayType type, std::size_t size) {
    return _pool[static_cast<int32_t>(type)][size];
}

std::size_t TypedArrayPool::bucketSize(ArrayType type, std::size_t size) const {
    auto byType = _pool.find(static_cast<int32_t>(type));
    if (byType == _pool.end()) return 0;
    auto bySize = byType->second.find(size);
    return bySize == byType->second.end() ? 0 : bySize->second.size();
}

se::Object* TypedArrayPool::pop(ArrayType type, std::size_t size) {
    const std::size_t rounded = IOBuffer::roundUpToKilobytes(size);
    Bucket& bucket = getBucket(type, rounded);
    if (bucket.empty()) return newRootedTypedArray(type, rounded);
    se::Object* array = bucket.back();
    bucket.pop_back();
    return array;
}

void TypedArrayPool::push(ArrayType type, std::size_t size, se::Object* array) {
    if (array == nullptr) return;
    if (!_allowPush) {
        releaseRootedTypedArray(array);
        return;
    }
    Bucket& bucket = getBucket(type, size);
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
    for (auto& byType : _pool) {
        for (auto& bySize : byType.second) {
            for (se::Object* array : bySize.second) releaseRootedTypedArray(array);
        }
    }
    _pool.clear();
}

} // namespace middleware
} // namespace engine
