/*
 * Checks the engine's matrix, vector, quaternion, rectangle and colour types against values worked
 * out by hand. Matrices are stored column by column and act on column vectors, so in a product the
 * right-hand factor applies first; the helpers let expected matrices be written row by row
 * instead. Round trips, such as a matrix times its inverse or compose then decompose, cover cases
 * with no simple closed value. Results are compared exactly where the arithmetic is exact, and
 * with a tolerance where trigonometry or division comes in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Geometry.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/foundation/math/MathBase.h"
#include "engine/foundation/math/Quaternion.h"
#include "engine/foundation/math/Vec2.h"
#include "engine/foundation/math/Vec3.h"
#include "engine/foundation/math/Vec4.h"

using namespace engine;

namespace {

// Takes rows as written on paper and stores them by column: row r, column c goes to index c * 4 +
// r. For example rows[0][3], the x translation, lands in m[12].
Mat4 fromRows(const float (&rows)[4][4]) {
    Mat4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[c * 4 + r] = rows[r][c];
        }
    }
    return out;
}

// The tolerance applies to each element separately; passing 0 demands equal values.
void expectMatNear(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
    }
}

void expectMatEq(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.m[i], b.m[i]) << "element " << i;
    }
}

// The axis may have any length except zero, since the sine is divided by that length. A turn of 90
// degrees about z gives z and w of about 0.7071 each.
Quaternion axisAngle(float x, float y, float z, float degrees) {
    const float n = std::sqrt(x * x + y * y + z * z);
    const float h = degrees * MATH_RAD_PER_DEG * 0.5f;
    const float s = std::sin(h) / n;
    return Quaternion(x * s, y * s, z * s, std::cos(h));
}

} // namespace

// Matrices and quaternions start as the identity, so they can be composed at once, while vectors,
// rectangles and colours start at zero, alpha included.
TEST(MathDefaults, ConstructorsAndLayout) {
    EXPECT_EQ(Vec2().x, 0.0f);
    EXPECT_EQ(Vec4().w, 0.0f);
    const Quaternion q;
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    expectMatEq(Mat4(), Mat4::IDENTITY);
    const Rect r(1, 2, 3, 4);
    EXPECT_EQ(r.origin.x, 1.0f);
    EXPECT_EQ(r.size.height, 4.0f);
    EXPECT_EQ(Rect().size.width, 0.0f);
    const Color4B c;
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(Color4F().a, 0.0f);
    // Plain value types: no hidden fields.
    EXPECT_EQ(sizeof(Mat4), 16 * sizeof(float));
    EXPECT_EQ(sizeof(Rect), 4 * sizeof(float));
    EXPECT_EQ(sizeof(Color4B), 4u);
}

// Checks that the result is m1 times m2 in that order. The first element of a·b, for instance, is
// 1·2 + 2·0 + 3·1 + 4·0 = 5.
TEST(Mat4Test, MultiplyTable) {
    const Mat4 a = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    const Mat4 b = fromRows({{2, 0, 0, 1}, {0, 3, 0, 2}, {1, 0, 4, 3}, {0, 0, 0, 1}});
    // a·b computed by hand, row by row.
    const Mat4 ab = fromRows({{5, 6, 12, 18}, {17, 18, 28, 46}, {29, 30, 44, 74}, {41, 42, 60, 102}});
    struct Case {
        const char* name;
        Mat4 m1, m2, expected;
    };
    const std::vector<Case> cases = {
        {"a*b", a, b, ab},
        {"identity*a", Mat4::IDENTITY, a, a},
        {"a*identity", a, Mat4::IDENTITY, a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 out;
        Mat4::multiply(c.m1, c.m2, &out);
        expectMatEq(out, c.expected);
    }
    // In place, aliasing either operand.
    Mat4 x = a;
    // The output is also an operand, so the product has to be finished, or the operand saved,
    // before it is overwritten.
    Mat4::multiply(x, b, &x);
    expectMatEq(x, ab);
    Mat4 y = b;
    Mat4::multiply(a, y, &y);
    expectMatEq(y, ab);
    Mat4 z = a;
    // The member form multiplies on the right: z becomes z·b.
    z.multiply(b);
    expectMatEq(z, ab);
}

// Each call multiplies the new transform on the right. The point (1,1,1) is scaled to (2,3,4) and
// then moved to (12,23,34); the opposite order would give (22,63,124).
TEST(Mat4Test, NewTransformAppliesFirst) {
    // translate then scale: the point is scaled first, then translated.
    Mat4 m;
    m.translate(10, 20, 30);
    m.scale(2, 3, 4);
    Vec3 p;
    p.transformMat4(Vec3(1, 1, 1), m);
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    EXPECT_FLOAT_EQ(p.z, 34);

    Mat4 r;
    r.translate(Vec3(5, 0, 0));
    // The rotation turns (1,0,0) into (0,1,0), and the earlier translation then moves it to
    // (5,1,0).
    r.rotate(axisAngle(0, 0, 1, 90));
    p.transformMat4(Vec3(1, 0, 0), r);
    EXPECT_NEAR(p.x, 5, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
}

TEST(Mat4Test, CreateFunctions) {
    Mat4 s;
    Mat4::createScale(2, 3, 4, &s);
    expectMatEq(s, fromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}));
    Mat4 t;
    Mat4::createTranslation(Vec3(7, 8, 9), &t);
    // The translation occupies the fourth column, which is elements 12 to 14 in this storage
    // order.
    EXPECT_EQ(t.m[12], 7);
    EXPECT_EQ(t.m[13], 8);
    EXPECT_EQ(t.m[14], 9);
    EXPECT_EQ(t.m[15], 1);
    Mat4 r;
    Mat4::createRotation(axisAngle(0, 0, 1, 90), &r);
    // Compared with a tolerance, because the cosine of 90 degrees does not come out as exactly
    // zero in float.
    expectMatNear(r, fromRows({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));
    Mat4 tr = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    tr.transpose();
    expectMatEq(tr, fromRows({{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}}));
}

// Multiplies each matrix by its inverse and expects the identity. The perspective and general
// cases have a last row other than 0,0,0,1, so a shortcut meant for affine matrices would fail on
// them.
TEST(Mat4Test, InverseTable) {
    Mat4 affine;
    affine.translate(1, -2, 3);
    affine.rotate(axisAngle(1, 2, 3, 40));
    affine.scale(2, 0.5f, 4);
    Mat4 persp;
    Mat4::createPerspective(60, 1.5f, 0.1f, 100, &persp);
    const std::vector<std::pair<const char*, Mat4>> cases = {
        {"identity", Mat4::IDENTITY},
        {"affine", affine},
        {"perspective", persp},
        {"general", fromRows({{2, 0, 1, 3}, {1, 3, 0, 1}, {0, 1, 4, 2}, {1, 0, 2, 5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Mat4 inv = c.second;
        ASSERT_TRUE(inv.inverse());
        Mat4 prod;
        Mat4::multiply(c.second, inv, &prod);
        expectMatNear(prod, Mat4::IDENTITY, 1e-4f);
        // The tolerance of zero requires getInversed() to give the same numbers as inverting in
        // place.
        expectMatNear(c.second.getInversed(), inv, 0);
    }
}

TEST(Mat4Test, SingularInverseLeavesMatrixUnchanged) {
    Mat4 zero;
    for (float& v : zero.m) v = 0;
    // The second row is twice the first, so the determinant is zero although most elements are
    // not.
    const Mat4 rankTwo = fromRows({{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    for (const Mat4& m : {zero, rankTwo}) {
        Mat4 copy = m;
        EXPECT_FALSE(copy.inverse());
        expectMatEq(copy, m);
        // getInversed() has no way to report failure: for a singular matrix it returns the matrix
        // itself. Callers who need to know have to use inverse() and its result.
        expectMatEq(m.getInversed(), m);
    }
}

TEST(Mat4Test, Determinant) {
    EXPECT_FLOAT_EQ(Mat4::IDENTITY.determinant(), 1);
    // Expanding along the first row gives 2·50 + 1·10 - 3·14 = 68; the zero element adds nothing.
    EXPECT_FLOAT_EQ(fromRows({{2, 0, 1, 3}, {1, 3, 0, 1}, {0, 1, 4, 2}, {1, 0, 2, 5}}).determinant(), 68);
    Mat4 s;
    Mat4::createScale(2, 3, -4, &s);
    // For a scale the determinant is the product of the factors, 2·3·(-4) = -24; the negative sign
    // marks a mirroring.
    EXPECT_FLOAT_EQ(s.determinant(), -24);
}

// Composes translation, rotation and scale in that order and expects decompose to return the same
// parts. The half turns about x, y and z each make a different quaternion component the largest.
// In the mirrored case the negative sign is expected on the z scale.
TEST(Mat4Test, DecomposeRoundTrip) {
    struct Case {
        Vec3 scale;
        Quaternion rot;
        Vec3 trans;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1}, Quaternion(), {0, 0, 0}},
        {{2, 3, 4}, axisAngle(0, 0, 1, 30), {1, 2, 3}},
        {{0.5f, 0.5f, 2}, axisAngle(1, 1, 0, 170), {-4, 0, 9}}, // trace near zero
        {{1, 2, 1}, axisAngle(1, 0, 0, 180), {0, 0, 0}},        // X dominant
        {{1, 1, 3}, axisAngle(0, 1, 0, 180), {0, 0, 0}},        // Y dominant
        {{2, 1, 1}, axisAngle(0, 0, 1, 180), {0, 0, 0}},        // Z dominant
        {{1, 1, -2}, axisAngle(0, 1, 0, 45), {5, 6, 7}},        // negative determinant
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Mat4 m;
        m.translate(c.trans);
        m.rotate(c.rot);
        m.scale(c.scale.x, c.scale.y, c.scale.z);
        Vec3 s, t;
        Quaternion q;
        ASSERT_TRUE(m.decompose(&s, &q, &t));
        EXPECT_NEAR(s.x, c.scale.x, 1e-5);
        EXPECT_NEAR(s.y, c.scale.y, 1e-5);
        EXPECT_NEAR(s.z, c.scale.z, 1e-5);
        // Exact comparison works because the later rotation and scale leave the fourth column as
        // it was.
        EXPECT_EQ(t.x, c.trans.x);
        EXPECT_EQ(t.y, c.trans.y);
        EXPECT_EQ(t.z, c.trans.z);
        // q and -q are the same rotation.
        const float sign = (q.w * c.rot.w + q.x * c.rot.x + q.y * c.rot.y + q.z * c.rot.z) < 0 ? -1 : 1;
        // The sign flip brings the result into the same half as the expected quaternion, since
        // either of the two is a correct answer.
        EXPECT_NEAR(sign * q.x, c.rot.x, 1e-4);
        EXPECT_NEAR(sign * q.y, c.rot.y, 1e-4);
        EXPECT_NEAR(sign * q.z, c.rot.z, 1e-4);
        EXPECT_NEAR(sign * q.w, c.rot.w, 1e-4);
    }
}

// A y scale of 0 leaves no direction in the second column, so the rotation cannot be recovered and
// the call fails. The scale is still written by then; the starting values -1 and 9 show which
// outputs were touched.
TEST(Mat4Test, DecomposeZeroColumnAndNullOutputs) {
    Mat4 m;
    Mat4::createScale(2, 0, 3, &m);
    m.m[12] = 4;
    Vec3 s(-1, -1, -1), t;
    Quaternion q(9, 9, 9, 9);
    EXPECT_FALSE(m.decompose(&s, &q, &t));
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(q.x, 9); // untouched
    // Without a request for the rotation, the zero scale is no obstacle and the call succeeds.
    EXPECT_TRUE(m.decompose(&s, nullptr, &t));
    EXPECT_EQ(t.x, 4);
    EXPECT_TRUE(m.decompose(nullptr, nullptr, nullptr));
    m.getTranslation(nullptr);
    Vec3 tr;
    m.getTranslation(&tr);
    EXPECT_EQ(tr.x, 4);
}

TEST(Mat4Test, Perspective) {
    Mat4 p;
    // A 90 degree field of view gives 1 / tan(45°) = 1 for y and, with aspect 2, 0.5 for x. Depth
    // uses -(11 + 1) / (11 - 1) = -1.2 and -2·11·1 / (11 - 1) = -2.2, and the -1 in m[11] copies
    // -z into w for the division.
    Mat4::createPerspective(90, 2, 1, 11, &p);
    Mat4 expected;
    for (float& v : expected.m) v = 0;
    expected.m[0] = 0.5f;
    expected.m[5] = 1;
    expected.m[10] = -1.2f;
    expected.m[11] = -1;
    expected.m[14] = -2.2f;
    expectMatNear(p, expected, 1e-6f);

    // Near plane maps to -1, far plane to +1.
    Vec3 v;
    // At z = -1 the depth is (1.2 - 2.2) / 1 = -1; at z = -11 it is (13.2 - 2.2) / 11 = 1.
    v.transformMat4(Vec3(0, 0, -1), p);
    EXPECT_NEAR(v.z, -1, 1e-5);
    v.transformMat4(Vec3(0, 0, -11), p);
    EXPECT_NEAR(v.z, 1, 1e-5);

    // Undefined tangent: the destination is left as it was.
    for (float fov : {0.0f, 180.0f, 360.0f}) {
        // Filled with distinct values, so that a write to any element would be noticed.
        Mat4 untouched = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
        const Mat4 before = untouched;
        Mat4::createPerspective(fov, 1, 1, 10, &untouched);
        expectMatEq(untouched, before);
    }
}

TEST(Mat4Test, Orthographic) {
    Mat4 o;
    // Maps x from 0..200 and y from 0..100 to -1..1, so the centre (100, 50) goes to 0. The view
    // looks along negative z: the near distance -1 lies at z = 1 and maps to depth -1.
    Mat4::createOrthographicOffCenter(0, 200, 0, 100, -1, 1, &o);
    const struct {
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {-1, -1, 0}},
        {{200, 100, 0}, {1, 1, 0}},
        {{100, 50, 1}, {0, 0, -1}},
        {{100, 50, -1}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Vec3 v;
        v.transformMat4(c.in, o);
        EXPECT_NEAR(v.x, c.out.x, 1e-6);
        EXPECT_NEAR(v.y, c.out.y, 1e-6);
        EXPECT_NEAR(v.z, c.out.z, 1e-6);
    }
    EXPECT_EQ(o.m[15], 1);
    EXPECT_EQ(o.m[1], 0);
}

TEST(Mat4Test, TransformVector) {
    Mat4 m;
    m.translate(10, 20, 30);
    m.scale(2, 2, 2);
    Vec3 out;
    m.transformVector(Vec3(1, 2, 3), &out); // direction: no translation
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 4);
    EXPECT_FLOAT_EQ(out.z, 6);
    // The fourth argument is w. With 1 the translation counts, so (1,2,3) becomes (12,24,36); the
    // form without it acts as w = 0.
    m.transformVector(1, 2, 3, 1, &out);
    EXPECT_FLOAT_EQ(out.x, 12);
    EXPECT_FLOAT_EQ(out.z, 36);
}

// A transformed w of zero would make the division produce infinities, so the vector is used
// undivided and x stays 3. With w = 2, the point (4,6,8) is halved to (2,3,4).
TEST(Vec3Test, TransformMat4DividesByOneWhenWIsZero) {
    Mat4 m;
    m.m[15] = 0; // w' = 0 for the origin
    m.m[12] = 3;
    Vec3 v;
    v.transformMat4(Vec3(0, 0, 0), m);
    EXPECT_EQ(v.x, 3);
    Mat4 half;
    half.m[15] = 2;
    v.transformMat4(Vec3(4, 6, 8), half);
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.z, 4);
}

// A vector with no usable length is left unchanged instead of being divided by it; (3,0,4) has
// length 5 and becomes (0.6, 0, 0.8).
TEST(Vec3Test, NormalizeAndProducts) {
    const struct {
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 1, 0}, {0, 1, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{1e-38f, 0, 0}, {1e-38f, 0, 0}}, // length below the tolerance
    };
    for (const auto& c : cases) {
        Vec3 v = c.in;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
        EXPECT_FLOAT_EQ(v.z, c.out.z);
    }
    Vec3 a(1, 2, 3);
    EXPECT_EQ(a.dot(Vec3(4, 5, 6)), 32);
    // Multiplies component by component, so z becomes 3·4 = 12.
    a.multiply(Vec3(2, 3, 4));
    EXPECT_EQ(a.z, 12);
    Vec3 d;
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &d);
    EXPECT_EQ(d.x, 4);
    EXPECT_EQ(d.z, 2);
}

// Compares rotating directly by a quaternion with the matrix built from its normalised form. For
// (0,0,0,2) that form is the identity, so the vector has to come back the same and not scaled by
// the quaternion's length.
TEST(Vec3Test, TransformQuatMatchesRotationMatrix) {
    const Quaternion qs[] = {axisAngle(0, 0, 1, 90), axisAngle(1, 2, 3, 33),
                             Quaternion(0, 0, 0, 2) /* non-unit: still a pure rotation */};
    for (const auto& q : qs) {
        Mat4 r;
        Quaternion unit = q;
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        unit.set(q.x / n, q.y / n, q.z / n, q.w / n);
        Mat4::createRotation(unit, &r);
        Vec3 expected;
        expected.transformMat4(Vec3(1, -2, 5), r);
        Vec3 v(1, -2, 5);
        v.transformQuat(q);
        EXPECT_NEAR(v.x, expected.x, 1e-5);
        EXPECT_NEAR(v.y, expected.y, 1e-5);
        EXPECT_NEAR(v.z, expected.z, 1e-5);
    }
}

