// Whole frames of the render flow: N quads of 32x32 pixels, textured and
// blended with one effect, under 64 parents that move every frame (the quads
// themselves keep their local pose), drawn into a 960x640 framebuffer on
// llvmpipe. A frame is RenderFlow::render and glFinish. Reported per
// configuration: the median (p50) and 99th percentile (p99) of the frame and
// of its steps (local pass, world pass, walk with batching, upload, GL with
// the finish), heap allocations of a frame after warm-up (all, ours alone,
// and all without the forward renderer's step), and the draw calls.
// worker:1 lets the flow split large passes with its worker thread, worker:0
// keeps everything on the main thread.
// The game-level cases follow (BM_GameFrame, BM_GameSpritesPerFrame).
#include <benchmark/benchmark.h>

#include "bench/BareScriptEngine.h"
#include "bench/BenchSmoke.h"
#include "bench/OffscreenGL.h"
#include "bench/render_flow/HeapCounter.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/system/MemoryTuning.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/flow/Assembler.h"
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderData.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/renderer/tests/support/EffectOfPass.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;
using namespace engine::renderer;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kParents = 64;
constexpr int kUnitSize = 2048;
constexpr uint32_t kRoot = 0xFFFFFFFF;

const char kVert[] = R"(precision highp float;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform vec2 u_scale;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_scale - 1.0, 0.0, 1.0);
    v_uv = a_uv0;
    v_color = a_color;
}
)";

const char kFrag[] = R"(precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; }
)";

// One quad of 32x32 pixels (position, uv, colour bytes), shared by every node.
const char kQuad[] = R"JS(
var quadBytes = new ArrayBuffer(80), quadFloats = new Float32Array(quadBytes), quadColours = new Uint8Array(quadBytes);
[[0, 0, 0, 1], [32, 0, 1, 1], [32, 32, 1, 0], [0, 32, 0, 0]].forEach(function (v, k) {
  quadFloats.set(v, k * 5);
  quadColours.set([255, 255, 255, 200], k * 20 + 16);
});
var quadIndices = new Uint16Array([0, 1, 2, 0, 2, 3]);
var units = [];
)JS";

// The game-level case: a script moves N sprites as a game does (x and y in
// each node's trs and its LOCAL dirty bit, bouncing inside the view) from its
// gameTick, and the flow draws each through a SimpleSprite2D. Sprite, texture
// (a 32x32 soft disc), colours, start positions and bounce are those of the
// WebGL peer page (peer/sprites.html). A frame is the tick, the flow's render
// and glFinish.
const char kGame[] = R"JS(
var game = null;
function makeGame(n, unitSize, W, H) {
  var seed = 1, rnd = function () { return (seed = seed * 16807 % 2147483647) / 2147483647; };
  var s = new Float32Array(n * 4);
  for (var i = 0; i < n * 4; ++i) s[i] = i % 4 > 1 ? rnd() * 4 - 2 : rnd() * (i % 4 ? H - 32 : W - 32);
  var sprites = [];
  for (var i = 0; i < n; ++i) {
    var buf = new ArrayBuffer(80), f = new Float32Array(buf), c = new Uint32Array(buf);
    [[0, 0], [1, 0], [0, 1], [1, 1]].forEach(function (uv, k) {
      f[k * 5 + 2] = uv[0]; f[k * 5 + 3] = uv[1]; c[k * 5 + 4] = 0x80000000 | (i * 40503 & 0xffffff);
    });
    sprites.push({v: f, i: new Uint16Array([0, 1, 2, 2, 1, 3]), local: new Float32Array([0, 0, 32, 32])});
  }
  game = {n: n, s: s, sprites: sprites, unitSize: unitSize, W: W, H: H};
}
function gameTick() {
  var g = game, s = g.s, W = g.W, H = g.H, us = g.unitSize;
  for (var i = 0; i < g.n; ++i) {
    var j = i * 4, x = s[j] += s[j + 2], y = s[j + 1] += s[j + 3];
    if (x < 0 || x > W - 32) s[j + 2] = -s[j + 2];
    if (y < 0 || y > H - 32) s[j + 3] = -s[j + 3];
    var node = i + 1, u = units[node / us | 0], k = node % us;
    u.trs[k * 10] = x;
    u.trs[k * 10 + 1] = y;
    u.dirty[k] |= 0x4;
  }
}
)JS";

