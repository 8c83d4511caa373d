#pragma once

#include "engine/middleware/IOBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {
class IndexBuffer;
class VertexBuffer;
class VertexFormat;
} // namespace renderer

namespace middleware {

// One vertex of format 5: position, texture coordinates and an RGBA8 colour.
struct V2F_T2F_C4B {
    float x = 0, y = 0;
    float u = 0, v = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(V2F_T2F_C4B) == 20, "vertex format 5");

// The vertices and indices that every producer of one vertex format writes in
// a frame, and the GL buffer pairs they go to. Format 5 is 20 bytes a vertex
// (position, uv, colour), format 6 24 (plus a dark colour). A pair holds at
// most 65535 vertices, so 16-bit indices reach them all: when the vertex data
// would pass that, the pair is uploaded and writing continues in the next one.
class MeshBuffer {
public:
    static constexpr std::size_t kMaxVertices = 65535;
    static constexpr std::size_t kIndexDataBytes = 1024000;

    // A pair's GL stores start with the staging's room, at most 1024 quads,
    // and at least double as uploads need more (never past a pair for
    // vertices): the software driver keeps every store in process memory and
    // clears all of it, and most frames draw far less than a pair.
    static constexpr std::size_t kFirstStoreVertices = 4096;
    static constexpr std::size_t kFirstStoreIndices = 6144;

    // Staging for a full pair.
    explicit MeshBuffer(int vertexFormat);
    // Starts with room for `vertexBytes` and `indexBytes` only and grows with
    // the need, still switching pairs only past a full pair: for producers
    // that mostly write a few quads.
    MeshBuffer(int vertexFormat, std::size_t vertexBytes, std::size_t indexBytes);
    virtual ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    IOBuffer& getVertexData() { return _vertexData; }
    IOBuffer& getIndexData() { return _indexData; }
    std::size_t getBufferIndex() const { return _bufferPos; }
    int getVertexFormat() const { return _vertexFormat; }
    std::size_t getBytesPerVertex() const { return static_cast<std::size_t>(_vertexFormat) * 4; }
    // Pair k's buffers; null past the pairs made so far.
    renderer::VertexBuffer* getVertexBuffer(std::size_t k) const;
    renderer::IndexBuffer* getIndexBuffer(std::size_t k) const;
    std::size_t getPairCount() const { return _vertexBuffers.size(); }

    void uploadVB();
    void uploadIB();
    // Back to pair 0 with nothing written; the extra pairs stay for reuse.
    void reset();

    // The built-in device format of a format number, null for others.
    static renderer::VertexFormat* deviceFormat(int vertexFormat);

private:
    void switchPair();
    void next();
    void addIndexBuffer();
    void addVertexBuffer();

    std::vector<renderer::IndexBuffer*> _indexBuffers;
    std::vector<renderer::VertexBuffer*> _vertexBuffers;
    std::size_t _bufferPos = 0;
    IOBuffer _vertexData;
    IOBuffer _indexData;
    int _vertexFormat;
};

} // namespace middleware
} // namespace engine
