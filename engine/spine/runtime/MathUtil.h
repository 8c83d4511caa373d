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
    static float fmod(float a, float b) { return std::fmod(a, b); }
    static float acos(float v) { return std::acos(v); }
    static float cos(float radians) { return std::cos(radians); }
    static float sin(float radians) { return std::sin(radians); }

    // Degrees brought into [-180, 180) the way the format's runtimes do it
    // (rounding 180 down), in double so that no integer conversion can overflow.
    static float wrapDegrees(float degrees) {
        double turns = 16384 - std::trunc(16384.499999999996 - static_cast<double>(degrees) / 360);
        return static_cast<float>(degrees - turns * 360);
    }
    // Radians brought into [-pi, pi] by one turn at most, for differences of
    // two angles from atan2.
    static float wrapRadians(float r) {
        if (r > Pi) return r - Pi2;
        if (r < -Pi) return r + Pi2;
        return r;
    }
};

} // namespace spine
