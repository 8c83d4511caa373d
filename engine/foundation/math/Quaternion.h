#pragma once

namespace engine {

struct Vec3;

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    constexpr Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }

    // Hamilton product q1 · q2; dst may be q1 or q2.
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // Degrees: bank in x, heading in y, attitude in z.
    static void toEuler(const Quaternion& q, Vec3* dst);
};

} // namespace engine
