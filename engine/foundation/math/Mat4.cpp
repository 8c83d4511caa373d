/*
 * Builds, combines, inverts and takes apart 4x4 float matrices that act on column vectors. The
 * static create functions write their result through dst, and rotate, scale and translate build
 * such a matrix in a local and multiply it onto the right of this one. The determinant and the
 * inverse work from one shared set of 2x2 sub-determinants, and decompose reads the sign of the
 * determinant to detect a mirrored basis. Results are gathered in locals before the matrix is
 * overwritten wherever source and target can be the same object.
 */
#include "engine/foundation/math/Mat4.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/math/MathBase.h"

namespace engine {

// Constant-initialised: default-constructed matrices of other static objects may copy it.
const Mat4 Mat4::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          1.0f);

// m is an array member, so sizeof covers all sixteen floats; the copy constructor, assignment and
// setIdentity rely on that.
void Mat4::set(const Mat4& other) { std::memcpy(m, other.m, sizeof(m)); }

// The view looks down -z and depth lands in -1..1 after the divide by w. With zNear 1 and zFar 3,
// m[10] is -2 and m[14] is -3: z = -1 gives -1/1 = -1, and z = -3 gives 3/3 = 1. zNear and zFar
// must differ and aspectRatio must not be zero.
void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst) {
    const float theta = fieldOfView * MATH_RAD_PER_DEG * 0.5f;
    // A field of view of 0 gives theta 0 and ends here, with dst still holding whatever it held
    // before.
    if (std::fabs(std::fmod(theta, MATH_PIOVER2)) < MATH_EPSILON) {
        return; // the tangent is undefined
    }
    const float factor = 1.0f / std::tan(theta);
    const float range = zFar - zNear;
    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    dst->m[10] = -(zNear + zFar) / range;
    // Puts -z into w, which makes distant points shrink in the divide; m[15] has to stay zero for
    // this.
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFar * zNear / range;
}

// Maps the box linearly onto -1..1 per axis, with w left at 1. For left 0 and right 800, m[0] is
// 0.0025 and m[12] is -1, so x = 800 becomes 2 - 1 = 1. The two bounds of each pair must differ,
// since their difference is a divisor.
void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                       Mat4* dst) {
    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}

void Mat4::createScale(float x, float y, float z, Mat4* dst) {
    dst->set(IDENTITY);
    dst->m[0] = x;
    dst->m[5] = y;
    dst->m[10] = z;
}

void Mat4::createTranslation(const Vec3& t, Mat4* dst) {
    dst->set(IDENTITY);
    dst->m[12] = t.x;
    dst->m[13] = t.y;
    dst->m[14] = t.z;
}

// Expects a unit quaternion, as nothing here normalises it. For a quarter turn about z, (0, 0,
// 0.7071, 0.7071), zz2 and wz2 are both 1, so m[0] = 0 and m[1] = 1: the x axis lands on y.
void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;
    float* m = dst->m;
    m[0] = 1.0f - yy2 - zz2;
    m[1] = xy2 + wz2;
    m[2] = xz2 - wy2;
    m[3] = 0.0f;
    m[4] = xy2 - wz2;
    m[5] = 1.0f - xx2 - zz2;
    m[6] = yz2 + wx2;
    m[7] = 0.0f;
    m[8] = xz2 + wy2;
    m[9] = yz2 - wx2;
    m[10] = 1.0f - xx2 - yy2;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    const float* a = m1.m;
    const float* b = m2.m;
    // The product is collected here because dst may be m1 or m2, whose elements are still read in
    // later passes.
    float r[16];
    // Each pass computes one result column: m1 applied to the same column of m2.
    for (int c = 0; c < 4; ++c) {
        const float b0 = b[c * 4 + 0];
        const float b1 = b[c * 4 + 1];
        const float b2 = b[c * 4 + 2];
        const float b3 = b[c * 4 + 3];
        r[c * 4 + 0] = a[0] * b0 + a[4] * b1 + a[8] * b2 + a[12] * b3;
        r[c * 4 + 1] = a[1] * b0 + a[5] * b1 + a[9] * b2 + a[13] * b3;
        r[c * 4 + 2] = a[2] * b0 + a[6] * b1 + a[10] * b2 + a[14] * b3;
        r[c * 4 + 3] = a[3] * b0 + a[7] * b1 + a[11] * b2 + a[15] * b3;
    }
    std::memcpy(dst->m, r, sizeof(r));
}

void Mat4::rotate(const Quaternion& q) {
    Mat4 r(IDENTITY);
    createRotation(q, &r);
    multiply(*this, r, this);
}

// The existing translation is not scaled: after translate(5, 0, 0) and scale(2, 2, 2), x = 1 goes
// to 2 and then to 7.
void Mat4::scale(float x, float y, float z) {
    Mat4 s(IDENTITY);
    createScale(x, y, z, &s);
    multiply(*this, s, this);
}

// The offset passes through the current axes: on a matrix scaled by 2, translate(3, 0, 0) adds 6
// to m[12].
void Mat4::translate(float x, float y, float z) {
    Mat4 t(IDENTITY);
    createTranslation(Vec3(x, y, z), &t);
    multiply(*this, t, this);
}

