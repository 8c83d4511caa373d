#pragma once

// Holds at most one vertex effect (jitter or swirl) for the renderers it is
// given to; they read its effect anew every frame.
#include "engine/foundation/Ref.h"

#include <string>

namespace spine {

class Interpolation;
class JitterVertexEffect;
class SwirlVertexEffect;
class VertexEffect;

class VertexEffectDelegate : public engine::Ref {
public:
    VertexEffectDelegate() = default;
    ~VertexEffectDelegate() override;

    JitterVertexEffect* initJitter(float jitterX, float jitterY);
    SwirlVertexEffect* initSwirlWithPow(float radius, int power);
    SwirlVertexEffect* initSwirlWithPowOut(float radius, int power);

    VertexEffect* getVertexEffect() const { return _vertexEffect; }
    JitterVertexEffect* getJitterVertexEffect() const;
    SwirlVertexEffect* getSwirlVertexEffect() const;
    // "none", "jitter" or "swirl".
    const std::string& getEffectType() const { return _effectType; }

    // Frees the effect (its script object loses its native object) and the
    // interpolation.
    void clear();

private:
    SwirlVertexEffect* initSwirl(float radius, Interpolation* interpolation);

    VertexEffect* _vertexEffect = nullptr;
    Interpolation* _interpolation = nullptr;
    std::string _effectType = "none";
};

} // namespace spine
