#pragma once

#include "engine/renderer/flow/ArraySlot.h"
#include "engine/renderer/flow/Assembler.h"

#include <cstddef>
#include <cstdint>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

// Base of the sprite assemblers (a node whose assembler is one of these
// carries the SPRITE_ASSEMBLER bit for the scripts). The sprite's local
// corners live in a script float array; world positions are written into
// the render data itself only when the sprite or its node changed, and are
// copied unchanged otherwise.
class AssemblerSprite : public Assembler {
public:
    AssemblerSprite() = default;
    ~AssemblerSprite() override;

    void fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t index) override;

    // Null or the attached array changes nothing.
    virtual void setLocalData(se::Object* data);
    // Moves the positions of every range, in the render data, by `world`.
    virtual void updateWorldVertices(const Mat4& world);
    // Writes the local positions into render data 0; nothing here.
    virtual void updateLocalVertices() {}

    size_t getLocalFloatCount() const { return _local.length() / sizeof(float); }

protected:
    // What the local writer needs of render data 0: vertices, indices and
    // floats at the start of each vertex. Render data short of it draws
    // nothing, so no write leaves the scripts' arrays.
    struct Needs {
        size_t vertices;
        size_t indices;
        uint32_t floats;
    };
    virtual Needs localNeeds() const { return {0, 0, 0}; }
    // The render data 0 the local writer may write, or null.
    RenderData* writableData() const;
    bool verticesChanged(const NodeProxy* node) const;
    static const Mat4& worldOf(const NodeProxy* node);
    // Local float i (callers check the count); read by copy.
    float localFloat(size_t i) const;
    // Writes `count` floats at the start of vertex `vertex` of `data`.
    void writeVertex(RenderData* data, size_t vertex, const float* values, size_t count) const;
    // The grid of a sliced sprite, `floats` per vertex (2 or 3, z = 0).
    void writeSlicedGrid(uint32_t floats);

    ArraySlot _local;
};

class SimpleSprite2D : public AssemblerSprite {
public:
    // The quad alone, whatever the range: 4 vertices and 6 indices of
    // render data 0.
    void fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t index) override;

protected:
    Needs localNeeds() const override { return {4, 6, 2}; }
};

class SlicedSprite2D : public AssemblerSprite {
public:
    void updateLocalVertices() override { writeSlicedGrid(2); }

protected:
    Needs localNeeds() const override { return {16, 0, 2}; }
};

class SimpleSprite3D : public AssemblerSprite {
public:
    void updateLocalVertices() override;

protected:
    Needs localNeeds() const override { return {4, 6, 3}; }
};

class SlicedSprite3D : public AssemblerSprite {
public:
    void updateLocalVertices() override { writeSlicedGrid(3); }

protected:
    Needs localNeeds() const override { return {16, 0, 3}; }
};

} // namespace renderer
} // namespace engine
