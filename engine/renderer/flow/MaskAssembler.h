#pragma once

#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/NodeProxy.h"

namespace engine {
namespace renderer {

// The assembler of a mask node: before the children it opens a stencil
// level (cleared by the clear sub-handle, written by its own quad or the
// render sub-handle) and switches to testing; after them it closes it.
class MaskAssembler : public SimpleSprite2D, private NodeProxy::WalkWork {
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
    // The render sub-handle's drawing and the switch to testing, as steps
    // of the walk: a chain of masks as each other's sub-handles nests on the
    // walk's stack, not the native one.
    bool resume() override;
    void beginTest(ModelBatcher* batcher);

    bool _maskInverted = false;
    bool _imageStencil = false;
    // Set from renderNode until the level tests: sub-handles in a cycle come
    // back here and are skipped.
    bool _rendering = false;
    bool _subHandleDrawn = false;
    AssemblerBase* _renderSubHandle = nullptr;
    AssemblerBase* _clearSubHandle = nullptr;
    // Of the renderNode whose steps are under way.
    NodeProxy* _node = nullptr;
    ModelBatcher* _batcher = nullptr;
    Scene* _scene = nullptr;
};

} // namespace renderer
} // namespace engine
