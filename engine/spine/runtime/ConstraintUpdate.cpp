// What IK and transform constraints do to their bones. They work on the
// bones' applied and world values; the local pose stays (but for the shear
// of an absolute local transform constraint, kept as the format's runtimes
// have it). Where degenerate input would make a value that is not finite,
// the bone keeps the world transform its own update gave it.
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Constraints.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"

#include <initializer_list>

namespace spine {

namespace {

// A bone's parent world transform; a root bone's parent is the skeleton's
// placement.
struct ParentFrame {
    float a, b, c, d, worldX, worldY;
};

// A root bone gets a frame with no shear or rotation, just the skeleton's scale on the diagonal
// and its position, so the solvers can invert root and child parents alike.
ParentFrame parentFrame(Bone& bone) {
    Bone* parent = bone.getParent();
    if (parent != nullptr)
        return {parent->getA(), parent->getB(),      parent->getC(),
                parent->getD(), parent->getWorldX(), parent->getWorldY()};
    Skeleton& skeleton = bone.getSkeleton();
    return {skeleton.getScaleX(), 0, 0, skeleton.getStoredScaleY(), skeleton.getX(), skeleton.getY()};
}

// Used as a gate before results are written: one NaN or infinity among the values refuses the
// whole set.
bool allFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!MathUtil::isFinite(v)) return false;
    return true;
}

// Takes off or adds one turn at most, so 270 becomes -90 but 800 becomes 440. A NaN fails both
// tests and comes back unchanged, to be caught by allFinite.
float wrap180(float degrees) {
    if (degrees > 180) return degrees - 360;
    if (degrees < -180) return degrees + 360;
    return degrees;
}

} // namespace

void IkConstraint::update() {
    if (_target == nullptr) {
        // The child of a two-bone constraint is updated only here.
        if (_bones.size() == 2) _bones[1]->updateWorldTransform();
        return;
    }
    // The number of resolved bones picks the solver. Bones the constructor could not find are not
    // in the list, so it can be shorter than the data's; any count but one or two changes nothing.
    switch (_bones.size()) {
        case 1:
            apply(*_bones[0], _target->getWorldX(), _target->getWorldY(), _compress, _stretch, _data.getUniform(),
                  _mix);
            break;
        case 2:
            apply(*_bones[0], *_bones[1], _target->getWorldX(), _target->getWorldY(), _bendDirection, _stretch,
                  _softness, _mix);
            break;
        default: break;
    }
}

