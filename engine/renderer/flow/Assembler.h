#pragma once

#include "engine/renderer/flow/AssemblerBase.h"

#include <cstddef>
#include <cstdint>

namespace engine {
namespace renderer {

class EffectVariant;
class RenderDataList;
class VertexFormat;

// The render-data assembler that sprites, masks, tiled maps and 3D particles
// extend. These virtual slots fix the calling order of the node visit and
// the batcher; the filling of mesh buffers comes with the assemblers.
class Assembler : public AssemblerBase {
public:
    virtual void beforeFillBuffers(size_t /*index*/) {}
    virtual void fillMeshBuffer(NodeProxy* /*node*/, ModelBatcher* /*batcher*/, size_t /*index*/) {}
    virtual void setRenderDataList(RenderDataList* /*list*/) {}
    virtual void setVertexFormat(VertexFormat* /*format*/) {}
    virtual void applyOpacity(size_t /*index*/, uint8_t /*opacity*/) {}
    virtual void updateEffect(size_t /*index*/, EffectVariant* /*effect*/) {}

    // Once set, neither flag is cleared again.
    void ignoreWorldMatrix() { _ignoreWorldMatrix = true; }
    bool isIgnoreWorldMatrix() const { return _ignoreWorldMatrix; }
    void ignoreOpacityFlag() { _ignoreOpacityFlag = true; }
    bool isIgnoreOpacityFlag() const { return _ignoreOpacityFlag; }

protected:
    bool _ignoreWorldMatrix = false;
    bool _ignoreOpacityFlag = false;
};

} // namespace renderer
} // namespace engine
