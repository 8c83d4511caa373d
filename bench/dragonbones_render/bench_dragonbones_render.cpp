// DragonBones displays in the middleware manager's frame: D displays of the
// load benchmark's generated skeleton (60 bones, 30 slots, half of them
// meshes) playing on their own nodes, either real time (each its armature,
// advanced and drawn every frame) or cached (one shared frame cache, every
// display replaying it). A frame is the manager's update and render pass
// with the uploads of the format-5 buffers, then glFinish (llvmpipe).
// BM_RenderFloor copies the same frame's bytes with memcpy and makes the
// same uploads. Reported: time per display, displays per 16.7 ms, bytes per
// frame and heap allocations per frame after warm-up.
#include "bench/BenchSmoke.h"
#include "bench/OffscreenGL.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

size_t allocationCount();

namespace {

using namespace engine;
using dragonBones::EngineFactory;
using middleware::MiddlewareManager;

constexpr float kDt = 1.0f / 60;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every region of the skeleton ("img<k>", "mesh<k>") as one 8 x 8 cell of a
// 64 x 64 page.
std::string atlasJson() {
    std::string regions;
    for (int k = 0; k < 30; ++k) {
        for (const char* kind : {"img", "mesh"}) {
            const int cell = 2 * k + (kind[0] == 'm' ? 1 : 0);
            regions += std::string(regions.empty() ? "" : ",") + R"({"name":")" + kind + std::to_string(k) +
                       R"(","x":)" + std::to_string(cell % 8 * 8) + R"(,"y":)" + std::to_string(cell / 8 * 8) +
                       R"(,"width":8,"height":8})";
        }
    }
    return R"({"name":"load","imagePath":"load.png","width":64,"height":64,"SubTexture":[)" + regions + "]}";
}

// The GL context, the page texture, the skeleton and atlas in the shared
// factory, and the effect every display copies; made once.
struct Stage {
    benchsupport::OffscreenGL gl;
    middleware::Texture2D* page = nullptr;
    renderer::EffectVariant* effect = nullptr;
    std::string armatureName;
    std::vector<std::string> animations;
    bool ok = false;

    Stage() {
        if (!gl.open(64, 64)) return;
        // The pools keep what 500 armatures hold.
        dragonBones::BaseObject::setMaxCount(0, 1u << 20);
        page = new middleware::Texture2D();
        auto* native = new renderer::Texture2D();
        renderer::Texture::Options options;
        options.width = 64;
        options.height = 64;
        options.glFormat = GL_RGBA;
        native->init(renderer::DeviceGraphics::getInstance(), options);
        page->setNativeTexture(native);
        native->release();
        page->setPixelsWide(64);
        page->setPixelsHigh(64);
        EngineFactory* factory = EngineFactory::getFactory();
        dragonBones::DragonBonesData* data =
            factory->parseDragonBonesData(readFile(std::string(SKELETON_BASE) + ".json").c_str(), "load");
        if (data == nullptr || factory->parseTextureAtlasData(atlasJson().c_str(), page, "load") == nullptr) return;
        armatureName = data->armatureNames[0];
        animations = factory->getArmatureData(armatureName, "load")->animationNames;
        effect = new renderer::EffectVariant();
        ok = true;
    }
};

Stage* stage() {
    static Stage* s = new Stage();
    return s->ok ? s : nullptr;
}

// D displays on their own nodes with a custom assembler each.
class Displays {
public:
    Displays(int count, bool cached) {
        for (int i = 0; i < count; ++i) {
            auto* node = new renderer::NodeProxy(0, static_cast<uint64_t>(i), "", "");
            auto* assembler = new renderer::CustomAssembler();
            node->setAssembler(assembler);
            assembler->release();
            _nodes.push_back(node);
            const std::string& animation = stage()->animations[0];
            if (cached) {
                auto* display =
                    new dragonBones::EngineArmatureCacheDisplay(stage()->armatureName, "load", "load", true);
                display->bindNodeProxy(node);
                display->setEffect(stage()->effect);
                display->playAnimation(animation, 0);
                display->beginSchedule();
                _cached.push_back(display);
            } else {
                dragonBones::EngineArmatureDisplay* display =
                    EngineFactory::getFactory()->buildArmatureDisplay(stage()->armatureName, "load");
                display->retain();
                display->bindNodeProxy(node);
                display->setEffect(stage()->effect);
                EngineFactory::getFactory()->add(display->getArmature());
                display->getArmature()->getAnimation()->play(animation, 0);
                _live.push_back(display);
            }
        }
    }
    ~Displays() {
        for (auto* display : _cached) {
            display->stopSchedule();
            display->release();
        }
        for (auto* display : _live) {
            display->dispose();
            display->release();
        }
        for (auto* node : _nodes) node->release();
        EngineFactory::getFactory()->update(0); // the disposed armatures go back to their pools
        dragonBones::ArmatureCacheMgr::destroyInstance();
        drainAutoreleasePool();
    }

private:
    std::vector<renderer::NodeProxy*> _nodes;
    std::vector<dragonBones::EngineArmatureDisplay*> _live;
    std::vector<dragonBones::EngineArmatureCacheDisplay*> _cached;
};

