/*
 * Turns a bone's local pose into a world matrix (_a, _b, _c, _d with _worldX, _worldY) and back
 * again. A bone holds three states: the local pose, filled from its BoneData by setToSetupPose;
 * the applied pose, the values last used for posing; and the world matrix. Posing reads the
 * parent's world matrix, so a parent must be updated before its children. Code that changes the
 * matrix directly, as rotateWorld does, leaves the applied pose out of date until
 * updateAppliedTransform derives it from the matrix.
 */
#include "engine/spine/runtime/Bone.h"

#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"

namespace spine {

namespace {
// One flag shared by all bones. The posing code below does not read it, so changing it moves no
// bone by itself.
bool g_yDown = false;
}

Updatable::~Updatable() = default;

// The zeros, scale included, last only until the setup pose is copied in below. The matrix stays
// identity and the applied pose invalid until the bone is first posed.
Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent)
    : _data(data), _skeleton(skeleton), _parent(parent), _x(0), _y(0), _rotation(0), _scaleX(0), _scaleY(0), _shearX(0),
      _shearY(0), _ax(0), _ay(0), _arotation(0), _ascaleX(0), _ascaleY(0), _ashearX(0), _ashearY(0),
      _appliedValid(false), _a(1), _b(0), _worldX(0), _c(0), _d(1), _worldY(0), _sorted(false), _active(false) {
    setToSetupPose();
}

void Bone::setYDown(bool yDown) { g_yDown = yDown; }

bool Bone::isYDown() { return g_yDown; }

