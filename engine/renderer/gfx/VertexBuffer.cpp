#include "engine/renderer/gfx/VertexBuffer.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/gfx/GLStateCache.h"

namespace engine {
namespace renderer {

VertexBuffer::VertexBuffer() = default;

VertexBuffer::~VertexBuffer() {
    destroy();
    // A buffer that never got a GL name still holds the format it was given.
    setFormat(nullptr);
    _fetchDataCallback = nullptr;
}

bool VertexBuffer::init(DeviceGraphics* device, VertexFormat* format, uint16_t usage, const void* data,
                        uint32_t dataByteLength, uint32_t numVertices) {
    _device = device;
    setFormat(format);
    _usage = usage;
    _needExpandDataStore = true;
    _numVertices = numVertices;
    _bytes = _format ? numVertices * _format->getBytes() : 0;
    // A second init replaces the GL buffer instead of losing it.
    if (_glID != 0) GLStateCache::deleteBuffers(1, &_glID);
    gl::GenBuffers(1, &_glID);
    update(0, data, dataByteLength);
    return true;
}

void VertexBuffer::update(uint32_t byteOffset, const void* data, uint32_t byteLength) {
    if (_glID == 0) {
        engine::log("E/renderer (81): The buffer is destroyed");
        return;
    }
    if (data && static_cast<uint64_t>(byteOffset) + byteLength > _bytes) {
        if (byteOffset != 0) {
            engine::log("E/renderer (88): Failed to update index buffer data, bytes exceed.");
            return;
        }
        _needExpandDataStore = true;
        const uint32_t vertexBytes = _format ? _format->getBytes() : 0;
        _numVertices = vertexBytes ? byteLength / vertexBytes : 0;
        _bytes = byteLength;
    }

    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, _glID);
    if (_needExpandDataStore) {
        // GL reads the whole store from `data`; when the caller passed less
        // than that, allocate first and copy only what was passed.
        if (!data || (byteOffset == 0 && byteLength == _bytes)) {
            gl::BufferData(GL_ARRAY_BUFFER, _bytes, data, _usage);
        } else {
            gl::BufferData(GL_ARRAY_BUFFER, _bytes, nullptr, _usage);
            gl::BufferSubData(GL_ARRAY_BUFFER, byteOffset, byteLength, data);
        }
        _needExpandDataStore = false;
    } else if (data || byteLength == 0) {
        gl::BufferSubData(GL_ARRAY_BUFFER, byteOffset, byteLength, data);
    }
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
}

void VertexBuffer::destroy() {
    if (_glID == 0) return;
    setFormat(nullptr);
    GLStateCache::deleteBuffers(1, &_glID);
    _glID = 0;
}

void VertexBuffer::setFormat(VertexFormat* format) {
    if (format == _format) return;
    if (format) format->retain();
    if (_format) _format->release();
    _format = format;
}

} // namespace renderer
} // namespace engine
