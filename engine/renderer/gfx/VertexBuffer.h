/*
 * Keeps vertex data in a GL buffer, together with a reference on the format that describes it.
 * init creates the GL name and uploads through update, and later updates write into the existing
 * store unless its size has changed. After destroy, update only logs until init runs again.
 */
#pragma once

#include "engine/renderer/gfx/GraphicsHandle.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {
namespace renderer {

class VertexBuffer final : public GraphicsHandle {
public:
    using FetchDataCallback = std::function<uint8_t*(size_t*)>;

    VertexBuffer();
    ~VertexBuffer() override;

    bool init(DeviceGraphics* device, VertexFormat* format, uint16_t usage, const void* data, uint32_t dataByteLength,
              uint32_t numVertices);
    void update(uint32_t byteOffset, const void* data, uint32_t byteLength);
    void destroy();

    // Retains the new format before releasing the old one; null just drops the reference.
    void setFormat(VertexFormat* format);
    VertexFormat* getFormat() const { return _format; }

    uint32_t getBytes() const { return _bytes; }
    // A changed capacity gives the GL buffer a store of the new size at the
    // next upload.
    void setBytes(uint32_t bytes) {
        if (bytes != _bytes) _needExpandDataStore = true;
        _bytes = bytes;
    }
    uint32_t getCount() const { return _numVertices; }
    void setCount(uint32_t count) { _numVertices = count; }
    uint16_t getUsage() const { return _usage; }
    // Reaches GL only when update next allocates the store.
    void setUsage(uint16_t usage) { _usage = usage; }

    void setFetchDataCallback(const FetchDataCallback& cb) { _fetchDataCallback = cb; }
    const FetchDataCallback& getFetchDataCallback() const { return _fetchDataCallback; }

private:
    DeviceGraphics* _device = nullptr;
    VertexFormat* _format = nullptr;
    uint16_t _usage = GL_STATIC_DRAW;
    uint32_t _numVertices = 0;
    uint32_t _bytes = 0;
    // Set when the store must be allocated again; update clears it after doing so.
    bool _needExpandDataStore = true;
    FetchDataCallback _fetchDataCallback;
};

} // namespace renderer
} // namespace engine
