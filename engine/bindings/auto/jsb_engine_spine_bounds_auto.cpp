// Skeleton bounds and their polygons: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

#include <cstdint>

using spine::BoundingBoxAttachment;
using spine::Polygon;
using spine::SkeletonBounds;

JSB_SHARED_CLASS_ROWS(engine_spine, SkeletonBounds, spine::SkeletonBounds)
JSB_SHARED_CLASS_ROWS(engine_spine, Polygon, spine::Polygon)

namespace {

// The polygon forms test one polygon: without one there is nothing to test.
uint32_t needsPolygon(Polygon* polygon) { return polygon == nullptr ? 1 : 0; }

} // namespace

// ---- SkeletonBounds: the overloads differ by count; the searches answer the
// first bounding box hit, or null.
JSB_METHOD(engine_spine, SkeletonBounds, "getHeight", getHeight, &SkeletonBounds::getHeight)
JSB_METHOD(engine_spine, SkeletonBounds, "aabbintersectsSegment", aabbintersectsSegment,
           &SkeletonBounds::aabbintersectsSegment)
JSB_METHOD(engine_spine, SkeletonBounds, "getWidth", getWidth, &SkeletonBounds::getWidth)
JSB_METHOD(engine_spine, SkeletonBounds, "aabbcontainsPoint", aabbcontainsPoint, &SkeletonBounds::aabbcontainsPoint)
JSB_METHOD(engine_spine, SkeletonBounds, "intersectsSegment", intersectsSegment,
           jsb::checked([](Polygon* polygon, float, float, float, float) { return needsPolygon(polygon); },
                        [](SkeletonBounds* b, Polygon* polygon, float x1, float y1, float x2, float y2) {
                            return b->intersectsSegment(polygon, x1, y1, x2, y2);
                        }),
           [](SkeletonBounds* b, float x1, float y1, float x2, float y2) {
               return b->intersectsSegment(x1, y1, x2, y2);
           })
JSB_METHOD(
    engine_spine, SkeletonBounds, "containsPoint", containsPoint,
    [](SkeletonBounds* b, float x, float y) { return b->containsPoint(x, y); },
    jsb::checked([](Polygon* polygon, float, float) { return needsPolygon(polygon); },
                 [](SkeletonBounds* b, Polygon* polygon, float x, float y) { return b->containsPoint(polygon, x, y); }))
JSB_METHOD(engine_spine, SkeletonBounds, "getPolygon", getPolygon, &SkeletonBounds::getPolygon)
