// The path constraint: bones placed along the cubic Bezier curves of the
// target slot's path attachment. Path vertices come in triples (in-handle,
// point, out-handle); the curve from one point to the next runs through the
// point's out-handle and the next point's in-handle, and a closed path adds a
// curve from the last point back to the first.
//
// Positions are distances along the path. Without constant speed the
// attachment's stored curve lengths place them and the Bezier parameter is
// taken proportionally inside a curve; with it, each curve's length is
// measured with chords (4 for the whole path, 10 within the curve at hand)
// and the parameter follows the measured distance.
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Constraints.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/Slot.h"

namespace spine {

namespace {

const float Epsilon = 0.00001f;
const long None = -1, BeforeStart = -2, AfterEnd = -3;

// Past the start of an open path: along the first point's out-handle.
void addBeforePosition(float p, const float* w, float* out) {
    float x1 = w[0], y1 = w[1], r = MathUtil::atan2(w[3] - y1, w[2] - x1);
    out[0] = x1 + p * MathUtil::cos(r);
    out[1] = y1 + p * MathUtil::sin(r);
    out[2] = r;
}

// Past the end of an open path: along the last in-handle through the last point.
void addAfterPosition(float p, const float* w, float* out) {
    float x1 = w[2], y1 = w[3], r = MathUtil::atan2(y1 - w[1], x1 - w[0]);
    out[0] = x1 + p * MathUtil::cos(r);
    out[1] = y1 + p * MathUtil::sin(r);
    out[2] = r;
}

// The point at parameter p of the curve (x1, y1) (cx1, cy1) (cx2, cy2)
// (x2, y2), and with tangents its direction: from the second de Casteljau
// level towards the point (at the very start, along the first handle).
void addCurvePosition(float p, const float* c, float* out, bool tangents) {
    float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
    if (p < Epsilon || !(p == p)) {
        out[0] = x1;
        out[1] = y1;
        out[2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    out[0] = x;
    out[1] = y;
    if (!tangents) return;
    if (p < 0.001f) {
        out[2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
    } else {
        out[2] = MathUtil::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
    }
}

// The span of cumulative lengths holding p, from the last one found (or the
// start when p lies before it), and p as a fraction of that span.
size_t findSpan(const float* cumulative, size_t count, size_t from, float& p) {
    size_t span = from < count ? from : 0;
    if (span > 0 && !(p > cumulative[span - 1])) span = 0;
    while (span + 1 < count && p > cumulative[span]) ++span;
    float start = span == 0 ? 0 : cumulative[span - 1], end = cumulative[span];
    p = end > start ? (p - start) / (end - start) : 0;
    return span;
}

bool finite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!MathUtil::isFinite(values[i])) return false;
    return true;
}

} // namespace

void PathConstraint::update() {
    if (_target == nullptr) return;
    PathAttachment* path = dynamic_cast<PathAttachment*>(_target->getAttachment());
    if (path == nullptr) return;
    float rotateMix = _rotateMix, translateMix = _translateMix;
    bool translate = translateMix > 0, rotate = rotateMix > 0;
    if (!translate && !rotate) return;
    size_t boneCount = _bones.size();
    if (boneCount == 0) return;

    bool percentSpacing = _data.getSpacingMode() == SpacingMode_Percent;
    RotateMode rotateMode = _data.getRotateMode();
    bool tangents = rotateMode == RotateMode_Tangent, scale = rotateMode == RotateMode_ChainScale;
    size_t spacesCount = tangents ? boneCount : boneCount + 1;
    _spaces.setSize(spacesCount, 0);
    _spaces[0] = 0;
    // A bone of (almost) no length takes no space, in every spacing mode.
    float spacing = _spacing;
    bool lengthSpacing = _data.getSpacingMode() == SpacingMode_Length;
    if (scale) _lengths.setSize(boneCount, 0);
    for (size_t i = 0, n = spacesCount - 1; i < n; ++i) {
        Bone& bone = *_bones[i];
        float setupLength = bone.getData().getLength();
        if (setupLength < Epsilon) {
            if (scale) _lengths[i] = 0;
            _spaces[i + 1] = 0;
            continue;
        }
        float x = setupLength * bone.getA(), y = setupLength * bone.getC();
        float length = MathUtil::sqrt(x * x + y * y);
        if (scale) _lengths[i] = length;
        if (percentSpacing) {
            _spaces[i + 1] = spacing;
        } else {
            _spaces[i + 1] = (lengthSpacing ? setupLength + spacing : spacing) * length / setupLength;
        }
    }

    if (!computeWorldPositions(*path, spacesCount, tangents, _data.getPositionMode() == PositionMode_Percent,
                               percentSpacing))
        return;
    const float* positions = _positions.buffer();
    float boneX = positions[0], boneY = positions[1], offsetRotation = _data.getOffsetRotation();
    bool tip;
    if (offsetRotation == 0) {
        tip = rotateMode == RotateMode_Chain;
    } else {
        tip = false;
        Bone& p = _target->getBone();
        offsetRotation *= p.getA() * p.getD() - p.getB() * p.getC() > 0 ? MathUtil::DegRad : -MathUtil::DegRad;
    }
    for (size_t i = 0, p = 3; i < boneCount; ++i, p += 3) {
        Bone& bone = *_bones[i];
        // world x, y, then a, b, c, d
        float pose[6] = {bone.getWorldX() + (boneX - bone.getWorldX()) * translateMix,
                         bone.getWorldY() + (boneY - bone.getWorldY()) * translateMix,
                         bone.getA(),
                         bone.getB(),
                         bone.getC(),
                         bone.getD()};
        float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale) {
            float length = _lengths[i];
            if (length >= Epsilon) {
                float s = (MathUtil::sqrt(dx * dx + dy * dy) / length - 1) * rotateMix + 1;
                pose[2] *= s;
                pose[4] *= s;
            }
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            float a = pose[2], b = pose[3], c = pose[4], d = pose[5], r;
            if (tangents) {
                r = positions[p - 1];
            } else if (_spaces[i + 1] < Epsilon) {
                r = positions[p + 2];
            } else {
                r = MathUtil::atan2(dy, dx);
            }
            r -= MathUtil::atan2(c, a);
            if (tip) {
                // The next bone starts where this one's tip lands.
                float cos = MathUtil::cos(r), sin = MathUtil::sin(r), length = bone.getData().getLength();
                boneX += (length * (cos * a - sin * c) - dx) * rotateMix;
                boneY += (length * (sin * a + cos * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            r = MathUtil::wrapRadians(r) * rotateMix;
            float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
            pose[2] = cos * a - sin * c;
            pose[3] = cos * b - sin * d;
            pose[4] = sin * a + cos * c;
            pose[5] = sin * b + cos * d;
        }
        if (!finite(pose, 6)) continue;
        bone.setWorldX(pose[0]);
        bone.setWorldY(pose[1]);
        bone.setA(pose[2]);
        bone.setB(pose[3]);
        bone.setC(pose[4]);
        bone.setD(pose[5]);
        bone.setAppliedValid(false);
    }
}

bool PathConstraint::computeWorldPositions(PathAttachment& path, size_t spacesCount, bool tangents,
                                           bool percentPosition, bool percentSpacing) {
    size_t curveCount = path.getWorldVerticesLength() / 6;
    // An open path needs two points, a closed one a point; and the vertices
    // must be there.
    if (curveCount < (path.isClosed() ? 1u : 2u)) return false;
    if (path.countWorldFloats(*_target) < curveCount * 6) return false;
    _positions.setSize(spacesCount * 3 + 2, 0);
    bool placed = path.isConstantSpeed()
                      ? computeConstantSpeedPositions(path, spacesCount, tangents, percentPosition, percentSpacing)
                      : computeFixedLengthPositions(path, spacesCount, tangents, percentPosition, percentSpacing);
    return placed && finite(_positions.buffer(), spacesCount * 3);
}

bool PathConstraint::computeFixedLengthPositions(PathAttachment& path, size_t spacesCount, bool tangents,
                                                 bool percentPosition, bool percentSpacing) {
    Slot& slot = *_target;
    bool closed = path.isClosed();
    size_t verticesLength = path.getWorldVerticesLength() / 6 * 6;
    size_t curves = verticesLength / 6 - (closed ? 0 : 1);
    Vector<float>& lengths = path.getLengths();
    if (lengths.size() < curves) return false;
    float pathLength = lengths[curves - 1];
    // A path without length places nothing: the bones stay as they are.
    if (!(pathLength > 0) || !MathUtil::isFinite(pathLength)) return false;

    float position = _position;
    if (percentPosition) position *= pathLength;
    if (percentSpacing)
        for (size_t i = 1; i < spacesCount; ++i) _spaces[i] *= pathLength;
    _world.setSize(8, 0);
    float* world = _world.buffer();
    float* out = _positions.buffer();
    long prevCurve = None;
    size_t curve = 0;
    for (size_t i = 0; i < spacesCount; ++i, out += 3) {
        float space = _spaces[i];
        position += space;
        float p = position;
        if (closed) {
            p = MathUtil::fmod(p, pathLength);
            if (p < 0) p += pathLength;
        } else if (p < 0) {
            if (prevCurve != BeforeStart) {
                prevCurve = BeforeStart;
                path.computeWorldVertices(slot, 2, 4, world, 0, 2);
            }
            addBeforePosition(p, world, out);
            continue;
        } else if (p > pathLength) {
            if (prevCurve != AfterEnd) {
                prevCurve = AfterEnd;
                path.computeWorldVertices(slot, verticesLength - 6, 4, world, 0, 2);
            }
            addAfterPosition(p - pathLength, world, out);
            continue;
        }
        curve = findSpan(lengths.buffer(), curves, curve, p);
        if (static_cast<long>(curve) != prevCurve) {
            prevCurve = static_cast<long>(curve);
            if (closed && curve == curves - 1) {
                path.computeWorldVertices(slot, verticesLength - 4, 4, world, 0, 2);
                path.computeWorldVertices(slot, 0, 4, world, 4, 2);
            } else {
                path.computeWorldVertices(slot, curve * 6 + 2, 8, world, 0, 2);
            }
        }
        addCurvePosition(p, world, out, tangents || (i > 0 && space < Epsilon));
    }
    return true;
}

bool PathConstraint::computeConstantSpeedPositions(PathAttachment& path, size_t spacesCount, bool tangents,
                                                   bool percentPosition, bool percentSpacing) {
    Slot& slot = *_target;
    bool closed = path.isClosed();
    size_t verticesLength = path.getWorldVerticesLength() / 6 * 6;
    size_t curveCount = verticesLength / 6;
    // The world points from the first point on: point, out, in, point, ...
    if (closed) {
        verticesLength += 2;
        _world.setSize(verticesLength, 0);
        path.computeWorldVertices(slot, 2, verticesLength - 4, _world.buffer(), 0, 2);
        path.computeWorldVertices(slot, 0, 2, _world.buffer(), verticesLength - 4, 2);
        _world[verticesLength - 2] = _world[0];
        _world[verticesLength - 1] = _world[1];
    } else {
        --curveCount;
        verticesLength -= 4;
        _world.setSize(verticesLength, 0);
        path.computeWorldVertices(slot, 2, verticesLength, _world.buffer(), 0, 2);
    }
    const float* world = _world.buffer();

    // Each curve's length from four chords, summed.
    _curves.setSize(curveCount, 0);
    float pathLength = 0;
    for (size_t i = 0, w = 0; i < curveCount; ++i, w += 6) {
        float x1 = world[w], y1 = world[w + 1], cx1 = world[w + 2], cy1 = world[w + 3];
        float cx2 = world[w + 4], cy2 = world[w + 5], x2 = world[w + 6], y2 = world[w + 7];
        float tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f, tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
        float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
        float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
        float dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
        float dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx + dddfx;
        dfy += ddfy + dddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        _curves[i] = pathLength;
    }
    // A path without length places nothing: the bones stay as they are.
    if (!(pathLength > 0) || !MathUtil::isFinite(pathLength)) return false;

    float position = _position;
    if (percentPosition) {
        position *= pathLength;
    } else {
        // Fixed positions are in the attachment's own measure.
        Vector<float>& lengths = path.getLengths();
        if (lengths.size() >= curveCount && lengths[curveCount - 1] > 0)
            position *= pathLength / lengths[curveCount - 1];
    }
    if (percentSpacing)
        for (size_t i = 1; i < spacesCount; ++i) _spaces[i] *= pathLength;

    float* out = _positions.buffer();
    float* segments = _segments;
    float curveLength = 0, points[8] = {};
    long prevCurve = None;
    size_t curve = 0, segment = 0;
    for (size_t i = 0; i < spacesCount; ++i, out += 3) {
        float space = _spaces[i];
        position += space;
        float p = position;
        if (closed) {
            p = MathUtil::fmod(p, pathLength);
            if (p < 0) p += pathLength;
        } else if (p < 0) {
            addBeforePosition(p, world, out);
            continue;
        } else if (p > pathLength) {
            addAfterPosition(p - pathLength, world + verticesLength - 4, out);
            continue;
        }
        curve = findSpan(_curves.buffer(), curveCount, curve, p);
        if (static_cast<long>(curve) != prevCurve) {
            // The curve's length along ten chords, cumulative.
            prevCurve = static_cast<long>(curve);
            for (size_t k = 0; k < 8; ++k) points[k] = world[curve * 6 + k];
            float x1 = points[0], y1 = points[1], cx1 = points[2], cy1 = points[3];
            float cx2 = points[4], cy2 = points[5], x2 = points[6], y2 = points[7];
            float tmpx = (x1 - cx1 * 2 + cx2) * 0.03f, tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
            float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
            float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
            float dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
            float dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
            curveLength = MathUtil::sqrt(dfx * dfx + dfy * dfy);
            segments[0] = curveLength;
            for (size_t k = 1; k < 8; ++k) {
                dfx += ddfx;
                dfy += ddfy;
                ddfx += dddfx;
                ddfy += dddfy;
                curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
                segments[k] = curveLength;
            }
            dfx += ddfx;
            dfy += ddfy;
            curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
            segments[8] = curveLength;
            dfx += ddfx + dddfx;
            dfy += ddfy + dddfy;
            curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
            segments[9] = curveLength;
            segment = 0;
        }
        // Distance within the curve to the Bezier parameter, chord by chord.
        p *= curveLength;
        segment = findSpan(segments, 10, segment, p);
        addCurvePosition((static_cast<float>(segment) + p) * 0.1f, points, out, tangents || (i > 0 && space < Epsilon));
    }
    return true;
}

} // namespace spine
