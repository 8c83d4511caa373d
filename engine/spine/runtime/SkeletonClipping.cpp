/*
 * Cuts triangles down to the area of a clipping attachment's polygon, interpolating their u/v.
 * clipStart() poses the polygon and has the Triangulator split it into convex counter-clockwise
 * pieces, since the clipping loop handles one convex shape at a time. clipTriangles() then
 * restarts the output buffers and clips each usable triangle against the pieces, and clipEnd()
 * drops everything. _pieces holds the vertices of all pieces end to end, _starts a pair per piece
 * (offset and length, both in floats) and _bounds four floats per piece, so the three must stay in
 * step. Calls have to run in that order, and one clip is active at a time.
 */
#include "engine/spine/runtime/SkeletonClipping.h"

#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Slot.h"

namespace spine {

namespace {

// Twice the signed area of (a, b, c): positive when counter-clockwise.
float cross(const float* a, const float* b, const float* c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Shoelace sum, positive when counter-clockwise: (0,0), (1,0), (1,1) gives 0.5. j starts at the
// last vertex to include the closing edge.
float signedArea(const float* points, size_t vertexCount) {
    float area = 0;
    for (size_t i = 0, j = vertexCount - 1; i < vertexCount; j = i++)
        area += points[j * 2] * points[i * 2 + 1] - points[i * 2] * points[j * 2 + 1];
    return area / 2;
}

bool samePoint(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1]; }

// Inside the triangle or on its edges, but not one of its corners.
bool inTriangle(const float* p, const float* a, const float* b, const float* c) {
    // An outline may visit one position under two indices; such a twin of a corner must not stop
    // the ear from being cut.
    if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) return false;
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// No more output vertices than 16-bit indices reach.
const size_t MaxClippedVertices = 65536;

} // namespace

// Writes convex, counter-clockwise pieces and their offset and length pairs. Fewer than three
// vertices leave both outputs empty. The work lists are members, so one Triangulator cannot run
// two decompositions at once.
void Triangulator::decompose(const float* polygon, size_t vertexCount, Vector<float>& pieces, Vector<size_t>& starts) {
    pieces.clear();
    starts.clear();
    if (vertexCount < 3) return;
    bool clockwise = signedArea(polygon, vertexCount) < 0;
    _indices.clear();
    // Walking a clockwise outline backwards makes it counter-clockwise, which the sign tests below
    // and the clipping loop depend on.
    for (size_t i = 0; i < vertexCount; ++i) _indices.add(clockwise ? vertexCount - 1 - i : i);
    auto point = [&](size_t index) { return polygon + index * 2; };

    // Ear clipping. Where no ear is found (collinear or crossing edges) a
    // vertex is cut anyway, so the loop always ends: a collinear one first,
    // which loses no area.
    _triangles.clear();
    size_t at = 0;
    while (_indices.size() > 3) {
        size_t n = _indices.size();
        bool cut = false;
        for (size_t step = 0; step < n && !cut; ++step) {
            // The search resumes where the last vertex was cut and wraps round, so cuts are spread
            // along the outline instead of restarting at index 0.
            size_t k = (at + step) % n;
            size_t i0 = _indices[(k + n - 1) % n], i1 = _indices[k], i2 = _indices[(k + 1) % n];
            const float *a = point(i0), *b = point(i1), *c = point(i2);
            // Reflex and collinear corners are no ears; the negated form also turns away NaN.
            if (!(cross(a, b, c) > 0)) continue;
            bool ear = true;
            for (size_t m = 0; m < n && ear; ++m) {
                size_t other = _indices[m];
                if (other != i0 && other != i1 && other != i2 && inTriangle(point(other), a, b, c)) ear = false;
            }
            if (!ear) continue;
            _triangles.add(i0);
            _triangles.add(i1);
            _triangles.add(i2);
            _indices.removeAt(k);
            at = k;
            cut = true;
        }
        if (cut) continue;
        // k stays 0 when no collinear vertex exists, so one vertex goes in any case and the list
        // shrinks on each pass.
        size_t k = 0;
        for (size_t m = 0; m < n; ++m) {
            const float* a = point(_indices[(m + n - 1) % n]);
            if (cross(a, point(_indices[m]), point(_indices[(m + 1) % n])) == 0) {
                k = m;
                break;
            }
        }
        size_t i0 = _indices[(k + n - 1) % n], i1 = _indices[k], i2 = _indices[(k + 1) % n];
        // A forced cut adds a triangle only when it is counter-clockwise, so no flat or reversed
        // one reaches the merge.
        if (cross(point(i0), point(i1), point(i2)) > 0) {
            _triangles.add(i0);
            _triangles.add(i1);
            _triangles.add(i2);
        }
        _indices.removeAt(k);
        at = k;
    }
    if (cross(point(_indices[0]), point(_indices[1]), point(_indices[2])) > 0)
        for (size_t i = 0; i < 3; ++i) _triangles.add(_indices[i]);

    // Merge neighbouring triangles into convex polygons: a triangle sharing
    // an edge with the piece being built joins it when the piece stays convex.
    auto flush = [&]() {
        // Fewer than three vertices means no piece has been started, as on the first call or when
        // no triangle was found.
        if (_piece.size() < 3) return;
        starts.add(pieces.size());
        starts.add(_piece.size() * 2);
        for (size_t i = 0; i < _piece.size(); ++i) {
            pieces.add(point(_piece[i])[0]);
            pieces.add(point(_piece[i])[1]);
        }
    };
    auto convexAt = [&](size_t i) {
        size_t n = _piece.size();
        // Zero is allowed, so a straight corner still counts as convex.
        return cross(point(_piece[(i + n - 1) % n]), point(_piece[i]), point(_piece[(i + 1) % n])) >= 0;
    };
    _piece.clear();
    // For a counter-clockwise square the cuts give (3,0,1) and (1,2,3). The second shares edge
    // 1-3, so 2 is inserted after 1 and the piece becomes 3,0,1,2, stored with the pair 0, 8.
    for (size_t t = 0; t < _triangles.size(); t += 3) {
        bool merged = false;
        for (size_t e = 0; e < _piece.size() && !merged; ++e) {
            size_t from = _piece[e], to = _piece[(e + 1) % _piece.size()];
            for (size_t s = 0; s < 3 && !merged; ++s) {
                // The triangle runs the shared edge the other way.
                if (_triangles[t + s] != to || _triangles[t + (s + 1) % 3] != from) continue;
                size_t third = _triangles[t + (s + 2) % 3];
                _piece.add(0);
                for (size_t i = _piece.size() - 1; i > e + 1; --i) _piece[i] = _piece[i - 1];
                _piece[e + 1] = third;
                // Inserting a vertex changes just its own corner and those of its two neighbours,
                // so the other corners need no new test. On failure the vertex is taken out and
                // the piece is as before.
                if (convexAt(e) && convexAt(e + 1) && convexAt((e + 2) % _piece.size())) {
                    merged = true;
                } else {
                    _piece.removeAt(e + 1);
                }
            }
        }
        if (merged) continue;
        // Only the piece being built can grow; once a triangle does not fit, that piece is final
        // and the triangle starts the next.
        flush();
        _piece.clear();
        for (size_t s = 0; s < 3; ++s) _piece.add(_triangles[t + s]);
    }
    flush();
}

SkeletonClipping::SkeletonClipping() : _clipAttachment(nullptr) {}

// Returns the number of convex pieces. It returns 0 without changing anything when a clip is
// already active or clip is null, but a degenerate polygon also gives 0 while leaving the clip
// active, so everything is then clipped away until clipEnd().
size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* clip) {
    if (_clipAttachment != nullptr || clip == nullptr) return 0;
    _clipAttachment = clip;
    size_t length = MathUtil::min(clip->getWorldVerticesLength(), clip->countWorldFloats(slot)) & ~size_t(1);
    _clippingPolygon.setSize(length, 0);
    if (length > 0) clip->computeWorldVertices(slot, 0, length, _clippingPolygon.buffer(), 0, 2);
    size_t vertexCount = length / 2;
    _pieces.clear();
    _starts.clear();
    bool finite = true;
    for (size_t i = 0; i < length; ++i) finite = finite && MathUtil::isFinite(_clippingPolygon[i]);
    // Too few vertices, a non-finite coordinate or zero area leave no pieces.
    if (vertexCount >= 3 && finite && signedArea(_clippingPolygon.buffer(), vertexCount) != 0)
        _triangulator.decompose(_clippingPolygon.buffer(), vertexCount, _pieces, _starts);
    _bounds.clear();
    for (size_t p = 0; p < _starts.size(); p += 2) {
        const float* v = _pieces.buffer() + _starts[p];
        // Reading the first vertex is valid because flush() stores no piece with fewer than three.
        float minX = v[0], minY = v[1], maxX = v[0], maxY = v[1];
        for (size_t i = 2; i < _starts[p + 1]; i += 2) {
            minX = MathUtil::min(minX, v[i]);
            maxX = MathUtil::max(maxX, v[i]);
            minY = MathUtil::min(minY, v[i + 1]);
            maxY = MathUtil::max(maxY, v[i + 1]);
        }
        _bounds.add(minX);
        _bounds.add(minY);
        _bounds.add(maxX);
        _bounds.add(maxY);
    }
    return _starts.size() / 2;
}

