/*
 * Holds a pair of floats that starts at zero and can be overwritten together.
 */
#pragma once

namespace engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    constexpr Vec2(const Vec2&) = default;
    Vec2& operator=(const Vec2&) = default;

    void set(float xx, float yy) {
        x = xx;
        y = yy;
    }
};

} // namespace engine
