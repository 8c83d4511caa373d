#pragma once

#include "engine/renderer/flow/AssemblerSprite.h"

namespace engine {
namespace renderer {

// The assembler of a mask node: before the children it opens a stencil
// level (cleared by the clear sub-handle, written by its own quad or the
// render sub-handle) and switches to testing; after them it closes it.
class MaskAssembler : public SimpleSprite2D {
public:
    MaskAssembler() = default;
    ~MaskAssembler() override;

    void renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void postRenderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;

    void setMaskInverted(bool inverted) { _maskInverted = inverted; }
    bool getMaskInverted() const { return _maskInverted; }
    void setImageStencil(bool imageStencil) { _imageStencil = imageStencil; }
    bool getImageStencil() const { return _imageStencil; }
    // A mask is never its own sub-handle: that is refused (false).
    bool setRenderSubHandle(AssemblerBase* handle);
    bool setClearSubHandle(AssemblerBase* handle);
    AssemblerBase* getRenderSubHandle() const { return _renderSubHandle; }
    AssemblerBase* getClearSubHandle() const { return _clearSubHandle; }

private:
    bool _maskInverted = false;
    bool _imageStencil = false;
    // Set while renderNode runs: sub-handles in a cycle come back here.
    bool _rendering = false;
    AssemblerBase* _renderSubHandle = nullptr;
    AssemblerBase* _clearSubHandle = nullptr;
};

} // namespace renderer
} // namespace engine