TEST(QuaternionTest, MultiplyAndEuler) {
    Quaternion out;
    // Turns about the same axis add up, so 30 and 60 degrees have to equal 90.
    Quaternion::multiply(axisAngle(0, 0, 1, 30), axisAngle(0, 0, 1, 60), &out);
    const Quaternion ninety = axisAngle(0, 0, 1, 90);
    EXPECT_NEAR(out.z, ninety.z, 1e-6);
    EXPECT_NEAR(out.w, ninety.w, 1e-6);
    // i·j = k
    Quaternion::multiply(Quaternion(1, 0, 0, 0), Quaternion(0, 1, 0, 0), &out);
    // The sign checks the operand order, because j·i would give -k.
    EXPECT_EQ(out.z, 1);
    EXPECT_EQ(out.w, 0);

    const struct {
        Quaternion q;
        Vec3 euler;
    } cases[] = {
        {Quaternion(), {0, 0, 0}},
        {Quaternion(0.5f, 0.5f, 0.5f, 0.5f), {0, 90, 90}},      // test exactly 0.5
        {Quaternion(0.5f, -0.5f, 0.5f, -0.5f), {0, -270, -90}}, // test exactly -0.5
        {axisAngle(1, 0, 0, 30), {30, 0, 0}},
        {axisAngle(0, 1, 0, 40), {0, 40, 0}},
        {axisAngle(0, 0, 1, 50), {0, 0, 50}},
    };
    for (const auto& c : cases) {
        Vec3 e;
        // Angles come out in degrees and are not brought into the range of ±180: the -0.5 case
        // expects -270 for y, not the equivalent 90.
        Quaternion::toEuler(c.q, &e);
        EXPECT_NEAR(e.x, c.euler.x, 1e-3);
        EXPECT_NEAR(e.y, c.euler.y, 1e-3);
        EXPECT_NEAR(e.z, c.euler.z, 1e-3);
    }
}

