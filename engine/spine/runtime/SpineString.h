#pragma once

// The runtime's string: a byte buffer through the extension. A string may hold
// no buffer at all (a name never set), which is not the same as "".
#include "engine/spine/runtime/Extension.h"

#include <cstring>

namespace spine {

class String {
public:
    String() : _length(0), _buffer(nullptr) {}
    // A copy of the text; null gives a string without buffer.
    String(const char* chars) : _length(0), _buffer(nullptr) {
        assign(chars, chars != nullptr ? std::strlen(chars) : 0, chars != nullptr);
    }
    String(const char* chars, size_t length) : _length(0), _buffer(nullptr) { assign(chars, length, chars != nullptr); }
    String(const String& other) : _length(0), _buffer(nullptr) {
        assign(other._buffer, other._length, other._buffer != nullptr);
    }
    String(String&& other) noexcept : _length(other._length), _buffer(other._buffer) {
        other._length = 0;
        other._buffer = nullptr;
    }
    ~String() { release(); }

    String& operator=(const String& other) {
        if (this != &other) assign(other._buffer, other._length, other._buffer != nullptr);
        return *this;
    }
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            release();
            _length = other._length;
            _buffer = other._buffer;
            other._length = 0;
            other._buffer = nullptr;
        }
        return *this;
    }
    String& operator=(const char* chars) {
        assign(chars, chars != nullptr ? std::strlen(chars) : 0, chars != nullptr);
        return *this;
    }

    size_t length() const { return _length; }
    bool isEmpty() const { return _length == 0; }
    // Null when the string holds no buffer; else NUL-terminated.
    const char* buffer() const { return _buffer; }
    bool hasBuffer() const { return _buffer != nullptr; }

    String& append(const char* chars, size_t length);
    String& append(const char* chars) { return append(chars, chars != nullptr ? std::strlen(chars) : 0); }
    String& append(const String& other) { return append(other._buffer, other._length); }
    String& append(long long value);

    // Same length and same bytes (a string without buffer equals "").
    bool operator==(const String& other) const {
        return _length == other._length && (_length == 0 || std::memcmp(_buffer, other._buffer, _length) == 0);
    }
    bool operator!=(const String& other) const { return !(*this == other); }
    bool equals(const char* chars) const {
        size_t n = chars != nullptr ? std::strlen(chars) : 0;
        return n == _length && (n == 0 || std::memcmp(_buffer, chars, n) == 0);
    }

private:
    void assign(const char* chars, size_t length, bool keepBuffer);
    void release();

    size_t _length;
    char* _buffer;
};

} // namespace spine
