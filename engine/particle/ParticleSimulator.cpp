/*
 * Emits, moves and draws particles as textured quads, with all time passing through render(). A
 * frame places the emitter, emits what is due into records taken from a pool, then walks the live
 * particles once: each is advanced and either written as a quad into the mesh buffer or recycled.
 * The assembler receives one index range per chunk of quads. The pool and the random engine are
 * shared by all simulators. reset() starts a run, and stop() ends emission and lets render()
 * report the finish once the last particle has died.
 */
#include "engine/particle/ParticleSimulator.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/foundation/math/MathBase.h"
#include "engine/foundation/math/Quaternion.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

using middleware::IOBuffer;
using middleware::MeshBuffer;
using middleware::MiddlewareManager;
using renderer::CustomAssembler;
using renderer::NodeProxy;

namespace {

// Degrees to radians, in single precision as the particles compute it.
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;
// No particle lives shorter, so rates never divide by zero.
constexpr float kLeastLife = 0.001f;
// Two floats of position, two of texture coordinates and four colour bytes: 8 + 8 + 4. The offsets
// in writeQuad must agree with it.
constexpr std::size_t kBytesPerVertex = 20;
constexpr std::size_t kVertexBytesPerQuad = 4 * kBytesPerVertex;
constexpr std::size_t kIndexBytesPerQuad = 6 * sizeof(uint16_t);
constexpr std::size_t kPrefetchAhead = 8;

// Pooled records are deleted when the process ends.
struct ParticlePool {
    std::vector<Particle*> records;
    ~ParticlePool() {
        for (Particle* p : records) delete p;
    }
};

ParticlePool& pool() {
    static ParticlePool instance;
    return instance;
}

struct RandomSource {
    std::unique_ptr<std::random_device> device;
    std::mt19937 engine;
};

RandomSource& randomSource() {
    // Seeded from the system's random device on first use. seedParticleRandom overrides that seed
    // when a repeatable sequence is wanted.
    static RandomSource source = [] {
        RandomSource s;
        s.device = std::make_unique<std::random_device>("/dev/urandom");
        s.engine.seed(static_cast<std::mt19937::result_type>((*s.device)()));
        return s;
    }();
    return source;
}

template <typename T>
void store(uint8_t* at, T value) {
    // Copying bytes puts no alignment demand on the address and breaks no aliasing rule.
    std::memcpy(at, &value, sizeof(T));
}

// Vec3::normalize, inline: the same steps, so the same roundings.
Vec3 unitOf(Vec3 v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared == 1.0f) return v;
    const float length = std::sqrt(squared);
    // A vector too short to divide by is returned as it is, so zero stays zero and does not turn
    // into NaN.
    if (length < MATH_TOLERANCE) return v;
    const float inverse = 1.0f / length;
    return Vec3(v.x * inverse, v.y * inverse, v.z * inverse);
}

float clampChannel(float c) { return std::min(std::max(c, 0.0f), 255.0f); }

// One draw in [-1, 1], in single precision.
float minus1To1(std::mt19937& random) {
    constexpr float kTwoToMinus32 = 1.0f / 4294967296.0f;
    // A draw of 0 gives -1 and 2147483648 gives 0. The largest draws round up to 2^32 as floats,
    // so exactly 1 can occur too.
    return (static_cast<float>(random()) * kTwoToMinus32) * 2.0f - 1.0f;
}

// Each channel c becomes c + rate * dt, clamped to a channel and truncated
// toward zero; the four at once where the vector unit is there, with the
// same operations.
void fadeColor(Color4B* color, const Color4F& rate, float dt) {
#if defined(__SSE2__)
    int32_t packed = 0;
    std::memcpy(&packed, color, sizeof(packed));
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero twice widens each byte to a 32-bit lane in memory order, which is why
    // the rates are laid out r, g, b, a as well.
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
    const __m128 rates = _mm_setr_ps(rate.r, rate.g, rate.b, rate.a);
    __m128 faded = _mm_add_ps(_mm_cvtepi32_ps(wide), _mm_mul_ps(rates, _mm_set1_ps(dt)));
    // Clamping comes before the conversion, so the narrowing below has nothing left to saturate. A
    // channel of 200 at rate -30 over 0.016 s becomes 199.52 and is stored as 199; the next frame
    // starts from 199.
    faded = _mm_min_ps(_mm_max_ps(faded, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(faded), zero), zero);
    packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(static_cast<void*>(color), &packed, sizeof(packed));
#else
    auto fade = [dt](uint8_t c, float r) { return static_cast<uint8_t>(clampChannel(float(c) + r * dt)); };
    *color = Color4B(fade(color->r, rate.r), fade(color->g, rate.g), fade(color->b, rate.b), fade(color->a, rate.a));
#endif
}

