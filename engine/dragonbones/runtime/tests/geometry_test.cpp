// Angles, matrices, transforms and the hit areas of bounding boxes.
#include "engine/dragonbones/runtime/geom/Matrix.h"
#include "engine/dragonbones/runtime/geom/Transform.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dragonBones;

// Feeds hand-picked numbers to the geometry classes and compares the results with values worked
// out beforehand, mostly within small float tolerances. The tests share no state. Angles and
// segments run through tables of rows, with SCOPED_TRACE naming the row that failed. The matrix
// tests check a result and then undo it, by inverting the matrix or by going through a Transform
// and back.
TEST(GeometryTest, NormalizeRadianKeepsAnglesInTheHalfOpenCircle) {
    const float pi = Transform::PI;
    // The rows cover the range (-pi, pi]. An angle may need more than one turn: -7pi/2 plus 2pi is
    // still -3pi/2, and a second turn gives pi/2.
    const struct {
        float angle;
        float expected;
    } rows[] = {
        {0.0f, 0.0f},
        {pi, 3.1415927f},
        {-pi, 3.1415927f},
        {4.0f, 4.0f - 2.0f * pi},
        {-4.0f, -4.0f + 2.0f * pi},
        {1.5f * pi, -0.5f * pi},
        {2.0f * pi, 0.0f},
        {-7.0f * pi / 2.0f, pi / 2.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.angle);
        EXPECT_NEAR(Transform::normalizeRadian(row.angle), row.expected, 1e-6f);
    }
    // Compared exactly, where the table allows a difference of 1e-6.
    EXPECT_EQ(Transform::normalizeRadian(pi), Transform::normalizeRadian(-pi)); // both ends are pi
}

TEST(GeometryTest, ConcatAppliesThisMatrixFirst) {
    // Scale by 2 followed by a quarter turn and a shift.
    Matrix scale(2, 0, 0, 2, 1, 0);
    // Entries are a, b, c, d, tx, ty, with x' = a*x + c*y + tx and y' = b*x + d*y + ty. Applying
    // this matrix before the scale would send (1, 0) to (10, 21) and then (21, 42), so the
    // expected point also proves the order.
    const Matrix turn(0, 1, -1, 0, 10, 20);
    scale.concat(turn);
    Point p;
    scale.transformPoint(1, 0, p);
    // (1, 0) -> scaled (3, 0) -> turned (0, 3) -> shifted (10, 23).
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 23.0f);
    scale.transformPoint(1, 0, p, true);
    EXPECT_FLOAT_EQ(p.x, 0.0f); // a direction ignores the shift
    EXPECT_FLOAT_EQ(p.y, 2.0f);

    Matrix inverse = scale;
    inverse.invert();
    inverse.transformPoint(10, 23, p);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    // The determinant is 1*4 - 2*2 = 0, so no inverse exists and the entries must add up to zero.
    // A matrix left as it was would give 20, an identity 2.
    Matrix singular(1, 2, 2, 4, 5, 6);
    singular.invert();
    EXPECT_EQ(singular.a + singular.b + singular.c + singular.d + singular.tx + singular.ty, 0.0f);
}

TEST(GeometryTest, TransformsRoundTripThroughMatrices) {
    // Fields are x, y, skew, rotation, scaleX, scaleY. With a skew of pi, c = sin(r) and d =
    // -cos(r), so the determinant is -1: a mirror without a negative scale.
    const Transform rows[] = {
        {3, 4, 0, 0, 1, 1},
        {-5, 2, 0.3f, 1.2f, 2, 0.5f},
        {0, 0, Transform::PI, -2.5f, 1, 1}, // a mirror is a skew of pi
    };
    for (const Transform& row : rows) {
        Matrix m;
        row.toMatrix(m);
        // The documented matrix: a = cos(r) sx, b = sin(r) sx, c = -sin(r + k) sy, d = cos(r + k) sy.
        EXPECT_NEAR(m.a, std::cos(row.rotation) * row.scaleX, 1e-5f);
        EXPECT_NEAR(m.c, -std::sin(row.rotation + row.skew) * row.scaleY, 1e-5f);
        // The matrices are compared, not the transforms, because different rotations, skews and
        // scales can describe the same matrix.
        Transform back;
        back.fromMatrix(m);
        Matrix again;
        back.toMatrix(again);
        for (const auto& pair :
             {std::make_pair(m.a, again.a), std::make_pair(m.b, again.b), std::make_pair(m.c, again.c),
              std::make_pair(m.d, again.d), std::make_pair(m.tx, again.tx), std::make_pair(m.ty, again.ty)}) {
            EXPECT_NEAR(pair.first, pair.second, 1e-5f);
        }
    }
}

