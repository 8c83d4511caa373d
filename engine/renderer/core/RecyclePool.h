#pragma once

#include "engine/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
namespace renderer {

// Factory-made objects reused frame after frame: reset() only sets the count
// to 0, so a reused object keeps what its previous user left in it. Grows by
// doubling.
template <typename T>
class RecyclePool final {
public:
    using Factory = std::function<T*()>;

    RecyclePool(Factory factory, size_t size) : _factory(std::move(factory)) { resize(size); }
    ~RecyclePool() {
        for (T* object : _data) delete object;
    }
    RecyclePool(const RecyclePool&) = delete;
    RecyclePool& operator=(const RecyclePool&) = delete;

    T* add() {
        if (static_cast<int32_t>(_count) >= static_cast<int32_t>(_data.size())) {
            // An empty pool grows to one object rather than doubling nothing.
            resize(_data.empty() ? 1 : static_cast<size_t>(static_cast<int32_t>(_data.size()) * 2));
        }
        return _data[_count++];
    }

    // Appends factory objects up to n; never shrinks.
    void resize(size_t n) {
        _data.reserve(n);
        while (_data.size() < n) _data.push_back(_factory());
    }

    void reset() { _count = 0; }
    size_t getLength() const { return _count; }
    // Capacity: every object made so far.
    size_t getCapacity() const { return _data.size(); }

    T* getData(size_t i) const {
        if (i < _count) return _data[i];
        engine::log("W/renderer (66): Failed to get data %zu, index not found.", i);
        return nullptr;
    }

private:
    uint64_t _count = 0;
    Factory _factory;
    std::vector<T*> _data;
};

} // namespace renderer
} // namespace engine
