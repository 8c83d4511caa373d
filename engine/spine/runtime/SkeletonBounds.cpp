/*
 * Gathers the world-space polygons of the bounding boxes a skeleton currently shows and answers
 * point and segment tests against them. The tests read only what update() stored, so it has to run
 * again after a pose change. It fills the polygon and attachment lists in step, and the tests use
 * the shared index to turn a hit polygon into its attachment. The box around all polygons is
 * separate state, refreshed on request; the polygon tests do not consult it, so a caller may use
 * it first as a cheap rejection.
 */
#include "engine/spine/runtime/SkeletonBounds.h"

#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/Slot.h"

#include <cfloat>

namespace spine {

SkeletonBounds::SkeletonBounds() : _minX(0), _minY(0), _maxX(0), _maxY(0) {}

// A polygon sits either in the pool or in the live list, not in both, so each is deleted once. The
// attachments are borrowed and left alone.
SkeletonBounds::~SkeletonBounds() {
    for (size_t i = 0; i < _polygonPool.size(); ++i) delete _polygonPool[i];
    for (size_t i = 0; i < _polygons.size(); ++i) delete _polygons[i];
}

// Live polygons go back to the pool first and are refilled, so a Polygon pointer kept from before
// this call may now hold another attachment's vertices.
void SkeletonBounds::update(Skeleton& skeleton, bool updateAabb) {
    for (size_t i = 0; i < _polygons.size(); ++i) _polygonPool.add(_polygons[i]);
    _polygons.clear();
    _boundingBoxes.clear();
    Vector<Slot*>& slots = skeleton.getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot* slot = slots[i];
        if (!slot->getBone().isActive()) continue;
        BoundingBoxAttachment* box = dynamic_cast<BoundingBoxAttachment*>(slot->getAttachment());
        if (box == nullptr) continue;
        Polygon* polygon;
        if (_polygonPool.size() > 0) {
            polygon = _polygonPool[_polygonPool.size() - 1];
            _polygonPool.setSize(_polygonPool.size() - 1, nullptr);
        } else {
            polygon = new (__FILE__, __LINE__) Polygon();
        }
        // The smaller of the two lengths bounds the request, and clearing the low bit keeps whole
        // x, y pairs: 9 becomes 8.
        size_t count = MathUtil::min(box->getWorldVerticesLength(), box->countWorldFloats(*slot)) & ~size_t(1);
        polygon->_vertices.setSize(count, 0);
        if (count > 0) box->computeWorldVertices(*slot, 0, count, polygon->_vertices.buffer(), 0, 2);
        polygon->_count = static_cast<int>(count);
        _boundingBoxes.add(box);
        _polygons.add(polygon);
    }
    // Without the flag the box keeps its values from before, which may not match the polygons just
    // gathered.
    if (!updateAabb) return;
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    bool any = false;
    for (size_t i = 0; i < _polygons.size(); ++i) {
        Polygon* polygon = _polygons[i];
        for (int k = 0; k + 1 < polygon->_count; k += 2) {
            float x = polygon->_vertices[static_cast<size_t>(k)], y = polygon->_vertices[static_cast<size_t>(k) + 1];
            minX = MathUtil::min(minX, x);
            minY = MathUtil::min(minY, y);
            maxX = MathUtil::max(maxX, x);
            maxY = MathUtil::max(maxY, y);
            any = true;
        }
    }
    // With no vertex the limits still hold their FLT_MAX starting values, an inside-out box.
    if (!any) minX = minY = maxX = maxY = 0;
    _minX = minX;
    _minY = minY;
    _maxX = maxX;
    _maxY = maxY;
}

bool SkeletonBounds::aabbcontainsPoint(float x, float y) {
    return x >= _minX && x <= _maxX && y >= _minY && y <= _maxY;
}