// Ends the clip only at the attachment's end slot, so it can be called after any slot.
void SkeletonClipping::clipEnd(Slot& slot) {
    if (_clipAttachment != nullptr && _clipAttachment->getEndSlot() == &slot.getData()) clipEnd();
}

// Empties the clipped output as well, so results must be used before this call. Without an active
// clip it does nothing.
void SkeletonClipping::clipEnd() {
    if (_clipAttachment == nullptr) return;
    _clipAttachment = nullptr;
    _clippingPolygon.clear();
    _pieces.clear();
    _starts.clear();
    _bounds.clear();
    _clippedVertices.clear();
    _clippedTriangles.clear();
    _clippedUVs.clear();
}

// Positions and u/v are read at the same offset, index times stride: with stride 8, index 3 reads
// floats 24 and 25 of both arrays. The caller must ensure that those lie within them, as no array
// lengths are passed for checking.
void SkeletonClipping::clipTriangles(const float* vertices, const unsigned short* triangles, size_t trianglesLength,
                                     const float* uvs, size_t stride) {
    _clippedVertices.clear();
    _clippedTriangles.clear();
    _clippedUVs.clear();
    for (size_t t = 0; t + 2 < trianglesLength; t += 3) {
        float p[6], uv[6];
        for (size_t k = 0; k < 3; ++k) {
            size_t v = static_cast<size_t>(triangles[t + k]) * stride;
            p[k * 2] = vertices[v];
            p[k * 2 + 1] = vertices[v + 1];
            uv[k * 2] = uvs[v];
            uv[k * 2 + 1] = uvs[v + 1];
        }
        clipTriangle(p, uv);
    }
}

