// Whole frames of the render flow: N quads of 32x32 pixels, textured and
// blended with one effect, under 64 parents that move every frame (the quads
// themselves keep their local pose), drawn into a 960x640 framebuffer on
// llvmpipe. A frame is RenderFlow::render and glFinish. Reported per
// configuration: the median (p50) and 99th percentile (p99) of the frame and
// of its steps (local pass, world pass, walk with batching, upload, GL with
// the finish), heap allocations of a frame after warm-up (with the driver's
// own C++ allocations, and without the forward renderer's step), and the draw
// calls.
// worker:1 lets the flow split large passes with its worker thread, worker:0
// keeps everything on the main thread.
#include <benchmark/benchmark.h>

#include "bench/BareScriptEngine.h"
#include "bench/OffscreenGL.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/flow/Assembler.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderData.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/renderer/tests/EffectOfPass.h"
#include "engine/renderer/tests/flow/NodeUnitScript.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

size_t allocationCount();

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

// The GL context, script engine, renderer, effect and texture; made once.
struct Stage {
    benchsupport::OffscreenGL gl;
    DeviceGraphics* device = nullptr;
    ForwardRenderer* forward = nullptr;
    Texture2D* texture = nullptr;
    EffectVariant* variant = nullptr;
    Camera* camera = nullptr;
    bool ok = false;

