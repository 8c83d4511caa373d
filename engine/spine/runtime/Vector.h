/*
 * Keeps elements in one raw block from SpineExtension: the first _size slots hold live objects,
 * the rest up to _capacity is unconstructed memory. Growth goes through ensureCapacity, which
 * moves the elements to a larger block, so pointers, references and iterators into the old block
 * stop being valid. Removing and clearing run destructors but keep the block for reuse.
 */
#pragma once

// The runtime's growable array, its storage through the extension. Element
// access is unchecked (callers check indices); the bindings rely on size(),
// operator[], add, clear and copy construction.
#include "engine/spine/runtime/Extension.h"

#include <cassert>
#include <cstddef>
#include <new>
#include <utility>

namespace spine {

template <typename T>
class Vector {
public:
    Vector() : _size(0), _capacity(0), _buffer(nullptr) {}
    Vector(const Vector& other) : _size(0), _capacity(0), _buffer(nullptr) { addAll(other); }
    // Takes over the block and leaves other empty with a null buffer, so the two never free the
    // same storage.
    Vector(Vector&& other) noexcept : _size(other._size), _capacity(other._capacity), _buffer(other._buffer) {
        other._size = other._capacity = 0;
        other._buffer = nullptr;
    }
    ~Vector() {
        clear();
        SpineExtension::free(_buffer, __FILE__, __LINE__);
    }

    Vector& operator=(const Vector& other) {
        if (this != &other) {
            // clear keeps the block, so assigning a vector that fits the present capacity
            // allocates nothing.
            clear();
            addAll(other);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            clear();
            SpineExtension::free(_buffer, __FILE__, __LINE__);
            _size = other._size;
            _capacity = other._capacity;
            _buffer = other._buffer;
            other._size = other._capacity = 0;
            other._buffer = nullptr;
        }
        return *this;
    }

    size_t size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    size_t getCapacity() const { return _capacity; }
    T* buffer() { return _buffer; }
    const T* buffer() const { return _buffer; }
    T* begin() { return _buffer; }
    T* end() { return _buffer + _size; }
    const T* begin() const { return _buffer; }
    const T* end() const { return _buffer + _size; }

    T& operator[](size_t i) {
        assert(i < _size);
        return _buffer[i];
    }
    const T& operator[](size_t i) const {
        assert(i < _size);
        return _buffer[i];
    }

    void ensureCapacity(size_t capacity) {
        if (capacity <= _capacity) return;
        T* grown = SpineExtension::alloc<T>(capacity, __FILE__, __LINE__);
        for (size_t i = 0; i < _size; ++i) {
            // The new block is raw memory, hence placement new. Each old element is destroyed by
            // hand after its move, since releasing the block runs no destructors.
            new (grown + i) T(std::move(_buffer[i]));
            _buffer[i].~T();
        }
        SpineExtension::free(_buffer, __FILE__, __LINE__);
        _buffer = grown;
        _capacity = capacity;
    }

    void add(const T& value) {
        if (_size == _capacity) {
            T copy(value); // value may live in our buffer
            ensureCapacity(grownCapacity(_size + 1));
            new (_buffer + _size) T(std::move(copy));
        } else {
            new (_buffer + _size) T(value);
        }
        ++_size;
    }

    void addAll(const Vector& other) {
        if (&other == this) {
            Vector copy(other);
            addAll(copy);
            return;
        }
        // Reserves exactly what is needed, without the spare room add leaves, so an add straight
        // after this may reallocate.
        ensureCapacity(_size + other._size);
        for (size_t i = 0; i < other._size; ++i) new (_buffer + _size + i) T(other._buffer[i]);
        _size += other._size;
    }

    // Grows with copies of value, or shrinks.
    void setSize(size_t newSize, const T& value) {
        if (newSize < _size) {
            for (size_t i = newSize; i < _size; ++i) _buffer[i].~T();
            _size = newSize;
            return;
        }
        if (newSize > _capacity) {
            // As in add, value may be one of our own elements, which growing would destroy before
            // it is copied.
            T copy(value);
            ensureCapacity(newSize);
            for (size_t i = _size; i < newSize; ++i) new (_buffer + i) T(copy);
        } else {
            for (size_t i = _size; i < newSize; ++i) new (_buffer + i) T(value);
        }
        _size = newSize;
    }

    void removeAt(size_t index) {
        if (index >= _size) return;
        // Keeps the order by moving the tail down one place: removing index 1 of a, b, c, d leaves
        // a, c, d, and the moved-from last slot is destroyed.
        for (size_t i = index; i + 1 < _size; ++i) _buffer[i] = std::move(_buffer[i + 1]);
        --_size;
        _buffer[_size].~T();
    }

    bool contains(const T& value) const { return indexOf(value) >= 0; }
    int indexOf(const T& value) const {
        for (size_t i = 0; i < _size; ++i)
            if (_buffer[i] == value) return static_cast<int>(i);
        return -1;
    }

    void clear() {
        for (size_t i = 0; i < _size; ++i) _buffer[i].~T();
        _size = 0;
    }

    bool operator==(const Vector& other) const {
        if (_size != other._size) return false;
        for (size_t i = 0; i < _size; ++i)
            if (!(_buffer[i] == other._buffer[i])) return false;
        return true;
    }
    bool operator!=(const Vector& other) const { return !(*this == other); }

private:
    static size_t grownCapacity(size_t needed) {
        // Half as much again keeps repeated adds from reallocating each time: the first add asks
        // for 1, is raised to 8 and gets 12; the thirteenth asks for 13 and gets 19.
        size_t capacity = needed < 8 ? 8 : needed;
        return capacity + capacity / 2;
    }

    size_t _size;
    size_t _capacity;
    T* _buffer;
};

} // namespace spine
