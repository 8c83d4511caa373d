/*
 * Holds the geometry of each attachment kind and turns it into world space through bone matrices.
 * Vertex attachments store either plain x, y pairs moved by the slot's bone, or weighted
 * influences blended over several skeleton bones, with the slot's deform applied on the way.
 * Regions and meshes also map their atlas region to UVs: updateOffset or updateUVs has to run
 * after the region and size fields are set, since later steps read only the stored results. Links
 * to deform and parent attachments are counted with hold and release, and each copy method
 * rebuilds those links for the new object.
 */
#include "engine/spine/runtime/Attachments.h"

#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/Slot.h"

namespace spine {

namespace {
// Shared by every vertex attachment, copies included, so a copy gets an id of its own.
int g_nextVertexAttachmentId = 0;

// count / 2 vertices written from offset, stride apart, need this many floats.
size_t outputLength(size_t count, size_t offset, size_t stride) {
    // The last vertex needs just its two floats, not a whole stride: count 8, offset 0 and stride
    // 5 give 3 * 5 + 2 = 17.
    size_t vertices = count / 2;
    return vertices == 0 ? offset : offset + (vertices - 1) * stride + 2;
}
} // namespace

Attachment::~Attachment() = default;

// A new attachment is its own deform attachment. That self link is never held, because an object
// holding itself could not reach a zero count; the destructor and setDeformAttachment skip it for
// the same reason.
VertexAttachment::VertexAttachment(const String& name)
    : Attachment(name), _worldVerticesLength(0), _deformAttachment(this), _id(g_nextVertexAttachmentId++ & 0x7fffffff) {
}

VertexAttachment::~VertexAttachment() {
    if (_deformAttachment != nullptr && _deformAttachment != this) _deformAttachment->release();
}

// The new target is held before the old one is released, so it survives even if the old one
// carried the last other reference to it.
void VertexAttachment::setDeformAttachment(VertexAttachment* deformAttachment) {
    if (deformAttachment == _deformAttachment) return;
    if (deformAttachment != nullptr && deformAttachment != this) deformAttachment->hold();
    VertexAttachment* previous = _deformAttachment;
    _deformAttachment = deformAttachment;
    if (previous != nullptr && previous != this) previous->release();
}

// The checked form: it limits the request to the vertices that exist, grows the output if it is
// too short, and never shrinks it. A start past the end leaves the output untouched.
void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices,
                                            size_t offset, size_t stride) {
    // Grow the output only for the vertices there are, whatever length was asked.
    size_t available = countWorldFloats(slot);
    if (start >= available) return;
    if (count > available - start) count = available - start;
    size_t needed = outputLength(count, offset, stride);
    if (worldVertices.size() < needed) worldVertices.setSize(needed, 0);
    computeWorldVertices(slot, start, count, worldVertices.buffer(), offset, stride);
}

// Without bones the slot's deform, when present, sets the length, since it replaces the vertices.
// With bones each vertex is a record of an influence count followed by that many bone indices, and
// yields two floats whatever its count.
size_t VertexAttachment::countWorldFloats(Slot& slot) {
    if (_bones.size() == 0) return slot.getDeform().size() > 0 ? slot.getDeform().size() : _vertices.size();
    size_t available = 0;
    // For bones 2, 0, 1, 1, 3 the records start at 0 and 3, so the result is 4. A record whose
    // count runs past the end stops the walk and isn't counted.
    for (size_t v = 0; v < _bones.size(); v += _bones[v] + 1, available += 2)
        if (_bones[v] >= _bones.size() - v) break;
    return available;
}

