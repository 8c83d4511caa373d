/*
 * Owns one GL element array buffer and keeps its byte size and index count in step with what was
 * uploaded. init names the buffer and sends the first data through update, which decides between a
 * new store and a partial write. Uploads and deletes go through GLStateCache so that its record of
 * the bindings stays right, and init must run before update, which refuses to work without a GL
 * name.
 */
#include "engine/renderer/gfx/IndexBuffer.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/GLStateCache.h"

namespace engine {
namespace renderer {

IndexBuffer::IndexBuffer() = default;

IndexBuffer::~IndexBuffer() {
    destroy();
    _fetchDataCallback = nullptr;
}

// The result is true in each case, so it says nothing about the upload. With a dataByteLength of
// 0, update returns at once and the store is first made by a later upload.
bool IndexBuffer::init(DeviceGraphics* device, uint16_t format, uint16_t usage, const void* data,
                       uint32_t dataByteLength, uint32_t numIndices) {
    _device = device;
    _format = format;
    _usage = usage;
    _numIndices = numIndices;
    _needExpandDataStore = true;
    switch (format) {
        case GL_UNSIGNED_BYTE: _bytesPerIndex = 1; break;
        case GL_UNSIGNED_SHORT: _bytesPerIndex = 2; break;
        case GL_UNSIGNED_INT: _bytesPerIndex = 4; break;
        // An unknown format makes the capacity 0; data uploaded at offset 0 then grows the store
        // to its own length, while the index count stays 0.
        default: _bytesPerIndex = 0; break;
    }
    _bytes = numIndices * _bytesPerIndex;
    // A second init replaces the GL buffer instead of losing it.
    if (_glID != 0) GLStateCache::deleteBuffers(1, &_glID);
    gl::GenBuffers(1, &_glID);
    update(0, data, dataByteLength);
    return true;
}

// Null data with a non-zero length only allocates the store, if one is due, and leaves its
// contents undefined.
void IndexBuffer::update(uint32_t byteOffset, const void* data, uint32_t byteLength) {
    if (_glID == 0) {
        engine::log("E/renderer (85): The buffer is destroyed");
        return;
    }
    if (byteLength == 0) return;
    // The sum is taken in 64 bits so that a large offset cannot wrap past the check. Only a write
    // from offset 0 may grow the buffer: 12 bytes of 16-bit indices sent to an 8-byte buffer make
    // _bytes 12 and _numIndices 6.
    if (data && static_cast<uint64_t>(byteOffset) + byteLength > _bytes) {
        if (byteOffset != 0) {
            engine::log("E/renderer (94): Failed to update index buffer data, bytes exceed.");
            return;
        }
        _needExpandDataStore = true;
        _bytes = byteLength;
        _numIndices = _bytesPerIndex ? byteLength / _bytesPerIndex : 0;
    }

    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _glID);
    if (_needExpandDataStore) {
        // As for vertex buffers: never let GL read more than the caller passed.
        if (!data || (byteOffset == 0 && byteLength == _bytes)) {
            gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, _bytes, data, _usage);
        } else {
            // Allocates the full capacity first, then fills in just the part that was given.
            gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, _bytes, nullptr, _usage);
            gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, byteOffset, byteLength, data);
        }
        _needExpandDataStore = false;
    } else if (data) {
        gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, byteOffset, byteLength, data);
    }
    // A copy the script GL binding kept of this buffer no longer holds.
    GLStateCache::forgetElementData(_glID);
    if (_device)
        _device->restoreIndexBuffer();
    else
        GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Clearing the name makes a second call harmless and lets update detect the destroyed state.
void IndexBuffer::destroy() {
    if (_glID == 0) return;
    GLStateCache::deleteBuffers(1, &_glID);
    _glID = 0;
}

} // namespace renderer
} // namespace engine
