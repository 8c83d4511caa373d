/*
 * Grows a rectangle in place to the smallest one that covers both itself and another.
 */
#include "engine/foundation/math/Geometry.h"

#include <algorithm>

namespace engine {

void Rect::merge(const Rect& r) {
    // All four bounds are computed before setRect overwrites the origin and size they come from.
    const float minX = std::min(getMinX(), r.getMinX());
    const float minY = std::min(getMinY(), r.getMinY());
    const float maxX = std::max(getMaxX(), r.getMaxX());
    const float maxY = std::max(getMaxY(), r.getMaxY());
    setRect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace engine
