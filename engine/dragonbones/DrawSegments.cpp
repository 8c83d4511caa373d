/*
 * Turns a slot's texture and blend mode into the render state of one draw segment.
 * setUpSegmentEffect computes a key and the blend factors here and passes both to the renderer's
 * function of the same name, which does the work on the assembler.
 */
#include "engine/dragonbones/DrawSegments.h"

#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <cmath>

namespace dragonBones {

namespace {
using engine::renderer::kBlendDstColor;
using engine::renderer::kBlendOne;
using engine::renderer::kBlendOneMinusSrcAlpha;
using engine::renderer::kBlendOneMinusSrcColor;
using engine::renderer::kBlendSrcAlpha;
} // namespace

BlendFactors blendFactors(int blendMode, bool premultipliedAlpha) {
    // Premultiplied colours already contain alpha, so the source factor becomes one. Multiply and
    // screen use fixed factors and ignore the flag.
    const uint16_t src = premultipliedAlpha ? kBlendOne : kBlendSrcAlpha;
    switch (blendMode) {
        case 1: return {src, kBlendOne};                          // add
        case 10: return {kBlendDstColor, kBlendOneMinusSrcAlpha}; // multiply
        case 12: return {kBlendOne, kBlendOneMinusSrcColor};      // screen
        default: return {src, kBlendOneMinusSrcAlpha};
    }
}

double segmentKey(uint32_t textureName, int blendMode, bool batchEnabled, double effectHash) {
    // The hash is truncated; one that no integer holds counts as 0.
    const int64_t hash =
        std::isfinite(effectHash) && std::fabs(effectHash) < 9.0e18 ? static_cast<int64_t>(effectHash) : 0;
    // Texture 5, blend mode 10, batching on and hash 0 give 5 + 655360 + 16777216 = 17432581. The
    // shift by 25 leaves only the hash's lowest 7 bits in the sum. A double holds each 32-bit
    // value exactly.
    uint32_t key = textureName;
    key += (static_cast<uint32_t>(blendMode) & 0xFFu) << 16;
    key += (batchEnabled ? 1u : 0u) << 24;
    key += static_cast<uint32_t>(hash) << 25;
    return static_cast<double>(key);
}

void setUpSegmentEffect(engine::renderer::CustomAssembler& assembler, std::size_t index,
                        const engine::renderer::EffectVariant& templateEffect, engine::renderer::Texture2D* texture,
                        int blendMode, bool premultipliedAlpha, bool batchEnabled, bool force) {
    const uint32_t name = texture != nullptr ? static_cast<uint32_t>(texture->getHandle()) : 0;
    engine::renderer::setUpSegmentEffect(assembler, index, templateEffect, texture,
                                         segmentKey(name, blendMode, batchEnabled, templateEffect.getHash()),
                                         blendFactors(blendMode, premultipliedAlpha), force);
}

} // namespace dragonBones
