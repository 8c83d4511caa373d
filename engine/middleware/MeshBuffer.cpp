/*
 * Collects vertices and 16-bit indices in two staging buffers and copies them to pairs of GL
 * buffers. When the vertex data would outgrow a pair, its full callback uploads both stagings,
 * empties them and moves on to the next pair, which is created only if no earlier frame got that
 * far. The last, partly filled pair goes out only through explicit uploadVB() and uploadIB()
 * calls, and these must come before reset(), which drops the write positions they read.
 */
#include "engine/middleware/MeshBuffer.h"

#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <algorithm>
#include <limits>

namespace engine {
namespace middleware {

using renderer::DeviceGraphics;
using renderer::IndexBuffer;
using renderer::VertexBuffer;
using renderer::VertexFormat;

VertexFormat* MeshBuffer::deviceFormat(int vertexFormat) {
    switch (vertexFormat) {
        case 5: return VertexFormat::PosUvColor;
        case 6: return VertexFormat::PosUvColorColor0;
        default: return nullptr;
    }
}

namespace {
std::size_t pairVertexBytes(int vertexFormat) {
    // The format number is also the vertex size in 4-byte units: format 5 gives 5 * 65535 * 4 =
    // 1310700 bytes for a full pair. Negative numbers count as 0 instead of wrapping to a huge
    // size.
    return static_cast<std::size_t>(vertexFormat > 0 ? vertexFormat : 0) * MeshBuffer::kMaxVertices * 4;
}
} // namespace

MeshBuffer::MeshBuffer(int vertexFormat) : MeshBuffer(vertexFormat, pairVertexBytes(vertexFormat), kIndexDataBytes) {}

MeshBuffer::MeshBuffer(int vertexFormat, std::size_t vertexBytes, std::size_t indexBytes)
    : _vertexData(std::min(vertexBytes, pairVertexBytes(vertexFormat))), _indexData(indexBytes),
      _vertexFormat(vertexFormat) {
    _vertexData.setMaxSize(pairVertexBytes(vertexFormat));
    _vertexData.setFullCallback([this] { switchPair(); });
    addIndexBuffer();
    addVertexBuffer();
}

MeshBuffer::~MeshBuffer() {
    for (IndexBuffer* ib : _indexBuffers) ib->release();
    for (VertexBuffer* vb : _vertexBuffers) vb->release();
}

void MeshBuffer::addIndexBuffer() {
    auto* ib = new IndexBuffer();
    ib->init(DeviceGraphics::getInstance(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0,
             static_cast<uint32_t>(std::min(_indexData.getCapacity() / 2, kFirstStoreIndices)));
    _indexBuffers.push_back(ib);
}

// Another format number gets a vertex buffer without GL storage.
void MeshBuffer::addVertexBuffer() {
    auto* vb = new VertexBuffer();
    const std::size_t bytesPerVertex = getBytesPerVertex();
    // Format 0 must not reach the division. A capacity of 1310700 bytes at 20 a vertex gives 65535
    // vertices, cut to 4096.
    const std::size_t vertices =
        bytesPerVertex != 0 ? std::min(_vertexData.getCapacity() / bytesPerVertex, kFirstStoreVertices) : 0;
    vb->init(DeviceGraphics::getInstance(), deviceFormat(_vertexFormat), GL_DYNAMIC_DRAW, nullptr, 0,
             static_cast<uint32_t>(vertices));
    _vertexBuffers.push_back(vb);
}

VertexBuffer* MeshBuffer::getVertexBuffer(std::size_t k) const {
    return k < _vertexBuffers.size() ? _vertexBuffers[k] : nullptr;
}

IndexBuffer* MeshBuffer::getIndexBuffer(std::size_t k) const {
    return k < _indexBuffers.size() ? _indexBuffers[k] : nullptr;
}

namespace {
// A store that is too small for `length` bytes at least doubles, up to `most`
// (never below `length`), so a growing producer respecifies it a few times in
// all, not every frame.
template <class Buffer>
void growStore(Buffer& buffer, std::size_t length, std::size_t most, std::size_t unit) {
    const std::size_t bytes = buffer.getBytes();
    if (length <= bytes) return;
    // At 20 bytes a vertex, a store of 81920 bytes that needs 90000 grows to 163840, counted as
    // 8192 vertices.
    const std::size_t grown = std::max(length, std::min(2 * bytes, most));
    buffer.setBytes(static_cast<uint32_t>(grown));
    buffer.setCount(static_cast<uint32_t>(unit != 0 ? grown / unit : 0));
}
} // namespace

void MeshBuffer::uploadVB() {
    const std::size_t length = _vertexData.getWritePos();
    if (length == 0) return;
    VertexBuffer& vb = *_vertexBuffers[_bufferPos];
    growStore(vb, length, pairVertexBytes(_vertexFormat), getBytesPerVertex());
    vb.update(0, _vertexData.getBuffer(), static_cast<uint32_t>(length));
}

void MeshBuffer::uploadIB() {
    const std::size_t length = _indexData.getWritePos();
    if (length == 0) return;
    IndexBuffer& ib = *_indexBuffers[_bufferPos];
    // Indices have no pair limit; the bound only keeps the doubled size within the uint32_t cast.
    growStore(ib, length, std::numeric_limits<uint32_t>::max(), 2);
    ib.update(0, _indexData.getBuffer(), static_cast<uint32_t>(length));
}

void MeshBuffer::reset() {
    _bufferPos = 0;
    _vertexData.reset();
    _indexData.reset();
}

// The vertex data's full callback: this pair is done.
void MeshBuffer::switchPair() {
    // Both uploads read the write positions and _bufferPos, so they come before the resets and
    // next(). The index data restarts as well, so a writer must make room for vertices before it
    // takes an index position.
    uploadVB();
    uploadIB();
    _vertexData.reset();
    _indexData.reset();
    next();
}

void MeshBuffer::next() {
    ++_bufferPos;
    if (_indexBuffers.size() <= _bufferPos) addIndexBuffer();
    if (_vertexBuffers.size() <= _bufferPos) addVertexBuffer();
}

} // namespace middleware
} // namespace engine
