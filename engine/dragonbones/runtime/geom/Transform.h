#pragma once

#include "engine/dragonbones/runtime/geom/Matrix.h"

namespace dragonBones {

// A decomposed transform, angles in radians. Its matrix: a = cos(r)*scaleX,
// b = sin(r)*scaleX, c = -sin(r+skew)*scaleY, d = cos(r+skew)*scaleY.
class Transform {
public:
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float PI_D = PI * 2.0f;
    static constexpr float PI_H = PI / 2.0f;
    static constexpr float PI_Q = PI / 4.0f;
    static constexpr float DEG_RAD = PI / 180.0f;
    static constexpr float RAD_DEG = 180.0f / PI;

    // Brings an angle into (-pi, pi] in 32-bit floats: -pi and pi both give pi.
    static float normalizeRadian(float value);

    float x = 0.0f;
    float y = 0.0f;
    float skew = 0.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    Transform() = default;
    Transform(float xValue, float yValue, float skewValue, float rotationValue, float scaleXValue, float scaleYValue)
        : x(xValue), y(yValue), skew(skewValue), rotation(rotationValue), scaleX(scaleXValue), scaleY(scaleYValue) {}

    Transform& copyFrom(const Transform& value) {
        *this = value;
        return *this;
    }
    Transform& identity() {
        x = y = skew = rotation = 0.0f;
        scaleX = scaleY = 1.0f;
        return *this;
    }
    // Positions and angles add, scales multiply.
    Transform& add(const Transform& value) {
        x += value.x;
        y += value.y;
        skew += value.skew;
        rotation += value.rotation;
        scaleX *= value.scaleX;
        scaleY *= value.scaleY;
        return *this;
    }
    // The inverse of add; a zero scale of `value` leaves the scale as it is.
    Transform& minus(const Transform& value) {
        x -= value.x;
        y -= value.y;
        skew -= value.skew;
        rotation -= value.rotation;
        if (value.scaleX != 0.0f) scaleX /= value.scaleX;
        if (value.scaleY != 0.0f) scaleY /= value.scaleY;
        return *this;
    }
    // Positive scales; a mirror shows as a skew of pi.
    Transform& fromMatrix(const Matrix& matrix);
    const Transform& toMatrix(Matrix& matrix) const;
};

} // namespace dragonBones