void Mat4::transpose() {
    const float t[16] = {m[0], m[4], m[8],  m[12], m[1], m[5], m[9],  m[13],
                         m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
    std::memcpy(m, t, sizeof(t));
}

namespace {

// The twelve 2x2 sub-determinants of the upper (a) and lower (b) halves.
struct SubDeterminants {
    // Taken from m[0..7], columns 0 and 1, for the row pairs 01, 02, 03, 12, 13 and 23 in that
    // order.
    float a0, a1, a2, a3, a4, a5;
    // The same row pairs, taken from m[8..15], columns 2 and 3.
    float b0, b1, b2, b3, b4, b5;

    explicit SubDeterminants(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]), a1(m[0] * m[6] - m[2] * m[4]), a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]), a4(m[1] * m[7] - m[3] * m[5]), a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]), b1(m[8] * m[14] - m[10] * m[12]), b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]), b4(m[9] * m[15] - m[11] * m[13]), b5(m[10] * m[15] - m[11] * m[14]) {}

    // Laplace expansion: each a is paired with the b of the two remaining rows, so a0 (rows 0 and
    // 1) meets b5 (rows 2 and 3). For the identity a0 and b5 are 1 and the rest are 0, giving 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

} // namespace

float Mat4::determinant() const { return SubDeterminants(m).determinant(); }

bool Mat4::inverse() {
    const SubDeterminants s(m);
    const float det = s.determinant();
    // The limit is tiny on purpose of scale: a uniform scale of 0.001 has a determinant near 1e-9
    // and is still inverted, while a zero scale on one axis is refused.
    if (std::fabs(det) <= MATH_TOLERANCE) {
        return false;
    }
    // The adjugate, not yet divided by the determinant. It must be complete before m is written,
    // because its terms read m throughout.
    const float inv[16] = {
        m[5] * s.b5 - m[6] * s.b4 + m[7] * s.b3,     -m[1] * s.b5 + m[2] * s.b4 - m[3] * s.b3,
        m[13] * s.a5 - m[14] * s.a4 + m[15] * s.a3,  -m[9] * s.a5 + m[10] * s.a4 - m[11] * s.a3,

        -m[4] * s.b5 + m[6] * s.b2 - m[7] * s.b1,    m[0] * s.b5 - m[2] * s.b2 + m[3] * s.b1,
        -m[12] * s.a5 + m[14] * s.a2 - m[15] * s.a1, m[8] * s.a5 - m[10] * s.a2 + m[11] * s.a1,

        m[4] * s.b4 - m[5] * s.b2 + m[7] * s.b0,     -m[0] * s.b4 + m[1] * s.b2 - m[3] * s.b0,
        m[12] * s.a4 - m[13] * s.a2 + m[15] * s.a0,  -m[8] * s.a4 + m[9] * s.a2 - m[11] * s.a0,

        -m[4] * s.b3 + m[5] * s.b1 - m[6] * s.b0,    m[0] * s.b3 - m[1] * s.b1 + m[2] * s.b0,
        -m[12] * s.a3 + m[13] * s.a1 - m[14] * s.a0, m[8] * s.a3 - m[9] * s.a1 + m[10] * s.a0,
    };
    const float f = 1.0f / det;
    for (int i = 0; i < 16; ++i) {
        m[i] = inv[i] * f;
    }
    return true;
}

// The result of inverse() is dropped, so a singular matrix comes back as a plain copy; call
// inverse() directly when that case matters.
Mat4 Mat4::getInversed() const {
    Mat4 copy(*this);
    copy.inverse();
    return copy;
}

// Any of the three outputs may be null. Translation and scale are written before the check that
// can return false, so they are filled even then, while rotation is left untouched. The axes are
// expected to be perpendicular: shear is not separated out.
bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    if (translation) {
        translation->set(m[12], m[13], m[14]);
    }
    if (!scale && !rotation) {
        return true;
    }

    // The first three columns are the images of the unit axes, so their lengths are the scale
    // factors.
    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    const float sx = std::sqrt(xaxis.dot(xaxis));
    const float sy = std::sqrt(yaxis.dot(yaxis));
    float sz = std::sqrt(zaxis.dot(zaxis));
    // Lengths cannot show a mirror, but a negative determinant does. The flip is put on z
    // whichever axis caused it: scale(-2, 1, 1) yields (2, 1, -1) and a half turn about y, which
    // multiply back to the same matrix.
    if (determinant() < 0.0f) {
        sz = -sz;
    }
    if (scale) {
        scale->set(sx, sy, sz);
    }
    if (!rotation) {
        return true;
    }
    if (sx < MATH_TOLERANCE || sy < MATH_TOLERANCE || std::fabs(sz) < MATH_TOLERANCE) {
        return false;
    }

    float rn = 1.0f / sx;
    xaxis.set(xaxis.x * rn, xaxis.y * rn, xaxis.z * rn);
    rn = 1.0f / sy;
    yaxis.set(yaxis.x * rn, yaxis.y * rn, yaxis.z * rn);
    // A negative sz also turns the z axis round, which leaves a right-handed basis that a
    // quaternion can express.
    rn = 1.0f / sz;
    zaxis.set(zaxis.x * rn, zaxis.y * rn, zaxis.z * rn);

    // For a rotation this sum equals 4w². When it is near zero, a half turn, dividing by w would
    // fail, so the branches below solve for the largest of x, y and z instead.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    if (trace > MATH_EPSILON) {
        // s is 1/(4w), and the differences of mirrored elements are 4wx, 4wy and 4wz. The identity
        // has trace 4, s = 0.25 and w = 1.
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        // The root is of 4x², so s is 1/(4x); sums of mirrored elements such as 4xy then give the
        // other components. The next two branches do the same for y and z.
        const float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
        rotation->w = (yaxis.z - zaxis.y) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
        rotation->w = (zaxis.x - xaxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
        rotation->w = (xaxis.y - yaxis.x) * s;
    }
    return true;
}

void Mat4::getTranslation(Vec3* dst) const {
    if (!dst) {
        return;
    }
    dst->set(m[12], m[13], m[14]);
}

// The bottom row is not used, so there is no perspective divide. Pass w = 1 for a point, which
// picks up the translation, or 0 for a direction.
void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const {
    const float rx = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    const float ry = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    const float rz = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    dst->set(rx, ry, rz);
}

} // namespace engine
