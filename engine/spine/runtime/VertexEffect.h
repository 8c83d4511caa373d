#pragma once

// Effects a renderer runs on every vertex it draws: begin once a frame with
// the skeleton, transform per vertex (position, u/v and the light and dark
// colours, all in place), end after the last.
#include "engine/spine/runtime/SpineObject.h"

#include <cstdint>

namespace spine {

class Color;
class Skeleton;

// An easing curve over 0..1 with f(0) = 0 and f(1) = 1. Plain heap objects:
// the effect that uses one does not own it.
class Interpolation {
public:
    virtual ~Interpolation();
    virtual float apply(float a) = 0;
    float interpolate(float start, float end, float a) { return start + (end - start) * apply(a); }
};

// Eases in and out with a power curve.
class PowInterpolation : public Interpolation {
public:
    explicit PowInterpolation(int power) : _power(power) {}
    float apply(float a) override;

private:
    int _power;
};

// Eases out with a power curve.
class PowOutInterpolation : public Interpolation {
public:
    explicit PowOutInterpolation(int power) : _power(power) {}
    float apply(float a) override;

private:
    int _power;
};

class VertexEffect : public SpineObject {
public:
    ~VertexEffect() override;
    virtual void begin(Skeleton& skeleton) = 0;
    virtual void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) = 0;
    virtual void end() = 0;
};

// Moves each vertex by an offset drawn uniformly from [-jitterX, jitterX]
// and [-jitterY, jitterY]. The draws come from a generator of the effect's
// own, so a given seed gives the same frames.
class JitterVertexEffect : public VertexEffect {
public:
    JitterVertexEffect(float jitterX, float jitterY);

    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override;

    float getJitterX() const { return _jitterX; }
    void setJitterX(float v) { _jitterX = v; }
    float getJitterY() const { return _jitterY; }
    void setJitterY(float v) { _jitterY = v; }
    void setSeed(uint32_t seed) { _state = seed != 0 ? seed : 1; }

private:
    // Uniform in [-1, 1].
    float next();

    float _jitterX, _jitterY;
    uint32_t _state;
};

// Turns the vertices within its radius around its centre (relative to the
// skeleton's position, taken at begin) by up to angle degrees: the whole
// angle at the centre, nothing at the radius, shaped by the interpolation
// between.
class SwirlVertexEffect : public VertexEffect {
public:
    SwirlVertexEffect(float radius, Interpolation& interpolation);

    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override;

    float getCenterX() const { return _centerX; }
    void setCenterX(float v) { _centerX = v; }
    float getCenterY() const { return _centerY; }
    void setCenterY(float v) { _centerY = v; }
    float getRadius() const { return _radius; }
    void setRadius(float v) { _radius = v; }
    float getAngle() const { return _angle; }
    void setAngle(float degrees) { _angle = degrees; }
    float getWorldX() const { return _worldX; }
    void setWorldX(float v) { _worldX = v; }
    float getWorldY() const { return _worldY; }
    void setWorldY(float v) { _worldY = v; }

private:
    float _centerX, _centerY, _radius, _angle, _worldX, _worldY;
    Interpolation& _interpolation;
};

} // namespace spine