// Edges belong to the rectangle: the corner (40, 60) is inside, and rectangles that just touch
// count as intersecting.
TEST(GeometryTest, RectQueries) {
    const Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.getMinX(), 10);
    EXPECT_EQ(r.getMaxX(), 40);
    EXPECT_EQ(r.getMinY(), 20);
    EXPECT_EQ(r.getMaxY(), 60);
    const struct {
        Vec2 p;
        bool inside;
    } points[] = {{{10, 20}, true},      {{40, 60}, true},     {{25, 30}, true},
                  {{40.01f, 30}, false}, {{9.99f, 30}, false}, {{25, 60.01f}, false}};
    for (const auto& c : points) {
        EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    const struct {
        Rect other;
        bool hit;
    } rects[] = {{{40, 20, 5, 5}, true},  // shares the right edge
                 {{0, 60, 100, 1}, true}, // shares the top edge
                 {{41, 20, 5, 5}, false},
                 {{0, 0, 5, 5}, false},
                 {{15, 25, 1, 1}, true}};
    for (const auto& c : rects) {
        EXPECT_EQ(r.intersectsRect(c.other), c.hit);
        // The test is repeated with the roles swapped, since the answer must not depend on which
        // rectangle asks.
        EXPECT_EQ(c.other.intersectsRect(r), c.hit);
    }
    Rect m(0, 0, 10, 10);
    // The result spans both rectangles: x runs from -5 to max(10, 25) = 25, giving width 30, while
    // y stays 0..10 because 5..7 lies inside it.
    m.merge(Rect(-5, 5, 30, 2));
    EXPECT_EQ(m.origin.x, -5);
    EXPECT_EQ(m.origin.y, 0);
    EXPECT_EQ(m.size.width, 30);
    EXPECT_EQ(m.size.height, 10);
    Rect a;
    a = r;
    EXPECT_EQ(a.size.height, 40);
    a.setRect(1, 2, 3, 4);
    EXPECT_EQ(a.getMaxY(), 6);
    Size s(3, 4);
    const Size d = s * 2;
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.height, 8);
    s.setSize(7, 8);
    EXPECT_EQ(s.width, 7);
}

