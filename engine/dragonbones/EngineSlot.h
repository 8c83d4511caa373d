#pragma once

#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/middleware/MeshBuffer.h"

#include <cstdint>
#include <memory>

namespace engine {
namespace middleware {
class Texture2D;
}
} // namespace engine

namespace dragonBones {

// What the slot keeps per vertex: the mesh buffer's own format.
using SlotVertex = engine::middleware::V2F_T2F_C4B;

// The engine's slot: keeps what drawing needs (local and world vertices with
// texture coordinates, indices, local and world matrices, a 0..255 colour)
// and rebuilds it from the runtime's hooks as the runtime changes the slot.
class EngineSlot : public Slot {
    BIND_CLASS_TYPE(EngineSlot)

public:
    // Null without texture data or without a sprite frame on it.
    engine::middleware::Texture2D* getTexture() const;

    // Recomputes the world matrix when dirty (the parent slot's first, for a
    // child armature), and marks a shown child armature's slots dirty.
    void updateWorldMatrix();

    const engine::Mat4& getWorldMatrix() const { return _worldMatrix; }
    const engine::Mat4& getLocalMatrix() const { return _slotMatrix; }
    bool isWorldMatrixDirty() const { return _worldMatDirty; }
    void setWorldMatrixDirty() { _worldMatDirty = true; }
    const engine::Color4B& getColor() const { return _color; }

    const SlotVertex* getLocalVertices() const { return _localVertices.get(); }
    // The renderer writes positions and colours here; u and v come from the frame hook.
    SlotVertex* getWorldVertices() { return _worldVertices.get(); }
    const uint16_t* getIndices() const { return _indices.get(); }
    int getVertexCount() const { return _vertexCount; }
    // The world vertices: the local positions through m, in one colour.
    void writeWorldVertices(const engine::Mat4& m, const engine::Color4B& color);
    int getIndexCount() const { return _indexCount; }

    void _initDisplay(void* value, bool isRetain) override;
    void _disposeDisplay(void* value, bool isRelease) override;
    void _onUpdateDisplay() override;
    void _addDisplay() override;
    void _replaceDisplay(void* value, bool isArmatureDisplay) override;
    void _removeDisplay() override;
    void _updateZOrder() override;
    void _updateFrame() override;
    void _updateMesh() override;
    void _updateTransform() override;
    void _identityForTransform() override;
    void _updateVisible() override;
    void _updateBlendMode() override;
    void _updateColor() override;

protected:
    void _onClear() override;

private:
    // Grows the arrays (contents not kept) and sets the counts.
    void _reserve(int vertexCount, int indexCount);
    void _updateWeightedMesh(const VerticesData& mesh, float scale);
    void _updatePlainMesh(const VerticesData& mesh, float scale);

    engine::Mat4 _worldMatrix;
    bool _worldMatDirty = true;
    std::unique_ptr<SlotVertex[]> _localVertices;
    std::unique_ptr<uint16_t[]> _indices;
    int _vertexCount = 0;
    int _indexCount = 0;
    int _vertexCapacity = 0;
    int _indexCapacity = 0;
    std::unique_ptr<SlotVertex[]> _worldVertices;
    engine::Color4B _color;
    // Slot space to armature space (the base has a runtime matrix of the same role).
    engine::Mat4 _slotMatrix;
};

} // namespace dragonBones
