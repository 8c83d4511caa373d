#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Vec3.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/ProducerNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace engine {

namespace middleware {
class MeshBuffer;
}

// One particle's state. Records are recycled through the process-wide pool
// (takeParticle / recycleParticle), so each starts from the zero state.
struct Particle {
    Vec3 position;      // from birthPosition
    Vec3 birthPosition; // the emitter's x and y at birth
    Color4B color{0, 0, 0, 255};
    Color4F colorRate{0, 0, 0, 1}; // per second
    float size = 0;
    float sizeRate = 0;
    float rotation = 0; // degrees
    float rotationRate = 0;
    float remainingLife = 0;
    // Gravity mode.
    Vec3 velocity;
    float radialAccel = 0;
    float tangentialAccel = 0;
    // Radius mode.
    float orbitAngle = 0; // radians
    float orbitAngularSpeed = 0;
    float orbitRadius = 0;
    float orbitRadiusRate = 0;
    bool pooled = false;
};

// The pool all simulators share (main thread only). A taken record is in the
// zero state; pooled records live until the process ends.
Particle* takeParticle();
void recycleParticle(Particle* particle);
std::size_t particlePoolSize();

// The process-wide random engine, seeded from the system's random device on
// first use; randomMinus1To1 is one draw in [-1, 1], in single precision.
std::mt19937& particleRandom();
float randomMinus1To1();
// Tests only: restarts the engine from a known seed.
void seedParticleRandom(uint32_t seed);

// A CPU particle emitter for 2D scenes. Once it has joined the middleware
// manager, its render slot emits, ages and moves the particles and writes one
// quad each into the shared mesh buffer of vertex format 5, drawn by the
// custom assembler of its node. Main thread only.
class ParticleSimulator : public middleware::IMiddleware, public Ref {
public:
    // The most quads one input assembler draws: 4 vertices each must stay
    // within the 65,535 that 16-bit indices reach.
    static constexpr std::size_t kMaxParticlesPerChunk = 16383;
    // The most particles one simulator emits in a frame; what is due beyond
    // that is dropped (an infinite or huge rate would never end the loop).
    static constexpr std::size_t kMaxEmittedPerFrame = 16383;
    // The most particles one simulator keeps alive, from any source: four
    // input assemblers' worth. Settings such as an unlimited totalParticles
    // with a huge rate and life would otherwise grow without end.
    static constexpr std::size_t kMaxLiveParticles = 4 * kMaxParticlesPerChunk;
    // Frame times are clamped to this, in single precision.
    static constexpr float kMaxFrameTime = 0.0333f;

    ParticleSimulator();
    ~ParticleSimulator() override;
    ParticleSimulator(const ParticleSimulator&) = delete;
    ParticleSimulator& operator=(const ParticleSimulator&) = delete;

    // Joining and leaving the middleware manager's frames.
    void onEnable();
    void onDisable();

    // Retained; null unbinds.
    void bindNodeProxy(renderer::NodeProxy* proxy) { _node.bindNodeProxy(proxy); }
    void setEffect(renderer::EffectVariant* effect) { _node.setEffect(effect); }
    // Any length is kept; only 8 values (u, v of the four corners) draw.
    void updateUVs(const std::vector<float>& uvs);

    void setGravity(float x, float y, float z) { gravity.set(x, y, z); }
    void setSourcePos(float x, float y, float z) { sourcePos.set(x, y, z); }
    void setPosVar(float x, float y, float z) { posVar.set(x, y, z); }
    void setStartColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { startColor = Color4B(r, g, b, a); }
    void setStartColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { startColorVar = Color4B(r, g, b, a); }
    void setEndColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { endColor = Color4B(r, g, b, a); }
    void setEndColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { endColorVar = Color4B(r, g, b, a); }

    // An empty function removes the callback. The stop callback runs in every
    // render after `duration` has run out while emission is on; the finished
    // callback once, when the last particle of a stopped simulator is gone.
    void setFinishedCallback(const std::function<void()>& callback) { _finishedCallback = callback; }
    void setStopCallback(const std::function<void()>& callback) { _stopCallback = callback; }
    const std::function<void()>& getFinishedCallback() const { return _finishedCallback; }
    const std::function<void()>& getStopCallback() const { return _stopCallback; }