// A 32x32 RGBA texture of f(x, y, texel) for each texel.
template <typename Texel>
Texture2D* makeTexture(DeviceGraphics* device, Texel&& texel) {
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        texel(static_cast<int>(i / 4 % 32), static_cast<int>(i / 4 / 32), &pixels[i]);
    Texture::Options options;
    options.width = 32;
    options.height = 32;
    options.glFormat = GL_RGBA;
    options.images.push_back({pixels.data(), static_cast<uint32_t>(pixels.size())});
    auto* texture = new Texture2D();
    texture->init(device, options);
    return texture;
}

// The blended, textured effect of the quads, sampling `texture`.
EffectVariant* quadVariant(Texture2D* texture) {
    const float scale[2] = {2.0f / kWidth, 2.0f / kHeight};
    Pass::Properties properties;
    properties.emplace(hashName("u_tex"), Technique::Parameter("u_tex", Technique::Parameter::Type::TEXTURE_2D,
                                                               static_cast<Texture*>(texture)));
    properties.emplace(hashName("u_scale"),
                       Technique::Parameter("u_scale", Technique::Parameter::Type::FLOAT2, scale, 1));
    auto* pass = new Pass("quad", properties, ValueMap());
    pass->setStage("opaque");
    pass->setBlend(true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_SRC_ALPHA,
                   GL_ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
    auto* effect = rendertest::effectOfPass(pass);
    auto* variant = new EffectVariant(effect);
    variant->updateHash(1);
    effect->release();
    return variant;
}

// The GL context, script engine, renderer, effects and textures; made once.
struct Stage {
    benchsupport::OffscreenGL gl;
    DeviceGraphics* device = nullptr;
    ForwardRenderer* forward = nullptr;
    Texture2D* texture = nullptr;
    EffectVariant* variant = nullptr;
    Texture2D* discTexture = nullptr;
    EffectVariant* discVariant = nullptr; // the game's sprite
    Camera* camera = nullptr;
    bool ok = false;

    Stage() {
        if (!gl.open(kWidth, kHeight)) return;
        heapcount::wrapDriverCalls();
        se::ScriptEngine* engine = benchsupport::startBareScriptEngine();
        heapcount::watchCollector();
        se::AutoHandleScope scope;
        engine->evalString(flowtest::nodeUnitScript());
        engine->evalString(kQuad);
        engine->evalString(kGame);

        device = new DeviceGraphics();
        forward = new ForwardRenderer();
        ProgramLib::Template program;
        program.name = "quad";
        program.vert = kVert;
        program.frag = kFrag;
        if (!forward->init(device, {program}, nullptr, kWidth, kHeight)) return;

        texture = makeTexture(device, [](int x, int y, uint8_t* out) {
            const uint8_t check = ((x >> 3) + (y >> 3)) & 1 ? 255 : 160;
            const uint8_t texel[4] = {check, 200, 255, 255};
            std::memcpy(out, texel, 4);
        });
        variant = quadVariant(texture);
        // The peer page's soft disc.
        discTexture = makeTexture(device, [](int x, int y, uint8_t* out) {
            const float d = std::hypot(x - 15.5f, y - 15.5f) / 16;
            const int i = y * 32 + x;
            const uint8_t texel[4] = {255, static_cast<uint8_t>(i >> 2), static_cast<uint8_t>(x * 8),
                                      static_cast<uint8_t>(d < 1 ? 255 * (1 - d * d) : 0)};
            std::memcpy(out, texel, 4);
        });
        discVariant = quadVariant(discTexture);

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

// Nodes in units of kUnitSize whose arrays the script owns (its `units`),
// their proxies under the stage's camera, and the flow that draws them.
class ScriptNodes {
public:
    ScriptNodes(const ScriptNodes&) = delete;
    ScriptNodes& operator=(const ScriptNodes&) = delete;

    RenderFlow* flow() { return _flow.get(); }
    NodeProxy* root() { return _proxies[0]; }

protected:
    explicit ScriptNodes(int total) {
        se::AutoHandleScope scope;
        _pool = std::make_unique<NodeMemPool>();
        const int units = (total + kUnitSize - 1) / kUnitSize;
        for (int u = 0; u < units; ++u) {
            const int n = std::min(kUnitSize, total - u * kUnitSize);
            eval("units[" + std::to_string(u) + "] = makeUnit(" + std::to_string(n) + ");");
            const std::string unit = "units[" + std::to_string(u) + "].";
            flowtest::attachUnitArrays(*_pool, static_cast<uint64_t>(u),
                                       [&](const char* name) { return object(unit + name); });
            _units.push_back(_pool->getUnit(u));
        }
    }

    ~ScriptNodes() {
        _flow.reset();
        for (NodeProxy* p : _proxies) p->release();
        _pool.reset();
        se::AutoHandleScope scope;
        eval("units = [];");
        _keep.clear();
    }

    // Node i's proxy, a root until its parent record is written.
    NodeProxy* addProxy(int i) {
        _proxies.push_back(
            new NodeProxy(static_cast<uint64_t>(i / kUnitSize), static_cast<uint64_t>(i % kUnitSize), "", ""));
        return _proxies.back();
    }
    void startFlow(bool worker) {
        Stage& s = stage();
        _scene.addCamera(s.camera);
        _flow = std::make_unique<RenderFlow>(s.device, &_scene, s.forward);
        _flow->setWorkerEnabled(worker);
    }

    template <typename T>
    T* record(int i, UnitNode::Array array) {
        return reinterpret_cast<T*>(_units[i / kUnitSize]->getRecord(array, i % kUnitSize));
    }
    void setParent(int i, int parent) {
        uint32_t* at = record<uint32_t>(i, UnitNode::PARENT);
        at[0] = parent < 0 ? kRoot : static_cast<uint32_t>(parent / kUnitSize);
        at[1] = parent < 0 ? kRoot : static_cast<uint32_t>(parent % kUnitSize);
    }
    // A node that draws, seen by the camera.
    void setDrawn(int i) {
        record<uint32_t>(i, UnitNode::DIRTY)[0] |= NodeDirtyFlag::RENDER;
        record<uint32_t>(i, UnitNode::CULLING_MASK)[0] = 1;
    }

    void eval(const std::string& script) { se::ScriptEngine::getInstance()->evalString(script.c_str()); }
    // The script object an expression gives, kept alive with the nodes.
    se::Object* object(const std::string& expression) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString(expression.c_str(), -1, &value);
        return keep(value);
    }
    // The object under `name` of the script object `holder`, kept alive.
    se::Object* field(const se::Value& holder, const char* name) {
        se::Value value;
        if (holder.isObject()) holder.toObject()->getProperty(name, &value);
        return keep(value);
    }

    std::vector<NodeProxy*> _proxies;
    Scene _scene;

private:
    se::Object* keep(const se::Value& value) {
        _keep.push_back(value);
        return value.isObject() ? value.toObject() : nullptr;
    }

    std::unique_ptr<NodeMemPool> _pool;
    std::vector<UnitNode*> _units;
    std::vector<se::Value> _keep;
    std::unique_ptr<RenderFlow> _flow;
};

// The node tree of one configuration: a root, kParents parents and N quads.
class Tree : public ScriptNodes {
public:
    Tree(int quads, bool worker) : ScriptNodes(1 + kParents + quads) {
        se::AutoHandleScope scope;
        _list = new RenderDataList();
        _list->updateMesh(0, object("quadFloats"), object("quadIndices"));
        _assembler = new Assembler();
        _assembler->setVertexFormat(VertexFormat::PosUvColor);
        _assembler->setRenderDataList(_list);
        _assembler->updateEffect(0, stage().variant);

        for (int i = 0; i < 1 + kParents + quads; ++i) {
            NodeProxy* proxy = addProxy(i);
            setParent(i, i == 0 ? -1 : i <= kParents ? 0 : 1 + (i - 1 - kParents) % kParents);
            if (i > kParents) {
                // A grid inside the parent's square.
                const int k = (i - 1 - kParents) / kParents;
                setPose(i, static_cast<float>((k % 8) * 12), static_cast<float>((k / 8 % 8) * 12), 0);
                setDrawn(i);
                proxy->setAssembler(_assembler);
            }
            proxy->notifyUpdateParent();
        }
        startFlow(worker);
    }

    ~Tree() {
        _assembler->release();
        _list->release();
    }

    // The parents circle and turn, as a script would move them.
    void move(int frame) {
        for (int p = 1; p <= kParents; ++p) {
            const float a = frame * 0.02f + p * 0.7f;
            const float cx = 64 + (p % 8) * 110, cy = 64 + (p / 8) * 70;
            setPose(p, cx + 20 * std::cos(a), cy + 20 * std::sin(a), a * 0.5f);
        }
    }

    // Heap allocations of a frame after warm-up by a flow of this tree that
    // stops before the forward renderer (what the driver allocates aside).
    size_t allocationsWithoutDraw() {
        RenderFlow flow(stage().device, &_scene, nullptr);
        for (int i = 0; i < 3; ++i) flow.render(root(), 1.0f / 60, nullptr);
        const size_t before = allocationCount();
        flow.render(root(), 1.0f / 60, nullptr);
        return allocationCount() - before;
    }

private:
    void setPose(int i, float x, float y, float angle) {
        float* trs = record<float>(i, UnitNode::TRS);
        const float values[10] = {x, y, 0, 0, 0, std::sin(angle / 2), std::cos(angle / 2), 1, 1, 1};
        std::memcpy(trs, values, sizeof(values));
        record<uint32_t>(i, UnitNode::DIRTY)[0] |= NodeDirtyFlag::LOCAL_DIRTY;
    }

    RenderDataList* _list = nullptr;
    Assembler* _assembler = nullptr;
};

// One game of N sprites under a root, each a SimpleSprite2D over the render
// data the game script made for it; the flow runs on the main thread alone,
// as the peer page's script does.
class Game : public ScriptNodes {
public:
    explicit Game(int sprites) : ScriptNodes(1 + sprites) {
        se::AutoHandleScope scope;
        eval("makeGame(" + std::to_string(sprites) + ", " + std::to_string(kUnitSize) + ", " + std::to_string(kWidth) +
             ", " + std::to_string(kHeight) + ");");
        se::Object* spriteData = object("game.sprites");
        for (int i = 0; i < 1 + sprites; ++i) {
            NodeProxy* proxy = addProxy(i);
            setParent(i, i == 0 ? -1 : 0);
            if (i > 0) {
                setDrawn(i);
                se::Value sprite;
                spriteData->getArrayElement(static_cast<uint32_t>(i - 1), &sprite);
                auto* list = new RenderDataList();
                list->updateMesh(0, field(sprite, "v"), field(sprite, "i"));
                auto* assembler = new SimpleSprite2D();
                assembler->setVertexFormat(VertexFormat::PosUvColor);
                assembler->setRenderDataList(list);
                list->release();
                assembler->setLocalData(field(sprite, "local"));
                assembler->updateEffect(0, stage().discVariant);
                proxy->setAssembler(assembler);
                assembler->release();
            }
            proxy->notifyUpdateParent();
        }
        startFlow(false);
    }

    ~Game() {
        se::AutoHandleScope scope;
        eval("game = null;");
    }

    // One frame: the script's tick, the render and the finish. With `steps`,
    // their times in seconds: the tick, the flow's passes, walk, upload and
    // draw calls, and the finish (the rasteriser's fill).
    struct Steps {
        RenderFlow::StepTimes flow;
        double tick = 0;
        double finish = 0;
    };
    void frame(Steps* steps = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        EventDispatcher::dispatchTickEvent(1.0f / 60);
        const auto ticked = std::chrono::steady_clock::now();
        flow()->setStepTimes(steps ? &steps->flow : nullptr);
        flow()->render(root(), 1.0f / 60, nullptr);
        const auto rendered = std::chrono::steady_clock::now();
        gl::Finish();
        if (steps == nullptr) return;
        steps->tick = std::chrono::duration<double>(ticked - start).count();
        steps->finish = std::chrono::duration<double>(std::chrono::steady_clock::now() - rendered).count();
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// Times of a frame's steps in seconds, under their counter names.
struct StepSeries {
    const char* name;
    const std::vector<double>* values;
};

// Each step's median as "<name>_p50_ms" and, with `p99`, its 99th percentile.
void reportSteps(benchmark::State& state, std::initializer_list<StepSeries> steps, bool p99) {
    for (const StepSeries& step : steps) {
        state.counters[std::string(step.name) + "_p50_ms"] = percentile(*step.values, 0.5) * 1e3;
        if (p99) state.counters[std::string(step.name) + "_p99_ms"] = percentile(*step.values, 0.99) * 1e3;
    }
}

void BM_RenderFlowFrame(benchmark::State& state) {
    Stage& s = stage();
    if (!s.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const int quads = static_cast<int>(state.range(0));
    Tree tree(quads, state.range(1) != 0);
    RenderFlow::StepTimes times;
    tree.flow()->setStepTimes(&times);
    int frameNumber = 0;
    auto frame = [&] {
        tree.move(frameNumber++);
        tree.flow()->render(tree.root(), 1.0f / 60, nullptr);
        const auto start = std::chrono::steady_clock::now();
        gl::Finish();
        times.draw += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    frame(); // warm-up: mesh buffers, pools and model lists reach their size
    frame();
    const size_t before = allocationCount();
    const size_t oursBefore = heapcount::counts().ours;
    frame();
    const size_t allocations = allocationCount() - before;
    const size_t ours = heapcount::counts().ours - oursBefore;
    s.device->resetDrawCalls();
    frame();
    const double drawCalls = s.device->getDrawCalls();

    std::vector<double> total, local, world, walk, upload, draw;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        total.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        local.push_back(times.local);
        world.push_back(times.world);
        walk.push_back(times.walk);
        upload.push_back(times.upload);
        draw.push_back(times.draw);
    }
    auto ms = [](double seconds) { return seconds * 1e3; };
    state.counters["p50_ms"] = ms(percentile(total, 0.5));
    state.counters["p99_ms"] = ms(percentile(total, 0.99));
    reportSteps(state, {{"local", &local}, {"world", &world}, {"walk", &walk}, {"upload", &upload}, {"gl", &draw}},
                true);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations);
    state.counters["our_allocs_per_frame"] = static_cast<double>(ours);
    state.counters["allocs_before_gl"] = static_cast<double>(tree.allocationsWithoutDraw());
    state.counters["draw_calls"] = drawCalls;
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

long pageFaults(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Processor time of every thread of the process so far, in milliseconds:
// the frame's work whatever else runs on the machine.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

constexpr int kGameWarmFrames = 20;
constexpr double kFrameBudgetMs = 16.7;

// Frames of a game of N sprites after warm-up (300 of them): the median and
// 99th percentile of a frame, the medians of its steps (the tick, the flow's
// passes, walk, upload and draw calls, and the finish: the rasteriser filling
// the frame), the processor time of all threads per frame (the rasteriser's
// threads included), page faults per frame of the process, of the
// main thread and of the script engine's collections on it, and heap
// allocations per frame: ours, the script engine's
// collector's (the tick's numbers are boxed, so collections come every few
// frames) and the driver's.
void BM_GameFrame(benchmark::State& state) {
    if (!stage().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Game game(static_cast<int>(state.range(0)));
    for (int i = 0; i < kGameWarmFrames; ++i) game.frame();
    std::vector<double> times, tick, passes, walk, upload, draw, finish;
    for (std::vector<double>* series : {&times, &tick, &passes, &walk, &upload, &draw, &finish})
        series->reserve(static_cast<size_t>(state.max_iterations));
    const long faultsBefore = pageFaults(RUSAGE_SELF), mainFaultsBefore = pageFaults(RUSAGE_THREAD);
    const long collectorFaultsBefore = heapcount::collectorFaults();
    const heapcount::Counts allocsBefore = heapcount::counts();
    const double cpuBefore = processCpuMs();
    Game::Steps steps;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game.frame(&steps);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        tick.push_back(steps.tick);
        passes.push_back(steps.flow.local + steps.flow.world);
        walk.push_back(steps.flow.walk);
        upload.push_back(steps.flow.upload);
        draw.push_back(steps.flow.draw);
        finish.push_back(steps.finish);
    }
    const double cpuMs = processCpuMs() - cpuBefore;
    const heapcount::Counts allocs = heapcount::counts();
    const auto frames = static_cast<double>(times.size());
    state.counters["cpu_ms_per_frame"] = cpuMs / frames;
    reportSteps(state,
                {{"tick", &tick},
                 {"passes", &passes},
                 {"walk", &walk},
                 {"upload", &upload},
                 {"draw", &draw},
                 {"finish", &finish}},
                false);
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["faults_per_frame"] = static_cast<double>(pageFaults(RUSAGE_SELF) - faultsBefore) / frames;
    state.counters["main_faults_per_frame"] =
        static_cast<double>(pageFaults(RUSAGE_THREAD) - mainFaultsBefore) / frames;
    state.counters["collector_faults_per_frame"] =
        static_cast<double>(heapcount::collectorFaults() - collectorFaultsBefore) / frames;
    state.counters["our_allocs_per_frame"] = static_cast<double>(allocs.ours - allocsBefore.ours) / frames;
    state.counters["collector_allocs_per_frame"] =
        static_cast<double>(allocs.collector - allocsBefore.collector) / frames;
    state.counters["driver_allocs_per_frame"] = static_cast<double>(allocs.driver - allocsBefore.driver) / frames;
}

// The median frame of a fresh game of n sprites, as the peer page times one.
double gameFrameMs(int n) {
    Game game(n);
    for (int i = 0; i < kGameWarmFrames; ++i) game.frame();
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto start = std::chrono::steady_clock::now();
        game.frame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

// The most sprites whose median frame fits in 16.7 ms, searched as the peer
// page searches (doubling from 500, then halving the gap to 2 %), three
// times; the median of the three.
void BM_GameSpritesPerFrame(benchmark::State& state) {
    if (!stage().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            if (benchsmoke::on()) {
                runs.push_back(gameFrameMs(500) <= kFrameBudgetMs ? 500 : 0);
                continue;
            }
            int good = 0, bad = 0, n = 500;
            while (bad == 0) {
                if (gameFrameMs(n) <= kFrameBudgetMs) {
                    good = n;
                    n *= 2;
                } else {
                    bad = n;
                }
            }
            while (bad - good > std::max(1, good / 50)) {
                const int middle = (good + bad + 1) / 2;
                (gameFrameMs(middle) <= kFrameBudgetMs ? good : bad) = middle;
            }
            runs.push_back(good);
        }
    }
    std::sort(runs.begin(), runs.end());
    state.counters["max_sprites"] = runs[runs.size() / 2];
    state.counters["run_min"] = runs.front();
    state.counters["run_max"] = runs.back();
}

} // namespace

BENCHMARK(BM_RenderFlowFrame)
    ->ArgNames({"quads", "worker"})
    ->ArgsProduct({benchsmoke::pick<std::vector<int64_t>>({1000}, {1000, 1500, 2000, 5000, 10000, 20000}), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_GameFrame)
    ->ArgName("sprites")
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int64_t sprites : benchsmoke::pick<std::vector<int64_t>>({1000}, {1000, 2000, 4000})) b->Arg(sprites);
    })
    ->Iterations(benchsmoke::pick(10, 300))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GameSpritesPerFrame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
    // As the host does at start-up (ENGINE_BENCH_UNTUNED=1 shows glibc's
    // defaults), and the counts begin on this thread.
    const char* untuned = std::getenv("ENGINE_BENCH_UNTUNED");
    if (untuned == nullptr || std::strcmp(untuned, "1") != 0) engine::platform::tuneAllocatorForFrames();
    heapcount::markOwnThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
