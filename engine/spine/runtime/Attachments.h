#pragma once

// Every kind of attachment. Skins, slots and linked meshes hold attachments;
// an attachment is freed when its last holder lets go (hold/release). The
// script-visible reference count (reference/dereference) never frees.
#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/HasRendererObject.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Bone;
class Slot;
class SlotData;

class Attachment : public SpineObject {
public:
    explicit Attachment(const String& name) : _name(name), _refCount(0), _holders(0) {}
    ~Attachment() override;

    const String& getName() const { return _name; }
    // A new attachment of the same kind and values, held by nobody yet.
    virtual Attachment* copy() = 0;

    int getRefCount() const { return _refCount; }
    void reference() { ++_refCount; }
    void dereference() { --_refCount; }

    // A skin, slot or linked mesh starts or stops holding the attachment; the
    // last release deletes it.
    void hold() {
        ++_holders;
        ++_refCount;
    }
    void release() {
        --_refCount;
        if (--_holders <= 0) delete this;
    }
    int getHolderCount() const { return _holders; }

private:
    String _name;
    int _refCount;
    int _holders;
};

class VertexAttachment : public Attachment {
public:
    explicit VertexAttachment(const String& name);
    ~VertexAttachment() override;

    // World positions of vertices from the slot's bone (unweighted) or the
    // skeleton's bones (weighted), with the slot's deform values when it has
    // them. start and count are in floats (two per vertex); the output takes
    // count / 2 vertices from offset, stride floats apart. Vertices the
    // attachment does not have are not written.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices, size_t offset,
                              size_t stride = 2);
    void computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices, size_t offset,
                              size_t stride = 2);
    void computeWorldVertices(Slot& slot, float* worldVertices) {
        computeWorldVertices(slot, 0, _worldVerticesLength, worldVertices, 0);
    }
    void computeWorldVertices(Slot& slot, Vector<float>& worldVertices) {
        computeWorldVertices(slot, 0, _worldVerticesLength, worldVertices, 0);
    }

    // The floats (two per vertex) computeWorldVertices can write for the
    // slot: fewer than the world-vertices length when the data is short.
    size_t countWorldFloats(Slot& slot);

    // Unique per attachment object.
    int getId() const { return _id; }
    // Weighted: per vertex the bone count, then that many bone indices. Empty
    // when unweighted.
    Vector<size_t>& getBones() { return _bones; }
    // Unweighted: x, y per vertex; weighted: x, y, weight per bone influence.
    Vector<float>& getVertices() { return _vertices; }
    size_t getWorldVerticesLength() const { return _worldVerticesLength; }
    void setWorldVerticesLength(size_t v) { _worldVerticesLength = v; }
    // The attachment whose deform keys apply to this one; held while it is
    // another attachment.
    VertexAttachment* getDeformAttachment() const { return _deformAttachment; }
    void setDeformAttachment(VertexAttachment* deformAttachment);

    // Copies bones, vertices, world-vertices length and deform attachment.
    void copyTo(VertexAttachment* other);

protected:
    // Into a fresh copy: bones, vertices and world-vertices length, and as
    // deform attachment the copy itself where this one's is itself.
    void copyVerticesTo(VertexAttachment* copy);

    Vector<size_t> _bones;
    Vector<float> _vertices;
    size_t _worldVerticesLength;
    VertexAttachment* _deformAttachment;

private:
    const int _id;
};

class RegionAttachment : public Attachment, public HasRendererObject {
public:
    // Corner indices into the eight offsets and UVs: bottom-left, top-left,
    // top-right, bottom-right, x then y.
    enum { BLX = 0, BLY, ULX, ULY, URX, URY, BRX, BRY };

    explicit RegionAttachment(const String& name);
    ~RegionAttachment() override;