// The raw form can't check the output's size, so the caller must provide room up to the last
// vertex written. The source data is checked, and where it runs out the remaining output keeps its
// old contents.
void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices, size_t offset,
                                            size_t stride) {
    // Start and count are in floats, two to a vertex, so odd values would split a pair; a stride
    // below 2 would make vertices overwrite each other.
    if (stride < 2 || (count & 1) != 0 || (start & 1) != 0) return;
    Vector<float>& deform = slot.getDeform();
    size_t vertexCount = count / 2;
    if (_bones.size() == 0) {
        // Here the deform holds complete positions that stand in for the vertices. In the weighted
        // branch below it holds offsets that are added to them.
        const Vector<float>& vertices = deform.size() > 0 ? deform : _vertices;
        if (start >= vertices.size()) return;
        if (vertexCount > (vertices.size() - start) / 2) vertexCount = (vertices.size() - start) / 2;
        Bone& bone = slot.getBone();
        float x = bone.getWorldX(), y = bone.getWorldY();
        float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
        const float* v = vertices.buffer() + start;
        float* w = worldVertices + offset;
        for (size_t i = 0; i < vertexCount; ++i, v += 2, w += stride) {
            float vx = v[0], vy = v[1];
            w[0] = vx * a + vy * b + x;
            w[1] = vx * c + vy * d + y;
        }
        return;
    }

    // Skip the influences of the vertices before start.
    size_t nBones = _bones.size(), nVertices = _vertices.size();
    // Records differ in length, so the place of a vertex can't be computed directly; v walks the
    // bone list while skip counts the influences passed.
    size_t v = 0, skip = 0;
    for (size_t i = 0; i < start; i += 2) {
        if (v >= nBones) return;
        size_t n = _bones[v];
        v += n + 1;
        skip += n;
    }
    Vector<Bone*>& skeletonBones = slot.getBone().getSkeleton().getBones();
    size_t boneCount = skeletonBones.size();
    bool deformed = deform.size() > 0;
    // Each influence takes three floats in the vertices (x, y, weight) but two in the deform. If
    // the skipped vertices had 2 and 1 influences, skip is 3, so b starts at 9 and f at 6.
    size_t b = skip * 3, f = skip * 2;
    float* w = worldVertices + offset;
    for (size_t i = 0; i < vertexCount; ++i, w += stride) {
        if (v >= nBones) return;
        size_t n = _bones[v++];
        // A broken record ends the work before its vertex is written; the vertices already done
        // stay in the output.
        if (n > nBones - v) return;
        float wx = 0, wy = 0;
        for (size_t end = v + n; v < end; ++v, b += 3, f += 2) {
            size_t index = _bones[v];
            if (index >= boneCount || b + 2 >= nVertices) return;
            Bone* bone = skeletonBones[index];
            float vx = _vertices[b], vy = _vertices[b + 1], weight = _vertices[b + 2];
            // A deform that is too short leaves the remaining influences at their undeformed
            // positions.
            if (deformed && f + 1 < deform.size()) {
                vx += deform[f];
                vy += deform[f + 1];
            }
            // Each influence has its own x, y in the space of its bone. The weighted results are
            // summed and not normalised, so weights that don't add up to 1 shift the vertex.
            wx += (vx * bone->getA() + vy * bone->getB() + bone->getWorldX()) * weight;
            wy += (vx * bone->getC() + vy * bone->getD() + bone->getWorldY()) * weight;
        }
        w[0] = wx;
        w[1] = wy;
    }
}

// Hands over the deform attachment as it stands: a source that deforms by itself becomes the
// target's deform attachment and is held by it. copyVerticesTo differs in just this point.
void VertexAttachment::copyTo(VertexAttachment* other) {
    if (other == nullptr || other == this) return;
    other->_bones = _bones;
    other->_vertices = _vertices;
    other->_worldVerticesLength = _worldVerticesLength;
    other->setDeformAttachment(_deformAttachment);
}

void VertexAttachment::copyVerticesTo(VertexAttachment* copy) {
    copy->_bones = _bones;
    copy->_vertices = _vertices;
    copy->_worldVerticesLength = _worldVerticesLength;
    // A self link must become the copy's own self link, or the copy would go on following the
    // original's deform. A link to a third attachment is kept.
    copy->setDeformAttachment(_deformAttachment == this ? copy : _deformAttachment);
}

RegionAttachment::RegionAttachment(const String& name)
    : Attachment(name), _x(0), _y(0), _rotation(0), _scaleX(1), _scaleY(1), _width(0), _height(0), _regionOffsetX(0),
      _regionOffsetY(0), _regionWidth(0), _regionHeight(0), _regionOriginalWidth(0), _regionOriginalHeight(0),
      _color(1, 1, 1, 1) {
    // Two floats for each of the four corners; both arrays use the same corner indices.
    _vertexOffset.setSize(8, 0);
    _uvs.setSize(8, 0);
}

RegionAttachment::~RegionAttachment() { SpineExtension::beforeDispose(&_color); }

