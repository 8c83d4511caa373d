/*
 * Turns the scripts' vertex and index arrays into GPU buffers, one input assembler per mesh index,
 * and hands these to the batcher. updateIAData fills the buffers and ends by setting how many
 * indices are drawn, with 0 for a mesh that must not draw. renderNode reads no script arrays, so
 * changed arrays show only after another updateIAData.
 */
#include "engine/renderer/flow/MeshAssembler.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace renderer {

namespace {

// Buffer sizes are 32-bit here, so a longer length is capped and does not wrap round to a small
// one.
uint32_t byteLength(size_t length) { return static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)); }

// The first index at or past `vertexCount`, or -1 when every index is below it.
int64_t firstStrayIndex(const uint8_t* indices, uint32_t count, uint32_t vertexCount) {
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t value;
        // Copied bytewise, so the index data needs no 2-byte alignment.
        std::memcpy(&value, indices + size_t(i) * 2, sizeof(value));
        if (value >= vertexCount) return value;
    }
    return -1;
}

} // namespace

MeshAssembler::MeshAssembler() { _useModel = true; }

MeshAssembler::~MeshAssembler() { assignRetained<NodeProxy>(_node, nullptr); }

void MeshAssembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    if (batcher == nullptr) return;
    // A node given to setNode replaces the rendered one for the commit, but the culling mask still
    // comes from the rendered node.
    batcher->commitInputAssembler(_node != nullptr ? _node : node, this, static_cast<int32_t>(node->getCullingMask()));
    batcher->flushInputAssembler();
}

void MeshAssembler::reset() {
    CustomAssembler::reset();
    _renderDatas.clear();
}

void MeshAssembler::setNode(NodeProxy* node) { assignRetained(_node, node); }

void MeshAssembler::updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices) {
    // The index rule first: a rejected index must not size the render data.
    if (!isIndexInRange(index)) return;
    _renderDatas.updateMesh(index, vertices, indices);
    const RenderData* data = _renderDatas.getRenderData(index);
    InputAssembler* ia = adjustIA(index);
    if (data == nullptr || ia == nullptr) return;

    // An odd last byte is half an index and is dropped: 7 bytes become 6, which is 3 indices.
    const uint32_t iBytes = byteLength(data->getIBytes()) & ~1u;
    const uint32_t vBytes = byteLength(data->getVBytes());
    IndexBuffer* ib = ia->getIndexBuffer();
    if (ib != nullptr) {
        ib->update(0, data->getIndices(), iBytes);
    } else {
        ib = new IndexBuffer();
        ib->init(DeviceGraphics::getInstance(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data->getIndices(), iBytes,
                 iBytes / 2);
        ia->setIndexBuffer(ib);
        ib->release();
    }

    VertexBuffer* vb = ia->getVertexBuffer();
    if (vb != nullptr) {
        // An existing buffer keeps the format it was made with; the format passed now is not used.
        vb->update(0, data->getVertices(), vBytes);
    } else if (format != nullptr && format->getBytes() != 0) {
        vb = new VertexBuffer();
        vb->init(DeviceGraphics::getInstance(), format, GL_STATIC_DRAW, data->getVertices(), vBytes,
                 vBytes / format->getBytes());
        ia->setVertexBuffer(vb);
        // Drops the reference held since new. vb is still read below, so this relies on the input
        // assembler holding its own.
        vb->release();
    }
    const VertexFormat* used = vb != nullptr ? vb->getFormat() : nullptr;
    if (used == nullptr || used->getBytes() == 0) {
        engine::log("MeshAssembler:updateIAData index:%zu has no vertex format", index);
        // A count of 0 also stops a mesh from drawing with the count of an earlier update.
        ia->setCount(0);
        return;
    }

    // A smaller array than last time leaves the buffers' older tail in
    // place: draw only what the scripts gave now, and only when it stays
    // inside their vertices.
    const uint32_t vertexCount = vBytes / used->getBytes();
    // 80 bytes at 20 per vertex are 4 vertices: indices 0 to 3 pass, and a 4 stops the mesh from
    // drawing.
    const int64_t stray = firstStrayIndex(data->getIndices(), iBytes / 2, vertexCount);
    if (stray >= 0) {
        engine::log("MeshAssembler:updateIAData index:%zu refers to vertex %lld of %u", index,
                    static_cast<long long>(stray), vertexCount);
        ia->setCount(0);
        return;
    }
    // Always an exact count: drawRange takes a negative one as "to the end", which would bring in
    // the older tail.
    ia->setCount(static_cast<int32_t>(iBytes / 2));
}

} // namespace renderer
} // namespace engine
