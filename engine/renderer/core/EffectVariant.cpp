/*
 * Builds and owns the child passes that let one object override an effect's settings. setEffect
 * takes the new effect, drops the old children and makes one child per current pass, linked to its
 * parent. A later technique switch on the effect does not rebuild them.
 */
#include "engine/renderer/core/EffectVariant.h"

#include "engine/renderer/core/Effect.h"

namespace engine {
namespace renderer {

EffectVariant::EffectVariant() = default;

EffectVariant::EffectVariant(Effect* effect) { setEffect(effect); }

EffectVariant::~EffectVariant() {
    _passes.clear();
    if (_effect != nullptr) _effect->release();
}

void EffectVariant::retainEffect(Effect* effect) {
    // Retained before the old one is released, so setting the same effect again cannot destroy it
    // midway.
    if (effect != nullptr) effect->retain();
    Effect* old = _effect;
    _effect = effect;
    if (old != nullptr) old->release();
}

void EffectVariant::setEffect(Effect* effect) {
    retainEffect(effect);
    _passes.clear();
    if (effect == nullptr) return;
    const RefVector<Pass> parents(effect->getPasses());
    for (Pass* parent : parents) {
        auto* child = new Pass(parent->getProgramName(), parent);
        _passes.pushBack(child);
        child->release();
    }
}

void EffectVariant::copy(const EffectVariant& other) {
    retainEffect(other._effect);
    Pass::copyList(other._passes, _passes);
}

} // namespace renderer
} // namespace engine