// Computes the four corners relative to the bone, as computeWorldVertices reads them. A change to
// position, rotation, scale, size or region data shows only after this has run again.
void RegionAttachment::updateOffset() {
    // Scale from original image pixels to attachment units; a zero original size gives 0 instead
    // of a division by zero.
    float regionScaleX = _regionOriginalWidth != 0 ? _width / _regionOriginalWidth * _scaleX : 0;
    float regionScaleY = _regionOriginalHeight != 0 ? _height / _regionOriginalHeight * _scaleY : 0;
    // Starts at the corner of the untrimmed image, centred on the origin, and moves in by the
    // trimmed margin. With width 50, original width 100, offset 10, packed width 80 and scale 1,
    // the factor is 0.5 and x runs from -25 + 5 = -20 to -20 + 40 = 20.
    float localX = -_width / 2 * _scaleX + _regionOffsetX * regionScaleX;
    float localY = -_height / 2 * _scaleY + _regionOffsetY * regionScaleY;
    float localX2 = localX + _regionWidth * regionScaleX;
    float localY2 = localY + _regionHeight * regionScaleY;
    float cos = MathUtil::cosDeg(_rotation), sin = MathUtil::sinDeg(_rotation);
    // The position is folded into the cosine terms, so each corner sum below adds it exactly once,
    // after the rotation.
    float localXCos = localX * cos + _x, localXSin = localX * sin;
    float localYCos = localY * cos + _y, localYSin = localY * sin;
    float localX2Cos = localX2 * cos + _x, localX2Sin = localX2 * sin;
    float localY2Cos = localY2 * cos + _y, localY2Sin = localY2 * sin;
    _vertexOffset[BLX] = localXCos - localYSin;
    _vertexOffset[BLY] = localYCos + localXSin;
    _vertexOffset[ULX] = localXCos - localY2Sin;
    _vertexOffset[ULY] = localY2Cos + localXSin;
    _vertexOffset[URX] = localX2Cos - localY2Sin;
    _vertexOffset[URY] = localY2Cos + localX2Sin;
    _vertexOffset[BRX] = localX2Cos - localYSin;
    _vertexOffset[BRY] = localYCos + localX2Sin;
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
    // A rotated region lies turned on the page, so each corner takes the UV of its neighbour:
    // bottom left gets (u2, v2), which belongs to bottom right when unrotated.
    if (rotate) {
        _uvs[BLX] = u2, _uvs[BLY] = v2;
        _uvs[ULX] = u, _uvs[ULY] = v2;
        _uvs[URX] = u, _uvs[URY] = v;
        _uvs[BRX] = u2, _uvs[BRY] = v;
    } else {
        _uvs[BLX] = u, _uvs[BLY] = v2;
        _uvs[ULX] = u, _uvs[ULY] = v;
        _uvs[URX] = u2, _uvs[URY] = v;
        _uvs[BRX] = u2, _uvs[BRY] = v2;
    }
}

void RegionAttachment::computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride) {
    size_t needed = outputLength(8, offset, stride);
    if (worldVertices.size() < needed) worldVertices.setSize(needed, 0);
    computeWorldVertices(bone, worldVertices.buffer(), offset, stride);
}

// The caller must leave room for four corners: with offset 0 and stride 2 that is 8 floats. They
// come out in the order of the corner indices, and so line up with the UVs.
void RegionAttachment::computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride) {
    float x = bone.getWorldX(), y = bone.getWorldY();
    float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
    float* w = worldVertices + offset;
    for (int corner = 0; corner < 4; ++corner, w += stride) {
        float ox = _vertexOffset[corner * 2], oy = _vertexOffset[corner * 2 + 1];
        w[0] = ox * a + oy * b + x;
        w[1] = ox * c + oy * d + y;
    }
}

Attachment* RegionAttachment::copy() {
    RegionAttachment* copy = new (__FILE__, __LINE__) RegionAttachment(getName());
    copy->_x = _x;
    copy->_y = _y;
    copy->_rotation = _rotation;
    copy->_scaleX = _scaleX;
    copy->_scaleY = _scaleY;
    copy->_width = _width;
    copy->_height = _height;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    // The computed corners and UVs are copied too, so the copy can be used without running
    // updateOffset again.
    copy->_vertexOffset = _vertexOffset;
    copy->_uvs = _uvs;
    copy->_path = _path;
    copy->_color.set(_color);
    giveRendererObjectTo(*copy);
    return copy;
}

MeshAttachment::MeshAttachment(const String& name)
    : VertexAttachment(name), _parentMesh(nullptr), _regionU(0), _regionV(0), _regionU2(0), _regionV2(0),
      _regionOffsetX(0), _regionOffsetY(0), _regionWidth(0), _regionHeight(0), _regionOriginalWidth(0),
      _regionOriginalHeight(0), _regionDegrees(0), _regionRotate(false), _hullLength(0), _width(0), _height(0),
      _color(1, 1, 1, 1) {}

MeshAttachment::~MeshAttachment() {
    SpineExtension::beforeDispose(&_color);
    if (_parentMesh != nullptr) _parentMesh->release();
}

