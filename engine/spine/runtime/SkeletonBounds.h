#pragma once

// The polygons of a skeleton's bounding-box attachments in their current
// pose, for hit tests, with the box around them all.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class BoundingBoxAttachment;
class Skeleton;

class Polygon : public SpineObject {
public:
    Polygon() : _count(0) {}
    // x, y pairs; _count floats of them are in use.
    Vector<float> _vertices;
    int _count;
};

class SkeletonBounds : public SpineObject {
public:
    SkeletonBounds();
    ~SkeletonBounds() override;

    // Takes, in slot order, every slot of an active bone showing a bounding
    // box, with its world polygon; and, when updateAabb, the box around them
    // (all zeros without polygons).
    void update(Skeleton& skeleton, bool updateAabb);

    // Inclusive on all four sides.
    bool aabbcontainsPoint(float x, float y);
    // False for a segment wholly on one side of the box; else whether it
    // meets one of the box's edges or lies inside it.
    bool aabbintersectsSegment(float x1, float y1, float x2, float y2);
    bool aabbIntersectsSkeleton(SkeletonBounds& bounds);

    // Even-odd rule; a null polygon contains nothing.
    bool containsPoint(Polygon* polygon, float x, float y);
    // The first bounding box (in slot order) whose polygon holds the point.
    BoundingBoxAttachment* containsPoint(float x, float y);
    // The first bounding box whose polygon an edge of it crosses.
    BoundingBoxAttachment* intersectsSegment(float x1, float y1, float x2, float y2);
    bool intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2);

    // Null when the box is not among these bounds.
    Polygon* getPolygon(BoundingBoxAttachment* attachment);

    Vector<BoundingBoxAttachment*>& getBoundingBoxes() { return _boundingBoxes; }
    Vector<Polygon*>& getPolygons() { return _polygons; }
    float getMinX() const { return _minX; }
    float getMinY() const { return _minY; }
    float getMaxX() const { return _maxX; }
    float getMaxY() const { return _maxY; }
    float getWidth() const { return _maxX - _minX; }
    float getHeight() const { return _maxY - _minY; }

private:
    Vector<Polygon*> _polygonPool;
    Vector<BoundingBoxAttachment*> _boundingBoxes;
    Vector<Polygon*> _polygons;
    float _minX, _minY, _maxX, _maxY;
};

} // namespace spine