// The target is brought into the parent's space, the angle from the bone's origin to it is taken,
// and the difference to the applied rotation is mixed in by alpha. With no shear, an applied
// rotation of 30, a target at 90 degrees and alpha 0.5, the bone ends at 60.
void IkConstraint::apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                         float alpha) {
    // World transform constraints change the matrix and mark the applied values invalid; they must
    // be derived again before they are read here.
    if (!bone.isAppliedValid()) bone.updateAppliedTransform();
    ParentFrame p = parentFrame(bone);
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // Starts as minus the bone's present direction, so adding the target's angle later leaves the
    // turn still needed.
    float rotationIK = -bone.getAShearX() - bone.getAppliedRotation(), tx, ty;
    TransformMode mode = bone.getData().getTransformMode();
    // In this mode the offset to the target is taken along world axes, without inverting the
    // parent's matrix.
    if (mode == TransformMode_OnlyTranslation) {
        tx = targetX - bone.getWorldX();
        ty = targetY - bone.getWorldY();
    } else {
        if (mode == TransformMode_NoRotationOrReflection) {
            Skeleton& skeleton = bone.getSkeleton();
            float s = pa * pa + pc * pc;
            if (s > 0.0001f) {
                // The parent's y axis is replaced by one square to its x axis, with the area of
                // the parent's matrix kept but its sign dropped. With skeleton scale 1, pa = 2, pd
                // = -3 and pb = pc = 0, s is 6 / 4 = 1.5 and pd becomes 3.
                s = MathUtil::abs(pa * pd - pb * pc) / s;
                float sa = pa / skeleton.getScaleX(), sc = pc / skeleton.getStoredScaleY();
                pb = -sc * s * skeleton.getScaleX();
                pd = sa * s * skeleton.getStoredScaleY();
                // The target's angle will be measured in the turned parent space, while the bone
                // does not take on that turn, so the parent's angle is added back.
                rotationIK += MathUtil::atan2(sc, sa) * MathUtil::RadDeg;
            }
        }
        float x = targetX - p.worldX, y = targetY - p.worldY;
        float d = pa * pd - pb * pc;
        // A flattened parent has no inverse; the bone keeps its present world transform.
        if (d == 0) return;
        // The inverse of the parent's matrix applied to the target, then made relative to the
        // bone's own position in that space.
        tx = (x * pd - y * pb) / d - bone.getAX();
        ty = (y * pa - x * pc) / d - bone.getAY();
    }
    rotationIK += MathUtil::atan2(ty, tx) * MathUtil::RadDeg;
    // A negative x scale makes the bone point backwards along its rotation, so it needs another
    // half turn to face the target.
    if (bone.getAScaleX() < 0) rotationIK += 180;
    // Wrapped before alpha is applied, so that a partial mix goes the short way round.
    rotationIK = wrap180(rotationIK);
    float sx = bone.getAScaleX(), sy = bone.getAScaleY();
    if (compress || stretch) {
        // For these modes the distance is measured in world units, since the parent's scale is not
        // to count in the bone's length. The angle has already been taken, so replacing tx and ty
        // affects the scaling alone.
        if (mode == TransformMode_NoScale || mode == TransformMode_NoScaleOrReflection) {
            tx = targetX - bone.getWorldX();
            ty = targetY - bone.getWorldY();
        }
        float b = bone.getData().getLength() * sx, dd = MathUtil::sqrt(tx * tx + ty * ty);
        // The bound on b keeps the division below from a bone of almost no length, and also leaves
        // out a bone whose x scale makes b negative.
        if (((compress && dd < b) || (stretch && dd > b)) && b > 0.0001f) {
            // A bone 100 long with its target at 150 and alpha 0.5 gets s = 0.5 * 0.5 + 1 = 1.25.
            // With uniform set, y takes the same factor.
            float s = (dd / b - 1) * alpha + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    float rotation = bone.getAppliedRotation() + rotationIK * alpha;
    if (!allFinite({rotation, sx, sy})) return;
    bone.updateWorldTransform(bone.getAX(), bone.getAY(), rotation, sx, sy, bone.getAShearX(), bone.getAShearY());
}

// Solves in the space of the parent's own parent: the child's origin and its tip form a triangle
// with the parent's origin. The law of cosines gives the angles when the parent's scale is
// uniform; otherwise the child's tip runs on an ellipse, which is cut with a circle through the
// target. Every way out must update the child, which gets its world transform nowhere else.
void IkConstraint::apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                         float softness, float alpha) {
    if (alpha == 0) {
        child.updateWorldTransform();
        return;
    }
    if (!parent.isAppliedValid()) parent.updateAppliedTransform();
    if (!child.isAppliedValid()) child.updateAppliedTransform();
    float px = parent.getAX(), py = parent.getAY(), psx = parent.getAScaleX(), sx = psx, psy = parent.getAScaleY();
    float csx = child.getAScaleX();
    int os1, os2, s2;
    // Lengths must be positive for the solver, so the signs are taken off here and come back as
    // half turns (os1, os2) and a mirror sign (s2). Two negative parent axes cancel in s2, since
    // that is a rotation and not a reflection. The signed x scale stays in sx for the final
    // update.
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    float cx = child.getAX(), cy, cwx, cwy;
    float a = parent.getA(), b = parent.getB(), c = parent.getC(), d = parent.getD();
    bool uniform = MathUtil::abs(psx - psy) <= 0.0001f;
    // The ellipse solution needs the child's origin on the parent's x axis, so its y offset counts
    // as zero; the child is also placed with that zero at the end. A uniform parent allows any
    // offset.
    if (!uniform) {
        cy = 0;
        cwx = a * cx + parent.getWorldX();
        cwy = c * cx + parent.getWorldY();
    } else {
        cy = child.getAY();
        cwx = a * cx + b * cy + parent.getWorldX();
        cwy = c * cx + d * cy + parent.getWorldY();
    }
    // From here a to d hold the grandparent's frame, and further down they are reused as scratch
    // for the solvers.
    ParentFrame pp = parentFrame(parent);
    a = pp.a;
    b = pp.b;
    c = pp.c;
    d = pp.d;
    float det = a * d - b * c;
    if (det == 0) {
        child.updateWorldTransform();
        return;
    }
    float id = 1 / det, x = cwx - pp.worldX, y = cwy - pp.worldY;
    // The child's origin relative to the parent's, in grandparent space. Its length l1 is the
    // first side of the triangle; l2 does not yet include the parent's scale.
    float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    float l1 = MathUtil::sqrt(dx * dx + dy * dy), l2 = child.getData().getLength() * csx, a1, a2;
    // With the child on the parent's origin there is no triangle to solve. The parent alone is
    // aimed at the target, and the child is laid along it with rotation 0.
    if (l1 < 0.0001f) {
        apply(parent, targetX, targetY, false, stretch, false, alpha);
        child.updateWorldTransform(cx, cy, 0, child.getAScaleX(), child.getAScaleY(), child.getAShearX(),
                                   child.getAShearY());
        return;
    }
    x = targetX - pp.worldX;
    y = targetY - pp.worldY;
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    float dd = tx * tx + ty * ty;
    // Near full reach the target is drawn in, so the chain straightens gradually instead of
    // snapping. With a reach of 100 and a scaled softness of 20, a target at 90 gives sd = 10 and
    // a pull of 10 - 20 * (1 - 0.5625) = 1.25, so 88.75 is solved for. From 120 on, the solved
    // distance stays at 100.
    if (softness != 0) {
        softness *= psx * (csx + 1) / 2;
        float td = MathUtil::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        // Softness is tested again because a parent x scale of 0 makes it 0, and it is a divisor
        // below, as is td.
        if (sd > 0 && softness != 0 && td > 0) {
            float q = MathUtil::min(1.0f, sd / (softness * 2)) - 1;
            q = (sd - softness * (1 - q * q)) / td;
            tx -= q * tx;
            ty -= q * ty;
            dd = tx * tx + ty * ty;
        }
    }
    // The angle a2 is the bend away from a straight chain. With l1 = l2 = 10 and the target 10
    // away, cos is (100 - 200) / 200 = -0.5, a bend of 120 degrees.
    if (uniform) {
        l2 *= psx;
        float denominator = 2 * l1 * l2;
        // A child without length points the parent straight at the target.
        float cos = denominator != 0 ? (dd - l1 * l1 - l2 * l2) / denominator : 1;
        // The target is nearer than the chain can fold; the child is folded right back.
        if (cos < -1) {
            cos = -1;
        } else if (cos > 1) {
            cos = 1;
            // Past full reach, the parent's x scale alone is stretched: a reach of 100, a distance
            // of 150 and alpha 1 multiply it by 1.5.
            if (stretch && l1 + l2 > 0) sx *= (MathUtil::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        }
        a2 = MathUtil::acos(cos) * bendDir;
        a = l1 + l2 * cos;
        b = l2 * MathUtil::sin(a2);
        // The target's angle minus the angle of the chain's tip (a, b), taken in one atan2 from
        // their cross and dot products.
        a1 = MathUtil::atan2(ty * a - tx * b, tx * a + ty * b);
    } else {
        // The child's tip runs on an ellipse around (l1, 0) with half axes a and b. Putting y * y
        // = dd - x * x into its equation leaves a quadratic in x, with the coefficients c2, c1 and
        // c and the discriminant d.
        a = psx * l2;
        b = psy * l2;
        float aa = a * a, bb = b * b, ta = MathUtil::atan2(ty, tx);
        c = bb * l1 * l1 + aa * dd - aa * bb;
        float c1 = -2 * bb * l1, c2 = bb - aa;
        d = c1 * c1 - 4 * c2 * c;
        bool solved = false;
        if (d >= 0) {
            float q = MathUtil::sqrt(d);
            // The root takes the sign of c1 so that the two are added and not cancelled against
            // each other; the second solution then follows as c / q.
            if (c1 < 0) q = -q;
            q = -(c1 + q) / 2;
            float r0 = q / c2, r1 = c / q;
            float r = MathUtil::abs(r0) < MathUtil::abs(r1) ? r0 : r1;
            // An x farther out than the target's distance cannot lie on the circle. A child of no
            // length makes both roots NaN, which fails this test too and goes on to the fallback.
            if (r * r <= dd) {
                y = MathUtil::sqrt(dd - r * r) * bendDir;
                a1 = ta - MathUtil::atan2(y, r);
                // Dividing by the parent's scales turns the point on the ellipse back into the
                // child's own angle.
                a2 = MathUtil::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved) {
            // Out of reach: the closest or the farthest point the two bones reach.
            float minAngle = MathUtil::Pi, minX = l1 - a, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
            // The cosine of the other angle at which the distance from the parent's origin has an
            // extreme. Outside -1 to 1 there is none, and the two starting points stand.
            c = -a * l1 / (aa - bb);
            if (c >= -1 && c <= 1) {
                c = MathUtil::acos(c);
                x = a * MathUtil::cos(c) + l1;
                y = b * MathUtil::sin(c);
                d = x * x + y * y;
                if (d < minDist) {
                    minAngle = c;
                    minDist = d;
                    minX = x;
                    minY = y;
                }
                if (d > maxDist) {
                    maxAngle = c;
                    maxDist = d;
                    maxX = x;
                    maxY = y;
                }
            }
            // The halfway mark between the squared distances decides whether the target counts as
            // too near or too far.
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - MathUtil::atan2(minY * bendDir, minX);
                a2 = minAngle * bendDir;
            } else {
                a1 = ta - MathUtil::atan2(maxY * bendDir, maxX);
                a2 = maxAngle * bendDir;
            }
        }
    }
    // A child origin off the parent's x axis makes the side l1 lean by this angle. The parent
    // gives it up and the child takes it back, so the tip still lands where it was solved.
    float os = MathUtil::atan2(cy, cx) * s2;
    float rotation = parent.getAppliedRotation();
    // Both angles become degrees still to turn from the applied rotation, wrapped so that a
    // partial alpha takes the short way.
    a1 = wrap180((a1 - os) * MathUtil::RadDeg + os1 - rotation);
    float childRotation = child.getAppliedRotation();
    a2 = wrap180(((a2 + os) * MathUtil::RadDeg - child.getAShearX()) * s2 + os2 - childRotation);
    if (!allFinite({a1, a2, sx})) {
        child.updateWorldTransform();
        return;
    }
    // The parent goes first, as the child's world transform builds on it. The parent's shear is
    // set to 0, since the solution assumes square axes.
    parent.updateWorldTransform(px, py, rotation + a1 * alpha, sx, parent.getAScaleY(), 0, 0);
    child.updateWorldTransform(cx, cy, childRotation + a2 * alpha, child.getAScaleX(), child.getAScaleY(),
                               child.getAShearX(), child.getAShearY());
}

void TransformConstraint::update() {
    if (_target == nullptr) {
        // Local constraints are their bones' only update.
        if (_data.isLocal())
            for (size_t i = 0; i < _bones.size(); ++i) _bones[i]->updateWorldTransform();
        return;
    }
    // Local variants rebuild each bone from adjusted applied values; world variants edit the
    // matrix the bone's own update has already made.
    if (_data.isLocal()) {
        if (_data.isRelative()) {
            applyRelativeLocal();
        } else {
            applyAbsoluteLocal();
        }
    } else if (_data.isRelative()) {
        applyRelativeWorld();
    } else {
        applyAbsoluteWorld();
    }
}

namespace {

// Turns a bone's world matrix by r radians.
void rotateMatrix(Bone& bone, float r) {
    float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
    float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
    float na = cos * a - sin * c, nb = cos * b - sin * d, nc = sin * a + cos * c, nd = sin * b + cos * d;
    // All four cells are written or none, so a matrix is never left half turned.
    if (!allFinite({na, nb, nc, nd})) return;
    bone.setA(na);
    bone.setB(nb);
    bone.setC(nc);
    bone.setD(nd);
}

// Points the world y axis at angle r (radians), keeping its length.
void setYAxis(Bone& bone, float r) {
    float b = bone.getB(), d = bone.getD();
    float s = MathUtil::sqrt(b * b + d * d);
    if (!allFinite({r, s})) return;
    bone.setB(MathUtil::cos(r) * s);
    bone.setD(MathUtil::sin(r) * s);
}

// The x axis is the column a, c and the y axis the column b, d. Each is checked by itself, so a
// factor that is not finite for one still lets the other scale.
void scaleAxes(Bone& bone, float sx, float sy) {
    if (MathUtil::isFinite(sx)) {
        bone.setA(bone.getA() * sx);
        bone.setC(bone.getC() * sx);
    }
    if (MathUtil::isFinite(sy)) {
        bone.setB(bone.getB() * sy);
        bone.setD(bone.getD() * sy);
    }
}

// The fallback of the local variants: they are the bone's only update, so skipping it would leave
// an old world transform.
void updateFromApplied(Bone& bone) {
    bone.updateWorldTransform(bone.getAX(), bone.getAY(), bone.getAppliedRotation(), bone.getAScaleX(),
                              bone.getAScaleY(), bone.getAShearX(), bone.getAShearY());
}

void translateWorld(Bone& bone, float x, float y) {
    if (!allFinite({x, y})) return;
    bone.setWorldX(x);
    bone.setWorldY(y);
}

} // namespace

// Moves each bone part of the way to the target's world transform. Rotation, translation, scale
// and shear run in that order, each reading what the step before left. With the target at 90
// degrees, the bone at 30, no offset and a mix of 0.5, the bone turns by 30.
void TransformConstraint::applyAbsoluteWorld() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    float ta = target.getA(), tb = target.getB(), tc = target.getC(), td = target.getD();
    // Offsets are stored in degrees; a mirrored target turns the other way, so their sign is
    // flipped with the conversion.
    float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::DegRad : -MathUtil::DegRad;
    float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        bool modified = false;
        if (rotateMix != 0) {
            float r = MathUtil::atan2(tc, ta) - MathUtil::atan2(bone.getC(), bone.getA()) + offsetRotation;
            rotateMatrix(bone, MathUtil::wrapRadians(r) * rotateMix);
            modified = true;
        }
        if (translateMix != 0) {
            float tx, ty;
            // The offset is a point in the target's local space, so it turns and scales along with
            // the target.
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), tx, ty);
            translateWorld(bone, bone.getWorldX() + (tx - bone.getWorldX()) * translateMix,
                           bone.getWorldY() + (ty - bone.getWorldY()) * translateMix);
            modified = true;
        }
        if (scaleMix > 0) {
            // An axis of (almost) no length is left as it is.
            float s = MathUtil::sqrt(bone.getA() * bone.getA() + bone.getC() * bone.getC());
            // Blends the axis length and divides by the old one to get a factor: length 2, target
            // 4 and mix 0.5 give 3 / 2 = 1.5.
            float sx = s > 0.00001f
                           ? (s + (MathUtil::sqrt(ta * ta + tc * tc) - s + _data.getOffsetScaleX()) * scaleMix) / s
                           : 1;
            s = MathUtil::sqrt(bone.getB() * bone.getB() + bone.getD() * bone.getD());
            float sy = s > 0.00001f
                           ? (s + (MathUtil::sqrt(tb * tb + td * td) - s + _data.getOffsetScaleY()) * scaleMix) / s
                           : 1;
            scaleAxes(bone, sx, sy);
            modified = true;
        }
        if (shearMix > 0) {
            float by = MathUtil::atan2(bone.getD(), bone.getB());
            // How much wider the target's axes stand apart than the bone's. Only the y axis is
            // turned to close the gap, so the rotation set above holds.
            float r =
                MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta) - (by - MathUtil::atan2(bone.getC(), bone.getA()));
            setYAxis(bone, by + (MathUtil::wrapRadians(r) + offsetShearY) * shearMix);
            modified = true;
        }
        // The applied values no longer match the matrix; code that needs them must call
        // updateAppliedTransform first.
        if (modified) bone.setAppliedValid(false);
    }
}