// Turns UVs relative to the original image into page UVs. It needs the region fields and
// _regionUVs in place, and must run again when either changes.
void MeshAttachment::updateUVs() {
    size_t n = _regionUVs.size();
    if (_uvs.size() != n) _uvs.setSize(n, 0);
    // Drops an odd last float, which has no partner; its entry in _uvs is left as it was.
    n &= ~static_cast<size_t>(1);
    // The original image is the packed rectangle extended by the offsets; its
    // pixels map to the page through the packed rectangle's UV extent, turned
    // as the region lies on the page.
    float ow = _regionOriginalWidth, oh = _regionOriginalHeight;
    // With an original of 100 by 100, a packed size of 80 by 60 and offsets 10 and 20, left is 10
    // and top is 100 - 20 - 60 = 20, because the y offset counts from the bottom.
    float left = _regionOffsetX;                                        // packed left edge, from the original's left
    float top = _regionOriginalHeight - _regionOffsetY - _regionHeight; // packed top edge, from the original's top
    bool turned = _regionDegrees == 90 || _regionDegrees == 270;
    // Page units per original pixel along the packed image's x and y axes.
    float du = turned ? _regionV2 - _regionV : _regionU2 - _regionU;
    float dv = turned ? _regionU2 - _regionU : _regionV2 - _regionV;
    // The packed size is unrotated, so for a turned region its width is divided into the V extent.
    // An empty side gives 0, which puts all vertices on one edge.
    float perX = _regionWidth != 0 ? du / _regionWidth : 0;
    float perY = _regionHeight != 0 ? dv / _regionHeight : 0;
    for (size_t i = 0; i < n; i += 2) {
        // Nothing is clamped: a vertex in the trimmed margin gives a negative value or one beyond
        // the packed size, and its UV falls outside the region. In the example above, 0.5 gives 50
        // - 10 = 40 pixels, halfway across the packed 80.
        float px = _regionUVs[i] * ow - left;    // from the packed image's left, pixels
        float py = _regionUVs[i + 1] * oh - top; // from its top
        switch (_regionDegrees) {
            case 90: // image x runs up the page, image y runs right
                _uvs[i] = _regionU + py * perY;
                _uvs[i + 1] = _regionV2 - px * perX;
                break;
            case 180:
                _uvs[i] = _regionU2 - px * perX;
                _uvs[i + 1] = _regionV2 - py * perY;
                break;
            case 270: // image x runs down the page, image y runs left
                _uvs[i] = _regionU2 - py * perY;
                _uvs[i + 1] = _regionV + px * perX;
                break;
            default:
                _uvs[i] = _regionU + px * perX;
                _uvs[i + 1] = _regionV + py * perY;
                break;
        }
    }
}

// Copies the parent's geometry instead of sharing it, so later changes to the parent don't arrive
// here. The page UVs are not recomputed: call updateUVs afterwards, as newLinkedMesh does. A null
// parent drops the link but keeps the geometry already copied.
void MeshAttachment::setParentMesh(MeshAttachment* parentMesh) {
    if (parentMesh == _parentMesh) return;
    // Refuses a parent that already descends from this mesh. Such a loop of holds would never be
    // released, and this walk itself would not end.
    for (MeshAttachment* m = parentMesh; m != nullptr; m = m->_parentMesh)
        if (m == this) return;
    MeshAttachment* previous = _parentMesh;
    _parentMesh = parentMesh;
    if (parentMesh != nullptr) {
        parentMesh->hold();
        _bones = parentMesh->_bones;
        _vertices = parentMesh->_vertices;
        _worldVerticesLength = parentMesh->_worldVerticesLength;
        _regionUVs = parentMesh->_regionUVs;
        _triangles = parentMesh->_triangles;
        _hullLength = parentMesh->_hullLength;
        _edges = parentMesh->_edges;
        _width = parentMesh->_width;
        _height = parentMesh->_height;
        // A renderer's object over the old triangles is made anew over these.
        giveRendererObjectTo(*this);
    }
    // Released last, after the new parent is held and read, since the old parent may be what keeps
    // the new one alive.
    if (previous != nullptr) previous->release();
}

// Copies the name, path, colour and region placement but no geometry; both callers must add that
// before they hand out the mesh.
MeshAttachment* MeshAttachment::copyRegion() {
    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    // The original's until the copy has its triangles (see copy and newLinkedMesh).
    copy->setRendererObject(getRendererObject());
    copy->_path = _path;
    copy->_color.set(_color);
    copy->_regionU = _regionU;
    copy->_regionV = _regionV;
    copy->_regionU2 = _regionU2;
    copy->_regionV2 = _regionV2;
    copy->_regionRotate = _regionRotate;
    copy->_regionDegrees = _regionDegrees;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    return copy;
}

