/*
 * Implements the easing curves and the two vertex effects. Jitter advances its generator twice per
 * vertex, so its offsets depend on the order of transform calls; swirl uses the position stored by
 * begin and changes no state while transforming.
 */
#include "engine/spine/runtime/VertexEffect.h"

#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"

#include <cmath>

namespace spine {

Interpolation::~Interpolation() = default;

float PowInterpolation::apply(float a) {
    if (a <= 0.5f) return std::pow(a * 2, static_cast<float>(_power)) / 2;
    // The base is negative or zero here, so an even power loses the sign and the divisor restores
    // it: power 2 at 0.75 gives 0.25 / -2 + 1 = 0.875.
    return std::pow((a - 1) * 2, static_cast<float>(_power)) / (_power % 2 == 0 ? -2.0f : 2.0f) + 1;
}

float PowOutInterpolation::apply(float a) {
    return std::pow(a - 1, static_cast<float>(_power)) * (_power % 2 == 0 ? -1.0f : 1.0f) + 1;
}

VertexEffect::~VertexEffect() = default;

JitterVertexEffect::JitterVertexEffect(float jitterX, float jitterY)
    : _jitterX(jitterX), _jitterY(jitterY), _state(0x9e3779b9u) {}

void JitterVertexEffect::begin(Skeleton&) {}

float JitterVertexEffect::next() {
    // xorshift32
    uint32_t s = _state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    _state = s;
    // Double arithmetic, because a float cannot hold all 32 bits of s.
    return static_cast<float>(static_cast<double>(s) / 4294967295.0 * 2 - 1);
}

void JitterVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&) {
    x += next() * _jitterX;
    y += next() * _jitterY;
}

void JitterVertexEffect::end() {}

SwirlVertexEffect::SwirlVertexEffect(float radius, Interpolation& interpolation)
    : _centerX(0), _centerY(0), _radius(radius), _angle(0), _worldX(0), _worldY(0), _interpolation(interpolation) {}

void SwirlVertexEffect::begin(Skeleton& skeleton) {
    _worldX = skeleton.getX();
    _worldY = skeleton.getY();
}

void SwirlVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&) {
    float cx = _worldX + _centerX, cy = _worldY + _centerY;
    float px = x - cx, py = y - cy;
    float distance = MathUtil::sqrt(px * px + py * py);
    // Written as a negation so that a NaN distance also returns; passing it means the radius is
    // above zero for the division below.
    if (!(distance < _radius)) return;
    float theta = _interpolation.apply((_radius - distance) / _radius) * _angle * MathUtil::DegRad;
    if (!MathUtil::isFinite(theta)) return;
    float cos = MathUtil::cos(theta), sin = MathUtil::sin(theta);
    x = cos * px - sin * py + cx;
    y = sin * px + cos * py + cy;
}

void SwirlVertexEffect::end() {}

} // namespace spine