// Start + variance * r, clamped to a channel and truncated toward zero.
uint8_t channelAtBirth(uint8_t start, uint8_t variance, float r) {
    return static_cast<uint8_t>(clampChannel(float(start) + float(variance) * r));
}

float varied(float value, float variance, float r) { return value + variance * r; }

uint32_t packColor(const Color4B& c) {
    // Red is the lowest byte, so on a little-endian machine the four bytes lie in memory as r, g,
    // b, a.
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// The z angle Quaternion::toEuler gives, in degrees, without its x and y
// (two arc tangents a frame per simulator).
float zAngleOf(const Quaternion& q) {
    // For a turn about z alone this is half the sine of the angle: 30 degrees gives 0.25, and the
    // arc sine of 0.5 gives 30 back. The two limits keep rounding near a quarter turn from pushing
    // the arc sine's argument past 1.
    const float test = q.x * q.y + q.z * q.w;
    if (test > 0.499999f) return 90.0f;
    if (test < -0.499999f) return -90.0f;
    return std::asin(2.0f * test) * kDegreesPerRadian;
}

} // namespace

// The caller holds the record until it hands it to recycleParticle or deletes it. An empty pool is
// no failure: a new record is allocated.
Particle* takeParticle() {
    std::vector<Particle*>& records = pool().records;
    if (records.empty()) return new Particle();
    Particle* p = records.back();
    records.pop_back();
    p->pooled = false;
    return p;
}

void recycleParticle(Particle* particle) {
    *particle = Particle();
    // Set after the assignment above, which overwrites the whole record, this flag included. A
    // record must be recycled once only, or the pool would hand it to two owners.
    particle->pooled = true;
    pool().records.push_back(particle);
}

std::size_t particlePoolSize() { return pool().records.size(); }

std::mt19937& particleRandom() { return randomSource().engine; }

float randomMinus1To1() { return minus1To1(particleRandom()); }

void seedParticleRandom(uint32_t seed) { particleRandom().seed(seed); }

ParticleSimulator::ParticleSimulator() = default;

ParticleSimulator::~ParticleSimulator() {
    // peekInstance can give null, and then there is no manager left to deregister from.
    if (MiddlewareManager* manager = MiddlewareManager::peekInstance()) manager->removeMiddleware(this);
    _node.clear();
    // Deleted and not recycled, so the destructor does not depend on the static pool still
    // existing when the process ends.
    for (Particle* p : _particles) delete p;
}

void ParticleSimulator::onEnable() { MiddlewareManager::getInstance()->addMiddleware(this); }

void ParticleSimulator::onDisable() { MiddlewareManager::getInstance()->removeMiddleware(this); }

void ParticleSimulator::updateUVs(const std::vector<float>& uvs) { _uvs = uvs; }

void ParticleSimulator::reset() {
    _active = true;
    // Keeps render() from reporting a finish before stop() has been called, even while no particle
    // is alive.
    _finishBlocked = true;
    _finished = false;
    _elapsed = 0;
    _emissionAccumulator = 0;
    for (Particle* p : _particles) recycleParticle(p);
    _particles.clear();
}

void ParticleSimulator::stop() {
    // Only emission ends here. Live particles go on until they die, and render() then reports the
    // finish.
    _active = false;
    _finishBlocked = false;
}

// Does nothing because render() does both the simulation and the drawing.
void ParticleSimulator::update(float /*dt*/) {}

uint32_t ParticleSimulator::getRenderOrder() {
    const NodeProxy* proxy = _node.getNodeProxy();
    return proxy != nullptr && proxy->isValid() ? proxy->getTraversalOrder() : 0;
}

void ParticleSimulator::call(const std::function<void()>& callback) {
    if (!callback) return;
    // Runs a copy, because the argument can be a member that the callback itself replaces or
    // clears; destroying a function while it runs is undefined.
    const std::function<void()> running = callback;
    running();
}

