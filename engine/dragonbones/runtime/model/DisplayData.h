#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/geom/Point.h"
#include "engine/dragonbones/runtime/geom/Transform.h"

#include <string>
#include <vector>

namespace dragonBones {

class ActionData;
class ArmatureData;
class BoneData;
class BoundingBoxData;
class DragonBonesData;
class SkinData;
class TextureData;

// How a mesh is weighted: `count` (vertex, bone) pairs whose record starts at
// `offset` in the intArray, over `bones` (one entry per bone of the record,
// in its order).
class WeightData : public BaseObject {
    BIND_CLASS_TYPE(WeightData)

public:
    unsigned int count = 0;
    unsigned int offset = 0;
    std::vector<const BoneData*> bones;

    void addBone(const BoneData* value) { bones.push_back(value); }

protected:
    void _onClear() override {
        count = 0;
        offset = 0;
        bones.clear();
    }
};

// Where a mesh's vertex data lies: the mesh record at `offset` in `data`'s
// intArray, and its weights. A shared copy points at another mesh's weight
// without owning it.
class VerticesData {
public:
    bool isShared = false;
    bool inheritDeform = false;
    unsigned int offset = 0;
    DragonBonesData* data = nullptr;
    // Owned unless isShared.
    WeightData* weight = nullptr;

    VerticesData() = default;
    ~VerticesData() { clear(); }
    VerticesData(const VerticesData&) = delete;
    VerticesData& operator=(const VerticesData&) = delete;

    void clear();
    // Takes the other mesh's record and weight; keeps its own inheritDeform.
    void shareFrom(const VerticesData& value);
    // The record's value count: 2 per vertex, or 2 per (vertex, bone) pair when weighted.
    unsigned int getDeformCount() const;
};

class DisplayData : public BaseObject {
public:
    DisplayType type = DisplayType::Image;
    std::string name;
    // Texture name in the atlas, or armature name for a child armature.
    std::string path;
    // Relative to the slot's bone.
    Transform transform;
    SkinData* parent = nullptr;

protected:
    void _onClear() override {
        type = DisplayType::Image;
        name.clear();
        path.clear();
        transform.identity();
        parent = nullptr;
    }
};

class ImageDisplayData : public DisplayData {
    BIND_CLASS_TYPE(ImageDisplayData)

public:
    // Relative pivot inside the image.
    Point pivot;
    TextureData* texture = nullptr;

protected:
    void _onClear() override {
        DisplayData::_onClear();
        type = DisplayType::Image;
        pivot.clear();
        texture = nullptr;
    }
};

class ArmatureDisplayData : public DisplayData {
    BIND_CLASS_TYPE(ArmatureDisplayData)

public:
    bool inheritAnimation = true;
    // Replace the child armature's default actions; owned.
    std::vector<ActionData*> actions;
    ArmatureData* armature = nullptr;

    // Takes ownership.
    void addAction(ActionData* value);

protected:
    void _onClear() override;
};

class MeshDisplayData : public DisplayData {
    BIND_CLASS_TYPE(MeshDisplayData)

public:
    VerticesData vertices;
    TextureData* texture = nullptr;

protected:
    void _onClear() override {
        DisplayData::_onClear();
        type = DisplayType::Mesh;
        vertices.clear();
        texture = nullptr;
    }
};

class BoundingBoxDisplayData : public DisplayData {
    BIND_CLASS_TYPE(BoundingBoxDisplayData)

public:
    // Owned.
    BoundingBoxData* boundingBox = nullptr;

protected:
    void _onClear() override;
};

// A hit area in its slot's space. intersectsSegment answers 0 when the
// segment does not cross the outline, 1 when it enters it (point A is where),
// 2 when it leaves it (point B), 3 when both; the normals' angles go to
// normalRadians.x (at A) and .y (at B). The points may be null.
class BoundingBoxData : public BaseObject {
public:
    BoundingBoxType type = BoundingBoxType::Rectangle;
    unsigned int color = 0;
    // Never scaled by the parse.
    float width = 0.0f;
    float height = 0.0f;

    virtual bool containsPoint(float pX, float pY) const = 0;
    virtual int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                  Point* intersectionPointB, Point* normalRadians) const = 0;

protected:
    void _onClear() override {
        color = 0;
        width = 0.0f;
        height = 0.0f;
    }
};

// Centred on the origin.
class RectangleBoundingBoxData : public BoundingBoxData {
    BIND_CLASS_TYPE(RectangleBoundingBoxData)

public:
    bool containsPoint(float pX, float pY) const override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA, Point* intersectionPointB,
                          Point* normalRadians) const override;

protected:
    void _onClear() override {
        BoundingBoxData::_onClear();
        type = BoundingBoxType::Rectangle;
    }
};

// Centred on the origin, width and height its diameters.
class EllipseBoundingBoxData : public BoundingBoxData {
    BIND_CLASS_TYPE(EllipseBoundingBoxData)

public:
    bool containsPoint(float pX, float pY) const override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA, Point* intersectionPointB,
                          Point* normalRadians) const override;

protected:
    void _onClear() override {
        BoundingBoxData::_onClear();
        type = BoundingBoxType::Ellipse;
    }
};

// x0, y0, x1, y1, ... (unscaled); x, y, width and height are its bounds.
class PolygonBoundingBoxData : public BoundingBoxData {
    BIND_CLASS_TYPE(PolygonBoundingBoxData)

public:
    float x = 0.0f;
    float y = 0.0f;
    std::vector<float> vertices;

    bool containsPoint(float pX, float pY) const override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA, Point* intersectionPointB,
                          Point* normalRadians) const override;

protected:
    void _onClear() override {
        BoundingBoxData::_onClear();
        type = BoundingBoxType::Polygon;
        x = 0.0f;
        y = 0.0f;
        vertices.clear();
    }
};

} // namespace dragonBones
