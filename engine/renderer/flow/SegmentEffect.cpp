/*
 * Gives each segment of a custom assembler its own effect and sets it up again only when it is
 * new, forced or its key has moved. The key is stored as the effect's hash, which the next call
 * compares against.
 */
#include "engine/renderer/flow/SegmentEffect.h"

#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"

#include <cmath>

namespace engine {
namespace renderer {

namespace {
constexpr uint16_t kFuncAdd = 0x8006;
} // namespace

// Stored 2.0 against key 2.005 counts as unchanged, against 2.5 as changed.
bool segmentKeyChanged(double stored, double key) { return std::fabs(stored - key) >= 0.01; }

void setUpSegmentEffect(CustomAssembler& assembler, std::size_t index, const EffectVariant& templateEffect,
                        Texture* texture, double key, BlendFactors factors, bool force) {
    EffectVariant* effect = assembler.getEffect(index);
    // Decided before the effect is created, while null still tells that it is new.
    const bool setUp = force || effect == nullptr || segmentKeyChanged(effect->getHash(), key);
    if (effect == nullptr) {
        effect = new EffectVariant();
        effect->copy(templateEffect);
        assembler.updateEffect(index, effect);
        effect->release(); // the assembler holds it
        effect = assembler.getEffect(index);
        if (effect == nullptr) return; // an index the assembler refused
    }
    if (setUp) {
        effect->setProperty("texture", texture, -1);
        effect->setBlend(true, kFuncAdd, factors.src, factors.dst, kFuncAdd, factors.src, factors.dst, 0xFFFFFFFF, -1);
    }
    effect->updateHash(key);
}

} // namespace renderer
} // namespace engine