// Adds the target's transform on top of the bone's instead of moving towards it: a bone at x 10
// with the target point at x 50 and a full mix goes to 60.
void TransformConstraint::applyRelativeWorld() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    float ta = target.getA(), tb = target.getB(), tc = target.getC(), td = target.getD();
    float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::DegRad : -MathUtil::DegRad;
    float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        bool modified = false;
        if (rotateMix != 0) {
            rotateMatrix(bone, MathUtil::wrapRadians(MathUtil::atan2(tc, ta) + offsetRotation) * rotateMix);
            modified = true;
        }
        if (translateMix != 0) {
            float tx, ty;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), tx, ty);
            translateWorld(bone, bone.getWorldX() + tx * translateMix, bone.getWorldY() + ty * translateMix);
            modified = true;
        }
        if (scaleMix > 0) {
            // A target scale of 1 is neutral, so just the part beyond it is mixed: 1.5 at a mix of
            // 0.5 gives a factor of 1.25.
            scaleAxes(bone, (MathUtil::sqrt(ta * ta + tc * tc) - 1 + _data.getOffsetScaleX()) * scaleMix + 1,
                      (MathUtil::sqrt(tb * tb + td * td) - 1 + _data.getOffsetScaleY()) * scaleMix + 1);
            modified = true;
        }
        if (shearMix > 0) {
            float r = MathUtil::wrapRadians(MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta));
            float by = MathUtil::atan2(bone.getD(), bone.getB());
            // Axes at a right angle mean no shear, so that quarter turn is taken off; a target
            // with axes 100 degrees apart adds 10 at full mix.
            setYAxis(bone, by + (r - MathUtil::Pi / 2 + offsetShearY) * shearMix);
            modified = true;
        }
        if (modified) bone.setAppliedValid(false);
    }
}

