#pragma once

// Skeleton displays drawn through the render flow on one node with a custom
// assembler, over a two-page atlas whose pages have GL textures.
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/middleware/tests/support/MiddlewareDrawTest.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/SkeletonRenderer.h"
#include "engine/spine/runtime/spine.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace spinetest {

// Two pages; each region is 4 x 4 about its attachment's x, so the slot at
// x = 10 k has vertices with x in 10 k - 2 .. 10 k + 2.
extern const char* const kTwoPageAtlas;

// `slots` slots on the root, slot k showing a region at x = 10 k: slot 2
// adds, slot 3 is on the second page. Extra slots and skin entries follow.
std::string skeletonJson(int slots, const std::string& extraSlots = "", const std::string& extraSkin = "");

// Adds `field` to the slot that shows `attachment`.
void addToSlot(std::string& json, const std::string& attachment, const std::string& field);

// The skeleton with three animations: "move" slides the root 60 to the
// right over 0.5 s (30 frames of 1/60 s), "spin" turns it by 90 degrees over
// 0.25 s, "long" lasts 200 s.
std::string withAnimations(const std::string& json);

class SpineRenderTest : public middlewaretest::MiddlewareDrawTest {
protected:
    SpineRenderTest() : MiddlewareDrawTest(1, "skeleton") {}
    void SetUp() override;
    void TearDown() override;
    // The data of that skeleton over the atlas, kept for the test.
    spine::SkeletonData* read(const std::string& json, const std::string& atlasText = kTwoPageAtlas);
    // A display of that skeleton on the node.
    spine::SkeletonRenderer* show(const std::string& json);

    engine::middleware::MeshBuffer* mesh(int format = 5) {
        return engine::middleware::MiddlewareManager::getInstance()->getMeshBuffer(format);
    }
    size_t vertexBytes(int format = 5) { return static_cast<size_t>(format) * 4; }
    const uint8_t* vertex(size_t v, int format = 5) {
        return mesh(format)->getVertexData().getBuffer() + v * vertexBytes(format);
    }
    float x(size_t v, int format = 5);
    // The slots whose vertices the frame's index ranges reach.
    std::set<int> drawnSlots(int format = 5);
    // The frame's debug records up to and with their terminator.
    std::vector<float> debugFloats();

    bool withoutPageB = false;
    spine::EngineTextureLoader textures;
    spine::Atlas* atlas = nullptr;
    spine::AttachmentLoader* loader = nullptr;
    spine::SkeletonData* data = nullptr;
    spine::SkeletonRenderer* display = nullptr;
};

} // namespace spinetest
