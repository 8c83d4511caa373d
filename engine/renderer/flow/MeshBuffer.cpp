/*
 * Gathers vertices and 16-bit indices in CPU arrays and sends them to pairs of GPU buffers.
 * request makes this the batcher's current buffer, moves to another pair when the vertices would
 * not fit, grows the arrays and returns the offsets where the caller writes its data. upload then
 * copies the used part of the arrays into the current pair. The running offsets belong to that
 * pair and go back to zero together, on a switch and in reset. Pairs stay allocated after reset
 * and are used again from the first.
 */
#include "engine/renderer/flow/MeshBuffer.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace engine {
namespace renderer {

namespace {

// For 20-byte vertices this is 81920 floats, or 327680 bytes.
constexpr uint32_t kInitialVertexCapacityPerByte = 4096; // floats per vertex byte: 16384 vertices
constexpr uint32_t kInitialIndexCapacity = 24576;
// Offsets are kept as int32_t, so sums are made in 64 bits and checked against this before they
// are narrowed.
constexpr uint64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// With a vertex count the GL store of that size is made at once (an empty
// vertex buffer makes its store on the first upload).
VertexBuffer* makeVertexBuffer(DeviceGraphics* device, VertexFormat* format, uint32_t vertexCount) {
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (buffer == nullptr) return nullptr;
    if (!buffer->init(device, format, GL_DYNAMIC_DRAW, nullptr, 0, vertexCount)) {
        // Releasing here leaves the caller with either a working buffer or null, not one whose
        // init failed.
        buffer->release();
        return nullptr;
    }
    return buffer;
}

IndexBuffer* makeIndexBuffer(DeviceGraphics* device) {
    auto* buffer = new (std::nothrow) IndexBuffer();
    if (buffer == nullptr) return nullptr;
    if (!buffer->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0, 0)) {
        buffer->release();
        return nullptr;
    }
    return buffer;
}

} // namespace

MeshBuffer::MeshBuffer(ModelBatcher* batcher, VertexFormat* format) : _vertexFormat(format), _batcher(batcher) {
    _bytesPerVertex = format != nullptr ? static_cast<int32_t>(format->getBytes()) : 0;
    _vDataCount = static_cast<uint32_t>(_bytesPerVertex) * kInitialVertexCapacityPerByte;
    _iDataCount = kInitialIndexCapacity;
    // Makes entry 0 of both lists, which reset reads without a check.
    makePair(0, 0);
    _vData.resize(_vDataCount);
    _iData.resize(_iDataCount);
}

MeshBuffer::~MeshBuffer() {
    for (VertexBuffer* vb : _vbArr) {
        if (vb == nullptr) continue;
        // destroy is called outright, so it does not wait for the last reference to go.
        vb->destroy();
        vb->release();
    }
    for (IndexBuffer* ib : _ibArr) {
        if (ib == nullptr) continue;
        ib->destroy();
        ib->release();
    }
}

void MeshBuffer::makePair(uint32_t vertexBytes, uint32_t indexBytes) {
    DeviceGraphics* device = _batcher != nullptr ? _batcher->getDevice() : nullptr;
    // A later pair gets the whole capacity at once, so its uploads never
    // respecify the store.
    _vb = makeVertexBuffer(device, _vertexFormat,
                           _bytesPerVertex > 0 ? vertexBytes / static_cast<uint32_t>(_bytesPerVertex) : 0);
    _ib = makeIndexBuffer(device);
    if (_ib != nullptr && indexBytes != 0) _ib->setBytes(indexBytes);
    // A null buffer is stored too: both lists keep the same length, and _arrOffset names one pair
    // in both.
    _vbArr.push_back(_vb);
    _ibArr.push_back(_ib);
}