TEST(GeometryTest, BoundingBoxesAnswerPointsAndSegments) {
    // A rectangle or ellipse is centred on its own origin, so a width of 20 reaches from -10 to
    // 10. The polygon instead carries its corners as flat x, y pairs.
    RectangleBoundingBoxData rectangle;
    rectangle.width = 20;
    rectangle.height = 10;
    EllipseBoundingBoxData ellipse;
    ellipse.width = 20;
    ellipse.height = 10;
    PolygonBoundingBoxData triangle;
    triangle.vertices = {0, 0, 10, 0, 0, 10};
    triangle.x = 0;
    triangle.y = 0;
    triangle.width = 10;
    triangle.height = 10;

    EXPECT_TRUE(rectangle.containsPoint(9, -4));
    EXPECT_FALSE(rectangle.containsPoint(11, 0));
    EXPECT_TRUE(ellipse.containsPoint(0, 4.9f));
    // (9/10)^2 + (4/5)^2 = 1.45, which is more than 1.
    EXPECT_FALSE(ellipse.containsPoint(9, 4)); // inside the rectangle, outside the ellipse
    EXPECT_TRUE(triangle.containsPoint(2, 2));
    // Inside the 10 by 10 bounds but beyond the slanted edge x + y = 10, so a bounds check alone
    // would get it wrong.
    EXPECT_FALSE(triangle.containsPoint(8, 8));

    const struct {
        const char* name;
        const BoundingBoxData* box;
        float xA, yA, xB, yB;
        // Bit 1 means the segment enters the shape, bit 2 that it leaves, so 3 is a full crossing.
        // A segment wholly inside crosses no edge and gives 0.
        int expected;
        Point a, b;
    } rows[] = {
        {"through the rectangle", &rectangle, -20, 0, 20, 0, 3, {-10, 0}, {10, 0}},
        {"into the rectangle", &rectangle, -20, 0, 0, 0, 1, {-10, 0}, {}},
        {"out of the rectangle", &rectangle, 0, 0, 0, 20, 2, {}, {0, 5}},
        {"past the rectangle", &rectangle, -20, 8, 20, 8, 0, {}, {}},
        {"through the ellipse", &ellipse, -20, 0, 20, 0, 3, {-10, 0}, {10, 0}},
        {"into the triangle", &triangle, 2, -5, 2, 2, 1, {2, 0}, {}},
        {"inside the triangle", &triangle, 1, 1, 2, 2, 0, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Point a, b, normals;
        EXPECT_EQ(row.box->intersectsSegment(row.xA, row.yA, row.xB, row.yB, &a, &b, &normals), row.expected);
        if (row.expected & 1) {
            EXPECT_NEAR(a.x, row.a.x, 1e-4f);
            EXPECT_NEAR(a.y, row.a.y, 1e-4f);
        }
        if (row.expected & 2) {
            EXPECT_NEAR(b.x, row.b.x, 1e-4f);
            EXPECT_NEAR(b.y, row.b.y, 1e-4f);
        }
        // The points are optional.
        EXPECT_EQ(row.box->intersectsSegment(row.xA, row.yA, row.xB, row.yB, nullptr, nullptr, nullptr), row.expected);
    }
    // Normals point out of the shape where the segment crosses it.
    Point a, b, normals;
    rectangle.intersectsSegment(-20, 0, 20, 0, &a, &b, &normals);
    // normals.x is the angle at the entry point and normals.y the one at the exit. The left side
    // faces pi, which is the same direction as -pi, hence the absolute value.
    EXPECT_NEAR(std::abs(normals.x), Transform::PI, 1e-5f);
    EXPECT_NEAR(normals.y, 0.0f, 1e-5f);
}
