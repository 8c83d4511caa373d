#pragma once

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

// Truncates toward zero; values past the 32-bit range saturate and NaN gives
// 0, so script-given infinities cannot reach undefined conversions or break
// an ordering.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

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
