#pragma once
// Writes one display's triangles of a frame into a shared mesh buffer as the
// draw segments of its custom assembler: a new segment wherever the texture,
// the blend mode or the buffer pair changes. The display writes vertices and
// indices at the cursors and sets up each segment's effect; the writer
// rebases the indices, advances the buffers and keeps the segments' buffers
// and ranges.
#include "engine/middleware/CachedVertices.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/renderer/flow/CustomAssembler.h"

#include <cstddef>
#include <cstdint>

namespace engine {
namespace middleware {

class SegmentWriter {
public:
    SegmentWriter(renderer::CustomAssembler& assembler, MeshBuffer& mesh)
        : _assembler(assembler), _mesh(mesh), _vb(mesh.getVertexData()), _ib(mesh.getIndexData()),
          _vertexBytes(mesh.getBytesPerVertex()) {}

    // Room for the vertices and indices at the cursors; true when the
    // vertices moved the mesh buffer on to its next buffer pair.
    bool reserve(size_t vertexCount, size_t indexCount) {
        const size_t pair = _mesh.getBufferIndex();
        _vb.checkSpace(vertexCount * _vertexBytes, true);
        _ib.checkSpace(indexCount * sizeof(uint16_t), true);
        return _mesh.getBufferIndex() != pair;
    }

    uint8_t* vertexCursor() { return _vb.getBuffer() + _vb.getWritePos(); }
    uint16_t* indexCursor() { return reinterpret_cast<uint16_t*>(_ib.getBuffer() + _ib.getWritePos()); }

    // Opens a segment when the texture or blend mode changed or the buffer
    // pair moved: closes the one under way and has `setUpEffect(index)` set
    // up the new one's effect before its buffers are set.
    template <typename SetUpEffect>
    void segmentFor(int64_t texture, int blendMode, bool moved, SetUpEffect&& setUpEffect) {
        if (texture == _texture && blendMode == _blendMode && !moved) return;
        close();
        setUpEffect(_count);
        _start = static_cast<int32_t>(_ib.getWritePos() / 2);
        const size_t pair = _mesh.getBufferIndex();
        _assembler.updateIABuffer(_count, _mesh.getVertexBuffer(pair), _mesh.getIndexBuffer(pair));
        _texture = texture;
        _blendMode = blendMode;
        _indexCount = 0;
        ++_count;
    }

    // Takes the vertices at the vertex cursor and the indices at the index
    // cursor (or copied from `indices`), rebased on the vertices' place in
    // the buffer, into the open segment.
    void append(size_t vertexCount, size_t indexCount, const uint16_t* indices = nullptr) {
        const auto base = static_cast<uint16_t>(_vb.getWritePos() / _vertexBytes);
        uint16_t* out = indexCursor();
        copyIndicesMoved(out, indices != nullptr ? indices : out, indexCount, base);
        _vb.advance(vertexCount * _vertexBytes);
        _ib.advance(indexCount * sizeof(uint16_t));
        _indexCount += static_cast<int32_t>(indexCount);
    }

    // Gives the segment under way its range; the frame's last segment needs it.
    void close() {
        if (_start >= 0) _assembler.updateIARange(_count - 1, _start, _indexCount);
    }

private:
    renderer::CustomAssembler& _assembler;
    MeshBuffer& _mesh;
    IOBuffer& _vb;
    IOBuffer& _ib;
    const size_t _vertexBytes;
    int64_t _texture = -1;
    int _blendMode = -1;
    size_t _count = 0;
    int32_t _indexCount = 0;
    int32_t _start = -1;
};

} // namespace middleware
} // namespace engine
