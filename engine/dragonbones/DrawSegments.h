#pragma once

// How the armature displays split their triangles into draw segments: one per
// run of slots with the same GL texture and blend mode (and buffer pair).
// Each segment's effect keeps its key as its hash, so an unchanged segment
// leaves its effect alone from frame to frame.
#include <cstddef>
#include <cstdint>

#include "engine/renderer/flow/SegmentEffect.h"

namespace engine {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class Texture2D;
} // namespace renderer
} // namespace engine

namespace dragonBones {

using engine::renderer::BlendFactors;
using engine::renderer::colorByte;

// By the runtime's blend mode numbers (1 add, 10 multiply, 12 screen); colour
// and alpha use the same factors.
BlendFactors blendFactors(int blendMode, bool premultipliedAlpha);

// The 32-bit sum (wrapping) of the texture's GL name, the blend mode, the
// batch flag and the display effect's hash, as a double.
double segmentKey(uint32_t textureName, int blendMode, bool batchEnabled, double effectHash);

// Makes sure segment `index` of the assembler has an effect copied from
// `templateEffect` that draws `texture` with the blend mode's factors; an
// effect whose hash is within 0.01 of the key is left as it is unless
// `force` (the key has no premultiplied-alpha term, yet the factors follow it).
void setUpSegmentEffect(engine::renderer::CustomAssembler& assembler, std::size_t index,
                        const engine::renderer::EffectVariant& templateEffect, engine::renderer::Texture2D* texture,
                        int blendMode, bool premultipliedAlpha, bool batchEnabled, bool force);

} // namespace dragonBones
