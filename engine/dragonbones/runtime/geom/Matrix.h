#pragma once

#include "engine/dragonbones/runtime/geom/Point.h"
#include "engine/dragonbones/runtime/geom/Rectangle.h"

namespace dragonBones {

// 2x3 affine matrix: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
class Matrix {
public:
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    Matrix() = default;
    Matrix(float aValue, float bValue, float cValue, float dValue, float txValue, float tyValue)
        : a(aValue), b(bValue), c(cValue), d(dValue), tx(txValue), ty(tyValue) {}

    void copyFrom(const Matrix& value) { *this = value; }
    // Six values a, b, c, d, tx, ty from `values + offset`.
    void copyFromArray(const float* values, unsigned int offset = 0) {
        a = values[offset];
        b = values[offset + 1];
        c = values[offset + 2];
        d = values[offset + 3];
        tx = values[offset + 4];
        ty = values[offset + 5];
    }
    void identity() {
        a = d = 1.0f;
        b = c = tx = ty = 0.0f;
    }

    // This matrix followed by `value` (this one applies first).
    void concat(const Matrix& value) {
        const float aA = a, bA = b, cA = c, dA = d, txA = tx, tyA = ty;
        a = aA * value.a + bA * value.c;
        b = aA * value.b + bA * value.d;
        c = cA * value.a + dA * value.c;
        d = cA * value.b + dA * value.d;
        tx = value.a * txA + value.c * tyA + value.tx;
        ty = value.b * txA + value.d * tyA + value.ty;
    }

    // A singular matrix becomes all zeros rather than infinities.
    void invert() {
        const float determinant = a * d - b * c;
        if (determinant == 0.0f) {
            a = b = c = d = tx = ty = 0.0f;
            return;
        }
        const float aA = a, bA = b, cA = c, dA = d, txA = tx, tyA = ty;
        const float inverse = 1.0f / determinant;
        a = dA * inverse;
        b = -bA * inverse;
        c = -cA * inverse;
        d = aA * inverse;
        tx = (cA * tyA - dA * txA) * inverse;
        ty = (bA * txA - aA * tyA) * inverse;
    }

    // With `delta` the translation is left out (a direction, not a position).
    void transformPoint(float x, float y, Point& result, bool delta = false) const {
        result.x = a * x + c * y;
        result.y = b * x + d * y;
        if (!delta) {
            result.x += tx;
            result.y += ty;
        }
    }

    // The axis-aligned bounds of the transformed rectangle.
    void transformRectangle(Rectangle& rectangle, bool delta = false) const;
};

} // namespace dragonBones