bool ParticleSimulator::atLiveBound() {
    if (_particles.size() < kMaxLiveParticles) return false;
    if (!_liveBoundReported) {
        // The flag is not cleared by reset(), so the message appears once per simulator and not
        // once per run.
        _liveBoundReported = true;
        engine::log("ParticleSimulator: %zu live particles, the most one simulator keeps: no more are emitted "
                    "until some die",
                    kMaxLiveParticles);
    }
    return true;
}

void ParticleSimulator::emitParticle(const Vec3& emitterPosition) {
    if (atLiveBound()) return;
    Particle* p = takeParticle();
    _particles.push_back(p);

    // The order of the random draws is part of the result: keep it.
    std::mt19937& random = particleRandom();
    auto draw = [&random] { return minus1To1(random); };
    // The floor matters as soon as the variance exceeds the life: life 1, variance 2 and a draw of
    // -0.8 give -0.6, which becomes 0.001. The rates below divide by this value.
    p->remainingLife = std::max(varied(life, lifeVar, draw()), kLeastLife);
    p->position.x = varied(sourcePos.x, posVar.x, draw());
    p->position.y = varied(sourcePos.y, posVar.y, draw());

    p->color.r = channelAtBirth(startColor.r, startColorVar.r, draw());
    p->color.g = channelAtBirth(startColor.g, startColorVar.g, draw());
    p->color.b = channelAtBirth(startColor.b, startColorVar.b, draw());
    p->color.a = channelAtBirth(startColor.a, startColorVar.a, draw());
    const float lifetime = p->remainingLife;
    auto rateTo = [&](uint8_t end, uint8_t variance, uint8_t birth) {
        // Change per second that reaches the end value exactly at death: from 200 to 50 over 2
        // seconds is -75. The start is the channel as stored, already truncated.
        return (clampChannel(float(end) + float(variance) * draw()) - float(birth)) / lifetime;
    };
    p->colorRate.r = rateTo(endColor.r, endColorVar.r, p->color.r);
    p->colorRate.g = rateTo(endColor.g, endColorVar.g, p->color.g);
    p->colorRate.b = rateTo(endColor.b, endColorVar.b, p->color.b);
    p->colorRate.a = rateTo(endColor.a, endColorVar.a, p->color.a);

    p->size = std::max(varied(startSize, startSizeVar, draw()), 0.0f);
    // An endSize of -1 keeps the birth size. Its draw is skipped then, unlike that of endRadius
    // below, so this setting shifts the values that later fields receive from the same seed.
    p->sizeRate = endSize == -1 ? 0.0f : (std::max(varied(endSize, endSizeVar, draw()), 0.0f) - p->size) / lifetime;

    p->rotation = varied(startSpin, startSpinVar, draw());
    p->rotationRate = (varied(endSpin, endSpinVar, draw()) - p->rotation) / lifetime;

    // The emitter's place at birth stays with the particle and writeQuad adds it back, so an
    // emitter that moves on does not drag along what it has already emitted.
    p->birthPosition.x = emitterPosition.x;
    p->birthPosition.y = emitterPosition.y;

    const float a = (angle + _emitterAngle + angleVar * draw()) * kRadiansPerDegree;
    if (emitterMode != 0) {
        p->orbitRadius = varied(startRadius, startRadiusVar, draw());
        // Drawn even when unused, so the sequence does not depend on endRadius.
        const float r = draw();
        // As with endSize, -1 means the radius stays at its birth value.
        p->orbitRadiusRate = endRadius == -1 ? 0.0f : (endRadius + endRadiusVar * r - p->orbitRadius) / lifetime;
        p->orbitAngle = a;
        p->orbitAngularSpeed = varied(rotatePerS, rotatePerSVar, draw()) * kRadiansPerDegree;
    } else {
        const float s = varied(speed, speedVar, draw());
        p->velocity.set(std::cos(a) * s, std::sin(a) * s, 0.0f);
        p->radialAccel = varied(radialAccel, radialAccelVar, draw());
        p->tangentialAccel = varied(tangentialAccel, tangentialAccelVar, draw());
        // The minus sign cancels the one in writeQuad, so the quad turns to the direction of
        // flight: velocity (1, 1) gives -45 here and plus a quarter of pi there.
        if (rotationIsDir) p->rotation = std::atan2(p->velocity.y, p->velocity.x) * -kDegreesPerRadian;
    }
}

// An invalid node (its records gone) counts as none; so does an assembler
// of another kind, which has no input assemblers to fill.
CustomAssembler* ParticleSimulator::drawingAssembler() const {
    const NodeProxy* proxy = _node.getNodeProxy();
    // Eight values are four corners of two coordinates each, the count that render() copies and
    // writeQuad reads.
    if (proxy == nullptr || !proxy->isValid() || _node.getEffect() == nullptr || _uvs.size() != 8) return nullptr;
    return _node.getAssembler();
}

