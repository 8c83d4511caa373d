#pragma once

#include "engine/foundation/math/Mat4.h"
#include "engine/renderer/core/InputAssembler.h"

#include <cstdint>

namespace engine {
namespace renderer {

class EffectBase;
class NodeProxy;
struct DrawItem;

// One batched draw in the scene: the node it was made for, a world matrix,
// an effect and the geometry. Owned by the model batcher's pool.
class Model final {
public:
    Model() = default;
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setEffect(EffectBase* effect);
    EffectBase* getEffect() const { return _effect; }
    void setInputAssembler(const InputAssembler& ia) { _inputAssembler = ia; }
    InputAssembler& getInputAssembler() { return _inputAssembler; }
    void setWorldMatrix(const Mat4& matrix) { _worldMatrix = matrix; }
    const Mat4& getWorldMatrix() const { return _worldMatrix; }
    void setCullingMask(int32_t mask) { _cullingMask = mask; }
    int32_t getCullingMask() const { return _cullingMask; }

    // Drops the effect, the node and the geometry; the matrix and mask stay.
    void reset();
    void extractDrawItem(DrawItem& out);

private:
    NodeProxy* _node = nullptr;
    Mat4 _worldMatrix;
    EffectBase* _effect = nullptr;
    InputAssembler _inputAssembler;
    int32_t _cullingMask = -1;
};

} // namespace renderer
} // namespace engine
