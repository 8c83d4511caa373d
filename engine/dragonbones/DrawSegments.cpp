#include "engine/dragonbones/DrawSegments.h"

#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <cmath>

namespace dragonBones {

namespace {
constexpr uint16_t kOne = 1;
constexpr uint16_t kOneMinusSrcColor = 0x301;
constexpr uint16_t kSrcAlpha = 0x302;
constexpr uint16_t kOneMinusSrcAlpha = 0x303;
constexpr uint16_t kDstColor = 0x306;
constexpr uint16_t kFuncAdd = 0x8006;
} // namespace

BlendFactors blendFactors(int blendMode, bool premultipliedAlpha) {
    const uint16_t src = premultipliedAlpha ? kOne : kSrcAlpha;
    switch (blendMode) {
        case 1: return {src, kOne};                     // add
        case 10: return {kDstColor, kOneMinusSrcAlpha}; // multiply
        case 12: return {kOne, kOneMinusSrcColor};      // screen
        default: return {src, kOneMinusSrcAlpha};
    }
}

double segmentKey(uint32_t textureName, int blendMode, bool batchEnabled, double effectHash) {
    // The hash is truncated; one that no integer holds counts as 0.
    const int64_t hash =
        std::isfinite(effectHash) && std::fabs(effectHash) < 9.0e18 ? static_cast<int64_t>(effectHash) : 0;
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
    const double key = segmentKey(name, blendMode, batchEnabled, templateEffect.getHash());
    engine::renderer::EffectVariant* effect = assembler.getEffect(index);
    const bool setUp = force || effect == nullptr || std::fabs(effect->getHash() - key) >= 0.01;
    if (effect == nullptr) {
        effect = new engine::renderer::EffectVariant();
        effect->copy(templateEffect);
        assembler.updateEffect(index, effect);
        effect->release(); // the assembler holds it
        effect = assembler.getEffect(index);
        if (effect == nullptr) return; // an index the assembler refused
    }
    if (setUp) {
        const BlendFactors factors = blendFactors(blendMode, premultipliedAlpha);
        effect->setProperty("texture", texture, -1);
        effect->setBlend(true, kFuncAdd, factors.src, factors.dst, kFuncAdd, factors.src, factors.dst, 0xFFFFFFFF, -1);
    }
    effect->updateHash(key);
}

} // namespace dragonBones
