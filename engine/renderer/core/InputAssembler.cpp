/*
 * Holds the buffers and index range of one draw, keeping a reference on each buffer for as long as
 * it is set. Copying goes through assignment, so copies share the same buffers rather than
 * duplicating geometry. The range is resolved late: a count of -1 is looked up from the buffers
 * when the count is asked for.
 */
#include "engine/renderer/core/InputAssembler.h"

#include "engine/renderer/core/RenderTypes.h"

#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"

namespace engine {
namespace renderer {

// Assignment is enough here because the default member initialisers have already set both pointers
// to null, so assignRetained never sees an indeterminate old pointer.
InputAssembler::InputAssembler(const InputAssembler& other) { *this = other; }

InputAssembler& InputAssembler::operator=(const InputAssembler& other) {
    assignRetained(_vertexBuffer, other._vertexBuffer);
    assignRetained(_indexBuffer, other._indexBuffer);
    _primitiveType = other._primitiveType;
    _start = other._start;
    _count = other._count;
    return *this;
}

InputAssembler::~InputAssembler() {
    if (_vertexBuffer != nullptr) _vertexBuffer->release();
    if (_indexBuffer != nullptr) _indexBuffer->release();
}

void InputAssembler::setVertexBuffer(VertexBuffer* buffer) { assignRetained(_vertexBuffer, buffer); }

void InputAssembler::setIndexBuffer(IndexBuffer* buffer) { assignRetained(_indexBuffer, buffer); }

void InputAssembler::clear() {
    assignRetained<VertexBuffer>(_vertexBuffer, nullptr);
    assignRetained<IndexBuffer>(_indexBuffer, nullptr);
    _primitiveType = 4;
    _start = 0;
    _count = -1;
}

int32_t InputAssembler::getPrimitiveCount() const {
    if (_count != -1) return _count;
    if (_indexBuffer != nullptr) return static_cast<int32_t>(_indexBuffer->getCount());
    if (_vertexBuffer != nullptr) return static_cast<int32_t>(_vertexBuffer->getCount());
    return 0;
}

bool InputAssembler::isMergeable(const InputAssembler& other) const {
    // The test is one-directional: start 6 with count 12 is continued by a range starting at 18,
    // not the reverse.
    return _vertexBuffer == other._vertexBuffer && _indexBuffer == other._indexBuffer &&
           _start + _count == other._start;
}

} // namespace renderer
} // namespace engine