// The float constants are values in their own right, not converted bytes: ORANGE has green 127 in
// bytes but 0.5 in float, whereas 127 / 255 is about 0.498.
TEST(ColorTest, NamedConstants) {
    struct Row {
        const char* name;
        Color3B c3;
        Color4B c4;
        Color4F f4;
        Color3B e3;
        Color4B e4;
        Color4F ef;
    };
    const Row rows[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, {255, 255, 255}, {255, 255, 255, 255}, {1, 1, 1, 1}},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, {255, 255, 0}, {255, 255, 0, 255}, {1, 1, 0, 1}},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, {0, 255, 0}, {0, 255, 0, 255}, {0, 1, 0, 1}},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, {0, 0, 255}, {0, 0, 255, 255}, {0, 0, 1, 1}},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, {255, 0, 0}, {255, 0, 0, 255}, {1, 0, 0, 1}},
        {"MAGENTA",
         Color3B::MAGENTA,
         Color4B::MAGENTA,
         Color4F::MAGENTA,
         {255, 0, 255},
         {255, 0, 255, 255},
         {1, 0, 1, 1}},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, {0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 1}},
        {"ORANGE",
         Color3B::ORANGE,
         Color4B::ORANGE,
         Color4F::ORANGE,
         {255, 127, 0},
         {255, 127, 0, 255},
         {1, 0.5f, 0, 1}},
        {"GRAY",
         Color3B::GRAY,
         Color4B::GRAY,
         Color4F::GRAY,
         {166, 166, 166},
         {166, 166, 166, 255},
         {0.65f, 0.65f, 0.65f, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.c3.r, r.e3.r);
        EXPECT_EQ(r.c3.g, r.e3.g);
        EXPECT_EQ(r.c3.b, r.e3.b);
        EXPECT_EQ(r.c4.r, r.e4.r);
        EXPECT_EQ(r.c4.g, r.e4.g);
        EXPECT_EQ(r.c4.b, r.e4.b);
        EXPECT_EQ(r.c4.a, r.e4.a);
        // Goes through operator!=, which compares exactly, so the expected floats have to match to
        // the last bit.
        EXPECT_FALSE(r.f4 != r.ef);
    }
}