// Sets the angle that emitParticle adds, tells the assembler which matrix applies and returns the
// position stored with new particles. Call it only after drawingAssembler has succeeded: the node
// proxy is used without a check.
Vec3 ParticleSimulator::placeEmitter(CustomAssembler* assembler) {
    Vec3 position;
    Quaternion rotation;
    NodeProxy* proxy = _node.getNodeProxy();
    if (positionType == 0) {
        proxy->getWorldRotation(&rotation);
        _emitterAngle = zAngleOf(rotation);
        // Elements 12 and 13 are the matrix's x and y translation. Positions are in world space
        // here, so the assembler applies no model matrix.
        if (const Mat4* world = proxy->getWorldMatrix()) position.set(world->m[12], world->m[13], 0.0f);
        assembler->setUseModel(false);
    } else if (positionType == 1) {
        proxy->getRotation(&rotation);
        _emitterAngle = zAngleOf(rotation);
        proxy->getPosition(&position);
        assembler->setUseModel(true);
        const NodeProxy* parent = proxy->getParent();
        const Mat4* parentWorld = parent != nullptr && parent->isValid() ? parent->getWorldMatrix() : nullptr;
        // Positions are relative to the parent, whose matrix the assembler gets. Without a usable
        // parent the identity leaves them as they are.
        assembler->setCustomWorldMatrix(parentWorld != nullptr ? *parentWorld : Mat4::IDENTITY);
    } else {
        // The position returned stays zero, so particles are placed relative to the node itself.
        _emitterAngle = 0;
        assembler->setUseModel(true);
        assembler->clearCustomWorldMatrix();
    }
    return position;
}

void ParticleSimulator::emitDue(float dt, const Vec3& emitterPosition) {
    // The accumulator waits for room.
    if (_particles.size() >= totalParticles || atLiveBound()) return;
    // The caller has checked that emissionRate is not zero.
    const float interval = 1.0f / emissionRate;
    _emissionAccumulator += dt;
    std::size_t emitted = 0;
    // What is left over carries into the next frame. At 100 a second the interval is 0.01, so
    // 0.035 seconds emit three particles and keep about 0.005.
    while (_emissionAccumulator > interval) {
        if (emitted == kMaxEmittedPerFrame) {
            // Whatever is due beyond the frame's cap is dropped, not carried over, so one long
            // frame does not cause a burst in the next.
            _emissionAccumulator = 0;
            break;
        }
        emitParticle(emitterPosition);
        ++emitted;
        _emissionAccumulator -= interval;
        // Leaving at a full simulator keeps the remaining time, unlike the cap above.
        if (_particles.size() >= totalParticles || atLiveBound()) break;
    }
}

void ParticleSimulator::render(float dt) {
    if (_finished) return;
    CustomAssembler* assembler = drawingAssembler();
    if (assembler == nullptr) return;
    assembler->reset();
    assembler->updateEffect(0, _node.getEffect());
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) return;
    MeshBuffer* buffer = manager->getMeshBuffer(5);

    const Vec3 emitterPosition = placeEmitter(assembler);
    // The cap holds for emission, elapsed time and movement alike, so a long stall moves the
    // simulation by no more than one such step.
    dt = std::min(dt, kMaxFrameTime);
    if (_active && emissionRate != 0) {
        emitDue(dt, emitterPosition);
        _elapsed += dt;
        // A duration of -1 means no end. The callback does not clear _active by itself, so it
        // fires again each frame past the duration until something such as stop() or reset()
        // changes the state.
        if (duration != -1 && duration < _elapsed && _stopCallback) {
            call(_stopCallback);
            // The script may have rebound, re-textured or restarted anything.
            if (_finished || (assembler = drawingAssembler()) == nullptr) return;
            assembler->reset();
            assembler->updateEffect(0, _node.getEffect());
            // Tells the current assembler about the matrix again. The returned position is not
            // needed, because this frame's emission is over.
            placeEmitter(assembler);
        }
    }

    // Taken after the callback, which may have changed the coordinates, so all quads of the frame
    // use the same set.
    std::copy(_uvs.begin(), _uvs.end(), _frameUVs.begin());
    writeParticles(dt, buffer, assembler);

    if (_particles.empty() && !_active && !_finishBlocked) {
        // Set before the callback, so that a reset() made inside it stays in force and is not
        // undone on return.
        _finished = true;
        call(_finishedCallback);
    }
}

