#pragma once

#include "engine/renderer/flow/AssemblerBase.h"

#include <cstddef>
#include <cstdint>

namespace engine {
namespace renderer {

class EffectVariant;
class IndexBuffer;
class InputAssembler;
class VertexBuffer;

// An assembler that brings its own input assemblers, each with an effect.
// These virtual slots fix what the batcher and the adapters call.
class CustomAssembler : public AssemblerBase {
public:
    virtual void updateIARange(size_t /*index*/, int32_t /*start*/, int32_t /*count*/) {}
    virtual void updateIABuffer(size_t /*index*/, VertexBuffer* /*vertexBuffer*/, IndexBuffer* /*indexBuffer*/) {}
    virtual size_t getIACount() const { return 0; }
    virtual InputAssembler* adjustIA(size_t /*index*/) { return nullptr; }
    virtual void updateEffect(size_t /*index*/, EffectVariant* /*effect*/) {}
    virtual void clearEffect() {}
};

} // namespace renderer
} // namespace engine
