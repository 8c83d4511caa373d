/*
 * Draws ranges of vertex and index arrays by copying them into the batcher's shared mesh buffers.
 * Setters record the ranges, the render data list and the vertex format; renderNode then hands the
 * node and this object to the batcher. fillMeshBuffer does the copying: copyRange cuts a range to
 * its data, checks and rebases the indices, and the copied positions are moved to world space.
 * Until a format with a position is set it draws nothing. Opacity takes another path, being
 * written into the render data itself before a copy can pick it up.
 */
#include "engine/renderer/flow/Assembler.h"

#include "engine/renderer/core/BuiltinNames.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/flow/MeshBuffer.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderData.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace engine {
namespace renderer {

namespace {

constexpr int32_t kBlendOne = 1; // GL_ONE: premultiplied alpha

} // namespace

// With a total of 10, start 8 and count 5 give 8 and 2, while start 12 gives 10 and 0. A negative
// start becomes 0 without shortening the count: -3 and 5 give 0 and 5.
void Assembler::clampRange(int32_t start, int32_t count, size_t total, size_t* outStart, size_t* outCount) {
    const size_t s = std::min(static_cast<size_t>(std::max(start, 0)), total);
    const size_t left = total - s;
    *outStart = s;
    *outCount = count < 0 ? left : std::min(static_cast<size_t>(count), left);
}

Assembler::~Assembler() {
    // Ranges hold plain counted pointers and have no destructor of their own, so each reference is
    // given back by hand.
    for (RenderRange& range : _ranges) {
        if (range.effect != nullptr) range.effect->release();
    }
    if (_datas != nullptr) _datas->release();
    if (_vfmt != nullptr) _vfmt->release();
}

void Assembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    if (batcher != nullptr) batcher->commitNode(node, this, static_cast<int32_t>(node->getCullingMask()));
}

// Effects are released before the list is cleared, as clearing alone would leak their references.
// The render data list and vertex format are kept.
void Assembler::reset() {
    for (RenderRange& range : _ranges) {
        if (range.effect != nullptr) range.effect->release();
    }
    _ranges.clear();
}

void Assembler::setRenderDataList(RenderDataList* list) { assignRetained(_datas, list); }

void Assembler::setVertexFormat(VertexFormat* format) {
    if (!assignRetained(_vfmt, format)) return;
    // The old layout is dropped first, so a null format or one lacking an attribute cannot leave
    // the previous offsets in use. The offsets themselves may stay stale; the two flags guard
    // them.
    _bytesPerVertex = 0;
    _hasPosition = false;
    _hasColor = false;
    if (format == nullptr) return;
    _bytesPerVertex = format->getBytes();
    // Attributes that would reach past the vertex count as absent.
    const VertexFormat::Element* position = format->getElement(kAttribPositionHash);
    // Components are counted as 4 bytes, in 64 bits so that a large count cannot wrap. Three
    // components at offset 8 need a vertex of at least 20 bytes.
    if (position != nullptr && position->offset + uint64_t(position->num) * 4 <= _bytesPerVertex) {
        _hasPosition = true;
        _posBytes = static_cast<uint32_t>(position->offset);
        _posOffset = _posBytes / 4;
        _posComponents = position->num;
    }
    const VertexFormat::Element* color = format->getElement(kAttribColorHash);
    // A colour is four bytes with alpha last: offset 12 puts alpha at byte 15.
    if (color != nullptr && color->offset + 4 <= _bytesPerVertex) {
        _hasColor = true;
        _alphaOffset = static_cast<uint32_t>(color->offset) + 3;
    }
}

// Gaps are filled with default ranges, so index 3 on an empty list makes four. Growing may move
// the list, so a returned pointer must not be kept across another call.
Assembler::RenderRange* Assembler::rangeAt(uint64_t index) {
    if (index >= MAX_RANGES) return nullptr;
    if (_ranges.size() <= index) _ranges.resize(static_cast<size_t>(index) + 1);
    return &_ranges[static_cast<size_t>(index)];
}

void Assembler::updateEffect(size_t index, EffectVariant* effect) {
    if (RenderRange* range = rangeAt(index)) assignRetained(range->effect, effect);
}

void Assembler::updateMeshIndex(uint64_t index, int32_t meshIndex) {
    if (RenderRange* range = rangeAt(index)) range->meshIndex = meshIndex;
}

void Assembler::updateIndicesRange(uint64_t index, int32_t start, int32_t count) {
    if (RenderRange* range = rangeAt(index)) {
        range->indicesStart = start;
        range->indicesCount = count;
    }
}

void Assembler::updateVerticesRange(uint64_t index, int32_t start, int32_t count) {
    RenderRange* range = rangeAt(index);
    if (range == nullptr) return;
    range->verticesStart = start;
    range->verticesCount = count;
    // Raises the bit in the word shared with the scripts; writeOpacity lowers it once the vertices
    // are written.
    enableDirty(VERTICES_OPACITY_CHANGED);
}

RenderData* Assembler::renderDataOf(size_t index) const {
    if (_datas == nullptr || index >= _ranges.size()) return nullptr;
    const int32_t meshIndex = _ranges[index].meshIndex;
    // A mesh index of zero or more lets several ranges draw from the same render data. Range 2
    // reads entry 2 by default, but entry 0 if its mesh index is 0.
    return _datas->getRenderData(meshIndex < 0 ? index : static_cast<size_t>(meshIndex));
}

