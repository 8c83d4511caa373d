// A middleware frame: K producers each write Q quads into the format-5 and
// the format-6 mesh buffer (room check, vertex and index writes) and the
// manager uploads them; against the floor of copying the same bytes with
// memcpy and making the same uploads. Also the typed-array pool's pop and push
// against making and releasing a typed array each time.

#include "bench/OffscreenGL.h"
#include "bench/support/AllocationCounter.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/TypedArrayPool.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace engine;
using namespace engine::middleware;

namespace {

// Measures quad geometry passing through MiddlewareManager into GL buffers, and typed arrays being
// pooled or made anew. QuadProducers append to mesh buffers they share through the manager, while
// the floor benchmark copies and uploads equal byte counts by hand; both report per quad through
// reportPerQuad. One 24-byte vertex struct serves both formats, since its first 20 bytes are the
// format-5 vertex. The GL context and the script engine are each started once, on first demand,
// and the outcome is remembered, so a benchmark asks for the one it needs before anything else and
// skips if it is not there.
struct Vertex6 {
    float x, y, u, v;
    uint32_t color, dark;
};

bool haveGL() {
    // The lambda runs once, so a failure is printed once and then returned to every later caller.
    // The context is static too, and so stays open between benchmarks.
    static bool ok = [] {
        static benchsupport::OffscreenGL gl;
        if (!gl.open(64, 64)) {
            std::printf("no GL context for the benchmark\n");
            return false;
        }
        return true;
    }();
    return ok;
}

// Writes its quads into both formats, as skeletal animation does.
class QuadProducer : public IMiddleware {
public:
    QuadProducer(MiddlewareManager* manager, int quads) : _manager(manager), _quads(quads) {}
    void update(float) override {}
    uint32_t getRenderOrder() override { return 0; }
    void render(float) override {
        for (int format : {5, 6}) {
            MeshBuffer* mb = _manager->getMeshBuffer(format);
            IOBuffer& vb = mb->getVertexData();
            IOBuffer& ib = mb->getIndexData();
            const std::size_t vertexBytes = mb->getBytesPerVertex();
            for (int q = 0; q < _quads; ++q) {
                // Room is requested for a whole quad before any of it is written: four vertices,
                // and six 16-bit indices, which make 12 bytes.
                vb.checkSpace(4 * vertexBytes, true);
                ib.checkSpace(12, true);
                // The quad's base index comes from the write position, not from q, because other
                // producers' vertices may already be in the buffer. At byte 96 of the format-6
                // buffer it is 96 / 24 = 4. It must be read before the corners are written, which
                // moves the position.
                const auto first = static_cast<uint16_t>(vb.getWritePos() / vertexBytes);
                for (int corner = 0; corner < 4; ++corner) {
                    const Vertex6 v{float(q), float(corner), 0.5f, 0.5f, 0xFFFFFFFFu, 0xFF000000u};
                    // Copies only the format's own size, so format 5 takes x, y, u, v and color
                    // (20 bytes) and leaves out dark.
                    vb.writeBytes(&v, vertexBytes);
                }
                // Two triangles sharing the edge between corners 0 and 2: a base of 4 gives 4, 5,
                // 6 and 4, 6, 7.
                for (uint16_t i : {0, 1, 2, 0, 2, 3}) ib.writeUint16(static_cast<uint16_t>(first + i));
            }
        }
    }

private:
    MiddlewareManager* _manager;
    int _quads;
};

void reportPerQuad(benchmark::State& state, int quadsPerFrame, size_t allocations) {
    state.counters["quads"] = quadsPerFrame;
    // Inverting the rate yields seconds per quad: 32 quads a frame over 1000 frames in 0.064 s is
    // 0.064 / 32000 = 2 microseconds.
    state.counters["time_per_quad"] =
        benchmark::Counter(quadsPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        state.iterations() != 0 ? double(allocations) / double(state.iterations()) : 0.0;
}

void BM_MiddlewareFrame(benchmark::State& state) {
    if (!haveGL()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int producers = static_cast<int>(state.range(0));
    const int quads = static_cast<int>(state.range(1));
    MiddlewareManager manager;
    std::vector<std::unique_ptr<QuadProducer>> all;
    for (int i = 0; i < producers; ++i) {
        // The manager is handed a raw pointer, so each producer is allocated on its own and keeps
        // its address when the vector grows.
        all.push_back(std::make_unique<QuadProducer>(&manager, quads));
        manager.addMiddleware(all.back().get());
    }
    // Warm-up: buffers and pairs reach their size.
    for (int i = 0; i < 3; ++i) manager.render(0.016f);
    // Waits for the warm-up's GL work, which would otherwise spill into the first timed frame. The
    // allocation count is read after it, so only the timed frames are counted.
    gl::Finish();
    const size_t before = allocationCount();
    for (auto _ : state) {
        manager.render(0.016f);
        // GL may queue uploads and return early; finishing inside the loop charges their cost to
        // the frame that made them.
        gl::Finish();
    }
    // Doubled because each producer writes its quads once per format: 8 producers of 64 quads make
    // 1024 a frame.
    reportPerQuad(state, producers * quads * 2, allocationCount() - before);
}

// The same bytes copied with memcpy and the same uploads, GL buffers made once.
void BM_MiddlewareFrameFloor(benchmark::State& state) {
    if (!haveGL()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int quads = static_cast<int>(state.range(0) * state.range(1));
    // One per format, with vertex sizes of 20 and 24 bytes. The fill values are arbitrary, as
    // nothing is drawn from these buffers.
    struct Target {
        std::size_t vertexBytes;
        std::vector<uint8_t> vertexSource, vertexStaging, indexSource, indexStaging;
        GLuint vb = 0, ib = 0;
    } targets[2] = {{20, {}, {}, {}, {}}, {24, {}, {}, {}, {}}};
    for (Target& t : targets) {
        t.vertexSource.assign(quads * 4 * t.vertexBytes, 1);
        t.vertexStaging.assign(t.vertexSource.size(), 0);
        t.indexSource.assign(quads * 12, 2);
        t.indexStaging.assign(t.indexSource.size(), 0);
        gl::GenBuffers(1, &t.vb);
        gl::GenBuffers(1, &t.ib);
        gl::BindBuffer(GL_ARRAY_BUFFER, t.vb);
        // Storage is reserved once, outside the timing, and later only overwritten from offset 0.
        // The largest case, 8192 quads, needs 32768 vertices and 98304 index bytes, within both
        // reservations.
        gl::BufferData(GL_ARRAY_BUFFER, 65535 * t.vertexBytes, nullptr, GL_DYNAMIC_DRAW);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.ib);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, 1024000, nullptr, GL_STATIC_DRAW);
    }
    const size_t before = allocationCount();
    for (auto _ : state) {
        for (Target& t : targets) {
            std::memcpy(t.vertexStaging.data(), t.vertexSource.data(), t.vertexSource.size());
            std::memcpy(t.indexStaging.data(), t.indexSource.data(), t.indexSource.size());
            // Makes the compiler assume the staging memory is observed, so the copies cannot be
            // dropped or moved past this point.
            benchmark::ClobberMemory();
            gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.ib);
            gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, t.indexStaging.size(), t.indexStaging.data());
            gl::BindBuffer(GL_ARRAY_BUFFER, t.vb);
            gl::BufferSubData(GL_ARRAY_BUFFER, 0, t.vertexStaging.size(), t.vertexStaging.data());
        }
        gl::Finish();
    }
    reportPerQuad(state, quads * 2, allocationCount() - before);
    for (Target& t : targets) {
        gl::DeleteBuffers(1, &t.vb);
        gl::DeleteBuffers(1, &t.ib);
    }
}

