// Spine displays in the middleware manager's frame: D displays of the load
// benchmark's generated skeleton (100 bones, 40 slots, weighted meshes)
// playing on their own nodes, either real time (each its skeleton and
// animation state, advanced and drawn every frame) or cached (one shared
// frame cache, every display replaying it). A frame is the manager's update
// and render pass with the uploads of the format-5 buffers, then glFinish
// (llvmpipe). BM_RenderFloor copies the same frame's bytes with memcpy and
// makes the same uploads. Reported: time per display, displays per 16.7 ms,
// bytes per frame and heap allocations per frame after warm-up.
#include "bench/BareScriptEngine.h"
#include "bench/MiddlewareFrames.h"
#include "bench/OffscreenGL.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/SkeletonAnimation.h"
#include "engine/spine/SkeletonCache.h"
#include "engine/spine/SkeletonCacheAnimation.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/runtime/spine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace engine;

const char kUuid[] = "generated";

std::string readData(const char* name) {
    std::ifstream in(std::string(SPINE_BENCH_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The GL context, the script engine that owns the nodes' arrays, the page
// texture, the skeleton data registered in the shared manager, and the
// effect every display copies; made once.
struct Stage {
    benchsupport::OffscreenGL gl;
    middleware::Texture2D* page = nullptr;
    renderer::EffectVariant* effect = nullptr;
    std::string animation;
    bool ok = false;

    Stage() {
        if (!gl.open(64, 64)) return;
        se::ScriptEngine* engine = benchsupport::startBareScriptEngine();
        engine->evalString(flowtest::nodeUnitScript());
        engine->evalString("var units = [];");
        page = middlewareframes::makePage(1024);
        const std::string json = readData("generated.json"), atlasText = readData("generated.atlas");
        middleware::Texture2D* pageTexture = page;
        spine::setTextureProvider([pageTexture](const char*) { return pageTexture; });
        static spine::EngineTextureLoader textures;
        auto* atlas = new spine::Atlas(atlasText.c_str(), static_cast<int>(atlasText.size()), "", &textures, true);
        spine::setTextureProvider(nullptr);
        auto* loader = new spine::EngineAtlasAttachmentLoader(atlas);
        spine::SkeletonJson reader(loader);
        spine::SkeletonData* data = reader.readSkeletonData(json.c_str(), static_cast<int>(json.size()));
        if (data == nullptr) return;
        animation = data->getAnimations()[0]->getName().buffer();
        spine::SkeletonDataMgr::getInstance()->registerData(kUuid, data, atlas, loader, {});
        effect = new renderer::EffectVariant();
        ok = true;
    }
};

Stage* stage() {
    static Stage* s = new Stage();
    return s->ok ? s : nullptr;
}

// D displays on their own root nodes (a display draws only on a node with
// its arrays) with a custom assembler each.
class Displays {
public:
    Displays(int count, bool cached) {
        se::AutoHandleScope scope;
        _pool = std::make_unique<renderer::NodeMemPool>();
        se::ScriptEngine::getInstance()->evalString(("units[0] = makeUnit(" + std::to_string(count) + ");").c_str());
        flowtest::attachUnitArrays(*_pool, 0, [this](const char* name) { return array(name); });
        renderer::UnitNode* unit = _pool->getUnit(0);
        for (int i = 0; i < count; ++i) {
            auto* parent =
                reinterpret_cast<uint32_t*>(unit->getRecord(renderer::UnitNode::PARENT, static_cast<size_t>(i)));
            parent[0] = parent[1] = 0xFFFFFFFF;
            auto* node = new renderer::NodeProxy(0, static_cast<uint64_t>(i), "", "");
            node->notifyUpdateParent();
            auto* assembler = new renderer::CustomAssembler();
            node->setAssembler(assembler);
            assembler->release();
            _nodes.push_back(node);
            if (cached) {
                auto* display = new spine::SkeletonCacheAnimation(kUuid, true);
                display->setAnimation(stage()->animation, true);
                show(display, node, &_cached);
            } else {
                auto* display = new spine::SkeletonAnimation();
                display->initWithUUID(kUuid);
                display->setAnimation(0, stage()->animation, true);
                show(display, node, &_live);
            }
        }
    }
    ~Displays() {
        stop(_cached);
        stop(_live);
        for (auto* node : _nodes) node->release();
        spine::SkeletonCacheMgr::destroyInstance();
        drainAutoreleasePool();
        _pool.reset();
        se::AutoHandleScope scope;
        se::ScriptEngine::getInstance()->evalString("units = [];");
        _arrays.clear();
    }

private:
    se::Object* array(const char* name) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString((std::string("units[0].") + name).c_str(), -1, &value);
        _arrays.push_back(value);
        return value.isObject() ? value.toObject() : nullptr;
    }
    template <typename Display>
    static void stop(const std::vector<Display*>& displays) {
        for (Display* display : displays) {
            display->stopSchedule();
            display->release();
        }
    }
    template <typename Display>
    static void show(Display* display, renderer::NodeProxy* node, std::vector<Display*>* into) {
        display->bindNodeProxy(node);
        display->setEffect(stage()->effect);
        display->beginSchedule();
        into->push_back(display);
    }
    std::unique_ptr<renderer::NodeMemPool> _pool;
    std::vector<se::Value> _arrays;
    std::vector<renderer::NodeProxy*> _nodes;
    std::vector<spine::SkeletonAnimation*> _live;
    std::vector<spine::SkeletonCacheAnimation*> _cached;
};

MIDDLEWARE_FRAME_BENCHMARKS(Displays, stage() != nullptr);

} // namespace

BENCHMARK_MAIN();
