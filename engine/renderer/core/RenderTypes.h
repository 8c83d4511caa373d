#pragma once

#include "engine/foundation/math/MathBase.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {
namespace renderer {

// Four floats: x, y, width, height.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float xx, float yy, float ww, float hh) : x(xx), y(yy), w(ww), h(hh) {}
    void set(float xx, float yy, float ww, float hh) {
        x = xx;
        y = yy;
        w = ww;
        h = hh;
    }
};

// Stores a counted object, retaining the new one before releasing the old one
// so that storing the held object again keeps it alive.
template <typename T>
void assignRetained(T*& slot, T* value) {
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

} // namespace renderer
} // namespace engine
