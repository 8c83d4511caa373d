/*
 * Multiplies quaternions and converts them to Euler angles in degrees, using plain component
 * arithmetic without normalising the input.
 */
#include "engine/foundation/math/Quaternion.h"

#include <cmath>

#include "engine/foundation/math/MathBase.h"
#include "engine/foundation/math/Vec3.h"

namespace engine {

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst) {
    // All four components are computed before dst is written, because dst may be an operand.
    const float x = q1.x * q2.w + q1.w * q2.x + q1.y * q2.z - q1.z * q2.y;
    const float y = q1.y * q2.w + q1.w * q2.y + q1.z * q2.x - q1.x * q2.z;
    const float z = q1.z * q2.w + q1.w * q2.z + q1.x * q2.y - q1.y * q2.x;
    const float w = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->x = x;
    dst->y = y;
    dst->z = z;
    dst->w = w;
}

void Quaternion::toEuler(const Quaternion& q, Vec3* dst) {
    // For a unit quaternion this is half the sine of the attitude, so it reaches ±0.5 at ±90
    // degrees. There bank and heading turn about the same axis; the two branches below give the
    // whole turn to heading and set bank to 0.
    const float test = q.x * q.y + q.z * q.w;
    if (test > 0.499999f) {
        dst->x = 0.0f;
        dst->y = 2.0f * std::atan2(q.x, q.w) * MATH_DEG_PER_RAD;
        dst->z = 90.0f;
        return;
    }
    if (test < -0.499999f) {
        dst->x = 0.0f;
        dst->y = -2.0f * std::atan2(q.x, q.w) * MATH_DEG_PER_RAD;
        dst->z = -90.0f;
        return;
    }
    const float sqx = q.x * q.x;
    const float sqy = q.y * q.y;
    const float sqz = q.z * q.z;
    dst->x = std::atan2(2.0f * q.x * q.w - 2.0f * q.y * q.z, 1.0f - 2.0f * sqx - 2.0f * sqz) * MATH_DEG_PER_RAD;
    dst->y = std::atan2(2.0f * q.y * q.w - 2.0f * q.x * q.z, 1.0f - 2.0f * sqy - 2.0f * sqz) * MATH_DEG_PER_RAD;
    dst->z = std::asin(2.0f * test) * MATH_DEG_PER_RAD;
}

} // namespace engine