    Stage() {
        if (!gl.open(kWidth, kHeight)) return;
        se::ScriptEngine* engine = benchsupport::startBareScriptEngine();
        se::AutoHandleScope scope;
        engine->evalString(flowtest::nodeUnitScript());
        engine->evalString(kQuad);

        device = new DeviceGraphics();
        forward = new ForwardRenderer();
        ProgramLib::Template program;
        program.name = "quad";
        program.vert = kVert;
        program.frag = kFrag;
        if (!forward->init(device, {program}, nullptr, kWidth, kHeight)) return;

        std::vector<uint8_t> pixels(32 * 32 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const size_t x = (i / 4) % 32, y = (i / 4) / 32;
            const uint8_t check = ((x >> 3) + (y >> 3)) & 1 ? 255 : 160;
            const uint8_t texel[4] = {check, 200, 255, 255};
            std::memcpy(&pixels[i], texel, 4);
        }
        Texture::Options options;
        options.width = 32;
        options.height = 32;
        options.glFormat = GL_RGBA;
        options.images.push_back({pixels.data(), static_cast<uint32_t>(pixels.size())});
        texture = new Texture2D();
        texture->init(device, options);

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

// The node tree of one configuration: a root, kParents parents and N quads,
// in units of kUnitSize nodes whose arrays the script owns.
class Tree {
public:
    explicit Tree(int quads) : _quads(quads) {
        Stage& s = stage();
        se::AutoHandleScope scope;
        _pool = std::make_unique<NodeMemPool>();
        const int total = 1 + kParents + quads;
        const int units = (total + kUnitSize - 1) / kUnitSize;
        for (int u = 0; u < units; ++u) {
            const int n = std::min(kUnitSize, total - u * kUnitSize);
            eval("units[" + std::to_string(u) + "] = makeUnit(" + std::to_string(n) + ");");
            const std::string unit = "units[" + std::to_string(u) + "].";
            flowtest::attachUnitArrays(*_pool, static_cast<uint64_t>(u),
                                       [&](const char* name) { return object(unit + name); });
            _units.push_back(_pool->getUnit(u));
        }
        _list = new RenderDataList();
        _list->updateMesh(0, object("quadFloats"), object("quadIndices"));
        _assembler = new Assembler();
        _assembler->setVertexFormat(VertexFormat::PosUvColor);
        _assembler->setRenderDataList(_list);
        _assembler->updateEffect(0, s.variant);

        for (int i = 0; i < total; ++i) {
            // A new proxy starts as a root: its records are written after it.
            auto* proxy =
                new NodeProxy(static_cast<uint64_t>(i / kUnitSize), static_cast<uint64_t>(i % kUnitSize), "", "");
            setParent(i, i == 0 ? -1 : i <= kParents ? 0 : 1 + (i - 1 - kParents) % kParents);
            if (i > kParents) {
                // A grid inside the parent's square.
                const int k = (i - 1 - kParents) / kParents;
                setPose(i, static_cast<float>((k % 8) * 12), static_cast<float>((k / 8 % 8) * 12), 0);
                record<uint32_t>(i, UnitNode::DIRTY)[0] |= NodeDirtyFlag::RENDER;
                record<uint32_t>(i, UnitNode::CULLING_MASK)[0] = 1;
                proxy->setAssembler(_assembler);
            }
            proxy->notifyUpdateParent();
            _proxies.push_back(proxy);
        }
        _scene.addCamera(s.camera);
        _flow = std::make_unique<RenderFlow>(s.device, &_scene, s.forward);
    }

    ~Tree() {
        _flow.reset();
        for (NodeProxy* p : _proxies) p->release();
        _assembler->release();
        _list->release();
        _pool.reset();
        se::AutoHandleScope scope;
        eval("units = [];");
        _keep.clear();
    }

    // The parents circle and turn, as a script would move them.
    void move(int frame) {
        for (int p = 1; p <= kParents; ++p) {
            const float a = frame * 0.02f + p * 0.7f;
            const float cx = 64 + (p % 8) * 110, cy = 64 + (p / 8) * 70;
            setPose(p, cx + 20 * std::cos(a), cy + 20 * std::sin(a), a * 0.5f);
        }
    }

    RenderFlow* flow() { return _flow.get(); }
    // Heap allocations of a frame after warm-up by a flow of this tree that
    // stops before the forward renderer (what the driver allocates aside).
    size_t allocationsWithoutDraw() {
        RenderFlow flow(stage().device, &_scene, nullptr);
        for (int i = 0; i < 3; ++i) flow.render(root(), 1.0f / 60, nullptr);
        const size_t before = allocationCount();
        flow.render(root(), 1.0f / 60, nullptr);
        return allocationCount() - before;
    }
    NodeProxy* root() { return _proxies[0]; }

private:
    template <typename T>
    T* record(int i, UnitNode::Array array) {
        return reinterpret_cast<T*>(_units[i / kUnitSize]->getRecord(array, i % kUnitSize));
    }
    void setParent(int i, int parent) {
        uint32_t* at = record<uint32_t>(i, UnitNode::PARENT);
        at[0] = parent < 0 ? kRoot : static_cast<uint32_t>(parent / kUnitSize);
        at[1] = parent < 0 ? kRoot : static_cast<uint32_t>(parent % kUnitSize);
    }
    void setPose(int i, float x, float y, float angle) {
        float* trs = record<float>(i, UnitNode::TRS);
        const float values[10] = {x, y, 0, 0, 0, std::sin(angle / 2), std::cos(angle / 2), 1, 1, 1};
        std::memcpy(trs, values, sizeof(values));
        record<uint32_t>(i, UnitNode::DIRTY)[0] |= NodeDirtyFlag::LOCAL_DIRTY;
    }
    void eval(const std::string& script) { se::ScriptEngine::getInstance()->evalString(script.c_str()); }
    se::Object* object(const std::string& expression) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString(expression.c_str(), -1, &value);
        _keep.push_back(value);
        return value.isObject() ? value.toObject() : nullptr;
    }

    int _quads;
    std::unique_ptr<NodeMemPool> _pool;
    std::vector<UnitNode*> _units;
    std::vector<se::Value> _keep;
    std::vector<NodeProxy*> _proxies;
    RenderDataList* _list = nullptr;
    Assembler* _assembler = nullptr;
    Scene _scene;
    std::unique_ptr<RenderFlow> _flow;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_RenderFlowFrame(benchmark::State& state) {
    Stage& s = stage();
    if (!s.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const int quads = static_cast<int>(state.range(0));
    Tree tree(quads);
    tree.flow()->setWorkerEnabled(state.range(1) != 0);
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
    frame();
    const size_t allocations = allocationCount() - before;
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
    const struct {
        const char* name;
        const std::vector<double>* values;
    } steps[] = {{"local", &local}, {"world", &world}, {"walk", &walk}, {"upload", &upload}, {"gl", &draw}};
    for (const auto& step : steps) {
        state.counters[std::string(step.name) + "_p50_ms"] = ms(percentile(*step.values, 0.5));
        state.counters[std::string(step.name) + "_p99_ms"] = ms(percentile(*step.values, 0.99));
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocations);
    state.counters["allocs_before_gl"] = static_cast<double>(tree.allocationsWithoutDraw());
    state.counters["draw_calls"] = drawCalls;
}

} // namespace

BENCHMARK(BM_RenderFlowFrame)
    ->ArgNames({"quads", "worker"})
    ->ArgsProduct({{1000, 1500, 2000, 5000, 10000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
