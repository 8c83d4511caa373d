#pragma once
// The frame of the middleware rendering benchmarks. `Displays(count, cached)`
// is the benchmark's set of displays, real time or cached, on their own nodes;
// a frame is the middleware manager's update and render pass with the uploads
// of the format-5 buffers, then glFinish. The floor copies the same frame's
// bytes with memcpy and makes the same uploads.
#include "bench/BenchSmoke.h"
#include "bench/support/AllocationCounter.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace middlewareframes {

// A page of `pixels` x `pixels` for the atlas over a 64 x 64 GL texture (what
// it shows does not matter here).
inline engine::middleware::Texture2D* makePage(int pixels) {
    auto* page = new engine::middleware::Texture2D();
    auto* native = new engine::renderer::Texture2D();
    engine::renderer::Texture::Options options;
    options.width = 64;
    options.height = 64;
    options.glFormat = GL_RGBA;
    native->init(engine::renderer::DeviceGraphics::getInstance(), options);
    page->setNativeTexture(native);
    native->release();
    page->setPixelsWide(pixels);
    page->setPixelsHigh(pixels);
    return page;
}

inline void frame() {
    constexpr float kDt = 1.0f / 60;
    engine::middleware::MiddlewareManager* manager = engine::middleware::MiddlewareManager::getInstance();
    manager->update(kDt);
    manager->render(kDt);
    engine::drainAutoreleasePool();
    engine::gl::Finish();
}

// The format-5 vertex and index bytes a frame of `count` displays writes:
// one display's, measured alone (a larger frame spans buffer pairs, whose
// write positions restart).
template <typename Displays>
std::pair<size_t, size_t> frameBytes(int count) {
    Displays one(1, true);
    for (int i = 0; i < 240; ++i) frame();
    engine::middleware::MeshBuffer* mesh = engine::middleware::MiddlewareManager::getInstance()->getMeshBuffer(5);
    const auto n = static_cast<size_t>(count);
    return {mesh->getVertexData().getWritePos() * n, mesh->getIndexData().getWritePos() * n};
}

inline void report(benchmark::State& state, int displays, size_t allocations, size_t bytes) {
    state.counters["displays"] = displays;
    state.counters["time_per_display"] =
        benchmark::Counter(displays, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["displays_per_16.7ms"] =
        benchmark::Counter(displays * 0.0167, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
    state.counters["allocs_per_frame"] =
        state.iterations() != 0 ? double(allocations) / double(state.iterations()) : 0.0;
}

template <typename Displays>
void runFrames(benchmark::State& state, bool ready, bool cached) {
    if (!ready) {
        state.SkipWithError("no GL context or skeleton");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto bytes = frameBytes<Displays>(count);
    Displays displays(count, cached);
    // Warm-up: every frame of the cache made, buffers and pools at size.
    for (int i = 0; i < 240; ++i) frame();
    const size_t before = allocationCount();
    for (auto _ : state) frame();
    report(state, count, allocationCount() - before, bytes.first + bytes.second);
}

// The same frame's bytes copied with memcpy and uploaded the same way: one
// vertex and one index upload (a frame that fits one buffer pair), GL
// buffers made once.
template <typename Displays>
void renderFloor(benchmark::State& state, bool ready) {
    if (!ready) {
        state.SkipWithError("no GL context or skeleton");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto bytes = frameBytes<Displays>(count);
    std::vector<uint8_t> vertexSource(bytes.first, 1), vertexStaging(bytes.first), indexSource(bytes.second, 2),
        indexStaging(bytes.second);
    GLuint vb = 0, ib = 0;
    engine::gl::GenBuffers(1, &vb);
    engine::gl::GenBuffers(1, &ib);
    engine::gl::BindBuffer(GL_ARRAY_BUFFER, vb);
    engine::gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(65535 * 20), nullptr, GL_DYNAMIC_DRAW);
    engine::gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    engine::gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexStaging.size()), nullptr,
                           GL_DYNAMIC_DRAW);
    const size_t before = allocationCount();
    for (auto _ : state) {
        std::memcpy(vertexStaging.data(), vertexSource.data(), vertexSource.size());
        std::memcpy(indexStaging.data(), indexSource.data(), indexSource.size());
        benchmark::ClobberMemory();
        // Larger frames go up in pair-sized pieces, as the mesh buffer sends them.
        for (size_t offset = 0; offset < vertexStaging.size(); offset += 65535 * 20) {
            const size_t size = std::min<size_t>(65535 * 20, vertexStaging.size() - offset);
            engine::gl::BindBuffer(GL_ARRAY_BUFFER, vb);
            engine::gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), vertexStaging.data() + offset);
        }
        engine::gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        engine::gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexStaging.size()),
                                  indexStaging.data());
        engine::gl::Finish();
    }
    report(state, count, allocationCount() - before, bytes.first + bytes.second);
    engine::gl::DeleteBuffers(1, &vb);
    engine::gl::DeleteBuffers(1, &ib);
}

inline void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t displays : benchsmoke::pick<std::vector<int64_t>>({10}, {10, 100, 500})) b->Arg(displays);
    b->ArgName("displays")->Unit(benchmark::kMicrosecond);
}

} // namespace middlewareframes

// The real-time, cached and floor benchmarks over `DISPLAYS`, run when `READY`.
#define MIDDLEWARE_FRAME_BENCHMARKS(DISPLAYS, READY)                                                                   \
    void BM_RealTimeFrame(benchmark::State& state) { middlewareframes::runFrames<DISPLAYS>(state, READY, false); }     \
    void BM_CachedFrame(benchmark::State& state) { middlewareframes::runFrames<DISPLAYS>(state, READY, true); }        \
    void BM_RenderFloor(benchmark::State& state) { middlewareframes::renderFloor<DISPLAYS>(state, READY); }            \
    BENCHMARK(BM_RealTimeFrame)->Apply(middlewareframes::sizes);                                                       \
    BENCHMARK(BM_CachedFrame)->Apply(middlewareframes::sizes);                                                         \
    BENCHMARK(BM_RenderFloor)->Apply(middlewareframes::sizes)
