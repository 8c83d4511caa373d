#pragma once

// Armatures built by the engine's factory and drawn through the render flow
// into the shared mesh buffer: a GL context, a node with a custom assembler,
// and two atlas pages with GL textures.
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/middleware/tests/support/MiddlewareDrawTest.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbtest {

using middlewaretest::PageTexture;

// One slot of a generated skeleton: on its own bone at x = 10 k, showing the
// 4 x 4 region "red" (page a) or "blue" (page b).
struct SlotSpec {
    SlotSpec(const char* regionName = "red", const char* mode = "normal", std::string extraKeys = "",
             std::string displayJson = "")
        : region(regionName), blendMode(mode), extra(std::move(extraKeys)), display(std::move(displayJson)) {}
    const char* region;
    const char* blendMode;
    // Extra keys of the slot, such as a colour.
    std::string extra;
    // The display in place of the region's image.
    std::string display;
};

// A skeleton "rig" with armature "main" of those slots and an animation
// "idle"; `extraSlots` and `extraSkin` join the slot and skin lists,
// `extraArmatures` the armature list.
std::string skeletonJson(const std::vector<SlotSpec>& slots, const std::string& extraSlots = "",
                         const std::string& extraSkin = "", const std::string& extraArmatures = "");
// The atlas of one page: its region of 4 x 4 at (0, 0) on a 16 x 16 image.
std::string atlasJson(const char* region);

// A render vertex as the mesh buffer holds it.
struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

class DragonBonesRenderTest : public middlewaretest::MiddlewareDrawTest {
protected:
    DragonBonesRenderTest() : MiddlewareDrawTest(8, "armature") {}
    void SetUp() override;
    void TearDown() override;

    // Parses the skeleton and both pages under "rig" and builds "main" onto
    // the node, on the global clock.
    dragonBones::EngineArmatureDisplay* show(const std::string& skeleton, const std::string& armature = "main");
    // Disposes the display and empties the factory, for the next show().
    void hide();

    engine::middleware::MeshBuffer* mesh() {
        return engine::middleware::MiddlewareManager::getInstance()->getMeshBuffer(5);
    }
    std::size_t vertexCount() { return mesh()->getVertexData().getWritePos() / 20; }
    Vertex vertex(std::size_t v);
    std::vector<uint16_t> indices();
    // Per input assembler: (start, count).
    std::vector<std::pair<int32_t, int32_t>> ranges();

    dragonBones::EngineFactory* factory = nullptr;
    dragonBones::EngineArmatureDisplay* display = nullptr;
};

} // namespace dbtest
