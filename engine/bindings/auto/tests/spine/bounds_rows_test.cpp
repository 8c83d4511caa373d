// Skeleton bounds from script: the box around the bounding boxes, the
// searches that answer the first box hit, and the tests of one polygon.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineBoundsRows = spinetest::AttachmentKindsTest;

// The box has its corners at (0, 0) and (10, 10). Its edges count as inside, so both corners are
// contained while (10.5, 0) is not.
TEST_F(SpineBoundsRows, TheBoxAroundTheBoundingBoxesIsInclusive) {
    exposeBounds();
    // The first segment crosses the box at y = 5; the second ends at (-1, -1), short of the
    // nearest corner.
    const char* const cases[][2] = {
        {"[bounds.getWidth().toFixed(4), bounds.getHeight().toFixed(4)].join()", "10.0000,10.0000"},
        {"[bounds.aabbcontainsPoint(10, 10), bounds.aabbcontainsPoint(0, 0), bounds.aabbcontainsPoint(10.5, 0)]"
         ".join()",
         "true,true,false"},
        {"[bounds.aabbintersectsSegment(-5, 5, 15, 5), bounds.aabbintersectsSegment(-5, -5, -1, -1)].join()",
         "true,false"},
    };
    // The script text is printed on failure, as the rows share one line.
    for (const auto& c : cases) EXPECT_EQ(run(c[0]), c[1]) << c[0];
}

// The number of arguments chooses the form. Searches answer an attachment or null, polygon tests
// answer true or false.
TEST_F(SpineBoundsRows, SearchesAnswerTheBoundingBoxAndPolygonsAnswerBooleans) {
    exposeBounds();
    // The polygon is kept in a global so that the rows can check that asking again gives the same
    // object.
    ASSERT_TRUE(evalOk("var box = kinds.BoundingBoxAttachment, poly = bounds.getPolygon(box);"));
    // A search that finds nothing shows as an empty place, since `join` drops null, while a failed
    // polygon test shows as "false".
    const char* const cases[][2] = {
        // By count: two numbers search, a polygon and two test it.
        {"[bounds.containsPoint(5, 5) === box, bounds.containsPoint(5, 5) === bounds.containsPoint(1, 1),"
         " bounds.containsPoint(20, 20)].join()",
         "true,true,"},
        {"[poly instanceof spine.Polygon, bounds.getPolygon(box) === poly, bounds.containsPoint(poly, 5, 5),"
         " bounds.containsPoint(poly, 20, 20)].join()",
         "true,true,true,false"},
        {"[bounds.intersectsSegment(-5, 5, 15, 5) === box, bounds.intersectsSegment(20, 20, 30, 30),"
         " bounds.intersectsSegment(poly, -5, 5, 15, 5), bounds.intersectsSegment(poly, 20, 20, 30, 30)].join()",
         "true,,true,false"},
        // A box that is not among the bounds has no polygon.
        {"[bounds.getPolygon(null), bounds.getPolygon(box.copy())].join()", ","},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c[0]), c[1]) << c[0];
}

// Null or undefined in place of the polygon is reported as a bad argument. An object of another
// class matches no form at all and is reported by count.
TEST_F(SpineBoundsRows, PolygonFormsRefuseAMissingOrForeignPolygon) {
    exposeBounds();
    struct Case {
        const char* call;
        const char* text;
    };
    // The line break at the end of two texts makes sure that the message stops after the count,
    // with no expected number following.
    const Case cases[] = {
        {"bounds.containsPoint(null, 1, 1)",
         "js_engine_spine_SkeletonBounds_containsPoint : Error processing arguments"},
        {"bounds.intersectsSegment(undefined, 1, 1, 2, 2)",
         "js_engine_spine_SkeletonBounds_intersectsSegment : Error processing arguments"},
        {"bounds.containsPoint(kinds.BoundingBoxAttachment, 1, 1)", "wrong number of arguments: 3\n"},
        {"bounds.intersectsSegment({}, 1, 1, 2, 2)", "wrong number of arguments: 5\n"},
        {"bounds.getPolygon(kinds.MeshAttachment)",
         "js_engine_spine_SkeletonBounds_getPolygon : Error processing arguments"},
    };
    for (const Case& c : cases) {
        // The whole output is kept so that a failing row can print it beside its call.
        const std::string err = errorsOf(c.call);
        EXPECT_NE(err.find(c.text), std::string::npos) << c.call << "\n" << err;
    }
}

} // namespace