void Assembler::fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    // A format without position or with empty vertices draws nothing.
    if (_vfmt == nullptr || !_hasPosition || _bytesPerVertex == 0) return;
    uint8_t* dstVertices = nullptr;
    size_t vCount = 0;
    if (!copyRange(batcher, index, _vfmt, _bytesPerVertex, &dstVertices, &vCount)) return;
    // Only the copy in the mesh buffer is moved. The render data keeps its local positions, so the
    // next frame can start from them again.
    if (!_useModel && !_ignoreWorldMatrix) {
        const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
        if (world != nullptr)
            transformPositions(dstVertices + _posBytes, vCount, _bytesPerVertex, _posComponents, *world);
    }
}

bool Assembler::copyRange(ModelBatcher* batcher, size_t index, VertexFormat* format, uint32_t bytesPerVertex,
                          uint8_t** outVertices, size_t* outCount) {
    const RenderData* data = renderDataOf(index);
    if (data == nullptr || format == nullptr || bytesPerVertex == 0) return false;
    const RenderRange& range = _ranges[index];

    // Never past the render data: starts and counts are cut to its length.
    size_t vStart, vCount, iStart, iCount;
    // The division drops a trailing partial vertex: 70 bytes at 20 per vertex count as 3.
    clampRange(range.verticesStart, range.verticesCount, data->getVBytes() / bytesPerVertex, &vStart, &vCount);
    clampRange(range.indicesStart, range.indicesCount, data->getIBytes() / 2, &iStart, &iCount);
    const uint8_t* srcIndices = data->getIndices() + iStart * 2;
    // Indices that leave the range's own vertices would draw another
    // node's vertices: the whole range is skipped.
    for (size_t i = 0; i < iCount; ++i) {
        uint16_t value;
        std::memcpy(&value, srcIndices + i * 2, sizeof(value));
        // The first test keeps the subtraction from wrapping below zero. With vStart 4 and vCount
        // 4, the values 4 to 7 pass.
        if (value < vStart || value - vStart >= vCount) return false;
    }

    // Space is requested only after the indices have passed, so a rejected range takes none.
    MeshBuffer* buffer = batcher->getMeshBuffer(format);
    const MeshBuffer::OffsetInfo* offsets =
        buffer->request(static_cast<uint32_t>(std::min<size_t>(vCount, UINT32_MAX)),
                        static_cast<uint32_t>(std::min<size_t>(iCount, UINT32_MAX)));
    if (offsets == nullptr) return false;

    uint8_t* dstVertices = buffer->getVertexBytes() + offsets->vByteOffset;
    if (vCount != 0) std::memcpy(dstVertices, data->getVertices() + vStart * bytesPerVertex, vCount * bytesPerVertex);
    uint16_t* dstIndices = buffer->getIndexData() + offsets->indexOffset;
    // Indices count from the start of the render data and must now count from where the vertices
    // landed. If the range starts at vertex 4 and lands at vertex 100, the shift is 96 and index 5
    // becomes 101. The shift may be negative.
    const int32_t shift = offsets->vertexOffset - static_cast<int32_t>(vStart);
    for (size_t i = 0; i < iCount; ++i) {
        uint16_t value;
        std::memcpy(&value, srcIndices + i * 2, sizeof(value));
        dstIndices[i] = static_cast<uint16_t>(value + shift);
    }
    *outVertices = dstVertices;
    *outCount = vCount;
    return true;
}

void Assembler::applyOpacity(size_t index, uint8_t opacity) {
    if (_hasColor) writeOpacity(index, opacity, _bytesPerVertex, _alphaOffset);
}

void Assembler::writeOpacity(size_t index, uint8_t opacity, uint32_t bytesPerVertex, uint32_t alphaOffset) {
    if (bytesPerVertex == 0) return;
    RenderData* data = renderDataOf(index);
    if (data == nullptr) return;
    // Covers the whole render data, not just the vertices the range selects.
    const size_t count = data->getVBytes() / bytesPerVertex;
    uint8_t* vertex = data->getVertices();
    // An effect without a pass counts as not premultiplied.
    bool premultiplied = false;
    if (EffectVariant* effect = _ranges[index].effect) {
        const RefVector<Pass>& passes = effect->getPasses();
        // The first pass alone decides for the whole range.
        premultiplied =
            !passes.empty() && static_cast<uint16_t>(passes.front()->getState(Pass::BLEND_SRC)) == kBlendOne;
    }
    if (premultiplied) {
        const double a = opacity / 255.0;
        for (size_t i = 0; i < count; ++i, vertex += bytesPerVertex) {
            // alphaOffset names the last of the four colour bytes, so the colour starts three
            // bytes earlier: alpha at 15 means colour from 12.
            uint8_t* color = vertex + alphaOffset - 3;
            for (int c = 0; c < 3; ++c) color[c] = static_cast<uint8_t>(color[c] * a);
            color[3] = opacity;
        }
    } else {
        for (size_t i = 0; i < count; ++i, vertex += bytesPerVertex) vertex[alphaOffset] = opacity;
    }
    disableDirty(VERTICES_OPACITY_CHANGED);
}

} // namespace renderer
} // namespace engine
