/*
 * Provides a size and an axis-aligned rectangle stored as origin plus size. The far edges are
 * computed on demand, and the point, overlap and merge operations all work from these edges.
 */
#pragma once

#include "engine/foundation/math/Vec2.h"

namespace engine {

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size(const Size&) = default;
    Size& operator=(const Size&) = default;

    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    Size operator*(float a) const { return Size(width * a, height * a); }
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;

    void setRect(float x, float y, float width, float height) {
        origin.x = x;
        origin.y = y;
        size.width = width;
        size.height = height;
    }

    float getMinX() const { return origin.x; }
    // Sizes are not normalised: a negative width puts this below getMinX(), and containsPoint()
    // then rejects every point.
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    // Edges included.
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Rectangles that only touch intersect.
    bool intersectsRect(const Rect& r) const {
        // The rectangles are apart if a gap exists on either axis, so one true test is enough to
        // rule out an intersection.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // An empty rectangle still counts through its origin: merging (5, 5, 1, 1) into (0, 0, 0, 0)
    // gives (0, 0, 6, 6).
    void merge(const Rect& r);
};

} // namespace engine
