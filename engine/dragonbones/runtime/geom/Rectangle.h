/*
 * Position and size as plain floats, empty at the origin by default. Sizes are stored as given, so
 * a negative width stays negative until Matrix::transformRectangle rewrites it.
 */
#pragma once

namespace dragonBones {

class Rectangle {
public:
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    Rectangle() = default;
    Rectangle(float xValue, float yValue, float widthValue, float heightValue)
        : x(xValue), y(yValue), width(widthValue), height(heightValue) {}

    void clear() { x = y = width = height = 0.0f; }
    void copyFrom(const Rectangle& value) {
        x = value.x;
        y = value.y;
        width = value.width;
        height = value.height;
    }
};

} // namespace dragonBones