void SkeletonClipping::clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs,
                                     size_t stride) {
    _clippedVertices.clear();
    _clippedTriangles.clear();
    _clippedUVs.clear();
    if (stride < 2) return;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        float p[6], uv[6];
        bool inside = true;
        for (size_t k = 0; k < 3 && inside; ++k) {
            size_t v = static_cast<size_t>(triangles[t + k]) * stride;
            // One index beyond either array drops the whole triangle; the rest are still clipped.
            inside = v + 1 < vertices.size() && v + 1 < uvs.size();
            if (!inside) break;
            p[k * 2] = vertices[v];
            p[k * 2 + 1] = vertices[v + 1];
            uv[k * 2] = uvs[v];
            uv[k * 2 + 1] = uvs[v + 1];
        }
        if (inside) clipTriangle(p, uv);
    }
}

// One triangle against every convex piece (Sutherland-Hodgman).
void SkeletonClipping::clipTriangle(const float* p, const float* uv) {
    // emit() divides by this same doubled area, so a flat triangle must not get that far.
    if (cross(p, p + 2, p + 4) == 0) return; // covers nothing
    float minX = MathUtil::min(p[0], MathUtil::min(p[2], p[4])), maxX = MathUtil::max(p[0], MathUtil::max(p[2], p[4]));
    float minY = MathUtil::min(p[1], MathUtil::min(p[3], p[5])), maxY = MathUtil::max(p[1], MathUtil::max(p[3], p[5]));
    for (size_t piece = 0; piece < _starts.size() / 2; ++piece) {
        const float* bounds = _bounds.buffer() + piece * 4;
        if (maxX < bounds[0] || maxY < bounds[1] || minX > bounds[2] || minY > bounds[3]) continue;
        const float* clip = _pieces.buffer() + _starts[piece * 2];
        size_t clipCount = _starts[piece * 2 + 1] / 2;
        // The two scratch buffers swap roles after each clip edge, so input holds the latest
        // result when the loop ends. Below three vertices nothing is left to cut.
        Vector<float>* input = &_scratchA;
        Vector<float>* output = &_scratchB;
        input->clear();
        for (size_t i = 0; i < 6; ++i) input->add(p[i]);
        for (size_t e = 0; e < clipCount && input->size() >= 6; ++e) {
            const float* a = clip + e * 2;
            const float* b = clip + ((e + 1) % clipCount) * 2;
            output->clear();
            size_t n = input->size() / 2;
            for (size_t i = 0; i < n; ++i) {
                const float* current = input->buffer() + i * 2;
                const float* previous = input->buffer() + ((i + n - 1) % n) * 2;
                // Pieces are counter-clockwise, so zero or more means on the inner side of edge
                // a-b.
                float sc = cross(a, b, current), sp = cross(a, b, previous);
                if ((sc >= 0) != (sp >= 0)) {
                    // The two values lie on different sides, so the divisor is not zero: sp = -2
                    // and sc = 6 give t = 0.25. The crossing is added before the current vertex to
                    // keep the outline in order.
                    float t = sp / (sp - sc);
                    output->add(previous[0] + (current[0] - previous[0]) * t);
                    output->add(previous[1] + (current[1] - previous[1]) * t);
                }
                if (sc >= 0) {
                    output->add(current[0]);
                    output->add(current[1]);
                }
            }
            Vector<float>* swap = input;
            input = output;
            output = swap;
        }
        if (input->size() >= 6) emit(*input, p, uv);
    }
}

