/*
 * Collects draw requests during a frame and turns them into pooled models for the scene. Node
 * requests add indices to a mesh buffer, input assembler requests extend a range in _ia, and
 * either kind joins the open batch only while effect hash, culling mask and matrix use allow it.
 * Otherwise startBatch closes the open batch with its old state and then stores the new one.
 * emitModel is the common end of both paths, and reset makes the models available again for the
 * next frame.
 */
#include "engine/renderer/flow/ModelBatcher.h"

#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/flow/Assembler.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/MeshBuffer.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/flow/StencilManager.h"

namespace engine {
namespace renderer {

namespace {

constexpr size_t kInitialModels = 16;

// The matrix a batch draws with: the assembler's own world matrix or the
// node's, only for model batches.
Mat4 batchMatrix(NodeProxy* node, const AssemblerBase* assembler, bool useModel) {
    if (!useModel) return Mat4::IDENTITY;
    if (const Mat4* custom = assembler->getCustomWorldMatrix()) return *custom;
    const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
    return world != nullptr ? *world : Mat4::IDENTITY;
}

} // namespace

ModelBatcher::ModelBatcher(DeviceGraphics* device, Scene* scene) : _device(device), _scene(scene) {
    _stencilMgr = StencilManager::getInstance();
    _modelPool.reserve(kInitialModels);
    for (size_t i = 0; i < kInitialModels; ++i) _modelPool.push_back(new Model());
}

ModelBatcher::~ModelBatcher() {
    assignRetained(_currEffect, nullptr);
    assignRetained(_node, nullptr);
    _ia.clear();
    for (Model* model : _modelPool) delete model;
    _modelPool.clear();
    for (auto& entry : _buffers) delete entry.second;
    _buffers.clear();
}

void ModelBatcher::reset() {
    // Models past _modelsUsed were not handed out since the last reset, so only the front of the
    // pool is cleared; the counter must not be zeroed before this loop.
    for (int32_t i = 0; i < _modelsUsed; ++i) _modelPool[static_cast<size_t>(i)]->reset();
    if (_scene != nullptr) _scene->removeModels();
    _modelsUsed = 0;
    for (auto& entry : _buffers) entry.second->reset();
    _buffer = nullptr;
    _batchKind = NONE;
    assignRetained(_currEffect, nullptr);
    assignRetained(_node, nullptr);
    _ia.clear();
    _cullingMask = 0;
    _useModel = false;
    _inFrame = false;
    _modelMat = Mat4::IDENTITY;
    _stencilMgr->reset();
}

void ModelBatcher::beginFrame() {
    reset();
    _inFrame = true;
}

// Each flush tests the batch kind, so at most one of the two emits a model. _inFrame is cleared
// last because both emit only while it is set.
void ModelBatcher::endFrame() {
    flush();
    flushInputAssembler();
    for (auto& entry : _buffers) entry.second->upload();
    _inFrame = false;
}

MeshBuffer* ModelBatcher::getMeshBuffer(VertexFormat* format) {
    if (_buffer != nullptr && _buffer->getVertexFormat() == format) return _buffer;
    auto it = _buffers.find(format);
    if (it != _buffers.end()) return it->second;
    // The map is keyed by the format's address, so two format objects with equal contents get
    // separate buffers.
    auto* buffer = new MeshBuffer(this, format);
    _buffers.emplace(format, buffer);
    return buffer;
}

// The old batch is closed before _batchKind changes, since both flushes test it. Clearing the
// effect makes the first request of the new kind open a batch; with an unchanged kind the batch
// stays open and can still grow.
void ModelBatcher::changeBatchKind(int32_t kind) {
    if (_batchKind == kind) return;
    if (_batchKind == NODE) flush();
    if (_batchKind == INPUT_ASSEMBLER) flushInputAssembler();
    assignRetained(_currEffect, nullptr);
    _batchKind = kind;
}

void ModelBatcher::setCurrentEffect(EffectVariant* effect) { assignRetained(_currEffect, effect); }

// The flush must come first: emitModel reads effect, matrix, mask and node from the members that
// are overwritten below.
void ModelBatcher::startBatch(NodeProxy* node, EffectVariant* effect, const Mat4& matrix, bool useModel,
                              int32_t cullingMask) {
    if (_batchKind == INPUT_ASSEMBLER) {
        flushInputAssembler();
    } else {
        flush();
    }
    // The node goes into the next model only after a model batch.
    assignRetained(_node, _useModel ? node : nullptr);
    assignRetained(_currEffect, effect);
    _modelMat = matrix;
    _useModel = useModel;
    _cullingMask = cullingMask;
}

void ModelBatcher::commitNode(NodeProxy* node, Assembler* assembler, int32_t cullingMask) {
    const NodeCommit commit = beginNodeCommit(node, assembler, cullingMask);
    // The range count is read again after beforeFillBuffers, which may change it: if it drops from
    // 3 to 2 while i is 2, that range is not committed.
    for (size_t i = 0; i < assembler->getRangeCount(); ++i) {
        assembler->beforeFillBuffers(i);
        if (i < assembler->getRangeCount()) commitRange(commit, i);
    }
}

ModelBatcher::NodeCommit ModelBatcher::beginNodeCommit(NodeProxy* node, Assembler* assembler, int32_t cullingMask) {
    changeBatchKind(NODE);
    const bool useModel = assembler->getUseModel();
    const bool opacityDirty = assembler->isDirty(AssemblerBase::VERTICES_OPACITY_CHANGED) ||
                              (node->getDirtyFlag() & NodeDirtyFlag::OPACITY_CHANGED) != 0;
    // An assembler that ignores the world matrix still counts as a model batch but draws with the
    // identity.
    return {node,
            assembler,
            cullingMask,
            useModel,
            opacityDirty && !assembler->isIgnoreOpacityFlag(),
            batchMatrix(node, assembler, useModel && !assembler->isIgnoreWorldMatrix())};
}

void ModelBatcher::commitRange(const NodeCommit& commit, size_t index) {
    EffectVariant* effect = commit.assembler->getEffect(index);
    if (effect == nullptr) return;
    // Doubles compared by IEEE equality: NaN never batches, 0 equals -0. A
    // model batch takes no further draw: it is drawn through its node's matrix.
    if (_currEffect == nullptr || _currEffect->getHash() != effect->getHash() || _cullingMask != commit.cullingMask ||
        commit.useModel || _useModel) {
        startBatch(commit.node, effect, commit.matrix, commit.useModel, commit.cullingMask);
    }
    if (commit.updateOpacity) commit.assembler->applyOpacity(index, commit.node->getEffectiveOpacity());
    commit.assembler->fillMeshBuffer(commit.node, this, index);
}

void ModelBatcher::commitInputAssembler(NodeProxy* node, CustomAssembler* assembler, int32_t cullingMask) {
    changeBatchKind(INPUT_ASSEMBLER);
    // Range 0 decides for the whole request: without its effect or input assembler nothing is
    // drawn, while a later range lacking either is skipped alone.
    if (assembler->getEffectCount() == 0 || assembler->getEffect(0) == nullptr) return;
    const InputAssembler* first = assembler->getIA(0);
    if (first == nullptr) return;
    const size_t count = assembler->getIACount();
    const bool useModel = assembler->getUseModel();
    const Mat4 matrix = batchMatrix(node, assembler, useModel);

    // Script ranges are cut to the buffers they draw from.
    int32_t start = 0, length = 0;
    CustomAssembler::drawRange(*first, &start, &length);
    EffectVariant* effect = assembler->getEffect(0);
    // The new range must begin where the open one ends: start 0 with count 6 can be joined by a
    // range starting at 6 in the same buffers, giving count 12.
    const bool mergeable = _ia.getVertexBuffer() == first->getVertexBuffer() &&
                           _ia.getIndexBuffer() == first->getIndexBuffer() && _ia.getStart() + _ia.getCount() == start;
    if (_currEffect == nullptr || _currEffect->getHash() != effect->getHash() || _cullingMask != cullingMask ||
        useModel || _useModel || !mergeable) {
        startBatch(node, effect, matrix, useModel, cullingMask);
        _ia.setVertexBuffer(first->getVertexBuffer());
        _ia.setIndexBuffer(first->getIndexBuffer());
        _ia.setStart(start);
        // The loop below adds the length, so a fresh batch starts at zero and a merged one keeps
        // its count.
        _ia.setCount(0);
    }
    for (size_t i = 0; i < count; ++i) {
        const InputAssembler* ia = assembler->getIA(i);
        effect = i < assembler->getEffectCount() ? assembler->getEffect(i) : nullptr;
        if (ia == nullptr || effect == nullptr) continue;
        CustomAssembler::drawRange(*ia, &start, &length);
        if (i > 0) {
            // Ranges after the first open a batch of their own, even when they adjoin the previous
            // one.
            startBatch(node, effect, matrix, useModel, cullingMask);
            _ia.setVertexBuffer(ia->getVertexBuffer());
            _ia.setIndexBuffer(ia->getIndexBuffer());
            _ia.setStart(start);
            _ia.setCount(0);
        }
        _ia.setCount(_ia.getCount() + length);
    }
}

void ModelBatcher::flush() {
    if (_batchKind != NODE || !_inFrame || _currEffect == nullptr || _buffer == nullptr) return;
    // The open batch is what was written since the last flush: index start 30 and offset 48 give
    // 18 indices.
    const int32_t start = _buffer->getIndexStart();
    const int32_t count = _buffer->getIndexOffset() - start;
    if (count <= 0) return;
    // A pair whose buffers could not be made draws nothing.
    if (_buffer->getVertexBuffer() != nullptr && _buffer->getIndexBuffer() != nullptr) {
        _ia.setVertexBuffer(_buffer->getVertexBuffer());
        _ia.setIndexBuffer(_buffer->getIndexBuffer());
        _ia.setStart(start);
        _ia.setCount(count);
        emitModel();
    }
    // The start moves on even when no model was emitted, so these indices do not end up in the
    // next batch.
    _buffer->setIndexStart(_buffer->getIndexOffset());
}

void ModelBatcher::flushInputAssembler() {
    if (_batchKind != INPUT_ASSEMBLER) return;
    if (_inFrame && _currEffect != nullptr && _ia.getCount() > 0) {
        emitModel();
        return;
    }
    // A range that cannot be drawn is dropped here, or a later request could extend it.
    _ia.clear();
}

void ModelBatcher::emitModel() {
    _stencilMgr->handleEffect(_currEffect);
    // The pool grows by one when every model is in use, so the 17th model of a frame may be a new
    // one; it then stays in the pool until the destructor deletes it.
    if (static_cast<size_t>(_modelsUsed) >= _modelPool.size()) _modelPool.push_back(new Model());
    Model* model = _modelPool[static_cast<size_t>(_modelsUsed++)];
    model->setWorldMatrix(_modelMat);
    model->setCullingMask(_cullingMask);
    model->setEffect(_currEffect);
    model->setNode(_node);
    model->setInputAssembler(_ia);
    _ia.clear();
    if (_scene != nullptr) _scene->addModel(model);
}

} // namespace renderer
} // namespace engine