// Quads per frame stay within one pair (at most 65535 vertices per format).
void frameSizes(benchmark::internal::Benchmark* b) {
    // Both frame benchmarks take the same pairs, so their rows compare one to one. The largest is
    // 32 * 256 * 4 = 32768 vertices per format, which also keeps the 16-bit indices from wrapping.
    for (auto [k, q] : {std::pair{1, 16}, std::pair{8, 64}, std::pair{32, 256}}) b->Args({k, q});
}
BENCHMARK(BM_MiddlewareFrame)->Apply(frameSizes);
BENCHMARK(BM_MiddlewareFrameFloor)->Apply(frameSizes);

// The typed-array benchmarks need a running engine but no bindings of their own.
bool registerNothing(se::Object*) { return true; }

bool haveEngine() {
    static bool ok = [] {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addRegisterCallback(registerNothing);
        return engine->start();
    }();
    return ok;
}

using Kind = se::Object::TypedArrayType;

// The arrays below are const: GCC 12 with -fsanitize=undefined miscompiles
// DoNotOptimize on a mutable pointer (its "+m,r" in/out constraint) and the
// pointer read back after it is garbage. The const overload only reads it.

void BM_TypedArrayPoolCycle(benchmark::State& state) {
    if (!haveEngine()) {
        state.SkipWithError("no script engine");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    TypedArrayPool* pool = TypedArrayPool::getInstance();
    // Puts one array into the pool before timing, so that the loop measures reuse and not the
    // first creation. pop takes the requested size, push the rounded one.
    pool->push(Kind::FLOAT32, IOBuffer::roundUpToKilobytes(size), pool->pop(Kind::FLOAT32, size));
    for (auto _ : state) {
        se::Object* const array = pool->pop(Kind::FLOAT32, size);
        benchmark::DoNotOptimize(array);
        // Handing the array back in the same iteration leaves the pool as the next pop expects it.
        pool->push(Kind::FLOAT32, IOBuffer::roundUpToKilobytes(size), array);
    }
}

void BM_TypedArrayCreateRelease(benchmark::State& state) {
    if (!haveEngine()) {
        state.SkipWithError("no script engine");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // Rounded the same way as the size given to the pool's push, so both benchmarks deal with
        // the same array size.
        se::Object* const array = newRootedTypedArray(Kind::FLOAT32, IOBuffer::roundUpToKilobytes(size));
        benchmark::DoNotOptimize(array);
        releaseRootedTypedArray(array);
    }
}
BENCHMARK(BM_TypedArrayPoolCycle)->Arg(1000)->Arg(65536);
BENCHMARK(BM_TypedArrayCreateRelease)->Arg(1000)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
