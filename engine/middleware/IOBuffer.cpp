#include "engine/middleware/IOBuffer.h"

#include <new>

namespace engine {
namespace middleware {

IOBuffer::IOBuffer(std::size_t capacity) {
    if (capacity == 0) return;
    _buffer = new (std::nothrow) uint8_t[capacity];
    if (_buffer != nullptr) _capacity = capacity;
}

IOBuffer::~IOBuffer() { delete[] _buffer; }

void IOBuffer::resize(std::size_t newLen, bool needCopy) {
    if (_capacity >= newLen) return;
    auto* grown = new (std::nothrow) uint8_t[newLen];
    // Out of memory: the old bytes stay and later writes report out of range.
    if (grown == nullptr) return;
    if (needCopy && _capacity != 0) std::memcpy(grown, _buffer, _capacity);
    delete[] _buffer;
    _buffer = grown;
    _capacity = newLen;
    _outOfRange = false;
}

} // namespace middleware
} // namespace engine
