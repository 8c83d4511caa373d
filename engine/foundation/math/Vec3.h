#pragma once

namespace engine {

class Mat4;
struct Quaternion;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    constexpr Vec3(const Vec3&) = default;
    Vec3& operator=(const Vec3&) = default;

    void set(float xx, float yy, float zz) {
        x = xx;
        y = yy;
        z = zz;
    }

    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }

    // Component-wise, in place.
    void multiply(const Vec3& v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
    }

    void normalize();

    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst) {
        dst->x = a.x - b.x;
        dst->y = a.y - b.y;
        dst->z = a.z - b.z;
    }

    // v as a point through m, with the perspective divide.
    void transformMat4(const Vec3& v, const Mat4& m);
    // Rotates in place by q (q · v · q⁻¹).
    void transformQuat(const Quaternion& q);
};

} // namespace engine
