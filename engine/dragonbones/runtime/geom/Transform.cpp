/*
 * Converts between a matrix and separate position, scale and angles.
 */
#include "engine/dragonbones/runtime/geom/Transform.h"

#include <cmath>

namespace dragonBones {

float Transform::normalizeRadian(float value) {
    // fmod keeps the sign of its input, hence the two branches: 4 gives r = 0.858 and returns
    // -2.283, while -4 gives r = -0.858 and returns 2.283.
    const float r = std::fmod(value + PI, PI + PI);
    return r > 0.0f ? r - PI : r + PI;
}

Transform& Transform::fromMatrix(const Matrix& matrix) {
    x = matrix.tx;
    y = matrix.ty;
    scaleX = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b);
    scaleY = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d);
    rotation = std::atan2(matrix.b, matrix.a);
    // With a = 1, d = -1 the y axis is flipped: scaleY is 1 and skew pi, and toMatrix restores d =
    // cos(pi) = -1.
    skew = normalizeRadian(std::atan2(-matrix.c, matrix.d) - rotation);
    return *this;
}

const Transform& Transform::toMatrix(Matrix& matrix) const {
    if (rotation == 0.0f && skew == 0.0f) {
        matrix.a = scaleX;
        matrix.b = 0.0f;
        matrix.c = 0.0f;
        matrix.d = scaleY;
    } else {
        matrix.a = std::cos(rotation) * scaleX;
        matrix.b = std::sin(rotation) * scaleX;
        matrix.c = -std::sin(rotation + skew) * scaleY;
        matrix.d = std::cos(rotation + skew) * scaleY;
    }
    matrix.tx = x;
    matrix.ty = y;
    return *this;
}

} // namespace dragonBones