const MeshBuffer::OffsetInfo* MeshBuffer::request(uint32_t vertexCount, uint32_t indexCount) {
    // 16-bit indices cannot reach past one pair's 65535 vertices.
    const uint64_t vertexBytes = static_cast<uint64_t>(_bytesPerVertex) * vertexCount;
    // Tested before anything else, so a request refused here neither flushes the batcher nor
    // switches pairs. The index limit is halved because an index takes 2 bytes.
    if (vertexCount > MAX_VERTICES_PER_PAIR || vertexBytes > kMaxOffset || indexCount > kMaxOffset / 2) {
        engine::log("W/renderer: mesh buffer request of %u vertices and %u indices skipped: over one buffer's "
                    "65535 vertices",
                    vertexCount, indexCount);
        return nullptr;
    }
    // What the batcher gathered from another buffer is flushed while that buffer is still the
    // current one.
    if (_batcher != nullptr && _batcher->getCurrentBuffer() != this) {
        _batcher->flush();
        _batcher->setCurrentBuffer(this);
    }
    // This may set the offsets back to zero, so the sums below must come after it.
    checkAndSwitchBuffer(vertexCount);

    const uint64_t byteOffset = static_cast<uint64_t>(_byteOffset) + vertexBytes;
    const uint64_t indexOffset = static_cast<uint64_t>(_indexOffset) + indexCount;
    if (byteOffset > kMaxOffset || indexOffset > kMaxOffset / 2) {
        engine::log("W/renderer: mesh buffer request of %u vertices and %u indices skipped: over one buffer's "
                    "65535 vertices",
                    vertexCount, indexCount);
        return nullptr;
    }
    // Growing can move the arrays, so callers must fetch data pointers after request, not before.
    if (byteOffset > static_cast<uint64_t>(_vDataCount) * 4) growVertexData(byteOffset);
    if (indexOffset > _iDataCount) growIndexData(indexOffset);

    // The start offsets are saved before they advance. After a first request of 4 vertices of 20
    // bytes and 6 indices, the next one gets byte offset 80, index offset 6 and vertex offset 4.
    _offsetInfo.vByteOffset = _byteOffset;
    _offsetInfo.indexOffset = _indexOffset;
    _offsetInfo.vertexOffset = _vertexOffset;
    _vertexOffset += static_cast<int32_t>(vertexCount);
    _indexOffset = static_cast<int32_t>(indexOffset);
    _byteOffset = static_cast<int32_t>(byteOffset);
    // The same object is returned each time, so the next request overwrites it.
    return &_offsetInfo;
}

void MeshBuffer::checkAndSwitchBuffer(uint32_t vertexCount) {
    // Exactly 65535 still fits: at 65530 vertices, 5 more stay in this pair and 6 more move to the
    // next.
    if (static_cast<uint64_t>(_vertexOffset) + vertexCount > MAX_VERTICES_PER_PAIR) {
        // The pair is filled and its batch closed before nextBufferPair replaces the buffers and
        // clears the offsets that both steps may need.
        upload();
        if (_batcher != nullptr) _batcher->flush();
        nextBufferPair();
    }
}

void MeshBuffer::growVertexData(uint64_t byteLength) {
    _oldVDataCount = _vDataCount;
    uint64_t capacity = _vDataCount;
    // Doubling keeps repeated growth rare. From 81920 floats, a need of 400000 bytes gives 163840
    // floats, or 655360 bytes. A capacity of 0 starts from 1, as doubling 0 would never end.
    do {
        capacity = capacity != 0 ? capacity * 2 : 1;
    } while (capacity * 4 < byteLength);
    _vDataCount = static_cast<uint32_t>(capacity);
    _vData.resize(_vDataCount);
}

// The same doubling, counted in indices: a request that ends at 30000 takes 24576 to 49152.
void MeshBuffer::growIndexData(uint64_t indexCount) {
    _oldIDataCount = _iDataCount;
    uint64_t capacity = _iDataCount;
    do {
        capacity = capacity != 0 ? capacity * 2 : 1;
    } while (capacity < indexCount);
    _iDataCount = static_cast<uint32_t>(capacity);
    _iData.resize(_iDataCount);
}

void MeshBuffer::nextBufferPair() {
    ++_arrOffset;
    _vertexOffset = 0;
    _indexStart = 0;
    _indexOffset = 0;
    _byteOffset = 0;
    // A pair left from before the last reset is used again before a new one is made.
    if (_arrOffset < _vbArr.size()) {
        _vb = _vbArr[_arrOffset];
        _ib = _ibArr[_arrOffset];
        return;
    }
    const uint64_t max = std::numeric_limits<uint32_t>::max();
    // Capacities count floats and indices, hence 4 and 2 bytes each.
    makePair(static_cast<uint32_t>(std::min<uint64_t>(uint64_t(_vDataCount) * 4, max)),
             static_cast<uint32_t>(std::min<uint64_t>(uint64_t(_iDataCount) * 2, max)));
}

void MeshBuffer::upload() {
    // Only the bytes in use are sent, and an empty pair sends nothing.
    if (_vb != nullptr && _byteOffset > 0) _vb->update(0, _vData.data(), static_cast<uint32_t>(_byteOffset));
    if (_ib != nullptr && _indexOffset > 0) _ib->update(0, _iData.data(), static_cast<uint32_t>(_indexOffset) * 2);
}

// Goes back to the first pair without uploading or flushing, so data still needed must be sent
// before. The CPU arrays keep their grown size.
void MeshBuffer::reset() {
    _arrOffset = 0;
    _vb = _vbArr[0];
    _ib = _ibArr[0];
    _vertexOffset = 0;
    _indexStart = 0;
    _indexOffset = 0;
    _byteOffset = 0;
}

} // namespace renderer
} // namespace engine
