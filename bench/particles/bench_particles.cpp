// Particle simulators in the middleware manager's render pass: N live
// particles over K simulators (each on its own node with a custom assembler),
// a steady state in which as many particles are born as die every frame.
//
// BM_ParticleSlot times the manager's render pass (every simulator's render
// slot: emission, ageing, movement, colours, the quads written, and the
// uploads of the format-5 buffer pairs); BM_ParticleFloor the same pass with
// producers that write the same number of precomputed quads through the same
// IOBuffer calls (one room check per chunk, the vertex and index writes).
// Both report nanoseconds per particle, particles per 16.7 ms, and heap
// allocations per frame after warm-up. BM_ParticleFrame is a whole frame on
// llvmpipe (RenderFlow::render and glFinish) with 2x2-pixel quads.
#include <benchmark/benchmark.h>

#include "bench/BareScriptEngine.h"
#include "bench/BenchSmoke.h"
#include "bench/OffscreenGL.h"
#include "bench/support/AllocationCounter.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/particle/ParticleSimulator.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/tests/support/EffectOfPass.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;
using namespace engine::renderer;
using middleware::IOBuffer;
using middleware::MeshBuffer;
using middleware::MiddlewareManager;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr float kDt = 1.0f / 60;
constexpr float kLife = 0.5f;

const char kVert[] = R"(precision highp float;
attribute vec2 a_position;
attribute vec4 a_color;
uniform vec2 u_scale;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_scale - 1.0, 0.0, 1.0);
    v_color = a_color;
}
)";

const char kFrag[] = R"(precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

// The GL context, script engine, renderer and effect; made once.
struct Stage {
    benchsupport::OffscreenGL gl;
    DeviceGraphics* device = nullptr;
    ForwardRenderer* forward = nullptr;
    EffectVariant* variant = nullptr;
    Camera* camera = nullptr;
    bool ok = false;

    Stage() {
        if (!gl.open(kWidth, kHeight)) return;
        se::ScriptEngine* engine = benchsupport::startBareScriptEngine();
        se::AutoHandleScope scope;
        engine->evalString(flowtest::nodeUnitScript());
        engine->evalString("var units = [];");
        // Mesh buffers are made on the process device: frames draw on it too.
        device = DeviceGraphics::getInstance();
        forward = new ForwardRenderer();
        ProgramLib::Template program;
        program.name = "dot";
        program.vert = kVert;
        program.frag = kFrag;
        if (!forward->init(device, {program}, nullptr, kWidth, kHeight)) return;
        const float scale[2] = {2.0f / kWidth, 2.0f / kHeight};
        Pass::Properties properties;
        properties.emplace(hashName("u_scale"),
                           Technique::Parameter("u_scale", Technique::Parameter::Type::FLOAT2, scale, 1));
        auto* pass = new Pass("dot", properties, ValueMap());
        pass->setStage("opaque");
        auto* effect = rendertest::effectOfPass(pass);
        variant = new EffectVariant(effect);
        variant->updateHash(1);
        effect->release();
        camera = new Camera();
        camera->setStages({"opaque"});
        camera->setCullingMask(-1);
        camera->setColor(0.1f, 0.1f, 0.2f, 1);
        camera->setClearFlags(1);
        ok = true;
    }
};

Stage& stage() {
    static Stage* s = new Stage();
    return *s;
}

// A root and K emitter nodes below it, in one unit whose arrays the script
// owns, each emitter with a custom assembler.
class Scene2D {
public:
    explicit Scene2D(int emitters) {
        se::AutoHandleScope scope;
        _pool = std::make_unique<NodeMemPool>();
        eval("units[0] = makeUnit(" + std::to_string(emitters + 1) + ");");
        flowtest::attachUnitArrays(*_pool, 0,
                                   [&](const char* name) { return object(std::string("units[0].") + name); });
        UnitNode* unit = _pool->getUnit(0);
        for (int i = 0; i <= emitters; ++i) {
            auto* proxy = new NodeProxy(0, static_cast<uint64_t>(i), "", "");
            auto* parent = reinterpret_cast<uint32_t*>(unit->getRecord(UnitNode::PARENT, static_cast<size_t>(i)));
            parent[0] = parent[1] = i == 0 ? 0xFFFFFFFF : 0;
            if (i > 0) {
                // Emitters on a grid over the view.
                auto* trs = reinterpret_cast<float*>(unit->getRecord(UnitNode::TRS, static_cast<size_t>(i)));
                trs[0] = static_cast<float>(48 + (i * 97) % (kWidth - 96));
                trs[1] = static_cast<float>(48 + (i * 61) % (kHeight - 96));
                *reinterpret_cast<uint32_t*>(unit->getRecord(UnitNode::DIRTY, static_cast<size_t>(i))) |=
                    NodeDirtyFlag::RENDER;
                *reinterpret_cast<uint32_t*>(unit->getRecord(UnitNode::CULLING_MASK, static_cast<size_t>(i))) = 1;
                auto* assembler = new CustomAssembler();
                proxy->setAssembler(assembler);
                assembler->release();
            }
            proxy->notifyUpdateParent();
            _proxies.push_back(proxy);
        }
        _scene.addCamera(stage().camera);
        _flow = std::make_unique<RenderFlow>(stage().device, &_scene, stage().forward);
        // The emitters' world matrices, once.
        _flow->render(root(), kDt, nullptr);
    }

