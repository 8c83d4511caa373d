#pragma once

// Clips slots' triangles to a clipping attachment's polygon while a renderer
// walks the draw order: clipStart at the clipping slot, clipTriangles for
// each slot drawn while clipping, clipEnd(slot) after each slot (clipping
// ends after its end slot, inclusive) and clipEnd() after the last.
//
// The clipped triangles cover exactly the intersection of the input
// triangles with the polygon (concave ones too); u/v follow the input
// triangles linearly. A polygon of under three vertices or without area
// covers nothing.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class ClippingAttachment;
class Slot;

// Splits a simple polygon into triangles by ear clipping and merges them
// into convex polygons. It always ends, also on self-intersecting or
// collinear input (which then gives some cover of it, not an exact one).
class Triangulator : public SpineObject {
public:
    // Counter-clockwise convex pieces of the polygon (x, y pairs, either
    // winding), as vertex lists in `pieces` with a start offset and float
    // count per piece in `starts` (two entries per piece).
    void decompose(const float* polygon, size_t vertexCount, Vector<float>& pieces, Vector<size_t>& starts);

private:
    Vector<size_t> _indices;
    Vector<size_t> _triangles;
    Vector<size_t> _piece;
};

class SkeletonClipping : public SpineObject {
public:
    SkeletonClipping();

    // Starts clipping to the attachment's polygon in its slot's pose, unless
    // clipping already (no nesting). The number of convex pieces.
    size_t clipStart(Slot& slot, ClippingAttachment* clip);
    // Ends clipping when the slot is the clipping attachment's end slot.
    void clipEnd(Slot& slot);
    void clipEnd();
    bool isClipping() const { return _clipAttachment != nullptr; }

    // Triangles (trianglesLength indices) over vertices whose x, y and u, v
    // lie `stride` floats apart; the result replaces the clipped vertices
    // (x, y pairs), u/v pairs and triangles. The indices must lie within the
    // vertices.
    void clipTriangles(const float* vertices, const unsigned short* triangles, size_t trianglesLength, const float* uvs,
                       size_t stride);
    // The same with the vertices and u/v in vectors: indices past them are
    // passed over.
    void clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs,
                       size_t stride = 2);

    Vector<float>& getClippedVertices() { return _clippedVertices; }
    Vector<unsigned short>& getClippedTriangles() { return _clippedTriangles; }
    Vector<float>& getClippedUVs() { return _clippedUVs; }

private:
    void clipTriangle(const float* p, const float* uv);
    void emit(const Vector<float>& polygon, const float* p, const float* uv);

    ClippingAttachment* _clipAttachment;
    Triangulator _triangulator;
    Vector<float> _clippingPolygon;
    Vector<float> _pieces;  // convex pieces, counter-clockwise
    Vector<size_t> _starts; // per piece: start, float count
    Vector<float> _bounds;  // per piece: min x, min y, max x, max y
    Vector<float> _clippedVertices;
    Vector<unsigned short> _clippedTriangles;
    Vector<float> _clippedUVs;
    Vector<float> _scratchA, _scratchB;
};

} // namespace spine
