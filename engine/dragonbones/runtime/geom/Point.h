/*
 * Pair of floats starting at the origin; Matrix::transformPoint writes its result into one.
 */
#pragma once

namespace dragonBones {

class Point {
public:
    float x = 0.0f;
    float y = 0.0f;

    Point() = default;
    Point(float xValue, float yValue) : x(xValue), y(yValue) {}

    void clear() { x = y = 0.0f; }
    void copyFrom(const Point& value) {
        x = value.x;
        y = value.y;
    }
};

} // namespace dragonBones
