/*
 * Finds the upright box around a transformed rectangle by sending its four corners through
 * transformPoint and keeping the extremes.
 */
#include "engine/dragonbones/runtime/geom/Matrix.h"

#include <algorithm>

namespace dragonBones {

void Matrix::transformRectangle(Rectangle& rectangle, bool delta) const {
    // All corners are read before the rectangle is overwritten below.
    const float xs[4] = {rectangle.x, rectangle.x + rectangle.width, rectangle.x, rectangle.x + rectangle.width};
    const float ys[4] = {rectangle.y, rectangle.y, rectangle.y + rectangle.height, rectangle.y + rectangle.height};
    Point corner;
    transformPoint(xs[0], ys[0], corner, delta);
    // Seeded from a real corner, not zero, so a box away from the origin isn't stretched to reach
    // it.
    float minX = corner.x, maxX = corner.x, minY = corner.y, maxY = corner.y;
    for (int i = 1; i < 4; ++i) {
        transformPoint(xs[i], ys[i], corner, delta);
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    rectangle.x = minX;
    rectangle.y = minY;
    rectangle.width = maxX - minX;
    rectangle.height = maxY - minY;
}

} // namespace dragonBones
