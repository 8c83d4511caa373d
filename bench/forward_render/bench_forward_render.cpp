// Cost of one draw item through ForwardRenderer::render: N hand-placed models
// of one tiny triangle on a 64x64 view, with one effect or two alternating
// effects (two programs). The floor issues the same device draws directly.
// per_item is the time per draw item; gl_calls_per_item counts GL calls.

#include "bench/OffscreenGL.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/renderer/tests/support/EffectOfPass.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace engine;
using namespace engine::renderer;

namespace {

// Times frames of identical small draws, once through the renderer and once as bare device calls,
// so the two can be compared for equal numbers of models. Both benchmarks go through runFrames,
// which fetches a shared Bench, rebuilds its models, runs one untimed frame and then counts GL
// calls over the timed loop. The direct version walks the same models and takes its programs from
// the renderer's own library, so it depends on the renderer that Bench::setUp initialised.
const char* kVS = "attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }";
const char* kFS = "precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }";
constexpr int kSize = 64;

struct Bench {
    benchsupport::OffscreenGL gl;
    DeviceGraphics* device = nullptr;
    ForwardRenderer* renderer = nullptr;
    Scene scene;
    Camera* camera = nullptr;
    VertexBuffer* buffer = nullptr;
    Effect* effects[2] = {nullptr, nullptr};
    std::vector<std::unique_ptr<Model>> models;

    // The context must be open before the device is fetched and anything is created on it. If it
    // can't be opened, this returns false and builds nothing else.
    bool setUp() {
        if (!gl.open(kSize, kSize)) return false;
        device = DeviceGraphics::getInstance();
        // The two templates share their sources and differ only in name, so alternating between
        // them switches programs without changing the shader work.
        ProgramLib::Template a{0, "a", kVS, kFS, {}};
        ProgramLib::Template b{0, "b", kVS, kFS, {}};
        renderer = new ForwardRenderer();
        renderer->init(device, {a, b}, nullptr, kSize, kSize);

        // One-pixel triangle: the numbers are the renderer's, not the rasteriser's.
        const float v[] = {-1, -1, -0.99f, -1, -1, -0.99f};
        // Two floats make 8 bytes a vertex, so the six floats of v are 24 bytes for 3 vertices.
        auto* format = new VertexFormat({{"a_position", 2, GL_FLOAT}});
        buffer = new VertexBuffer();
        buffer->init(device, format, GL_STATIC_DRAW, v, sizeof(v), 3);
        format->release();

        effects[0] = makeEffect("a");
        effects[1] = makeEffect("b");
        camera = new Camera();
        camera->setStages({"opaque"});
        // Flags of 0 ask for no clear, and -1 sets every bit of the culling mask.
        camera->setClearFlags(0);
        camera->setCullingMask(-1);
        scene.addCamera(camera);
        return true;
    }

    // The pass's stage has to match the stage given to the camera in setUp, and the property name
    // has to match the uniform in kFS.
    Effect* makeEffect(const char* program) {
        auto* pass = new Pass(program);
        pass->setStage("opaque");
        const float color[4] = {1, 0, 0, 1};
        pass->setProperty("u_color", TechniqueParameter("u_color", TechniqueParameter::Type::FLOAT4, color, 1));
        return rendertest::effectOfPass(pass);
    }

    // Replaces the previous run's models. With alternate set, even indices get effects[0] and odd
    // ones effects[1], so neighbours always differ.
    void makeModels(size_t n, bool alternate) {
        models.clear();
        for (size_t i = 0; i < n; ++i) {
            models.push_back(std::make_unique<Model>());
            InputAssembler ia;
            ia.setVertexBuffer(buffer);
            models.back()->setInputAssembler(ia);
            models.back()->setEffect(effects[alternate ? i % 2 : 0]);
        }
    }
};

template <typename Frame>
void runFrames(benchmark::State& state, Frame&& frame) {
    Bench* b = benchsupport::setUpOnce<Bench>();
    if (b == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const auto n = static_cast<size_t>(state.range(0));
    const bool alternate = state.range(1) != 0;
    b->makeModels(n, alternate);
    // This warm-up frame takes first-use work, such as the program lookup in BM_DirectDraws, out
    // of the timing; Finish then waits for its GL work.
    frame(b);
    gl::Finish();

    uint64_t frames = 0;
    gl::clearCalls();
    gl::setMode(gl::Mode::Count);
    for (auto _ : state) {
        frame(b);
        ++frames;
    }
    gl::setMode(gl::Mode::Off);
    const double calls = static_cast<double>(gl::callCount());
    gl::clearCalls();
    gl::Finish();
    const double items = static_cast<double>(frames * n);
    state.counters["gl_calls_per_item"] = items > 0 ? calls / items : 0.0;
    // Inverting the rate gives time divided by iterations times n: with 100 models, a frame of 50
    // us reads as 0.5 us per item.
    state.counters["per_item"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(alternate ? "two effects alternating" : "one effect");
}

void BM_ForwardRender(benchmark::State& state) {
    runFrames(state, [](Bench* b) {
        // Adding the models is part of the frame, so its cost is measured too.
        for (auto& m : b->models) b->scene.addModel(m.get());
        b->renderer->render(&b->scene, 0.016f);
    });
}

// The same device draws without the renderer: buffer, program, colour, draw.
void BM_DirectDraws(benchmark::State& state) {
    const uint64_t color = hashName("u_color");
    Program* programs[2] = {nullptr, nullptr};
    runFrames(state, [&programs, color](Bench* b) {
        // Filled during the warm-up frame; captured by reference, the pointers then last through
        // the timed loop.
        if (programs[0] == nullptr) {
            const DefineMaps none;
            programs[0] = b->renderer->getProgramLib()->getProgram(hashName("a"), 0, none);
            programs[1] = b->renderer->getProgramLib()->getProgram(hashName("b"), 0, none);
        }
        const float red[4] = {1, 0, 0, 1};
        for (size_t i = 0; i < b->models.size(); ++i) {
            const bool second = b->models[i]->getEffect() == b->effects[1];
            b->device->setVertexBuffer(0, b->buffer);
            b->device->setProgram(programs[second ? 1 : 0]);
            b->device->setUniformVec4(color, red);
            b->device->draw(0, 3);
        }
    });
}

// The arguments are {models, alternate effects}. Both benchmarks use the same four pairs so their
// rows can be compared.
BENCHMARK(BM_ForwardRender)->Args({100, 0})->Args({100, 1})->Args({1000, 0})->Args({1000, 1});
BENCHMARK(BM_DirectDraws)->Args({100, 0})->Args({100, 1})->Args({1000, 0})->Args({1000, 1});

} // namespace

BENCHMARK_MAIN();
