/*
 * Copies particle and trail vertices into batches, choosing the vertex format by range index. The
 * trail format's size and colour position are worked out once, when the format is set, and then
 * reused by the fill and opacity steps.
 */
#include "engine/renderer/flow/Particle3DAssembler.h"

#include "engine/renderer/core/BuiltinNames.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/gfx/VertexFormat.h"

namespace engine {
namespace renderer {

Particle3DAssembler::~Particle3DAssembler() { assignRetained<VertexFormat>(_trailFormat, nullptr); }

void Particle3DAssembler::setTrailVertexFormat(VertexFormat* format) {
    if (!assignRetained(_trailFormat, format)) return;
    _trailBytesPerVertex = format != nullptr ? format->getBytes() : 0;
    const VertexFormat::Element* color = format != nullptr ? format->getElement(kAttribColorHash) : nullptr;
    // The four colour bytes must fit inside the vertex: a colour at offset 12 needs at least 16
    // bytes per vertex, and its alpha is then byte 15.
    _trailHasColor = color != nullptr && color->offset + 4 <= _trailBytesPerVertex;
    _trailAlphaOffset = _trailHasColor ? static_cast<uint32_t>(color->offset) + 3 : 0;
}

void Particle3DAssembler::applyOpacity(size_t index, uint8_t opacity) {
    if (index == 0) {
        Assembler::applyOpacity(index, opacity);
    } else if (_trailHasColor) {
        writeOpacity(index, opacity, _trailBytesPerVertex, _trailAlphaOffset);
    }
}

void Particle3DAssembler::fillMeshBuffer(NodeProxy* /*node*/, ModelBatcher* batcher, size_t index) {
    VertexFormat* format = index == 0 ? _vfmt : _trailFormat;
    const uint32_t bytesPerVertex = index == 0 ? _bytesPerVertex : _trailBytesPerVertex;
    // Receive the copied range, but no transform follows, so positions stay as supplied.
    uint8_t* vertices = nullptr;
    size_t count = 0;
    copyRange(batcher, index, format, bytesPerVertex, &vertices, &count);
}

} // namespace renderer
} // namespace engine
