/*
 * Builds sprite vertices from corner values in a script float array and caches their world
 * positions in the render data. When the sprite or its node has changed, fillMeshBuffer has the
 * local corners written and then moved by the node's matrix, in that order; otherwise it goes
 * straight to the copy. SimpleSprite2D does both steps at once for its single quad. Local writers
 * go through writableData, which refuses render data too small for them.
 */
#include "engine/renderer/flow/AssemblerSprite.h"

#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/MeshBuffer.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderData.h"

#include <cstring>

namespace engine {
namespace renderer {

AssemblerSprite::~AssemblerSprite() = default;

void AssemblerSprite::setLocalData(se::Object* data) {
    if (data != nullptr) _local.attach(data);
}

// Sizes are checked against localNeeds before a write. A 2D sliced sprite needs 16 vertices of at
// least 8 bytes, so at 20 bytes per vertex its render data must hold 320.
RenderData* AssemblerSprite::writableData() const {
    if (_datas == nullptr || _vfmt == nullptr || !_hasPosition || _bytesPerVertex == 0) return nullptr;
    RenderData* data = _datas->getRenderData(0);
    if (data == nullptr) return nullptr;
    const Needs needs = localNeeds();
    if (_bytesPerVertex < needs.floats * sizeof(float)) return nullptr;
    if (data->getVBytes() / _bytesPerVertex < needs.vertices || data->getIBytes() / 2 < needs.indices) return nullptr;
    return data;
}

bool AssemblerSprite::verticesChanged(const NodeProxy* node) const {
    const uint32_t nodeBits = NodeDirtyFlag::WORLD_CHANGED | NodeDirtyFlag::OPACITY_CHANGED;
    return isDirty(VERTICES_DIRTY) || (node != nullptr && (node->getDirtyFlag() & nodeBits) != 0);
}

// The reference points into the node or at the shared identity, so use it at once rather than
// keeping it.
const Mat4& AssemblerSprite::worldOf(const NodeProxy* node) {
    const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
    return world != nullptr ? *world : Mat4::IDENTITY;
}

float AssemblerSprite::localFloat(size_t i) const {
    float value;
    std::memcpy(&value, _local.data() + i * sizeof(float), sizeof(value));
    return value;
}

void AssemblerSprite::writeVertex(RenderData* data, size_t vertex, const float* values, size_t count) const {
    std::memcpy(data->getVertices() + vertex * _bytesPerVertex, values, count * sizeof(float));
}

// The eight floats are four x, y pairs; the column picks the x and the row picks the y. Vertex 6,
// in row 1 and column 2, takes x from float 4 and y from float 3.
void AssemblerSprite::writeSlicedGrid(uint32_t floats) {
    RenderData* data = writableData();
    if (data == nullptr || getLocalFloatCount() < 8) return;
    for (size_t row = 0; row < 4; ++row) {
        for (size_t column = 0; column < 4; ++column) {
            const float values[3] = {localFloat(column * 2), localFloat(row * 2 + 1), 0.0f};
            writeVertex(data, row * 4 + column, values, floats);
        }
    }
}

void AssemblerSprite::fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    if (index >= _ranges.size() || _vfmt == nullptr || !_hasPosition || _bytesPerVertex == 0) return;
    // A local writer whose render data 0 is too small: nothing this frame.
    if (localNeeds().vertices != 0 && writableData() == nullptr) return;
    if (verticesChanged(node)) {
        // Local corners must be written first, because updateWorldVertices moves positions in
        // place. Otherwise positions already in world space would go through the matrix again.
        updateLocalVertices();
        updateWorldVertices(worldOf(node));
    }
    uint8_t* vertices = nullptr;
    size_t count = 0;
    // The render data already holds world positions, so no transform follows the copy as it does
    // in the base class.
    copyRange(batcher, index, _vfmt, _bytesPerVertex, &vertices, &count);
}

void AssemblerSprite::updateWorldVertices(const Mat4& world) {
    if (_datas == nullptr || _vfmt == nullptr || !_hasPosition || _bytesPerVertex == 0) return;
    for (size_t i = 0; i < _ranges.size(); ++i) {
        RenderData* data = renderDataOf(i);
        if (data == nullptr) continue;
        size_t start, count;
        clampRange(_ranges[i].verticesStart, _ranges[i].verticesCount, data->getVBytes() / _bytesPerVertex, &start,
                   &count);
        transformPositions(data->getVertices() + start * _bytesPerVertex + _posBytes, count, _bytesPerVertex,
                           _posComponents, world);
    }
    disableDirty(VERTICES_DIRTY);
}

void SimpleSprite3D::updateLocalVertices() {
    RenderData* data = writableData();
    if (data == nullptr || getLocalFloatCount() < 4) return;
    const float l = localFloat(0), b = localFloat(1), r = localFloat(2), t = localFloat(3);
    // The floats 0, 0, 10, 20 give the corners (0, 0), (10, 0), (0, 20) and (10, 20), all with z =
    // 0.
    const float corners[4][3] = {{l, b, 0.0f}, {r, b, 0.0f}, {l, t, 0.0f}, {r, t, 0.0f}};
    for (size_t i = 0; i < 4; ++i) writeVertex(data, i, corners[i], 3);
}

void SimpleSprite2D::fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t /*index*/) {
    RenderData* data = writableData();
    if (data == nullptr) return;
    uint16_t indices[6];
    // The indices are checked from a local copy before space is requested, so a bad quad reserves
    // nothing.
    std::memcpy(indices, data->getIndices(), sizeof(indices));
    for (uint16_t value : indices) {
        if (value >= 4) return; // would draw another node's vertices
    }
    MeshBuffer* buffer = batcher->getMeshBuffer(_vfmt);
    const MeshBuffer::OffsetInfo* offsets = buffer->request(4, 6);
    if (offsets == nullptr) return;

    // With fewer than four local floats the vertices go out as they stand, and VERTICES_DIRTY
    // stays raised.
    if (verticesChanged(node) && getLocalFloatCount() >= 4) {
        const float* m = worldOf(node).m;
        const float l = localFloat(0), b = localFloat(1), r = localFloat(2), t = localFloat(3);
        const float corners[4][2] = {{l, b}, {r, b}, {l, t}, {r, t}};
        for (size_t i = 0; i < 4; ++i) {
            const float x = corners[i][0], y = corners[i][1];
            // Only x and y are computed, with the translation in m[12] and m[13]. A scale of 2 and
            // a translation of (5, 7) take corner (10, 20) to (25, 47).
            const float world[2] = {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
            writeVertex(data, i, world, 2);
        }
        disableDirty(VERTICES_DIRTY);
    }

    std::memcpy(buffer->getVertexBytes() + offsets->vByteOffset, data->getVertices(), 4 * size_t(_bytesPerVertex));
    uint16_t* dst = buffer->getIndexData() + offsets->indexOffset;
    for (size_t i = 0; i < 6; ++i) dst[i] = static_cast<uint16_t>(indices[i] + offsets->vertexOffset);
}

} // namespace renderer
} // namespace engine
