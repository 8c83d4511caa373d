#pragma once

#include "engine/foundation/Ref.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// A list of reference-counted pointers that holds one reference per entry:
// adding retains, removing and destruction release, a copy retains again.
// Null entries are refused.
template <typename T>
class RefVector {
public:
    using iterator = typename std::vector<T*>::iterator;
    using const_iterator = typename std::vector<T*>::const_iterator;

    RefVector() = default;
    RefVector(const RefVector& other) : _data(other._data) { retainAll(); }
    RefVector(RefVector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    // Checked here, not at class scope, so a class can hold a list of its own kind.
    ~RefVector() {
        static_assert(std::is_base_of<Ref, T>::value, "RefVector holds Ref subclasses");
        clear();
    }

    RefVector& operator=(const RefVector& other) {
        if (this != &other) {
            // Retain first: the two lists may share elements.
            std::vector<T*> copy = other._data;
            for (T* obj : copy) obj->retain();
            clear();
            _data = std::move(copy);
        }
        return *this;
    }

    RefVector& operator=(RefVector&& other) noexcept {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    void reserve(size_t n) { _data.reserve(n); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    T* at(size_t index) const { return _data.at(index); }
    T* operator[](size_t index) const { return _data[index]; }
    T* front() const { return _data.front(); }
    T* back() const { return _data.back(); }

    bool contains(const T* obj) const { return std::find(_data.begin(), _data.end(), obj) != _data.end(); }
    // Position of the first occurrence, or size() when absent.
    size_t indexOf(const T* obj) const {
        return static_cast<size_t>(std::find(_data.begin(), _data.end(), obj) - _data.begin());
    }

    void pushBack(T* obj) {
        if (obj == nullptr) return;
        _data.push_back(obj);
        obj->retain();
    }

    void insert(size_t index, T* obj) {
        if (obj == nullptr || index > _data.size()) return;
        _data.insert(_data.begin() + static_cast<std::ptrdiff_t>(index), obj);
        obj->retain();
    }

    // Replaces the entry at index, retaining the new one before the old is released.
    void replace(size_t index, T* obj) {
        if (obj == nullptr || index >= _data.size()) return;
        obj->retain();
        T* old = _data[index];
        _data[index] = obj;
        old->release();
    }

    void popBack() {
        if (_data.empty()) return;
        T* last = _data.back();
        _data.pop_back();
        last->release();
    }

    void erase(size_t index) {
        if (index >= _data.size()) return;
        T* obj = _data[index];
        _data.erase(_data.begin() + static_cast<std::ptrdiff_t>(index));
        obj->release();
    }

    // Removes the first occurrence (every occurrence when removeAll is true).
    void eraseObject(T* obj, bool removeAll = false) {
        for (size_t i = 0; i < _data.size();) {
            if (_data[i] == obj) {
                erase(i);
                if (!removeAll) return;
            } else {
                ++i;
            }
        }
    }

    void clear() {
        // Detach first: a release may destroy an object whose destructor reads this list.
        std::vector<T*> old;
        old.swap(_data);
        for (T* obj : old) obj->release();
    }

    const std::vector<T*>& data() const { return _data; }
    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

private:
    void retainAll() {
        for (T* obj : _data) obj->retain();
    }

    std::vector<T*> _data;
};

} // namespace engine
