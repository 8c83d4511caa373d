#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace engine {
namespace middleware {

// A growable byte buffer that producers fill every frame. Writes that do not
// fit set a flag instead of failing loudly: writers check it after a pass.
class IOBuffer {
public:
    using Callback = std::function<void()>;

    explicit IOBuffer(std::size_t capacity);
    virtual ~IOBuffer();
    IOBuffer(const IOBuffer&) = delete;
    IOBuffer& operator=(const IOBuffer&) = delete;

    // Grows to at least newLen bytes (never shrinks), keeping the old bytes
    // when needCopy; positions are kept and the out-of-range flag cleared.
    virtual void resize(std::size_t newLen, bool needCopy);

    // Makes room for n more bytes at the write position. Past the maximum
    // size the full callback runs and writing restarts at 0; the buffer still
    // grows to the need computed before that rewind.
    void checkSpace(std::size_t n, bool needCopy = false) {
        const std::size_t need = _writePos + n;
        if (_maxSize != 0 && need > _maxSize) {
            if (_fullCallback) _fullCallback();
            _writePos = 0;
        }
        if (_capacity < need) {
            resize(roundUpToKilobytes(need), needCopy);
            if (_resizeCallback) _resizeCallback();
        }
    }

    void writeBytes(const void* data, std::size_t n) {
        if (_writePos + n > _capacity) {
            _outOfRange = true;
            return;
        }
        if (n != 0) std::memcpy(_buffer + _writePos, data, n);
        _writePos += n;
    }

    // Moves the write position past n bytes already written in place; past
    // the capacity the out-of-range flag is set instead.
    void advance(std::size_t n) {
        if (_writePos + n > _capacity) {
            _outOfRange = true;
            return;
        }
        _writePos += n;
    }

    template <typename T>
    void write(const T& value) {
        static_assert(std::is_trivially_copyable<T>::value, "only plain values are written");
        writeBytes(&value, sizeof(T));
    }
    void writeFloat32(float v) { write(v); }
    void writeUint32(uint32_t v) { write(v); }
    void writeUint16(uint16_t v) { write(v); }

    // Reads at the read position; false (and nothing read) when the written
    // bytes end first.
    template <typename T>
    bool read(T* out) {
        static_assert(std::is_trivially_copyable<T>::value, "only plain values are read");
        if (_readPos + sizeof(T) > _writePos) return false;
        std::memcpy(out, _buffer + _readPos, sizeof(T));
        _readPos += sizeof(T);
        return true;
    }

    // Rewinds both positions; the out-of-range flag stays for the writer to see.
    void reset() {
        _writePos = 0;
        _readPos = 0;
    }

    uint8_t* getBuffer() const { return _buffer; }
    std::size_t getCapacity() const { return _capacity; }
    std::size_t getWritePos() const { return _writePos; }
    std::size_t getReadPos() const { return _readPos; }
    bool isOutOfRange() const { return _outOfRange; }
    // For a writer that starts over and wants to see only its own overflow.
    void clearOutOfRange() { _outOfRange = false; }
    std::size_t getMaxSize() const { return _maxSize; }
    void setMaxSize(std::size_t maxSize) { _maxSize = maxSize; }
    void setFullCallback(const Callback& cb) { _fullCallback = cb; }
    void setResizeCallback(const Callback& cb) { _resizeCallback = cb; }

    // Whole kilobytes, in integers: a float would fall short above 2^24.
    static std::size_t roundUpToKilobytes(std::size_t n) { return ((n + 1023) / 1024) * 1024; }

protected:
    uint8_t* _buffer = nullptr;
    std::size_t _capacity = 0;
    std::size_t _writePos = 0;
    std::size_t _readPos = 0;
    bool _outOfRange = false;
    std::size_t _maxSize = 0;
    Callback _fullCallback;
    Callback _resizeCallback;
};

} // namespace middleware
} // namespace engine