    ~Scene2D() {
        _flow.reset();
        for (NodeProxy* p : _proxies) p->release();
        _pool.reset();
        se::AutoHandleScope scope;
        eval("units = [];");
        _keep.clear();
    }

    NodeProxy* root() const { return _proxies[0]; }
    NodeProxy* emitter(int k) const { return _proxies[static_cast<size_t>(k) + 1]; }
    RenderFlow* flow() const { return _flow.get(); }

private:
    void eval(const std::string& script) { se::ScriptEngine::getInstance()->evalString(script.c_str()); }
    se::Object* object(const std::string& expression) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString(expression.c_str(), -1, &value);
        _keep.push_back(value);
        return value.isObject() ? value.toObject() : nullptr;
    }

    std::unique_ptr<NodeMemPool> _pool;
    std::vector<se::Value> _keep;
    std::vector<NodeProxy*> _proxies;
    engine::renderer::Scene _scene;
    std::unique_ptr<RenderFlow> _flow;
};

// K simulators of N / K live particles each: gravity mode with every
// acceleration and a spin, varied, born as fast as they die.
class Simulators {
public:
    Simulators(Scene2D& scene, int particles, int count) {
        const uint64_t each = static_cast<uint64_t>(particles / count);
        for (int k = 0; k < count; ++k) {
            auto* s = new ParticleSimulator();
            s->bindNodeProxy(scene.emitter(k));
            s->setEffect(stage().variant);
            s->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
            s->totalParticles = each;
            s->emissionRate = static_cast<float>(each) / kLife * 1.1f;
            s->life = kLife;
            s->lifeVar = 0.1f;
            s->startSize = 2;
            s->endSize = 1;
            s->speed = 60;
            s->speedVar = 20;
            s->angleVar = 180;
            s->gravity.set(0, -40, 0);
            s->radialAccel = 10;
            s->tangentialAccel = 20;
            s->startSpin = 0;
            s->endSpin = 360;
            s->setStartColor(255, 200, 40, 255);
            s->setEndColor(255, 40, 0, 0);
            s->setStartColorVar(0, 0, 0, 0);
            s->setEndColorVar(0, 0, 0, 0);
            s->onEnable();
            s->reset();
            _all.push_back(s);
        }
    }
    ~Simulators() {
        for (ParticleSimulator* s : _all) s->release();
    }
    size_t live() const {
        size_t n = 0;
        for (const ParticleSimulator* s : _all) n += s->getParticleCount();
        return n;
    }

private:
    std::vector<ParticleSimulator*> _all;
};