bool SkeletonBounds::aabbintersectsSegment(float x1, float y1, float x2, float y2) {
    float minX = _minX, minY = _minY, maxX = _maxX, maxY = _maxY;
    // Equality counts as outside, so a segment that merely touches a side from without is rejected
    // here.
    if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
        (y1 >= maxY && y2 >= maxY))
        return false;
    // An end inside the box meets it.
    if (aabbcontainsPoint(x1, y1) || aabbcontainsPoint(x2, y2)) return true;
    // Else the segment's line must cross one of the box's edges within it.
    if (x1 == x2) return true; // vertical, within the box's x range and spanning its y range
    // x1 and x2 differ here, so the divisor is not zero. For a box from 0 to 10 and a segment from
    // (-2, 5) to (12, 19), m is 1 and y at the left side is 7, a hit.
    float m = (y2 - y1) / (x2 - x1);
    float y = m * (minX - x1) + y1;
    if (y > minY && y < maxY) return true;
    y = m * (maxX - x1) + y1;
    if (y > minY && y < maxY) return true;
    if (m == 0) return true; // horizontal, spanning the box's x range within its y range
    float x = (minY - y1) / m + x1;
    if (x > minX && x < maxX) return true;
    x = (maxY - y1) / m + x1;
    return x > minX && x < maxX;
}

bool SkeletonBounds::aabbIntersectsSkeleton(SkeletonBounds& bounds) {
    // The comparisons are strict: boxes that merely share an edge or a corner do not intersect.
    return _minX < bounds._maxX && _maxX > bounds._minX && _minY < bounds._maxY && _maxY > bounds._minY;
}

bool SkeletonBounds::containsPoint(Polygon* polygon, float x, float y) {
    if (polygon == nullptr) return false;
    const float* v = polygon->_vertices.buffer();
    size_t n = static_cast<size_t>(polygon->_count) / 2;
    if (n > polygon->_vertices.size() / 2) n = polygon->_vertices.size() / 2;
    bool inside = false;
    // j trails i by one vertex, starting at the last to close the outline. For n = 0 the
    // subtraction wraps, but the body does not run.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = v[i * 2], yi = v[i * 2 + 1], xj = v[j * 2], yj = v[j * 2 + 1];
        // Counts edges crossed to the right of the point. The first test demands ends on different
        // sides of y, so yj - yi cannot be zero and horizontal edges are skipped.
        if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
    }
    return inside;
}

BoundingBoxAttachment* SkeletonBounds::containsPoint(float x, float y) {
    for (size_t i = 0; i < _polygons.size(); ++i)
        if (containsPoint(_polygons[i], x, y)) return _boundingBoxes[i];
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds::intersectsSegment(float x1, float y1, float x2, float y2) {
    for (size_t i = 0; i < _polygons.size(); ++i)
        if (intersectsSegment(_polygons[i], x1, y1, x2, y2)) return _boundingBoxes[i];
    return nullptr;
}

// Tests the outline alone: a segment wholly inside the polygon touches no edge and gives false.
bool SkeletonBounds::intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2) {
    if (polygon == nullptr) return false;
    const float* v = polygon->_vertices.buffer();
    size_t n = static_cast<size_t>(polygon->_count) / 2;
    if (n > polygon->_vertices.size() / 2) n = polygon->_vertices.size() / 2;
    // Proper crossings of the segment with each edge (touching counts).
    auto side = [](float ax, float ay, float bx, float by, float px, float py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float x3 = v[j * 2], y3 = v[j * 2 + 1], x4 = v[i * 2], y4 = v[i * 2 + 1];
        float d1 = side(x1, y1, x2, y2, x3, y3), d2 = side(x1, y1, x2, y2, x4, y4);
        float d3 = side(x3, y3, x4, y4, x1, y1), d4 = side(x3, y3, x4, y4, x2, y2);
        // Two ends strictly on one side of the other line rule out a meeting; a zero passes, which
        // is how touching counts.
        if (((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) || ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0))) continue;
        if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) {
            // Collinear: they meet when their extents overlap.
            if (MathUtil::max(x1, x2) < MathUtil::min(x3, x4) || MathUtil::max(x3, x4) < MathUtil::min(x1, x2) ||
                MathUtil::max(y1, y2) < MathUtil::min(y3, y4) || MathUtil::max(y3, y4) < MathUtil::min(y1, y2))
                continue;
        }
        return true;
    }
    return false;
}

Polygon* SkeletonBounds::getPolygon(BoundingBoxAttachment* attachment) {
    int index = _boundingBoxes.indexOf(attachment);
    return index < 0 || attachment == nullptr ? nullptr : _polygons[static_cast<size_t>(index)];
}

} // namespace spine
