/*
 * Keeps one malloc'ed byte buffer per object through copies, moves and hand-overs. The copy forms
 * go through copy() and the move forms through move(), and both drop the old buffer before taking
 * the new contents.
 */
#include "engine/foundation/Data.h"

#include <cstdlib>
#include <cstring>

namespace engine {

Data::Data() : _bytes(nullptr), _size(0) {}

Data::Data(const Data& other) : _bytes(nullptr), _size(0) { copy(other._bytes, other._size); }

Data::Data(Data&& other) noexcept : _bytes(nullptr), _size(0) { move(other); }

Data::~Data() { clear(); }

Data& Data::operator=(const Data& other) {
    // copy() frees the old buffer before it reads the source, so a self-assignment would read
    // freed bytes.
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        move(other);
    }
    return *this;
}

void Data::move(Data& other) {
    clear();
    _bytes = other._bytes;
    _size = other._size;
    other._bytes = nullptr;
    other._size = 0;
}

void Data::copy(const unsigned char* bytes, int64_t size) {
    clear();
    if (size > 0 && bytes != nullptr) {
        _bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        if (_bytes == nullptr) {
            // clear() has already reset both fields, so a failed allocation leaves an empty Data,
            // not a size without bytes.
            return;
        }
        memcpy(_bytes, bytes, static_cast<size_t>(size));
        _size = size;
    }
}

void Data::fastSet(unsigned char* bytes, int64_t size) {
    free(_bytes);
    _bytes = bytes;
    _size = size;
}

void Data::clear() {
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

bool Data::isNull() const { return _bytes == nullptr || _size == 0; }

unsigned char* Data::takeBuffer(int64_t* size) {
    unsigned char* buffer = _bytes;
    if (size != nullptr) {
        *size = _size;
    }
    _bytes = nullptr;
    _size = 0;
    return buffer;
}

} // namespace engine