// Writes Q precomputed quads a frame, in chunks of at most 16,383 with one
// room check each, through the calls the simulator writes with.
class QuadCopier : public middleware::IMiddleware {
public:
    explicit QuadCopier(size_t quads) : _quads(quads) {
        for (size_t q = 0; q < quads; ++q) {
            const float x = static_cast<float>(q % 900), y = static_cast<float>(q / 900 % 600);
            const float corners[4][4] = {{x, y, 0, 1}, {x + 2, y, 1, 1}, {x, y + 2, 0, 0}, {x + 2, y + 2, 1, 0}};
            for (const auto& c : corners) _vertices.push_back({c[0], c[1], c[2], c[3], 0xFF2880FFu});
        }
    }
    void update(float) override {}
    uint32_t getRenderOrder() override { return 0; }
    void render(float) override {
        MeshBuffer* mb = MiddlewareManager::getInstance()->getMeshBuffer(5);
        IOBuffer& vb = mb->getVertexData();
        IOBuffer& ib = mb->getIndexData();
        for (size_t done = 0; done < _quads;) {
            const size_t room = std::min(_quads - done, ParticleSimulator::kMaxParticlesPerChunk);
            vb.checkSpace(room * 80, true);
            ib.checkSpace(room * 12, true);
            auto base = static_cast<uint16_t>(vb.getWritePos() / 20);
            for (size_t q = done; q < done + room; ++q) {
                for (size_t k = 0; k < 4; ++k) {
                    const Vertex& v = _vertices[q * 4 + k];
                    vb.writeFloat32(v.x);
                    vb.writeFloat32(v.y);
                    vb.writeFloat32(v.u);
                    vb.writeFloat32(v.v);
                    vb.writeUint32(v.rgba);
                }
                for (uint16_t corner : {0, 1, 2, 1, 3, 2}) ib.writeUint16(static_cast<uint16_t>(base + corner));
                base = static_cast<uint16_t>(base + 4);
            }
            done += room;
        }
    }

private:
    struct Vertex {
        float x, y, u, v;
        uint32_t rgba;
    };
    size_t _quads;
    std::vector<Vertex> _vertices;
};

// Times `frames` render passes of the manager; what one frame costs per
// particle, how many particles fit a 16.7 ms frame, and heap allocations.
template <typename Frame>
void measure(benchmark::State& state, double particles, Frame frame) {
    size_t frames = 0, allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const size_t before = allocationCount();
        frame();
        allocations += allocationCount() - before;
        ++frames;
    }
    gl::Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perParticle = frames != 0 && particles > 0 ? seconds / double(frames) / particles : 0;
    state.counters["particles"] = particles;
    state.counters["ns_per_particle"] = perParticle * 1e9;
    state.counters["per_16_7ms"] = perParticle > 0 ? 16.7e-3 / perParticle : 0;
    state.counters["allocs_per_frame"] = frames != 0 ? double(allocations) / double(frames) : 0;
}

// N and K of a configuration; false (the run skipped) without GL.
bool configuration(benchmark::State& state, int* particles, int* count) {
    if (!stage().ok) {
        state.SkipWithError("no GL context");
        return false;
    }
    *particles = static_cast<int>(state.range(0));
    *count = static_cast<int>(state.range(1));
    return true;
}

// The manager's render pass alone, as the render flow calls it.
void BM_ParticleSlot(benchmark::State& state) {
    int particles = 0, count = 0;
    if (!configuration(state, &particles, &count)) return;
    Scene2D scene(count);
    Simulators simulators(scene, particles, count);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    // Warm-up: the particles reach their number, the pool and lists their size.
    for (int i = 0; i < 90; ++i) manager->render(kDt);
    gl::Finish();
    measure(state, static_cast<double>(simulators.live()), [&] { manager->render(kDt); });
    MiddlewareManager::destroyInstance();
}

void BM_ParticleFloor(benchmark::State& state) {
    int particles = 0, count = 0;
    if (!configuration(state, &particles, &count)) return;
    std::vector<std::unique_ptr<QuadCopier>> copiers;
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    for (int k = 0; k < count; ++k) {
        copiers.push_back(std::make_unique<QuadCopier>(static_cast<size_t>(particles / count)));
        manager->addMiddleware(copiers.back().get());
    }
    for (int i = 0; i < 3; ++i) manager->render(kDt);
    gl::Finish();
    measure(state, static_cast<double>(particles / count * count), [&] { manager->render(kDt); });
    MiddlewareManager::destroyInstance();
}

// A whole frame: the flow's passes, the simulators, the walk, the draws.
void BM_ParticleFrame(benchmark::State& state) {
    int particles = 0, count = 0;
    if (!configuration(state, &particles, &count)) return;
    Scene2D scene(count);
    Simulators simulators(scene, particles, count);
    for (int i = 0; i < 90; ++i) scene.flow()->render(scene.root(), kDt, nullptr);
    gl::Finish();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.flow()->render(scene.root(), kDt, nullptr);
        gl::Finish();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["particles"] = static_cast<double>(simulators.live());
    state.counters["p50_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
    MiddlewareManager::destroyInstance();
}

void sizes(benchmark::internal::Benchmark* b) {
    if (benchsmoke::on()) {
        b->Args({1000, 1})->Args({1000, 10});
        return;
    }
    for (int particles : {1000, 10000, 100000}) {
        for (int count : {1, 10, 100}) b->Args({particles, count});
    }
}
BENCHMARK(BM_ParticleSlot)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleFloor)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleFrame)->Apply(sizes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
