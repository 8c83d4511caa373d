#pragma once

#include "engine/renderer/flow/AssemblerBase.h"
#include "engine/renderer/flow/PositionMover.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class EffectVariant;
class RenderDataList;
class VertexFormat;

// The render-data assembler that sprites, masks, tiled maps and 3D particles
// extend: draw ranges over the vertex and index arrays of its render data,
// one effect each, copied into the batcher's mesh buffers every frame with
// positions moved to world space.
class Assembler : public AssemblerBase {
public:
    struct RenderRange {
        EffectVariant* effect = nullptr; // retained; a range without one is skipped
        int32_t meshIndex = -1;          // -1: the range's own index
        int32_t verticesStart = 0;
        int32_t verticesCount = -1; // negative: to the end of the render data
        int32_t indicesStart = 0;
        int32_t indicesCount = -1;
    };

    // Range indexes at or past this change nothing: they come from scripts
    // and would otherwise size the range list.
    static constexpr uint64_t MAX_RANGES = 65536;

    Assembler() = default;
    ~Assembler() override;

    void renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void reset() override;

    virtual void beforeFillBuffers(size_t /*index*/) {}
    virtual void fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t index);
    virtual void setRenderDataList(RenderDataList* list);
    virtual void setVertexFormat(VertexFormat* format);
    virtual void applyOpacity(size_t index, uint8_t opacity);
    virtual void updateEffect(size_t index, EffectVariant* effect);

    void updateMeshIndex(uint64_t index, int32_t meshIndex);
    void updateIndicesRange(uint64_t index, int32_t start, int32_t count);
    void updateVerticesRange(uint64_t index, int32_t start, int32_t count);

    // Null past the ranges.
    EffectVariant* getEffect(size_t index) const { return index < _ranges.size() ? _ranges[index].effect : nullptr; }
    size_t getRangeCount() const { return _ranges.size(); }
    const RenderRange* getRange(size_t index) const { return index < _ranges.size() ? &_ranges[index] : nullptr; }
    RenderDataList* getRenderDataList() const { return _datas; }
    VertexFormat* getVertexFormat() const { return _vfmt; }
    uint32_t getBytesPerVertex() const { return _bytesPerVertex; }

    // Once set, neither flag is cleared again.
    void ignoreWorldMatrix() { _ignoreWorldMatrix = true; }
    bool isIgnoreWorldMatrix() const { return _ignoreWorldMatrix; }
    void ignoreOpacityFlag() { _ignoreOpacityFlag = true; }
    bool isIgnoreOpacityFlag() const { return _ignoreOpacityFlag; }

    // [start, start + count) cut to [0, total); a negative count runs to the end.
    static void clampRange(int32_t start, int32_t count, size_t total, size_t* outStart, size_t* outCount);
    // Every vertex's position moved by the matrix (PositionMover::flat),
    // read and written by copy (positions may sit at any byte offset).
    // Two-component positions keep the float that follows them; other
    // counts are left alone.
    static void transformPositions(uint8_t* vertices, size_t count, uint32_t stride, uint32_t components,
                                   const Mat4& mat) {
        PositionMover::flat(mat).moveAll(vertices, count, stride, components);
    }

protected:
    // Copies range `index` of its render data, unchanged, into the mesh
    // buffer of `format`, its indices rebased; where the vertices landed.
    // False, with nothing reserved, when there is nothing to copy or its
    // indices leave the range's vertices.
    bool copyRange(ModelBatcher* batcher, size_t index, VertexFormat* format, uint32_t bytesPerVertex,
                   uint8_t** outVertices, size_t* outCount);
    // Writes the opacity into the colours of every vertex of range
    // `index`'s render data, laid out `bytesPerVertex` apart with the alpha
    // byte at `alphaOffset`.
    void writeOpacity(size_t index, uint8_t opacity, uint32_t bytesPerVertex, uint32_t alphaOffset);
    // The range at index, made with defaults when the list is shorter; null
    // for an index at or past MAX_RANGES.
    RenderRange* rangeAt(uint64_t index);
    // The render data a range draws from, or null.
    class RenderData* renderDataOf(size_t index) const;

    RenderDataList* _datas = nullptr;
    std::vector<RenderRange> _ranges;
    uint32_t _bytesPerVertex = 0;
    uint32_t _posOffset = 0; // floats
    uint32_t _posBytes = 0;  // bytes, for unaligned formats
    uint32_t _posComponents = 0;
    uint32_t _alphaOffset = 0; // bytes
    bool _hasColor = false;
    bool _hasPosition = false;
    VertexFormat* _vfmt = nullptr;
    bool _ignoreWorldMatrix = false;
    bool _ignoreOpacityFlag = false;
};

} // namespace renderer
} // namespace engine
