#pragma once

#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/AssemblerBase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class EffectVariant;
class IndexBuffer;
class InputAssembler;
class VertexBuffer;

// An assembler that brings its own input assemblers, each with an effect;
// the batcher draws them without copying.
class CustomAssembler : public AssemblerBase {
public:
    CustomAssembler() = default;
    ~CustomAssembler() override;

    void renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // Input assemblers cleared and none in use; records and effects stay.
    void reset() override;

    virtual void updateIARange(size_t index, int32_t start, int32_t count);
    virtual void updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer);
    virtual size_t getIACount() const { return _iaCount; }
    // The record at index, appended when index is the list's length; null
    // (logged) past that.
    virtual InputAssembler* adjustIA(size_t index);
    virtual void updateEffect(size_t index, EffectVariant* effect);
    virtual void clearEffect();

    // Null at or past the count in use.
    InputAssembler* getIA(size_t index) const { return index < _iaCount ? _iaList[index] : nullptr; }
    EffectVariant* getEffect(size_t index) const { return index < _effects.size() ? _effects.at(index) : nullptr; }
    size_t getEffectCount() const { return _effects.size(); }

    // The start and count an input assembler draws, cut to its buffers (the
    // index buffer's indices, else the vertex buffer's vertices); a
    // negative count runs to the end.
    static void drawRange(const InputAssembler& ia, int32_t* start, int32_t* count);

protected:
    // False, with the message adjustIA gives, past the end of the list.
    bool isIndexInRange(size_t index) const;

    std::vector<InputAssembler*> _iaList;
    RefVector<EffectVariant> _effects;
    size_t _iaCount = 0;
};

} // namespace renderer
} // namespace engine