    // Starts (or restarts) emission; live particles go back to the pool.
    void reset();
    // Ends emission; live particles age out, then the simulator finishes.
    void stop();
    bool active() const { return _active; }
    bool isFinished() const { return _finished; }
    std::size_t getParticleCount() const { return _particles.size(); }
    // One particle now, born at `emitterPosition`, whatever the state or
    // totalParticles; nothing at kMaxLiveParticles.
    void emitParticle(const Vec3& emitterPosition);

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() override;

    renderer::NodeProxy* getNodeProxy() const { return _node.getNodeProxy(); }
    renderer::EffectVariant* getEffect() const { return _node.getEffect(); }
    const std::vector<float>& getUVs() const { return _uvs; }
    const std::vector<Particle*>& getParticles() const { return _particles; }
    float getElapsed() const { return _elapsed; }
    float getEmissionAccumulator() const { return _emissionAccumulator; }

private:
    // The bound node's custom assembler when everything a frame needs is
    // bound (a valid node, an effect, 8 UVs); null otherwise.
    renderer::CustomAssembler* drawingAssembler() const;
    // Emitter position and angle for this frame; sets the assembler's model
    // flag and world matrix to match the position type.
    Vec3 placeEmitter(renderer::CustomAssembler* assembler);
    void emitDue(float dt, const Vec3& emitterPosition);
    // True at kMaxLiveParticles; says so once in the log.
    bool atLiveBound();
    // Ages, moves and writes every particle, in chunks of one input
    // assembler each.
    void writeParticles(float dt, middleware::MeshBuffer* buffer, renderer::CustomAssembler* assembler);
    // False when the particle died (and went back to the pool).
    bool advance(Particle* p, float dt) const;
    // The particle's four vertices at `vertices` and its six indices, from
    // `base`, at `indices`.
    void writeQuad(const Particle& p, uint8_t* vertices, uint8_t* indices, uint16_t base) const;
    // Copies the callback first: it may replace or clear itself.
    static void call(const std::function<void()>& callback);

    std::vector<Particle*> _particles;
    bool _active = false;
    bool _finishBlocked = true;
    bool _finished = false;
    bool _liveBoundReported = false;
    float _elapsed = 0;
    float _emissionAccumulator = 0;
    float _emitterAngle = 0;
    std::function<void()> _finishedCallback;
    std::function<void()> _stopCallback;
    middleware::ProducerNode _node;
    std::vector<float> _uvs;
    // This frame's UVs, taken once the guards passed.
    std::array<float, 8> _frameUVs{};

public:
    // Emitter settings, read at the next render. Variances v of a setting s
    // give each particle s + v * r, r random in [-1, 1].
    Vec3 gravity;
    Vec3 sourcePos;
    Vec3 posVar;
    Color4B startColor{0, 0, 0, 255};
    Color4B startColorVar{255, 255, 255, 255};
    Color4B endColor{0, 0, 0, 255};
    Color4B endColorVar{255, 255, 255, 255};
    // 0 world space, 1 the parent's space, anything else the node's space.
    int32_t positionType = 0;
    float emissionRate = 0;
    // Emission holds while this many particles live.
    uint64_t totalParticles = 0;
    float duration = -1;     // -1: endless
    int32_t emitterMode = 0; // 0 gravity, anything else radius
    float life = 0;
    float lifeVar = 0;
    float startSize = 0;
    float startSizeVar = 0;
    float endSize = 0; // -1: keeps the birth size
    float endSizeVar = 0;
    float startSpin = 0;
    float startSpinVar = 0;
    float endSpin = 0;
    float endSpinVar = 0;
    float angle = 0;
    float angleVar = 0;
    float speed = 0;
    float speedVar = 0;
    float radialAccel = 0;
    float radialAccelVar = 0;
    float tangentialAccel = 0;
    float tangentialAccelVar = 0;
    bool rotationIsDir = false;
    float startRadius = 0;
    float startRadiusVar = 0;
    float endRadius = 0; // -1: keeps the birth radius
    float endRadiusVar = 0;
    float rotatePerS = 0;
    float rotatePerSVar = 0;
    float aspectRatio = 1;
};

} // namespace engine
