// Quads through the model batcher: commitNode, each assembler's
// fillMeshBuffer (copy and 2D transform into the mesh buffer) and the upload
// at endFrame, with one effect for all quads or a new effect every 8th quad;
// simple 2D sprites moving and static; frames of k masks.
// per_quad is the time per quad; allocs_per_frame counts heap allocations of
// a frame after warm-up. The floor does the same work by hand: a memcpy of
// the vertex bytes, the same transform loop and one buffer upload.
#include <benchmark/benchmark.h>

#include "bench/BareScriptEngine.h"
#include "bench/BenchSmoke.h"
#include "bench/OffscreenGL.h"
#include "bench/support/AllocationCounter.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/flow/Assembler.h"
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/MaskAssembler.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderData.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/renderer/tests/support/EffectOfPass.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;
using namespace engine::renderer;

// The most any case draws.
const int kMaxQuads = benchsmoke::pick(1000, 50000);
constexpr int kMaxMasks = 64;

// Nodes with varied poses and one quad of render data per node, all owned
// by script.
const char* const kScript = R"JS(
var unit = makeUnit(QUADS);
var datas = [];
for (var i = 0; i < QUADS; ++i) {
  var a = i * 0.001;
  unit.trs.set([i % 100, i / 100, 0, 0, 0, Math.sin(a), Math.cos(a), 1 + a, 1, 1], i * 10);
  var v = new Float32Array(20);
  v.set([0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1]);
  datas.push({v: v, i: new Uint16Array([0, 1, 2, 0, 2, 3])});
}
// Sprites: their own quads (bottom-left, bottom-right, top-left, top-right)
// and local corners.
var sprites = [];
for (var i = 0; i < QUADS; ++i) {
  sprites.push({v: new Float32Array(20), i: new Uint16Array([0, 1, 2, 1, 3, 2]),
                local: new Float32Array([-0.5, -0.5, 0.5, 0.5])});
}
unit.dirty.fill(0);
)JS";

struct World {
    benchsupport::OffscreenGL gl;
    std::unique_ptr<NodeMemPool> pool;
    std::vector<se::Value> keep;
    std::vector<NodeProxy*> nodes;
    std::vector<Assembler*> assemblers;
    std::vector<SimpleSprite2D*> sprites;
    std::vector<MaskAssembler*> masks;
    std::vector<RenderDataList*> lists;
    Scene scene;
    Effect* effect = nullptr;
    std::vector<EffectVariant*> variants; // one per 8 quads; hashes 0, 1, 2...
    bool ok = false;