void ParticleSimulator::writeParticles(float dt, MeshBuffer* buffer, CustomAssembler* assembler) {
    IOBuffer& vertices = buffer->getVertexData();
    IOBuffer& indices = buffer->getIndexData();
    std::size_t i = 0;
    // There is no condition here because the body must run at least once: with no particles, chunk
    // 0 still gets an empty range.
    for (std::size_t chunk = 0;; ++chunk) {
        // Room for every particle still to walk (up to one chunk); deaths
        // only shrink what is written.
        const std::size_t room = std::min(_particles.size() - i, kMaxParticlesPerChunk);
        vertices.checkSpace(room * kVertexBytesPerQuad, true);
        indices.checkSpace(room * kIndexBytesPerQuad, true);
        // Positions and pointers are read only after both checkSpace calls, since making room can
        // change them.
        const std::size_t indexStart = indices.getWritePos();
        // The byte position turned into a vertex number: 1600 bytes in is vertex 80. Indices are
        // 16 bits wide, so a chunk must not pass vertex 65535.
        auto base = static_cast<uint16_t>(vertices.getWritePos() / kBytesPerVertex);
        // Quads go straight into the room made, without a check per write.
        // Only a failed allocation leaves less; then each quad is written
        // through the checked calls, which flag what does not fit.
        const bool fits = vertices.getWritePos() + room * kVertexBytesPerQuad <= vertices.getCapacity() &&
                          indexStart + room * kIndexBytesPerQuad <= indices.getCapacity();
        uint8_t* vertexOut = vertices.getBuffer() + vertices.getWritePos();
        uint8_t* indexOut = indices.getBuffer() + indexStart;
        std::size_t written = 0;
        while (written < room && i < _particles.size()) {
            // Records lie anywhere on the heap: ask for one a few ahead.
            if (i + kPrefetchAhead < _particles.size()) {
                const char* ahead = reinterpret_cast<const char*>(_particles[i + kPrefetchAhead]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + sizeof(Particle) - 1);
            }
            Particle* p = _particles[i];
            if (!advance(p, dt)) {
                // The last particle fills the gap and i stays put, so the one moved in is advanced
                // next: in A B C D, when B dies the list becomes A D C and D is next. Drawing
                // order changes with it.
                _particles[i] = _particles.back();
                _particles.pop_back();
                recycleParticle(p);
                continue;
            }
            if (fits) {
                writeQuad(*p, vertexOut + written * kVertexBytesPerQuad, indexOut + written * kIndexBytesPerQuad, base);
            } else {
                uint8_t quad[kVertexBytesPerQuad];
                uint8_t quadIndices[kIndexBytesPerQuad];
                writeQuad(*p, quad, quadIndices, base);
                vertices.writeBytes(quad, sizeof(quad));
                indices.writeBytes(quadIndices, sizeof(quadIndices));
            }
            base = static_cast<uint16_t>(base + 4);
            ++written;
            ++i;
        }
        if (fits) {
            // The direct writes did not move the write positions, so they are moved here, by the
            // quads really written and not by the room reserved.
            vertices.advance(written * kVertexBytesPerQuad);
            indices.advance(written * kIndexBytesPerQuad);
        }
        const std::size_t pair = buffer->getBufferIndex();
        // render() has already set the effect for chunk 0.
        if (chunk > 0) assembler->updateEffect(chunk, _node.getEffect());
        assembler->updateIABuffer(chunk, buffer->getVertexBuffer(pair), buffer->getIndexBuffer(pair));
        // indexStart is in bytes and an index takes two, with six to a quad: byte 1200 and 10
        // quads give a start of 600 and a count of 60.
        assembler->updateIARange(chunk, static_cast<int32_t>(indexStart / 2), static_cast<int32_t>(written * 6));
        if (i >= _particles.size()) break;
    }
}

