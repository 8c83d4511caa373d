/*
 * Normalises a vector and moves it through a matrix or a quaternion, in place; each transform
 * finishes its reads before storing.
 */
#include "engine/foundation/math/Vec3.h"

#include <cmath>

#include "engine/foundation/math/Mat4.h"
#include "engine/foundation/math/MathBase.h"
#include "engine/foundation/math/Quaternion.h"

namespace engine {

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    // A vector this short has no usable direction and stays unchanged, which also avoids dividing
    // by zero.
    if (n < MATH_TOLERANCE) {
        return;
    }
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

void Vec3::transformMat4(const Vec3& v, const Mat4& mat) {
    const float* m = mat.m;
    const float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    // With w = 0 there is nothing to divide by, so the undivided coordinates are kept.
    const float d = w == 0.0f ? 1.0f : 1.0f / w;
    const float nx = (m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12]) * d;
    const float ny = (m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13]) * d;
    const float nz = (m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]) * d;
    x = nx;
    y = ny;
    z = nz;
}

void Vec3::transformQuat(const Quaternion& q) {
    // q · (v, 0) · conj(q) / |q|²; a zero quaternion has no inverse.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n < MATH_TOLERANCE) {
        return;
    }
    // First half, q · (v, 0); the r values then multiply it by the conjugate. Dividing by n makes
    // q and 2q give the same rotation.
    const float tx = q.w * x + q.y * z - q.z * y;
    const float ty = q.w * y + q.z * x - q.x * z;
    const float tz = q.w * z + q.x * y - q.y * x;
    const float tw = -(q.x * x + q.y * y + q.z * z);
    const float inv = 1.0f / n;
    const float rx = tx * q.w - tw * q.x - ty * q.z + tz * q.y;
    const float ry = ty * q.w - tw * q.y - tz * q.x + tx * q.z;
    const float rz = tz * q.w - tw * q.z - tx * q.y + ty * q.x;
    x = rx * inv;
    y = ry * inv;
    z = rz * inv;
}

} // namespace engine
