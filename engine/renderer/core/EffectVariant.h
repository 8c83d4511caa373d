#pragma once

#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/EffectBase.h"

namespace engine {
namespace renderer {

class Effect;

// The per-object instance of an effect: one child pass per pass of the
// effect's current technique, so an object stores only what it overrides.
// It retains its effect, and its passes retain the effect's passes.
class EffectVariant final : public EffectBase {
public:
    EffectVariant();
    explicit EffectVariant(Effect* effect);
    ~EffectVariant() override;

    RefVector<Pass>& getPasses() override { return _passes; }
    const RefVector<Pass>& getPasses() const override { return _passes; }

    // Discards every per-object override; null leaves no effect and no passes.
    void setEffect(Effect* effect);
    Effect* getEffect() const { return _effect; }
    // The batching identity the scripts compute; nothing native changes it.
    void updateHash(double hash) { _hash = hash; }
    double getHash() const { return _hash; }
    // Other's effect and copies of its passes; the hash stays.
    void copy(const EffectVariant& other);

private:
    void retainEffect(Effect* effect);

    double _hash = 0.0;
    Effect* _effect = nullptr;
    RefVector<Pass> _passes;
};

} // namespace renderer
} // namespace engine