TEST(ColorTest, Color4FFromBytesAndInequality) {
    const Color4F f(Color4B(255, 127, 0, 255));
    EXPECT_EQ(f.r, 1.0f);
    EXPECT_NEAR(f.g, 0.498f, 1e-3);
    EXPECT_EQ(f.b, 0.0f);
    EXPECT_EQ(f.a, 1.0f);
    // Exact comparison: any single component differing counts.
    for (int i = 0; i < 4; ++i) {
        // The next line indexes from r through the other components, which relies on r, g, b and a
        // being four consecutive floats. The new value is the largest float below 1, the smallest
        // possible difference on that side.
        Color4F g = Color4F::WHITE;
        (&g.r)[i] = std::nextafter(1.0f, 0.0f);
        EXPECT_TRUE(g != Color4F::WHITE) << i;
    }
    EXPECT_FALSE(Color4F(1, 1, 1, 1) != Color4F::WHITE);
}

TEST(MathFunctions, LerpAndHashCombine) {
    EXPECT_EQ(lerp(2, 10, 0), 2);
    EXPECT_EQ(lerp(2, 10, 1), 10);
    // A quarter of the way from 2 to 10 is 2 + 8·0.25 = 4.
    EXPECT_EQ(lerp(2, 10, 0.25f), 4);
    uint64_t seed = 0;
    hash_combine(seed, 1);
    // With a seed of 0 both shifted terms vanish, which leaves the value itself plus the constant.
    EXPECT_EQ(seed, 1 + 0x9e3779b9ULL);
    uint64_t seed2 = 0x8000000000000001ULL;
    // Shifting this seed left by 6 leaves 0x40, as the top bit drops out, and shifting it right by
    // 2 gives 0x2000000000000000. A 32-bit seed would lose the high part.
    hash_combine(seed2, 5);
    // Shifts are on 64-bit words: the high bit shifts out to the left.
    EXPECT_EQ(seed2, 0x8000000000000001ULL ^
                         (5 + 0x9e3779b9ULL + (0x8000000000000001ULL << 6) + (0x8000000000000001ULL >> 2)));
    // Order matters.
    uint64_t ab = 0, ba = 0;
    hash_combine(ab, 1);
    hash_combine(ab, 2);
    hash_combine(ba, 2);
    hash_combine(ba, 1);
    EXPECT_NE(ab, ba);
}
