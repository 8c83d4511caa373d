#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class IndexBuffer;
class ModelBatcher;
class VertexBuffer;
class VertexFormat;

// The staging area of one vertex format: CPU arrays for one buffer pair's
// vertices and 16-bit indices, and the GPU pairs they are uploaded into. A
// pair holds at most 65535 vertices; a request that would pass that closes
// the batch, uploads the pair and moves on to the next one.
class MeshBuffer final {
public:
    // Where a request's vertices (byte offset) and indices go, and the
    // number of vertices already in the pair, which new indices add.
    struct OffsetInfo {
        int32_t vByteOffset = 0;
        int32_t indexOffset = 0;
        int32_t vertexOffset = 0;
    };

    static constexpr uint32_t MAX_VERTICES_PER_PAIR = 65535;

    MeshBuffer(ModelBatcher* batcher, VertexFormat* format);
    ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Reserves room and makes this the batcher's current buffer. Null, with
    // a log line, for a request that no pair can hold (over 65535 vertices,
    // or more data than 32-bit offsets reach); nothing is reserved then.
    const OffsetInfo* request(uint32_t vertexCount, uint32_t indexCount);
    void upload();
    void reset();

    // Byte view of the vertex data: a request's vertices start at
    // vByteOffset, whatever the vertex size.
    uint8_t* getVertexBytes() { return reinterpret_cast<uint8_t*>(_vData.data()); }
    float* getVertexData() { return _vData.data(); }
    uint16_t* getIndexData() { return _iData.data(); }

    VertexFormat* getVertexFormat() const { return _vertexFormat; }
    // Null when the pair's buffer could not be made.
    VertexBuffer* getVertexBuffer() const { return _vb; }
    IndexBuffer* getIndexBuffer() const { return _ib; }
    int32_t getIndexStart() const { return _indexStart; }
    void setIndexStart(int32_t start) { _indexStart = start; }
    int32_t getIndexOffset() const { return _indexOffset; }
    int32_t getByteOffset() const { return _byteOffset; }
    int32_t getVertexOffset() const { return _vertexOffset; }
    uint32_t getVertexCapacity() const { return _vDataCount; }
    uint32_t getIndexCapacity() const { return _iDataCount; }
    size_t getPairIndex() const { return _arrOffset; }
    size_t getPairCount() const { return _vbArr.size(); }

private:
    void checkAndSwitchBuffer(uint32_t vertexCount);
    void nextBufferPair();
    void growVertexData(uint64_t byteLength);
    void growIndexData(uint64_t indexCount);
    void makePair(uint32_t vertexBytes, uint32_t indexBytes);

    std::vector<float> _vData;
    std::vector<uint16_t> _iData;
    VertexFormat* _vertexFormat = nullptr;
    int32_t _byteOffset = 0;
    int32_t _indexStart = 0;
    int32_t _indexOffset = 0;
    int32_t _vertexOffset = 0;
    int32_t _bytesPerVertex = 0;
    uint32_t _vDataCount = 0; // floats
    uint32_t _iDataCount = 0; // indices
    uint32_t _oldVDataCount = 0;
    uint32_t _oldIDataCount = 0;
    ModelBatcher* _batcher = nullptr;
    size_t _arrOffset = 0;
    std::vector<VertexBuffer*> _vbArr;
    std::vector<IndexBuffer*> _ibArr;
    VertexBuffer* _vb = nullptr;
    IndexBuffer* _ib = nullptr;
    OffsetInfo _offsetInfo;
};

} // namespace renderer
} // namespace engine
