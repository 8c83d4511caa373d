#pragma once

#include "engine/foundation/math/Quaternion.h"
#include "engine/foundation/math/Vec3.h"

namespace engine {

// Column-major: row r, column c is m[c * 4 + r]; translation in m[12..14].
class Mat4 {
public:
    float m[16];

    static const Mat4 IDENTITY;

    Mat4() { set(IDENTITY); }
    constexpr Mat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                   float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}
    Mat4(const Mat4& other) { set(other); }
    Mat4& operator=(const Mat4& other) {
        set(other);
        return *this;
    }

    void setIdentity() { set(IDENTITY); }
    void set(const Mat4& other);

    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                            Mat4* dst);
    static void createScale(float x, float y, float z, Mat4* dst);
    static void createTranslation(const Vec3& t, Mat4* dst);
    static void createRotation(const Quaternion& q, Mat4* dst);

    // dst = m1 · m2; dst may alias either operand.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void multiply(const Mat4& mat) { multiply(*this, mat, this); }

    // this = this · transform: the new transform applies first.
    void rotate(const Quaternion& q);
    void scale(float x, float y, float z);
    void translate(float x, float y, float z);
    void translate(const Vec3& t) { translate(t.x, t.y, t.z); }

    void transpose();
    float determinant() const;
    // False, and the matrix unchanged, when it is singular.
    bool inverse();
    Mat4 getInversed() const;

    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    void getTranslation(Vec3* dst) const;

    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    // A direction: w = 0.
    void transformVector(const Vec3& v, Vec3* dst) const { transformVector(v.x, v.y, v.z, 0.0f, dst); }
};

} // namespace engine