    se::Object* eval(const std::string& expression) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString(expression.c_str(), -1, &value);
        keep.push_back(value);
        return value.isObject() ? value.toObject() : nullptr;
    }

    World() {
        if (!gl.open(64, 64)) return;
        se::ScriptEngine* engine = benchsupport::startBareScriptEngine();
        se::AutoHandleScope scope;
        engine->evalString(flowtest::nodeUnitScript());
        std::string script = kScript;
        for (size_t at; (at = script.find("QUADS")) != std::string::npos;)
            script.replace(at, 5, std::to_string(kMaxQuads));
        engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
        pool = std::make_unique<NodeMemPool>();
        flowtest::attachUnitArrays(*pool, 0, [this](const char* name) { return eval(std::string("unit.") + name); });

        auto* pass = new Pass("sprite");
        effect = rendertest::effectOfPass(pass);
        for (int i = 0; i < kMaxQuads / 8 + 1; ++i) {
            variants.push_back(new EffectVariant(effect));
            variants.back()->updateHash(i);
        }

        for (int i = 0; i < kMaxQuads; ++i) {
            NodeProxy* node = new NodeProxy(0, static_cast<uint64_t>(i), "", "");
            node->computeLocalMatrix();
            node->computeWorldMatrix();
            nodes.push_back(node);
            auto* list = new RenderDataList();
            const std::string data = "datas[" + std::to_string(i) + "]";
            list->updateMesh(0, eval(data + ".v"), eval(data + ".i"));
            lists.push_back(list);
            auto* assembler = new Assembler();
            assembler->setVertexFormat(VertexFormat::PosUvColor);
            assembler->setRenderDataList(list);
            assemblers.push_back(assembler);

            auto* spriteList = new RenderDataList();
            const std::string sprite = "sprites[" + std::to_string(i) + "]";
            spriteList->updateMesh(0, eval(sprite + ".v"), eval(sprite + ".i"));
            auto* simple = new SimpleSprite2D();
            simple->setVertexFormat(VertexFormat::PosUvColor);
            simple->setRenderDataList(spriteList);
            spriteList->release();
            simple->setLocalData(eval(sprite + ".local"));
            simple->updateEffect(0, variants[0]);
            sprites.push_back(simple);
        }
        // Masks: each its own quad as the shape, cleared by a node's quad.
        for (int i = 0; i < kMaxMasks; ++i) {
            auto* mask = new MaskAssembler();
            mask->setVertexFormat(VertexFormat::PosUvColor);
            mask->setRenderDataList(sprites[static_cast<size_t>(i)]->getRenderDataList());
            mask->setLocalData(eval("sprites[" + std::to_string(i) + "].local"));
            mask->updateEffect(0, variants[static_cast<size_t>(i) + 1]);
            mask->setImageStencil(true);
            mask->setClearSubHandle(assemblers[static_cast<size_t>(i)]);
            masks.push_back(mask);
        }
        ok = true;
    }

    void useEffects(bool everyEighth) {
        for (size_t i = 0; i < assemblers.size(); ++i) {
            assemblers[i]->updateEffect(0, variants[everyEighth ? i / 8 : 0]);
        }
    }
};

// The world, made once; null with the benchmark skipped when there is no GL.
World* readyWorld(benchmark::State& state) {
    static World* w = new World();
    if (w->ok) return w;
    state.SkipWithError("no GL context");
    return nullptr;
}

