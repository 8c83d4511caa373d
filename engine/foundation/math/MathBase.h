#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

// Below this a length or determinant counts as zero.
constexpr float MATH_TOLERANCE = 2e-37f;
constexpr float MATH_EPSILON = 1e-6f;
constexpr float MATH_DEG_PER_RAD = 57.29578f;
constexpr float MATH_RAD_PER_DEG = 0.017453292f;
constexpr float MATH_PIOVER2 = 1.5707964f;

// a·(1 - t) + b·t, rounded once at the end.
inline float lerp(float a, float b, float t) { return std::fma(b, t, a * (1.0f - t)); }

// Truncates toward zero; values past the 32-bit range saturate and NaN gives
// 0, so script-given infinities cannot reach undefined conversions or break
// an ordering.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline void hash_combine(uint64_t& seed, uint64_t value) { seed ^= value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2); }

} // namespace engine
