#pragma once

#include <type_traits>

namespace engine {
namespace renderer {

// Points `slot` at `value`, retaining the new object before the old one is
// released; nothing when they are the same. False when nothing changed.
template <typename T>
bool assignRetained(T*& slot, typename std::remove_reference<T>::type* value) { // value not deduced: null works
    if (slot == value) return false;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
    return true;
}

} // namespace renderer
} // namespace engine
