#include "engine/spine/VertexEffectDelegate.h"

#include "engine/spine/runtime/VertexEffect.h"

namespace spine {

VertexEffectDelegate::~VertexEffectDelegate() { clear(); }

JitterVertexEffect* VertexEffectDelegate::initJitter(float jitterX, float jitterY) {
    clear();
    auto* effect = new JitterVertexEffect(jitterX, jitterY);
    _vertexEffect = effect;
    _effectType = "jitter";
    return effect;
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPow(float radius, int power) {
    clear();
    return initSwirl(radius, new PowInterpolation(power));
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPowOut(float radius, int power) {
    clear();
    return initSwirl(radius, new PowOutInterpolation(power));
}

SwirlVertexEffect* VertexEffectDelegate::initSwirl(float radius, Interpolation* interpolation) {
    _interpolation = interpolation;
    auto* effect = new SwirlVertexEffect(radius, *interpolation);
    _vertexEffect = effect;
    _effectType = "swirl";
    return effect;
}

JitterVertexEffect* VertexEffectDelegate::getJitterVertexEffect() const {
    return dynamic_cast<JitterVertexEffect*>(_vertexEffect);
}

SwirlVertexEffect* VertexEffectDelegate::getSwirlVertexEffect() const {
    return dynamic_cast<SwirlVertexEffect*>(_vertexEffect);
}

void VertexEffectDelegate::clear() {
    delete _interpolation;
    _interpolation = nullptr;
    delete _vertexEffect;
    _vertexEffect = nullptr;
    _effectType = "none";
}

} // namespace spine