    // The eight corner offsets from the region's geometry.
    void updateOffset();
    void setUVs(float u, float v, float u2, float v2, bool rotate);
    // The four corners in world space from the bone: BL, TL, TR, BR.
    void computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride = 2);
    void computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride = 2);

    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() const { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getWidth() const { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() const { return _height; }
    void setHeight(float v) { _height = v; }
    Color& getColor() { return _color; }
    const String& getPath() const { return _path; }
    void setPath(const String& v) { _path = v; }
    float getRegionOffsetX() const { return _regionOffsetX; }
    void setRegionOffsetX(float v) { _regionOffsetX = v; }
    float getRegionOffsetY() const { return _regionOffsetY; }
    void setRegionOffsetY(float v) { _regionOffsetY = v; }
    float getRegionWidth() const { return _regionWidth; }
    void setRegionWidth(float v) { _regionWidth = v; }
    float getRegionHeight() const { return _regionHeight; }
    void setRegionHeight(float v) { _regionHeight = v; }
    float getRegionOriginalWidth() const { return _regionOriginalWidth; }
    void setRegionOriginalWidth(float v) { _regionOriginalWidth = v; }
    float getRegionOriginalHeight() const { return _regionOriginalHeight; }
    void setRegionOriginalHeight(float v) { _regionOriginalHeight = v; }
    Vector<float>& getOffset() { return _vertexOffset; }
    Vector<float>& getUVs() { return _uvs; }

    Attachment* copy() override;

private:
    float _x, _y, _rotation, _scaleX, _scaleY, _width, _height;
    float _regionOffsetX, _regionOffsetY, _regionWidth, _regionHeight, _regionOriginalWidth, _regionOriginalHeight;
    Vector<float> _vertexOffset;
    Vector<float> _uvs;
    String _path;
    Color _color;
};

class MeshAttachment : public VertexAttachment, public HasRendererObject {
public:
    explicit MeshAttachment(const String& name);
    ~MeshAttachment() override;

    // The UVs in the page from the region UVs (0..1 of the original image)
    // and the region's place, size, offsets and rotation.
    void updateUVs();

    int getHullLength() const { return _hullLength; }
    void setHullLength(int v) { _hullLength = v; }
    Vector<float>& getRegionUVs() { return _regionUVs; }
    Vector<float>& getUVs() { return _uvs; }
    Vector<unsigned short>& getTriangles() { return _triangles; }
    Vector<unsigned short>& getEdges() { return _edges; }
    Color& getColor() { return _color; }
    const String& getPath() const { return _path; }
    void setPath(const String& v) { _path = v; }
    float getRegionU() const { return _regionU; }
    void setRegionU(float v) { _regionU = v; }
    float getRegionV() const { return _regionV; }
    void setRegionV(float v) { _regionV = v; }
    float getRegionU2() const { return _regionU2; }
    void setRegionU2(float v) { _regionU2 = v; }
    float getRegionV2() const { return _regionV2; }
    void setRegionV2(float v) { _regionV2 = v; }
    bool getRegionRotate() const { return _regionRotate; }
    void setRegionRotate(bool v) { _regionRotate = v; }
    int getRegionDegrees() const { return _regionDegrees; }
    void setRegionDegrees(int v) { _regionDegrees = v; }
    float getRegionOffsetX() const { return _regionOffsetX; }
    void setRegionOffsetX(float v) { _regionOffsetX = v; }
    float getRegionOffsetY() const { return _regionOffsetY; }
    void setRegionOffsetY(float v) { _regionOffsetY = v; }
    float getRegionWidth() const { return _regionWidth; }
    void setRegionWidth(float v) { _regionWidth = v; }
    float getRegionHeight() const { return _regionHeight; }
    void setRegionHeight(float v) { _regionHeight = v; }
    float getRegionOriginalWidth() const { return _regionOriginalWidth; }
    void setRegionOriginalWidth(float v) { _regionOriginalWidth = v; }
    float getRegionOriginalHeight() const { return _regionOriginalHeight; }
    void setRegionOriginalHeight(float v) { _regionOriginalHeight = v; }
    float getWidth() const { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() const { return _height; }
    void setHeight(float v) { _height = v; }

    MeshAttachment* getParentMesh() const { return _parentMesh; }
    // Takes over the parent's shared data (bones, vertices, region UVs,
    // triangles, hull, edges, size) and holds it; null clears the link. A
    // parent whose own chain leads back here is refused.
    void setParentMesh(MeshAttachment* parentMesh);

    Attachment* copy() override;
    // A mesh with this one's name, path, region values and colour, linked to
    // this one's parent or, without one, to this mesh.
    MeshAttachment* newLinkedMesh();

private:
    // A new mesh with this one's name, path, colour and region values.
    MeshAttachment* copyRegion();

    MeshAttachment* _parentMesh;
    Vector<float> _uvs;
    Vector<float> _regionUVs;
    Vector<unsigned short> _triangles;
    Vector<unsigned short> _edges;
    String _path;
    float _regionU, _regionV, _regionU2, _regionV2;
    float _regionOffsetX, _regionOffsetY, _regionWidth, _regionHeight, _regionOriginalWidth, _regionOriginalHeight;
    int _regionDegrees;
    bool _regionRotate;
    int _hullLength;
    float _width, _height;
    Color _color;
};

class BoundingBoxAttachment : public VertexAttachment {
public:
    explicit BoundingBoxAttachment(const String& name);
    ~BoundingBoxAttachment() override;
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    Color _color;
};

class ClippingAttachment : public VertexAttachment {
public:
    explicit ClippingAttachment(const String& name);
    ~ClippingAttachment() override;
    // The slot where clipping ends (inclusive), or null: to the end of the draw order.
    SlotData* getEndSlot() const { return _endSlot; }
    void setEndSlot(SlotData* v) { _endSlot = v; }
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    SlotData* _endSlot;
    Color _color;
};

class PathAttachment : public VertexAttachment {
public:
    explicit PathAttachment(const String& name);
    ~PathAttachment() override;
    // Cumulative lengths of the curves, one per three vertices.
    Vector<float>& getLengths() { return _lengths; }
    bool isClosed() const { return _closed; }
    void setClosed(bool v) { _closed = v; }
    bool isConstantSpeed() const { return _constantSpeed; }
    void setConstantSpeed(bool v) { _constantSpeed = v; }
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    Vector<float> _lengths;
    bool _closed, _constantSpeed;
    Color _color;
};

class PointAttachment : public Attachment {
public:
    explicit PointAttachment(const String& name);
    ~PointAttachment() override;
    void computeWorldPosition(Bone& bone, float& outX, float& outY);
    float computeWorldRotation(Bone& bone);
    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    float _x, _y, _rotation;
    Color _color;
};

} // namespace spine
