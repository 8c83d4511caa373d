#pragma once

#include "engine/renderer/flow/Assembler.h"

#include <cstddef>
#include <cstdint>

namespace engine {
namespace renderer {

// A 3D particle system: range 0 draws the particles in the vertex format,
// every other range the trails in the trail format. Vertices come from the
// scripts already placed and are copied untouched.
class Particle3DAssembler : public Assembler {
public:
    Particle3DAssembler() = default;
    ~Particle3DAssembler() override;

    void fillMeshBuffer(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
    // Trails (every range but 0) have their colours where the trail format
    // puts them.
    void applyOpacity(size_t index, uint8_t opacity) override;

    // Low 8 bits kept.
    void setParticleSpace(int32_t space) { _particleSpace = static_cast<uint8_t>(space); }
    uint8_t getParticleSpace() const { return _particleSpace; }
    void setTrailSpace(int32_t space) { _trailSpace = static_cast<uint8_t>(space); }
    uint8_t getTrailSpace() const { return _trailSpace; }
    void setTrailModuleEnable(bool enable) { _trailModuleEnable = enable; }
    bool getTrailModuleEnable() const { return _trailModuleEnable; }
    void setTrailVertexFormat(VertexFormat* format);
    VertexFormat* getTrailVertexFormat() const { return _trailFormat; }

private:
    uint8_t _particleSpace = 1;
    uint8_t _trailSpace = 1;
    uint32_t _trailBytesPerVertex = 0;
    uint32_t _trailAlphaOffset = 0;
    bool _trailHasColor = false;
    bool _trailModuleEnable = false;
    VertexFormat* _trailFormat = nullptr;
};

} // namespace renderer
} // namespace engine