// Starts again from the local pose, so applied values and matrix changes left by earlier calls are
// overwritten.
void Bone::update() { updateWorldTransform(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateWorldTransform() { updateWorldTransform(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                float shearY) {
    // The arguments need not equal the local pose: they are recorded as the applied pose, while
    // _x, _rotation and the other local values stay untouched.
    _ax = x;
    _ay = y;
    _arotation = rotation;
    _ascaleX = scaleX;
    _ascaleY = scaleY;
    _ashearX = shearX;
    _ashearY = shearY;
    _appliedValid = true;

    float sx = _skeleton.getScaleX(), sy = _skeleton.getStoredScaleY();
    Bone* parent = _parent;
    // A root takes the skeleton's scale and position here, and its children inherit them through
    // its matrix. The columns are the bone's axes: with rotation 90, scaleX 2 and a skeleton scale
    // of 1, the x axis (_a, _c) is (0, 2).
    if (parent == nullptr) {
        float rotationY = rotation + 90 + shearY;
        _a = MathUtil::cosDeg(rotation + shearX) * scaleX * sx;
        _b = MathUtil::cosDeg(rotationY) * scaleY * sx;
        _c = MathUtil::sinDeg(rotation + shearX) * scaleX * sy;
        _d = MathUtil::sinDeg(rotationY) * scaleY * sy;
        _worldX = x * sx + _skeleton.getX();
        _worldY = y * sy + _skeleton.getY();
        return;
    }

    // Copies, since a mode below may rewrite them and the parent's matrix must not change. The
    // position uses the parent's full matrix in every mode; the modes differ only in the axes.
    float pa = parent->_a, pb = parent->_b, pc = parent->_c, pd = parent->_d;
    _worldX = pa * x + pb * y + parent->_worldX;
    _worldY = pc * x + pd * y + parent->_worldY;

    switch (_data.getTransformMode()) {
        case TransformMode_OnlyTranslation: {
            float rotationY = rotation + 90 + shearY;
            _a = MathUtil::cosDeg(rotation + shearX) * scaleX;
            _b = MathUtil::cosDeg(rotationY) * scaleY;
            _c = MathUtil::sinDeg(rotation + shearX) * scaleX;
            _d = MathUtil::sinDeg(rotationY) * scaleY;
            break;
        }
        // Keeps the parent's scale but drops its rotation. The parent's y axis is rebuilt at right
        // angles to its x axis, with abs removing any mirroring, and the parent's angle prx is
        // subtracted from the bone's. With a parent turned 90 and scaled 2 by 3, pa, pb, pc, pd
        // are 0, -3, 2, 0, so s is 6 / 4 = 1.5 and prx is 90; an unrotated bone of scale 1 gets _a
        // = 3, _d = 2 and zeros elsewhere.
        case TransformMode_NoRotationOrReflection: {
            float s = pa * pa + pc * pc, prx;
            if (s > 0.0001f) {
                s = MathUtil::abs(pa * pd - pb * pc) / s;
                pa /= sx;
                pc /= sy;
                pb = pc * s;
                pd = pa * s;
                prx = MathUtil::atan2(pc, pa) * MathUtil::RadDeg;
            } else {
                // The parent's x axis has almost no length and so no usable angle; the angle comes
                // from its y axis instead.
                pa = 0;
                pc = 0;
                prx = 90 - MathUtil::atan2(pd, pb) * MathUtil::RadDeg;
            }
            float rx = rotation + shearX - prx;
            float ry = rotation + shearY - prx + 90;
            float la = MathUtil::cosDeg(rx) * scaleX;
            float lb = MathUtil::cosDeg(ry) * scaleY;
            float lc = MathUtil::sinDeg(rx) * scaleX;
            float ld = MathUtil::sinDeg(ry) * scaleY;
            _a = pa * la - pb * lc;
            _b = pa * lb - pb * ld;
            _c = pc * la + pd * lc;
            _d = pc * lb + pd * ld;
            break;
        }
        case TransformMode_NoScale:
        case TransformMode_NoScaleOrReflection: {
            // Carries the bone's x direction through the parent, takes out the skeleton scale, and
            // normalises it so that only the direction remains. A near-zero axis is left as it is
            // to avoid dividing by zero.
            float cos = MathUtil::cosDeg(rotation), sin = MathUtil::sinDeg(rotation);
            float za = (pa * cos + pb * sin) / sx;
            float zc = (pc * cos + pd * sin) / sy;
            float s = MathUtil::sqrt(za * za + zc * zc);
            if (s > 0.00001f) {
                za /= s;
                zc /= s;
            }
            s = MathUtil::sqrt(za * za + zc * zc);
            // NoScale keeps the parent's mirroring by flipping the y axis. Mirroring that comes
            // from the skeleton scale is not counted, because the multiplication after the switch
            // puts it back: with sx = -1, sy = 1 and no other mirroring, both sides are true and s
            // stays positive.
            if (_data.getTransformMode() == TransformMode_NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
                s = -s;
            float r = MathUtil::Pi / 2 + MathUtil::atan2(zc, za);
            float zb = std::cos(r) * s;
            float zd = std::sin(r) * s;
            float la = MathUtil::cosDeg(shearX) * scaleX;
            float lb = MathUtil::cosDeg(90 + shearY) * scaleY;
            float lc = MathUtil::sinDeg(shearX) * scaleX;
            float ld = MathUtil::sinDeg(90 + shearY) * scaleY;
            _a = za * la + zb * lc;
            _b = za * lb + zb * ld;
            _c = zc * la + zd * lc;
            _d = zc * lb + zd * ld;
            break;
        }
        default: { // normal, and any number outside the known modes
            float rotationY = rotation + 90 + shearY;
            float la = MathUtil::cosDeg(rotation + shearX) * scaleX;
            float lb = MathUtil::cosDeg(rotationY) * scaleY;
            float lc = MathUtil::sinDeg(rotation + shearX) * scaleX;
            float ld = MathUtil::sinDeg(rotationY) * scaleY;
            _a = pa * la + pb * lc;
            _b = pa * lb + pb * ld;
            _c = pc * la + pd * lc;
            _d = pc * lb + pd * ld;
            // Returns early because the parent's matrix already contains the skeleton scale;
            // falling through would apply it twice.
            return;
        }
    }
    _a *= sx;
    _b *= sx;
    _c *= sy;
    _d *= sy;
}

void Bone::setToSetupPose() {
    _x = _data.getX();
    _y = _data.getY();
    _rotation = _data.getRotation();
    _scaleX = _data.getScaleX();
    _scaleY = _data.getScaleY();
    _shearX = _data.getShearX();
    _shearY = _data.getShearY();
}

// Recovers local values from the current world matrix. Four matrix numbers cannot tell rotation
// from shearX, so shearX is set to 0 and its effect shows up in the other values. The parent's
// matrix must be current, and the bone's transform mode is not consulted.
void Bone::updateAppliedTransform() {
    _appliedValid = true;
    Bone* parent = _parent;
    if (parent == nullptr) {
        _ax = _worldX;
        _ay = _worldY;
        _arotation = MathUtil::atan2(_c, _a) * MathUtil::RadDeg;
        _ascaleX = MathUtil::sqrt(_a * _a + _c * _c);
        _ascaleY = MathUtil::sqrt(_b * _b + _d * _d);
        _ashearX = 0;
        _ashearY = MathUtil::atan2(_a * _b + _c * _d, _a * _d - _b * _c) * MathUtil::RadDeg;
        return;
    }
    float pa = parent->_a, pb = parent->_b, pc = parent->_c, pd = parent->_d;
    // A parent scaled to nothing has no inverse: the applied pose collapses
    // to zeros rather than to NaN.
    float det = pa * pd - pb * pc;
    float pid = det != 0 ? 1 / det : 0;
    float dx = _worldX - parent->_worldX, dy = _worldY - parent->_worldY;
    _ax = (dx * pd * pid - dy * pb * pid);
    _ay = (dy * pa * pid - dx * pc * pid);
    float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    // The parent's inverse times this bone's matrix gives the local axes (ra, rc) and (rb, rd).
    float ra = ia * _a - ib * _c;
    float rb = ia * _b - ib * _d;
    float rc = id * _c - ic * _a;
    float rd = id * _d - ic * _b;
    _ashearX = 0;
    _ascaleX = MathUtil::sqrt(ra * ra + rc * rc);
    // For ra, rb, rc, rd of 0, -3, 2, 0 the x length is 2 and det is 6, which gives scaleX 2,
    // scaleY 3, shearY 0 and rotation 90.
    if (_ascaleX > 0.0001f) {
        float det = ra * rd - rb * rc;
        _ascaleY = det / _ascaleX;
        _ashearY = MathUtil::atan2(ra * rb + rc * rd, det) * MathUtil::RadDeg;
        _arotation = MathUtil::atan2(rc, ra) * MathUtil::RadDeg;
    } else {
        // Without a usable x axis, the rotation and remaining scale are read from the y axis.
        _ascaleX = 0;
        _ascaleY = MathUtil::sqrt(rb * rb + rd * rd);
        _ashearY = 0;
        _arotation = 90 - MathUtil::atan2(rd, rb) * MathUtil::RadDeg;
    }
}

// Applies the inverse matrix, so the determinant must not be zero. For a bone at (10, 5) with _a =
// _d = 2 and _b = _c = 0, the world point (14, 5) becomes (2, 0).
void Bone::worldToLocal(float worldX, float worldY, float& outLocalX, float& outLocalY) {
    float det = _a * _d - _b * _c;
    float x = worldX - _worldX, y = worldY - _worldY;
    outLocalX = (x * _d - y * _b) / det;
    outLocalY = (y * _a - x * _c) / det;
}

void Bone::localToWorld(float localX, float localY, float& outWorldX, float& outWorldY) {
    outWorldX = localX * _a + localY * _b + _worldX;
    outWorldY = localX * _c + localY * _d + _worldY;
}

// Gives the value for the bone's own rotation, not an angle measured from its current direction,
// which is why _rotation is added back. Under an unrotated parent, a bone at 30 asked for world
// angle 50 gets 20 + 30 = 50.
float Bone::worldToLocalRotation(float worldRotation) {
    float sin = MathUtil::sinDeg(worldRotation), cos = MathUtil::cosDeg(worldRotation);
    return MathUtil::atan2(_a * sin - _c * cos, _d * cos - _b * sin) * MathUtil::RadDeg + _rotation - _shearX;
}

float Bone::localToWorldRotation(float localRotation) {
    // Undoes the term added by worldToLocalRotation, leaving an angle relative to the bone's axes
    // for the matrix to turn into world space.
    localRotation -= _rotation - _shearX;
    float sin = MathUtil::sinDeg(localRotation), cos = MathUtil::cosDeg(localRotation);
    return MathUtil::atan2(cos * _c + sin * _d, cos * _a + sin * _b) * MathUtil::RadDeg;
}

// Turns both axes about the bone's origin, so _worldX and _worldY stay put. Children follow only
// when they are posed again.
void Bone::rotateWorld(float degrees) {
    float a = _a, b = _b, c = _c, d = _d;
    float cos = MathUtil::cosDeg(degrees), sin = MathUtil::sinDeg(degrees);
    _a = cos * a - sin * c;
    _b = cos * b - sin * d;
    _c = sin * a + cos * c;
    _d = sin * b + cos * d;
    _appliedValid = false;
}

namespace {
// The direction of the world vector (x, y) in the parent's space, in degrees:
// the parent's inverse applied to it.
float directionInParent(Bone& parent, float x, float y) {
    float pa = parent.getA(), pb = parent.getB(), pc = parent.getC(), pd = parent.getD();
    float det = pa * pd - pb * pc;
    // atan2 needs only the ratio, so the division by det is left out, but its sign must stay. For
    // pa = 1, pd = -1 and the vector (1, 0), dropping it would give 180 instead of 0.
    float s = det < 0 ? -1.0f : 1.0f;
    return MathUtil::atan2((pa * y - pc * x) * s, (pd * x - pb * y) * s) * MathUtil::RadDeg;
}
} // namespace

float Bone::getWorldToLocalRotationX() {
    // A root has no parent to invert, so the stored applied rotation is returned; after
    // rotateWorld it is the old one until updateAppliedTransform runs.
    if (_parent == nullptr) return _arotation;
    return directionInParent(*_parent, _a, _c);
}

float Bone::getWorldToLocalRotationY() {
    if (_parent == nullptr) return _arotation;
    return directionInParent(*_parent, _b, _d);
}

float Bone::getWorldRotationX() { return MathUtil::atan2(_c, _a) * MathUtil::RadDeg; }
// Angle of the y axis itself, so an unrotated, unsheared bone gives 90 here, not 0.
float Bone::getWorldRotationY() { return MathUtil::atan2(_d, _b) * MathUtil::RadDeg; }
// The world scales are axis lengths and never negative; mirroring cannot be seen in them.
float Bone::getWorldScaleX() { return MathUtil::sqrt(_a * _a + _c * _c); }
float Bone::getWorldScaleY() { return MathUtil::sqrt(_b * _b + _d * _d); }

} // namespace spine