// Blends applied values, which are relative to each bone's parent, so bone and target may have
// different parents. The bones are updated even when all mixes are 0.
void TransformConstraint::applyAbsoluteLocal() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    if (!target.isAppliedValid()) target.updateAppliedTransform();
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        if (!bone.isAppliedValid()) bone.updateAppliedTransform();
        float rotation = bone.getAppliedRotation();
        if (rotateMix != 0) {
            float r = target.getAppliedRotation() - rotation + _data.getOffsetRotation();
            rotation += MathUtil::wrapDegrees(r) * rotateMix;
        }
        float x = bone.getAX(), y = bone.getAY();
        if (translateMix != 0) {
            x += (target.getAX() - x + _data.getOffsetX()) * translateMix;
            y += (target.getAY() - y + _data.getOffsetY()) * translateMix;
        }
        // The division by the bone's own scale is the format's runtimes' own
        // reading; poses made with them depend on it.
        float scaleX = bone.getAScaleX(), scaleY = bone.getAScaleY();
        if (scaleMix != 0) {
            if (scaleX > 0.00001f)
                scaleX = (scaleX + (target.getAScaleX() - scaleX + _data.getOffsetScaleX()) * scaleMix) / scaleX;
            if (scaleY > 0.00001f)
                scaleY = (scaleY + (target.getAScaleY() - scaleY + _data.getOffsetScaleY()) * scaleMix) / scaleY;
        }
        // Likewise the shear goes into the local pose, and the world takes
        // the applied shear unchanged.
        float shearY = bone.getAShearY();
        if (shearMix != 0) {
            float r = target.getAShearY() - shearY + _data.getOffsetShearY();
            bone.setShearY(bone.getShearY() + MathUtil::wrapDegrees(r) * shearMix);
        }
        if (!allFinite({rotation, x, y, scaleX, scaleY})) {
            updateFromApplied(bone);
            continue;
        }
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone.getAShearX(), shearY);
    }
}

