#pragma once

#include <cmath>

namespace spine {

class MathUtil {
public:
    static constexpr float Pi = 3.1415927f;
    static constexpr float Pi2 = Pi * 2;
    static constexpr float RadDeg = 180.0f / Pi;
    static constexpr float DegRad = Pi / 180.0f;

    template <typename T>
    static T min(T a, T b) {
        return a < b ? a : b;
    }
    template <typename T>
    static T max(T a, T b) {
        return a > b ? a : b;
    }
    template <typename T>
    static T clamp(T v, T lo, T hi) {
        return v < lo ? lo : (v > hi ? hi : v);
    }
    static float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
    static float abs(float v) { return v < 0 ? -v : v; }
    static float sqrt(float v) { return std::sqrt(v); }
    static float cosDeg(float degrees) { return std::cos(degrees * DegRad); }
    static float sinDeg(float degrees) { return std::sin(degrees * DegRad); }
    static float atan2(float y, float x) { return std::atan2(y, x); }
    static bool isFinite(float v) { return std::isfinite(v); }
};

} // namespace spine
