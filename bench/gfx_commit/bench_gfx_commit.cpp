// Cost of the device's draw commit: draws with unchanged state against draws
// that change one setting each time. One draw an iteration, so the
// time column is the time per draw; gl_calls_per_draw counts every GL call.

#include "bench/OffscreenGL.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/VertexBuffer.h"

#include <benchmark/benchmark.h>

using namespace engine;
using namespace engine::renderer;

namespace {

// Measures how the cost of a draw changes when one setting is altered before it. Each benchmark
// hands runDraws a callback; runDraws sets the buffer and program, calls it and draws, so the
// difference from BM_UnchangedState is the price of that one change. All of them work on one
// shared Scene, which is set up before any timing starts.
const char* kVS = "attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;"
                  "void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_color = a_color; }";
const char* kFS = "precision mediump float; varying vec4 v_color; uniform vec4 u_tint;"
                  "void main() { gl_FragColor = v_color * u_tint; }";

struct Scene {
    benchsupport::OffscreenGL gl;
    DeviceGraphics* device = nullptr;
    Program* program = nullptr;
    VertexBuffer* buffer = nullptr;

    // Fails when the context can't be opened or the program doesn't link.
    bool setUp() {
        if (!gl.open(64, 64)) return false;
        device = DeviceGraphics::getInstance();
        program = new Program();
        program->init(device, kVS, kFS);
        program->link();
        // A single one-pixel triangle: the draw itself stays cheap, so the
        // numbers are the commit's.
        struct V {
            // Two floats and four bytes make 12 bytes a vertex, 36 for the array; this layout has
            // to agree with VertexFormat::PosColor.
            float x, y;
            uint8_t c[4];
        } v[3] = {{-1, -1, {255, 0, 0, 255}}, {-0.99f, -1, {255, 0, 0, 255}}, {-1, -0.99f, {255, 0, 0, 255}}};
        buffer = new VertexBuffer();
        buffer->init(device, VertexFormat::PosColor, GL_STATIC_DRAW, v, sizeof(v), 3);
        const float white[4] = {1, 1, 1, 1};
        // The fragment shader multiplies by u_tint, so white leaves the vertex colour as it is.
        device->setUniformVec4(hashName("u_tint"), white);
        device->setViewport(0, 0, 64, 64);
        return program->isLinked();
    }
};

// The callback receives the number of the draw, counted from 0, and runs after the buffer and
// program are set but before the draw.
template <typename Change>
void runDraws(benchmark::State& state, Change&& change) {
    Scene* s = benchsupport::setUpOnce<Scene>();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    DeviceGraphics* d = s->device;
    // Settle the state once so the first measured draw is not a full commit.
    d->setVertexBuffer(0, s->buffer);
    d->setProgram(s->program);
    d->draw(0, 3);
    gl::Finish();

    uint64_t draws = 0;
    gl::clearCalls();
    gl::setMode(gl::Mode::Count);
    for (auto _ : state) {
        d->setVertexBuffer(0, s->buffer);
        d->setProgram(s->program);
        change(d, draws);
        d->draw(0, 3);
        ++draws;
    }
    // Counting ends before the total is read, so the closing Finish isn't part of it.
    gl::setMode(gl::Mode::Off);
    const double calls = static_cast<double>(gl::callCount());
    gl::clearCalls();
    gl::Finish();
    state.counters["gl_calls_per_draw"] = draws ? calls / static_cast<double>(draws) : 0.0;
}

void BM_UnchangedState(benchmark::State& state) {
    // Even this baseline repeats the buffer and program setters on each draw.
    runDraws(state, [](DeviceGraphics*, uint64_t) {});
}

void BM_BlendToggledEveryDraw(benchmark::State& state) {
    runDraws(state, [](DeviceGraphics* d, uint64_t i) {
        // Odd draws ask for blending; even draws make no blend call.
        if (i & 1) d->enableBlend();
    });
}

void BM_DepthFuncChangedEveryDraw(benchmark::State& state) {
    runDraws(state, [](DeviceGraphics* d, uint64_t i) {
        d->enableDepthTest();
        // Draw 0 uses GL_ALWAYS, draw 1 GL_LEQUAL, draw 2 GL_ALWAYS again, so consecutive measured
        // draws always differ.
        d->setDepthFunc(i & 1 ? GL_LEQUAL : GL_ALWAYS);
    });
}

void BM_UniformSetEveryDraw(benchmark::State& state) {
    const uint64_t tint = hashName("u_tint");
    runDraws(state, [tint](DeviceGraphics* d, uint64_t i) {
        // The tint goes 0.5, 1, 0.5 and so on, so no measured draw repeats the value of the one
        // before it.
        const float v = (i & 1) ? 1.0f : 0.5f;
        const float color[4] = {v, v, v, 1};
        d->setUniformVec4(tint, color);
    });
}

BENCHMARK(BM_UnchangedState);
BENCHMARK(BM_BlendToggledEveryDraw);
BENCHMARK(BM_DepthFuncChangedEveryDraw);
BENCHMARK(BM_UniformSetEveryDraw);

} // namespace

BENCHMARK_MAIN();
