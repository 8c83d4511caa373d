/*
 * Declares the owner of one GL index buffer together with the bookkeeping that its uploads rely
 * on. The setters change only the CPU-side fields and never call GL; update in the implementation
 * reads those fields when it next sends data, so a new size or usage has no effect on GL before
 * then.
 */
#pragma once

#include "engine/renderer/gfx/GraphicsHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {
namespace renderer {

class IndexBuffer final : public GraphicsHandle {
public:
    using FetchDataCallback = std::function<uint8_t*(size_t*)>;

    IndexBuffer();
    ~IndexBuffer() override;

    bool init(DeviceGraphics* device, uint16_t format, uint16_t usage, const void* data, uint32_t dataByteLength,
              uint32_t numIndices);
    void update(uint32_t byteOffset, const void* data, uint32_t byteLength);
    void destroy();

    uint32_t getBytes() const { return _bytes; }
    // A changed capacity gives the GL buffer a store of the new size at the
    // next upload.
    void setBytes(uint32_t bytes) {
        if (bytes != _bytes) _needExpandDataStore = true;
        _bytes = bytes;
    }
    uint32_t getCount() const { return _numIndices; }
    // Changes the count alone; the capacity in bytes stays as it is.
    void setCount(uint32_t count) { _numIndices = count; }
    uint16_t getUsage() const { return _usage; }
    // GL sees the new usage only when update next creates a store, not on a partial write.
    void setUsage(uint16_t usage) { _usage = usage; }
    uint16_t getFormat() const { return _format; }
    // Does not recompute _bytesPerIndex, which init derives from the format; a caller changing one
    // has to set the other as well.
    void setFormat(uint16_t format) { _format = format; }
    uint32_t getBytesPerIndex() const { return _bytesPerIndex; }
    void setBytesPerIndex(uint32_t bytesPerIndex) { _bytesPerIndex = bytesPerIndex; }

    // The callback is only kept here and handed back; neither init nor update calls it.
    void setFetchDataCallback(const FetchDataCallback& cb) { _fetchDataCallback = cb; }
    const FetchDataCallback& getFetchDataCallback() const { return _fetchDataCallback; }

private:
    DeviceGraphics* _device = nullptr;
    uint16_t _format = GL_UNSIGNED_SHORT;
    uint16_t _usage = GL_STATIC_DRAW;
    uint32_t _numIndices = 0;
    uint32_t _bytesPerIndex = 0;
    // Capacity of the store in bytes, the limit update checks writes against.
    uint32_t _bytes = 0;
    // True while the GL store is missing or has another size than _bytes; update then allocates
    // with BufferData before it clears the flag.
    bool _needExpandDataStore = true;
    FetchDataCallback _fetchDataCallback;
};

} // namespace renderer
} // namespace engine
