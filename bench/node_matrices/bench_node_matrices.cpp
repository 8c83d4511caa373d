// Node matrices through the record addresses of script-owned arrays, against
// the same products over a contiguous vector (the floor); and the cost of
// destroying every child of one level, against erasing entries in place.
#include <benchmark/benchmark.h>

#include "bench/BareScriptEngine.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/flow/RenderLevels.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Mat4;
using engine::Quaternion;
using engine::renderer::NodeDirtyFlag;
using engine::renderer::NodeMemPool;
using engine::renderer::NodeProxy;
using engine::renderer::RenderFlow;
using engine::renderer::RenderLevels;

const int NODES = 10000;

// Varied poses, so no product is trivial.
const char* const POSES = R"JS(
var unit = makeUnit(NODES);
for (var i = 0; i < NODES; ++i) {
  var a = i * 0.001;
  unit.trs.set([i % 100, i / 100, 0, 0, 0, Math.sin(a), Math.cos(a), 1 + a, 1, 1], i * 10);
}
unit.dirty.fill(0);
)JS";

// One engine, one unit of NODES nodes: a root and NODES - 1 children.
struct Scene {
    Scene() {
        se::ScriptEngine* engine = benchsupport::startBareScriptEngine();
        std::string script = POSES;
        for (size_t at; (at = script.find("NODES")) != std::string::npos;) script.replace(at, 5, std::to_string(NODES));
        se::AutoHandleScope scope;
        engine->evalString(flowtest::nodeUnitScript());
        engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
        flowtest::attachUnitArrays(pool, 0, [&](const char* name) {
            se::Value value;
            std::string expr = std::string("unit.") + name;
            engine->evalString(expr.c_str(), -1, &value);
            arrays.push_back(value);
            return value.toObject();
        });
    }

    NodeMemPool pool;
    std::vector<se::Value> arrays;
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

// Root at index 0, the others its children, in a table of their own.
struct Tree {
    explicit Tree(RenderLevels* levels) {
        RenderLevels::setCurrent(levels);
        for (int i = 0; i < NODES; ++i) nodes.push_back(new NodeProxy(0, i, "", ""));
        auto* parents = reinterpret_cast<uint32_t*>(scene().pool.getUnit(0)->arrays[4].data());
        for (int i = 1; i < NODES; ++i) parents[i * 2 + 1] = 0;
        for (NodeProxy* node : nodes) node->notifyUpdateParent();
    }
    ~Tree() {
        for (NodeProxy* node : nodes) node->release();
    }
    std::vector<NodeProxy*> nodes;
};

void markAll(const std::vector<uint32_t*>& words, uint32_t set, uint32_t clear) {
    for (uint32_t* word : words) *word = (*word & ~clear) | set;
}

void BM_NodeMatrices(benchmark::State& state) {
    const bool dirty = state.range(0) != 0;
    RenderLevels levels;
    Tree tree(&levels);
    std::vector<uint32_t*> words;
    for (NodeProxy* node : tree.nodes) words.push_back(node->getDirtyFlagAddress());
    const uint32_t frameBits = NodeDirtyFlag::WORLD_CHANGED | NodeDirtyFlag::OPACITY_CHANGED;
    for (auto _ : state) {
        markAll(words, dirty ? static_cast<uint32_t>(NodeDirtyFlag::LOCAL_DIRTY) : 0u, frameBits);
        for (NodeProxy* node : tree.nodes) {
            node->computeLocalMatrix();
            node->computeWorldMatrix();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NODES);
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * NODES,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    RenderLevels::setCurrent(nullptr);
}
BENCHMARK(BM_NodeMatrices)->Arg(1)->Arg(0)->ArgName("dirty");

// The render flow's passes (local matrices, then the level of NODES - 1
// children, split with its worker at 500 entries or not) and its walk, with
// every node's local matrix dirty, nothing drawn.
void BM_FlowPasses(benchmark::State& state) {
    RenderLevels levels;
    Tree tree(&levels);
    RenderFlow flow(nullptr, nullptr, nullptr);
    flow.setWorkerEnabled(state.range(0) != 0);
    std::vector<uint32_t*> words;
    for (NodeProxy* node : tree.nodes) words.push_back(node->getDirtyFlagAddress());
    for (auto _ : state) {
        markAll(words, NodeDirtyFlag::LOCAL_DIRTY, 0);
        flow.render(tree.nodes[0], 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NODES);
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * NODES,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlowPasses)->Arg(0)->Arg(1)->ArgName("worker")->UseRealTime();

// The floor: the same T * R * S and parent * local products over one
// contiguous vector, with no records and no flags.
void BM_ContiguousFloor(benchmark::State& state) {
    struct TRS {
        float t[3];
        Quaternion q;
        float s[3];
    };
    std::vector<TRS> trs(NODES);
    for (int i = 0; i < NODES; ++i) {
        const float a = i * 0.001f;
        trs[i] = {
            {static_cast<float>(i % 100), i / 100.0f, 0}, Quaternion(0, 0, std::sin(a), std::cos(a)), {1 + a, 1, 1}};
    }
    std::vector<Mat4> local(NODES), world(NODES);
    for (auto _ : state) {
        for (int i = 0; i < NODES; ++i) {
            Mat4& m = local[i];
            Mat4::createRotation(trs[i].q, &m);
            for (int r = 0; r < 3; ++r) {
                m.m[r] *= trs[i].s[0];
                m.m[4 + r] *= trs[i].s[1];
                m.m[8 + r] *= trs[i].s[2];
            }
            m.m[12] = trs[i].t[0];
            m.m[13] = trs[i].t[1];
            m.m[14] = trs[i].t[2];
            if (i == 0) {
                world[0] = m;
            } else {
                Mat4::multiply(world[0], m, &world[i]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NODES);
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * NODES,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ContiguousFloor);

// Destroys the root's NODES - 1 children, first to last (0) or last to first (1).
void BM_DestroyLevel(benchmark::State& state) {
    const bool reverse = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto levels = std::make_unique<RenderLevels>();
        auto tree = std::make_unique<Tree>(levels.get());
        std::vector<NodeProxy*> children(tree->nodes.begin() + 1, tree->nodes.end());
        if (reverse) std::reverse(children.begin(), children.end());
        state.ResumeTiming();
        for (NodeProxy* child : children) child->destroyImmediately();
        benchmark::DoNotOptimize(levels->getLevels()[1].size());
        state.PauseTiming();
        tree.reset();
        RenderLevels::setCurrent(nullptr);
        levels.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DestroyLevel)->Arg(0)->Arg(1)->ArgName("reverse")->Unit(benchmark::kMillisecond)->Iterations(5);

// What erasing each entry where it stands would cost for the same removals.
void BM_EraseInPlace(benchmark::State& state) {
    const bool reverse = state.range(0) != 0;
    std::vector<Mat4> worlds(NODES);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RenderLevels::LevelEntry> level(NODES - 1);
        for (int i = 0; i < NODES - 1; ++i) level[i].worldMatrix = &worlds[i];
        state.ResumeTiming();
        for (int k = 0; k < NODES - 1; ++k) {
            const Mat4* target = &worlds[reverse ? NODES - 2 - k : k];
            auto it = std::find_if(level.begin(), level.end(),
                                   [target](const RenderLevels::LevelEntry& e) { return e.worldMatrix == target; });
            level.erase(it);
        }
        benchmark::DoNotOptimize(level.size());
    }
}
BENCHMARK(BM_EraseInPlace)->Arg(0)->Arg(1)->ArgName("reverse")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::_Exit(0); // the engine stays up to the end; no teardown to time
}