// Runs `frame` under the benchmark after one warm-up frame (buffers, pools
// and the model list reach their size) and reports the heap allocations of
// a frame, the models it made and the time per unit (`units` per frame).
template <typename Frame>
void runFrames(benchmark::State& state, const ModelBatcher& batcher, const Frame& frame, int units,
               const char* perUnit) {
    frame();
    const size_t before = allocationCount();
    frame();
    const size_t allocations = allocationCount() - before;
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] = static_cast<double>(allocations);
    state.counters["models"] = batcher.getModelsUsed();
    state.counters[perUnit] = benchmark::Counter(static_cast<double>(state.iterations()) * units,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BatchQuads(benchmark::State& state) {
    World* ready = readyWorld(state);
    if (ready == nullptr) return;
    World& w = *ready;
    const int quads = static_cast<int>(state.range(0));
    w.useEffects(state.range(1) != 0);
    ModelBatcher batcher(DeviceGraphics::getInstance(), &w.scene);
    auto frame = [&] {
        batcher.beginFrame();
        for (int i = 0; i < quads; ++i) batcher.commitNode(w.nodes[i], w.assemblers[i], 1);
        batcher.endFrame();
    };
    runFrames(state, batcher, frame, quads, "per_quad");
}

// Simple 2D sprites with one effect: all moving (every node's world changed,
// so each writes its corners into its render data before the copy) or all
// static (one block copy each).
void BM_SpriteQuads(benchmark::State& state) {
    World* ready = readyWorld(state);
    if (ready == nullptr) return;
    World& w = *ready;
    const int quads = static_cast<int>(state.range(0));
    const uint32_t changed = state.range(1) != 0 ? static_cast<uint32_t>(NodeDirtyFlag::WORLD_CHANGED) : 0u;
    for (int i = 0; i < quads; ++i) {
        uint32_t* dirty = w.nodes[i]->getDirtyFlagAddress();
        *dirty = (*dirty & ~static_cast<uint32_t>(NodeDirtyFlag::WORLD_CHANGED)) | changed;
    }
    ModelBatcher batcher(DeviceGraphics::getInstance(), &w.scene);
    auto frame = [&] {
        batcher.beginFrame();
        for (int i = 0; i < quads; ++i) batcher.commitNode(w.nodes[i], w.sprites[i], 1);
        batcher.endFrame();
    };
    runFrames(state, batcher, frame, quads, "per_quad");
    for (int i = 0; i < quads; ++i) *w.nodes[i]->getDirtyFlagAddress() &= ~NodeDirtyFlag::WORLD_CHANGED;
}

// Frames of k masks in a row, each around one child quad: the mask's clear,
// its shape, the child and the close, three flushes per mask.
void BM_MaskFrames(benchmark::State& state) {
    World* ready = readyWorld(state);
    if (ready == nullptr) return;
    World& w = *ready;
    const int masks = static_cast<int>(state.range(0));
    w.useEffects(true);
    ModelBatcher batcher(DeviceGraphics::getInstance(), &w.scene);
    auto frame = [&] {
        batcher.beginFrame();
        for (int i = 0; i < masks; ++i) {
            NodeProxy* node = w.nodes[i];
            w.masks[i]->renderNode(node, &batcher, &w.scene);
            batcher.commitNode(w.nodes[kMaxMasks + i], w.assemblers[kMaxMasks + i], 1);
            w.masks[i]->postRenderNode(node, &batcher, &w.scene);
        }
        batcher.endFrame();
    };
    runFrames(state, batcher, frame, masks, "per_mask");
}

// The floor: the same bytes copied, the same transform, one upload.
void BM_Floor(benchmark::State& state) {
    World* ready = readyWorld(state);
    if (ready == nullptr) return;
    World& w = *ready;
    const int quads = static_cast<int>(state.range(0));
    std::vector<uint8_t> staging(static_cast<size_t>(quads) * 80);
    auto* buffer = new VertexBuffer();
    buffer->init(DeviceGraphics::getInstance(), VertexFormat::PosUvColor, GL_DYNAMIC_DRAW, nullptr, 0, 0);
    for (auto _ : state) {
        uint8_t* out = staging.data();
        for (int i = 0; i < quads; ++i, out += 80) {
            RenderData* data = w.lists[i]->getRenderData(0);
            std::memcpy(out, data->getVertices(), 80);
            const float* m = w.nodes[i]->getWorldMatrix()->m;
            for (int k = 0; k < 4; ++k) {
                float p[2];
                std::memcpy(p, out + k * 20, sizeof(p));
                const float q[2] = {m[0] * p[0] + m[4] * p[1] + m[12], m[1] * p[0] + m[5] * p[1] + m[13]};
                std::memcpy(out + k * 20, q, sizeof(q));
            }
        }
        buffer->update(0, staging.data(), static_cast<uint32_t>(staging.size()));
        benchmark::DoNotOptimize(staging.data());
    }
    buffer->release();
    state.counters["per_quad"] = benchmark::Counter(static_cast<double>(state.iterations()) * quads,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

void quadCounts(benchmark::internal::Benchmark* b) {
    for (int64_t quads : benchsmoke::pick<std::vector<int64_t>>({1000}, {1000, 10000, 50000})) {
        b->Args({quads, 0})->Args({quads, 1});
    }
}
void spriteCounts(benchmark::internal::Benchmark* b) {
    for (int64_t sprites : benchsmoke::pick<std::vector<int64_t>>({1000}, {10000, 50000})) {
        b->Args({sprites, 1})->Args({sprites, 0});
    }
}
BENCHMARK(BM_BatchQuads)->Apply(quadCounts);
BENCHMARK(BM_Floor)->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t quads : benchsmoke::pick<std::vector<int64_t>>({1000}, {1000, 10000, 50000})) b->Arg(quads);
});
BENCHMARK(BM_SpriteQuads)->Apply(spriteCounts);
BENCHMARK(BM_MaskFrames)->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t masks : benchsmoke::pick<std::vector<int64_t>>({1, 8}, {1, 8, 64})) b->Arg(masks);
});

BENCHMARK_MAIN();
