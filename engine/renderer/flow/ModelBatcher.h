#pragma once

#include "engine/foundation/math/Mat4.h"
#include "engine/renderer/core/InputAssembler.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {
namespace renderer {

class Assembler;
class CustomAssembler;
class DeviceGraphics;
class EffectVariant;
class MeshBuffer;
class Model;
class NodeProxy;
class Scene;
class StencilManager;
class VertexFormat;

// Turns the draw requests of the node visit into as few models as
// possible: consecutive requests with equal effect hash, equal culling mask
// and no model matrix of their own share one index range of a mesh buffer.
// The owner passes the device the buffers are made with and the scene the
// models go into. Main thread only.
class ModelBatcher final {
public:
    enum BatchKind : int32_t { NONE = 0, NODE = 1, INPUT_ASSEMBLER = 2 };

    ModelBatcher(DeviceGraphics* device, Scene* scene);
    // Touches no scene: the scene may already be gone.
    ~ModelBatcher();
    ModelBatcher(const ModelBatcher&) = delete;
    ModelBatcher& operator=(const ModelBatcher&) = delete;

    void beginFrame();
    void endFrame();
    void reset();

    void commitNode(NodeProxy* node, Assembler* assembler, int32_t cullingMask);
    // commitNode in parts, for an assembler that draws other nodes between
    // its ranges: what every range needs, worked out once, then one range.
    struct NodeCommit {
        NodeProxy* node;
        Assembler* assembler;
        int32_t cullingMask;
        bool useModel;
        bool updateOpacity;
        Mat4 matrix;
    };
    NodeCommit beginNodeCommit(NodeProxy* node, Assembler* assembler, int32_t cullingMask);
    void commitRange(const NodeCommit& commit, size_t index);
    void commitInputAssembler(NodeProxy* node, CustomAssembler* assembler, int32_t cullingMask);
    void flush();
    void flushInputAssembler();
    // Closes the open batch when the kind changes (NODE, INPUT_ASSEMBLER).
    void changeBatchKind(int32_t kind);
    // The effect the open batch counts as having; null forces a new batch.
    void setCurrentEffect(EffectVariant* effect);
    EffectVariant* getCurrentEffect() const { return _currEffect; }

    // The buffer of a format, made on first use; the current one is not
    // changed (a request does that).
    MeshBuffer* getMeshBuffer(VertexFormat* format);
    MeshBuffer* getCurrentBuffer() const { return _buffer; }
    void setCurrentBuffer(MeshBuffer* buffer) { _buffer = buffer; }

    DeviceGraphics* getDevice() const { return _device; }
    Scene* getScene() const { return _scene; }
    void setScene(Scene* scene) { _scene = scene; }
    int32_t getModelsUsed() const { return _modelsUsed; }
    size_t getModelPoolSize() const { return _modelPool.size(); }
    bool isInFrame() const { return _inFrame; }

private:
    void startBatch(NodeProxy* node, EffectVariant* effect, const Mat4& matrix, bool useModel, int32_t cullingMask);
    // Steps shared by both kinds: stencil words, a pooled model, the scene.
    void emitModel();

    int32_t _modelsUsed = 0;
    int32_t _cullingMask = 0;
    bool _useModel = false;
    bool _inFrame = false;
    Mat4 _modelMat;
    int32_t _batchKind = NONE;
    NodeProxy* _node = nullptr;
    MeshBuffer* _buffer = nullptr;
    EffectVariant* _currEffect = nullptr;
    DeviceGraphics* _device = nullptr;
    Scene* _scene = nullptr;
    StencilManager* _stencilMgr = nullptr;
    InputAssembler _ia;
    std::vector<Model*> _modelPool;
    std::unordered_map<VertexFormat*, MeshBuffer*> _buffers;
};

} // namespace renderer
} // namespace engine