Attachment* MeshAttachment::copy() {
    // A linked mesh is copied as another link to the same parent, not as a mesh that stands alone.
    if (_parentMesh != nullptr) return newLinkedMesh();
    MeshAttachment* copy = copyRegion();
    copyVerticesTo(copy);
    copy->_regionUVs = _regionUVs;
    copy->_uvs = _uvs;
    copy->_triangles = _triangles;
    copy->_hullLength = _hullLength;
    copy->_edges = _edges;
    copy->_width = _width;
    copy->_height = _height;
    giveRendererObjectTo(*copy);
    return copy;
}

// Links to this mesh's parent if it has one, so that linking a linked mesh adds no further level.
// The copy takes this mesh's deform attachment and therefore deforms along with it.
MeshAttachment* MeshAttachment::newLinkedMesh() {
    MeshAttachment* copy = copyRegion();
    copy->setDeformAttachment(_deformAttachment);
    copy->setParentMesh(_parentMesh != nullptr ? _parentMesh : this);
    // Has to follow setParentMesh, which brings the _regionUVs this reads; the region fields came
    // from copyRegion.
    copy->updateUVs();
    giveRendererObjectTo(*copy);
    return copy;
}

// The editor's default colours of each kind, so that files without them read alike.
BoundingBoxAttachment::BoundingBoxAttachment(const String& name)
    : VertexAttachment(name), _color(0x60 / 255.0f, 0xf0 / 255.0f, 0, 1) {}

BoundingBoxAttachment::~BoundingBoxAttachment() { SpineExtension::beforeDispose(&_color); }

Attachment* BoundingBoxAttachment::copy() {
    BoundingBoxAttachment* copy = new (__FILE__, __LINE__) BoundingBoxAttachment(getName());
    copyVerticesTo(copy);
    copy->_color.set(_color);
    return copy;
}

ClippingAttachment::ClippingAttachment(const String& name)
    : VertexAttachment(name), _endSlot(nullptr), _color(0xce / 255.0f, 0x3a / 255.0f, 0x3a / 255.0f, 1) {}

ClippingAttachment::~ClippingAttachment() { SpineExtension::beforeDispose(&_color); }

Attachment* ClippingAttachment::copy() {
    ClippingAttachment* copy = new (__FILE__, __LINE__) ClippingAttachment(getName());
    copyVerticesTo(copy);
    // The copy points at the same end slot object as the original.
    copy->_endSlot = _endSlot;
    copy->_color.set(_color);
    return copy;
}

PathAttachment::PathAttachment(const String& name)
    : VertexAttachment(name), _closed(false), _constantSpeed(true), _color(1, 0x7f / 255.0f, 0, 1) {}

PathAttachment::~PathAttachment() { SpineExtension::beforeDispose(&_color); }

Attachment* PathAttachment::copy() {
    PathAttachment* copy = new (__FILE__, __LINE__) PathAttachment(getName());
    copyVerticesTo(copy);
    // The lengths belong to the copied vertices and are carried over, not measured again.
    copy->_lengths = _lengths;
    copy->_closed = _closed;
    copy->_constantSpeed = _constantSpeed;
    copy->_color.set(_color);
    return copy;
}

PointAttachment::PointAttachment(const String& name)
    : Attachment(name), _x(0), _y(0), _rotation(0), _color(0xf1 / 255.0f, 0xf1 / 255.0f, 0, 1) {}

PointAttachment::~PointAttachment() { SpineExtension::beforeDispose(&_color); }

void PointAttachment::computeWorldPosition(Bone& bone, float& outX, float& outY) {
    outX = _x * bone.getA() + _y * bone.getB() + bone.getWorldX();
    outY = _x * bone.getC() + _y * bone.getD() + bone.getWorldY();
}

// Sends a unit vector at the point's angle through the bone's matrix and measures where it ends
// up, so scale, shear and mirroring count as well as rotation. The bone's translation is left out
// because a direction has none. With _rotation 0 and a bone of a = 0, c = 1, the vector becomes
// (0, 1) and the result is 90 degrees.
float PointAttachment::computeWorldRotation(Bone& bone) {
    float cos = MathUtil::cosDeg(_rotation), sin = MathUtil::sinDeg(_rotation);
    float x = cos * bone.getA() + sin * bone.getB();
    float y = cos * bone.getC() + sin * bone.getD();
    return MathUtil::atan2(y, x) * MathUtil::RadDeg;
}

Attachment* PointAttachment::copy() {
    PointAttachment* copy = new (__FILE__, __LINE__) PointAttachment(getName());
    copy->_x = _x;
    copy->_y = _y;
    copy->_rotation = _rotation;
    copy->_color.set(_color);
    return copy;
}

} // namespace spine