void frame() {
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(kDt);
    manager->render(kDt);
    drainAutoreleasePool();
    gl::Finish();
}

// The format-5 vertex and index bytes a frame of `count` displays writes:
// one display's, measured alone (a larger frame spans buffer pairs, whose
// write positions restart).
std::pair<size_t, size_t> frameBytes(int count) {
    Displays one(1, true);
    for (int i = 0; i < 240; ++i) frame();
    middleware::MeshBuffer* mesh = MiddlewareManager::getInstance()->getMeshBuffer(5);
    const auto n = static_cast<size_t>(count);
    return {mesh->getVertexData().getWritePos() * n, mesh->getIndexData().getWritePos() * n};
}

void report(benchmark::State& state, int displays, size_t allocations, size_t bytes) {
    state.counters["displays"] = displays;
    state.counters["time_per_display"] =
        benchmark::Counter(displays, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["displays_per_16.7ms"] =
        benchmark::Counter(displays * 0.0167, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
    state.counters["allocs_per_frame"] =
        state.iterations() != 0 ? double(allocations) / double(state.iterations()) : 0.0;
}

void runFrames(benchmark::State& state, bool cached) {
    if (stage() == nullptr) {
        state.SkipWithError("no GL context or skeleton");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto bytes = frameBytes(count);
    Displays displays(count, cached);
    // Warm-up: every frame of the cache made, buffers and pools at size.
    for (int i = 0; i < 240; ++i) frame();
    const size_t before = allocationCount();
    for (auto _ : state) frame();
    report(state, count, allocationCount() - before, bytes.first + bytes.second);
}

void BM_RealTimeFrame(benchmark::State& state) { runFrames(state, false); }
void BM_CachedFrame(benchmark::State& state) { runFrames(state, true); }

// The same frame's bytes copied with memcpy and uploaded the same way: one
// vertex and one index upload (a frame that fits one buffer pair), GL
// buffers made once.
void BM_RenderFloor(benchmark::State& state) {
    if (stage() == nullptr) {
        state.SkipWithError("no GL context or skeleton");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto bytes = frameBytes(count);
    std::vector<uint8_t> vertexSource(bytes.first, 1), vertexStaging(bytes.first), indexSource(bytes.second, 2),
        indexStaging(bytes.second);
    GLuint vb = 0, ib = 0;
    gl::GenBuffers(1, &vb);
    gl::GenBuffers(1, &ib);
    gl::BindBuffer(GL_ARRAY_BUFFER, vb);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(65535 * 20), nullptr, GL_DYNAMIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexStaging.size()), nullptr, GL_DYNAMIC_DRAW);
    const size_t before = allocationCount();
    for (auto _ : state) {
        std::memcpy(vertexStaging.data(), vertexSource.data(), vertexSource.size());
        std::memcpy(indexStaging.data(), indexSource.data(), indexSource.size());
        benchmark::ClobberMemory();
        // Larger frames go up in pair-sized pieces, as the mesh buffer sends them.
        for (size_t offset = 0; offset < vertexStaging.size(); offset += 65535 * 20) {
            const size_t size = std::min<size_t>(65535 * 20, vertexStaging.size() - offset);
            gl::BindBuffer(GL_ARRAY_BUFFER, vb);
            gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), vertexStaging.data() + offset);
        }
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexStaging.size()),
                          indexStaging.data());
        gl::Finish();
    }
    report(state, count, allocationCount() - before, bytes.first + bytes.second);
    gl::DeleteBuffers(1, &vb);
    gl::DeleteBuffers(1, &ib);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t displays : benchsmoke::pick<std::vector<int64_t>>({10}, {10, 100, 500})) b->Arg(displays);
    b->ArgName("displays")->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RealTimeFrame)->Apply(sizes);
BENCHMARK(BM_CachedFrame)->Apply(sizes);
BENCHMARK(BM_RenderFloor)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
