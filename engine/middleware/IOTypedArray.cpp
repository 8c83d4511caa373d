/*
 * Puts the inherited buffer on top of a script typed array. obtain and giveBack both follow
 * _usePool, so an array returns to where it came from, and take points _buffer and _capacity at
 * its bytes for the base class to write into.
 */
#include "engine/middleware/IOTypedArray.h"

#include "engine/middleware/TypedArrayPool.h"

namespace engine {
namespace middleware {

// The base gets capacity 0 so that it allocates nothing, as take overwrites _buffer without
// freeing it.
IOTypedArray::IOTypedArray(se::Object::TypedArrayType arrayType, std::size_t size, bool usePool)
    : IOBuffer(0), _arrayType(arrayType), _usePool(usePool) {
    TypedArrayPool::getInstance()->track(this);
    take(obtain(size));
}

IOTypedArray::~IOTypedArray() {
    TypedArrayPool::getInstance()->untrack(this);
    giveBack(_typedArray, _capacity);
    _typedArray = nullptr;
    // The bytes belong to the typed array, not to IOBuffer.
    _buffer = nullptr;
}

se::Object* IOTypedArray::obtain(std::size_t size) const {
    return _usePool ? TypedArrayPool::getInstance()->pop(_arrayType, size) : newRootedTypedArray(_arrayType, size);
}

void IOTypedArray::giveBack(se::Object* array, std::size_t size) const {
    if (array == nullptr) return;
    if (_usePool) {
        TypedArrayPool::getInstance()->push(_arrayType, size, array);
    } else {
        releaseRootedTypedArray(array);
    }
}

void IOTypedArray::take(se::Object* array) {
    _typedArray = array;
    _buffer = nullptr;
    _capacity = 0;
    if (array != nullptr) array->getTypedArrayData(&_buffer, &_capacity);
}

void IOTypedArray::dropArray() {
    // Released directly even with _usePool set, so the array does not go back into the pool.
    if (_typedArray != nullptr) releaseRootedTypedArray(_typedArray);
    take(nullptr);
    reset();
}

void IOTypedArray::resize(std::size_t newLen, bool needCopy) {
    if (_capacity >= newLen) return;
    se::Object* grown = obtain(newLen);
    if (grown == nullptr) return;
    uint8_t* oldBuffer = _buffer;
    // Saved before take overwrites the fields; giveBack needs the old size as well.
    const std::size_t oldCapacity = _capacity;
    se::Object* old = _typedArray;
    take(grown);
    if (needCopy && oldBuffer != nullptr && oldCapacity != 0) std::memcpy(_buffer, oldBuffer, oldCapacity);
    // Only after the copy, which still reads the old array's bytes.
    giveBack(old, oldCapacity);
    _outOfRange = false;
}

} // namespace middleware
} // namespace engine
