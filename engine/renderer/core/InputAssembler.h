#pragma once

#include <cstdint>

namespace engine {
namespace renderer {

class IndexBuffer;
class VertexBuffer;

// The geometry of one draw: buffers (retained), primitive type and range.
// A value type copied freely by the batcher, the assemblers and models.
class InputAssembler final {
public:
    InputAssembler() = default;
    InputAssembler(const InputAssembler& other);
    InputAssembler& operator=(const InputAssembler& other);
    ~InputAssembler();

    void setVertexBuffer(VertexBuffer* buffer);
    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    void setIndexBuffer(IndexBuffer* buffer);
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    void setPrimitiveType(uint16_t type) { _primitiveType = type; }
    uint16_t getPrimitiveType() const { return _primitiveType; }
    void setStart(int32_t start) { _start = start; }
    int32_t getStart() const { return _start; }
    void setCount(int32_t count) { _count = count; }
    int32_t getCount() const { return _count; }

    // Releases both buffers and restores the defaults.
    void clear();
    // `count`, or with -1 the index buffer's index count, else the vertex
    // buffer's vertex count (0 without buffers).
    int32_t getPrimitiveCount() const;
    // True when `other` continues this range in the same buffers.
    bool isMergeable(const InputAssembler& other) const;

private:
    VertexBuffer* _vertexBuffer = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    uint16_t _primitiveType = 4; // GL_TRIANGLES
    int32_t _start = 0;
    int32_t _count = -1;
};

} // namespace renderer
} // namespace engine
