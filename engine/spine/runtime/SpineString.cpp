/*
 * Manages the string's buffer, sized to the text plus its terminator. Both assign and append
 * finish the new buffer before releasing the old one, so the source may lie inside the string
 * itself.
 */
#include "engine/spine/runtime/SpineString.h"

#include <cstdio>

namespace spine {

void String::assign(const char* chars, size_t length, bool keepBuffer) {
    if (!keepBuffer) {
        release();
        return;
    }
    // chars may point into our own buffer.
    char* copy = SpineExtension::alloc<char>(length + 1, __FILE__, __LINE__);
    if (length > 0) std::memcpy(copy, chars, length);
    copy[length] = '\0';
    release();
    _buffer = copy;
    _length = length;
}

void String::release() {
    SpineExtension::free(_buffer, __FILE__, __LINE__);
    _buffer = nullptr;
    _length = 0;
}

String& String::append(const char* chars, size_t length) {
    // Null leaves an existing text alone. With length 0, a string without buffer goes on and gains
    // an empty one, becoming "".
    if (chars == nullptr && _buffer != nullptr) return *this;
    char* joined = SpineExtension::alloc<char>(_length + length + 1, __FILE__, __LINE__);
    if (_length > 0) std::memcpy(joined, _buffer, _length);
    if (length > 0) std::memcpy(joined + _length, chars, length);
    joined[_length + length] = '\0';
    size_t total = _length + length;
    release();
    _buffer = joined;
    _length = total;
    return *this;
}

String& String::append(long long value) {
    // The longest value, -9223372036854775808, takes 20 characters and a terminator, so it fits.
    char text[32];
    int n = std::snprintf(text, sizeof(text), "%lld", value);
    return append(text, static_cast<size_t>(n));
}

} // namespace spine
