// DragonBones displays in the middleware manager's frame: D displays of the
// load benchmark's generated skeleton (60 bones, 30 slots, half of them
// meshes) playing on their own nodes, either real time (each its armature,
// advanced and drawn every frame) or cached (one shared frame cache, every
// display replaying it). A frame is the manager's update and render pass
// with the uploads of the format-5 buffers, then glFinish (llvmpipe).
// BM_RenderFloor copies the same frame's bytes with memcpy and makes the
// same uploads. Reported: time per display, displays per 16.7 ms, bytes per
// frame and heap allocations per frame after warm-up.
#include "bench/MiddlewareFrames.h"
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

namespace {

using namespace engine;
using dragonBones::EngineFactory;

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
        page = middlewareframes::makePage(64);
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

MIDDLEWARE_FRAME_BENCHMARKS(Displays, stage() != nullptr);

} // namespace

BENCHMARK_MAIN();