// A clipped polygon as a fan of triangles, u/v from the input triangle.
void SkeletonClipping::emit(const Vector<float>& polygon, const float* p, const float* uv) {
    size_t count = polygon.size() / 2;
    // A triangle that merely touches a piece can leave a polygon without area.
    if (signedArea(polygon.buffer(), count) == 0) return;
    size_t first = _clippedVertices.size() / 2;
    // The polygon is dropped whole, since part of it would leave a broken fan. With first = 65533,
    // three vertices fit and end at index 65535; four do not.
    if (first + count > MaxClippedVertices) return;
    float x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3], x3 = p[4], y3 = p[5];
    float d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
    for (size_t i = 0; i < count; ++i) {
        float x = polygon[i * 2], y = polygon[i * 2 + 1];
        // a, b and c weight the three input corners and sum to 1. For corners (0,0), (4,0), (0,4)
        // and point (2,0), d is 16, a and b are 0.5 and c is 0, so u/v is halfway between the
        // first two.
        float a = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / d;
        float b = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / d;
        float c = 1 - a - b;
        _clippedVertices.add(x);
        _clippedVertices.add(y);
        _clippedUVs.add(uv[0] * a + uv[2] * b + uv[4] * c);
        _clippedUVs.add(uv[1] * a + uv[3] * b + uv[5] * c);
    }
    // A fan suffices because a triangle cut by a convex piece stays convex. With first = 10 and
    // four vertices it gives 10,11,12 and 10,12,13.
    for (size_t i = 1; i + 1 < count; ++i) {
        _clippedTriangles.add(static_cast<unsigned short>(first));
        _clippedTriangles.add(static_cast<unsigned short>(first + i));
        _clippedTriangles.add(static_cast<unsigned short>(first + i + 1));
    }
}

} // namespace spine