// The target's applied values are added to the bone's, scaled by the mixes; scale is multiplied in
// instead.
void TransformConstraint::applyRelativeLocal() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    if (!target.isAppliedValid()) target.updateAppliedTransform();
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        if (!bone.isAppliedValid()) bone.updateAppliedTransform();
        float rotation = bone.getAppliedRotation();
        // The sum is not wrapped: a target rotation of 270 at a mix of 0.5 adds 135, not -45.
        if (rotateMix != 0) rotation += (target.getAppliedRotation() + _data.getOffsetRotation()) * rotateMix;
        float x = bone.getAX(), y = bone.getAY();
        if (translateMix != 0) {
            x += (target.getAX() + _data.getOffsetX()) * translateMix;
            y += (target.getAY() + _data.getOffsetY()) * translateMix;
        }
        float scaleX = bone.getAScaleX(), scaleY = bone.getAScaleY();
        if (scaleMix != 0) {
            // A scale that is negative or almost 0 fails this test and stays as it is.
            if (scaleX > 0.00001f) scaleX *= ((target.getAScaleX() - 1 + _data.getOffsetScaleX()) * scaleMix) + 1;
            if (scaleY > 0.00001f) scaleY *= ((target.getAScaleY() - 1 + _data.getOffsetScaleY()) * scaleMix) + 1;
        }
        float shearY = bone.getAShearY();
        if (shearMix != 0) shearY += (target.getAShearY() + _data.getOffsetShearY()) * shearMix;
        if (!allFinite({rotation, x, y, scaleX, scaleY, shearY})) {
            updateFromApplied(bone);
            continue;
        }
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone.getAShearX(), shearY);
    }
}

} // namespace spine
