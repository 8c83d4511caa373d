/*
 * Holds four floats, all zero by default, w included, so a default value is not a point with w =
 * 1.
 */
#pragma once

namespace engine {

struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    constexpr Vec4(const Vec4&) = default;
    Vec4& operator=(const Vec4&) = default;

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
};

} // namespace engine