// Both run once per particle in one loop: inline, so that what one stores
// the other reads from registers, without two calls a particle.
inline __attribute__((always_inline)) bool ParticleSimulator::advance(Particle* p, float dt) const {
    // A particle emitted in this frame is aged and moved by the full dt as well, before it is
    // first drawn.
    p->remainingLife -= dt;
    if (p->remainingLife <= 0) return false;

    if (emitterMode != 0) {
        p->orbitAngle += p->orbitAngularSpeed * dt;
        p->orbitRadius += p->orbitRadiusRate * dt;
        // The negation puts the particle opposite its angle: angle 0 and radius 10 give x = -10.
        // The position is computed afresh each frame, so the one drawn at birth has no effect in
        // this mode.
        p->position.x = -std::cos(p->orbitAngle) * p->orbitRadius;
        p->position.y = -std::sin(p->orbitAngle) * p->orbitRadius;
    } else {
        Vec3 radial;
        // At the origin there is no outward direction, so radial keeps its default value and is
        // not normalized.
        if (p->position.x != 0 || p->position.y != 0) radial = unitOf(p->position);
        // The outward direction turned by a quarter: (1, 0) becomes (0, 1). It must be taken
        // before radial is scaled by its own acceleration.
        const Vec3 tangential(-radial.y * p->tangentialAccel, radial.x * p->tangentialAccel,
                              radial.z * p->tangentialAccel);
        radial.set(radial.x * p->radialAccel, radial.y * p->radialAccel, radial.z * p->radialAccel);
        // Velocity changes first and the position then uses the new value. From rest, with gravity
        // -100 and 0.1 s, the speed becomes -10 and the particle moves by -1 in the same frame.
        p->velocity.x += (radial.x + tangential.x + gravity.x) * dt;
        p->velocity.y += (radial.y + tangential.y + gravity.y) * dt;
        p->velocity.z += (radial.z + tangential.z + gravity.z) * dt;
        p->position.x += p->velocity.x * dt;
        p->position.y += p->velocity.y * dt;
        p->position.z += p->velocity.z * dt;
    }

    fadeColor(&p->color, p->colorRate, dt);
    p->size = std::max(p->size + p->sizeRate * dt, 0.0f);
    p->rotation += p->rotationRate * dt;
    return true;
}

inline __attribute__((always_inline)) void ParticleSimulator::writeQuad(const Particle& p, uint8_t* vertices,
                                                                        uint8_t* indices, uint16_t base) const {
    float cx = p.position.x;
    float cy = p.position.y;
    if (positionType != 2) {
        cx += p.birthPosition.x;
        cy += p.birthPosition.y;
    }
    float w = p.size;
    float h = p.size;
    // The longer side keeps the particle's size: size 40 gives 40 by 20 at a ratio of 2, and 20 by
    // 40 at 0.5.
    if (aspectRatio > 1) {
        h = p.size / aspectRatio;
    } else {
        w = p.size * aspectRatio;
    }
    // An unturned quad needs no sine and cosine: those of a zero are the
    // zero itself (with its sign) and 1.
    const float theta = p.rotation * -kRadiansPerDegree;
    double s = theta;
    double c = 1;
    if (theta != 0) {
        s = std::sin(theta);
        c = std::cos(theta);
    }
    const double hw = w / 2;
    const double hh = h / 2;
    // The corners are (+-hw, +-hh): negation is exact, so four products
    // serve all of them with the same roundings.
    const double hwc = hw * c;
    const double hws = hw * s;
    const double hhc = hh * c;
    const double hhs = hh * s;
    const uint32_t color = packColor(p.color);
    // Stored value by value: a quad gathered on the stack and copied whole
    // stalls on reading back pieces of different sizes.
    auto vertex = [&](int k, double x, double y) {
        uint8_t* at = vertices + k * kBytesPerVertex;
        store(at, static_cast<float>(x));
        store(at + 4, static_cast<float>(y));
        store(at + 8, _frameUVs[2 * k]);
        store(at + 12, _frameUVs[2 * k + 1]);
        store(at + 16, color);
    };
    // Without rotation the corners run low x low y, high x low y, low x high y, high x high y.
    // _frameUVs has to list its pairs in that order.
    vertex(0, cx + (hhs - hwc), cy + (-hws - hhc));
    vertex(1, cx + (hwc + hhs), cy + (hws - hhc));
    vertex(2, cx + (-hwc - hhs), cy + (hhc - hws));
    vertex(3, cx + (hwc - hhs), cy + (hws + hhc));
    int k = 0;
    // Two triangles share the edge between corners 1 and 2 and wind the same way. With base 80 the
    // indices are 80, 81, 82, 81, 83, 82.
    for (int corner : {0, 1, 2, 1, 3, 2}) store(indices + 2 * k++, static_cast<uint16_t>(base + corner));
}

} // namespace engine
