// Per-draw cost of reading a pass the way the renderer does: the 27 state
// words, the values of 8 uniforms, the define chain and the program lookup.
// The floor reads the same from one flat resolved block with one hash-map
// find for the program.

#include "engine/foundation/math/MathBase.h"
#include "engine/platform/gl/EGLContext.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/ProgramLib.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace engine;
using namespace engine::renderer;

namespace {

const char* kVS = "attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }";
const char* kFS = "precision mediump float; uniform vec4 u_0; void main() { gl_FragColor = u_0; }";
constexpr int kUniforms = 8;

// Shared by both benchmarks: two root passes with the same uniforms and state but different
// program names, and a child built on the first root. The child sets only a cull mode of its own,
// so reading it measures a pass that has a parent.
struct Fixture {
    std::unique_ptr<platform::EGLContext> context;
    std::unique_ptr<ProgramLib> lib;
    Pass* root = nullptr;
    Pass* child = nullptr;
    Pass* otherRoot = nullptr;
    std::vector<uint64_t> uniformHashes;

    // Returns false when no context can be created, before the library and passes are built. The
    // context comes first because the device and programs need a current GL.
    bool setUp() {
        context = platform::EGLContext::create(2);
        if (!context) return false;
        lib.reset(new ProgramLib(DeviceGraphics::getInstance(), {}));
        // Both names get the same sources, so the alternating case differs in the program looked
        // up and not in shader text.
        lib->define("a", kVS, kFS, {});
        lib->define("b", kVS, kFS, {});
        root = makeRoot("a");
        otherRoot = makeRoot("b");
        child = new Pass("a", root);
        child->setCullMode(1028);
        return true;
    }

    Pass* makeRoot(const std::string& program) {
        Pass::Properties properties;
        const float value[4] = {1, 0, 0, 1};
        // makeRoot runs once per root. Without the clear the second call would leave 16 hashes
        // instead of 8 and double the uniform reads. The names u_0 to u_7 are the same both times,
        // so one list serves all three passes.
        uniformHashes.clear();
        for (int i = 0; i < kUniforms; ++i) {
            const std::string name = "u_" + std::to_string(i);
            uniformHashes.push_back(hashName(name));
            properties.emplace(hashName(name), TechniqueParameter(name, TechniqueParameter::Type::FLOAT4, value, 1));
        }
        auto* pass = new Pass(program, properties, {{"USE_TEXTURE", Value(true)}});
        pass->setBlend(true, 32774, 770, 771, 32774, 770, 771, 0xFFFFFFFF);
        pass->setStencilFront(519, 0, 255, 7680, 7680, 7680, 255);
        return pass;
    }
};

// The static initialiser runs setUp once, at the first call. A failure is kept as null, so each
// benchmark must test the result and skip.
Fixture* fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture();
        if (!made->setUp()) {
            std::fprintf(stderr, "no GL context\n");
            return static_cast<Fixture*>(nullptr);
        }
        return made;
    }();
    return f;
}

// readPass stores this map's address in its list, so it has to outlive the calls.
const Pass::Defines kRendererDefines = {{"USE_SHADOW", Value(false)}};

// What the renderer reads of one pass for one draw.
int64_t readPass(Fixture* f, const Pass* pass, std::vector<const DefineMap*>& maps) {
    int64_t sum = 0;
    for (size_t i = 0; i < Pass::STATE_COUNT; ++i) sum += pass->getState(i);
    for (uint64_t hash : f->uniformHashes) {
        const TechniqueParameter* p = pass->getProperty(hash);
        sum += p != nullptr ? static_cast<int64_t>(p->getBytes()) : 0;
    }
    // Clearing keeps the vector's capacity, so a caller that passes the same vector again avoids
    // regrowing it on each draw.
    maps.clear();
    uint64_t seed = 0;
    // The seed starts at 0 on every call and is settled here, before the renderer's own defines
    // join the list for the lookup.
    pass->extractDefines(seed, maps);
    maps.push_back(&kRendererDefines);
    Program* program = f->lib->getProgram(pass->getProgramNameHash(), seed, maps);
    // Folding the program into the sum makes the lookup's result part of what the caller consumes.
    return sum + (program != nullptr ? 1 : 0);
}

void BM_Pass(benchmark::State& state) {
    Fixture* f = fixture();
    if (f == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const Pass* first = state.range(0) == 1 ? f->root : f->child;
    // Alternating: every draw switches between two cached programs.
    const Pass* second = state.range(1) != 0 ? f->otherRoot : first;
    std::vector<const DefineMap*> maps;
    // Both passes are read once before timing, so the first lookup of each program falls outside
    // the loop.
    readPass(f, first, maps);
    readPass(f, second, maps);
    bool flip = false;
    for (auto _ : state) {
        // The flip also runs when both pointers are the same pass, which keeps the loop's own cost
        // equal across cases. With arguments 2 and 1 the draws alternate between the child and the
        // other root, so only half of them read the child.
        benchmark::DoNotOptimize(readPass(f, flip ? second : first, maps));
        flip = !flip;
    }
    state.SetLabel(std::string("depth ") + std::to_string(state.range(0)) +
                   (state.range(1) != 0 ? ", alternating cache hits" : ", last program hit"));
}
BENCHMARK(BM_Pass)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1});

// The same reads from one flat block resolved ahead, and one map find.
void BM_FlatFloor(benchmark::State& state) {
    Fixture* f = fixture();
    if (f == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    struct Resolved {
        int32_t states[Pass::STATE_COUNT];
        const TechniqueParameter* properties[kUniforms];
        uint64_t programKey;
    } resolved;
    // Resolved from the child before timing starts, which makes the depth 2 case of BM_Pass the
    // one to compare with.
    for (size_t i = 0; i < Pass::STATE_COUNT; ++i) resolved.states[i] = f->child->getState(i);
    for (int i = 0; i < kUniforms; ++i) resolved.properties[i] = f->child->getProperty(f->uniformHashes[i]);
    resolved.programKey = 42;
    // The values are never dereferenced; only the cost of finding key 42 counts.
    std::unordered_map<uint64_t, Program*> programs = {{42, nullptr}, {43, nullptr}};
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t word : resolved.states) sum += word;
        // Unlike readPass there is no null test here, so each uniform hash must resolve on the
        // child.
        for (const TechniqueParameter* p : resolved.properties) sum += p->getBytes();
        benchmark::DoNotOptimize(programs.find(resolved.programKey));
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatFloor);

} // namespace

BENCHMARK_MAIN();
