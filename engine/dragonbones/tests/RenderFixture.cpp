/*
 * Generates skeleton and atlas JSON, feeds it to the engine's global factory, and reads back what
 * was drawn from the shared mesh buffer. A test calls show() to parse, build and attach a display,
 * draws a frame, then inspects vertices, indices and draw ranges. hide() undoes a show() so
 * another can follow under the same "rig" name. Teardown runs it first, while the factory still
 * exists.
 */
#include "engine/dragonbones/tests/RenderFixture.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <cstring>

namespace dbtest {

std::string skeletonJson(const std::vector<SlotSpec>& slots, const std::string& extraSlots,
                         const std::string& extraSkin, const std::string& extraArmatures) {
    std::string bones = R"({"name":"root"})", slotList, skin;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // The index ties the parts together: for k = 1, bone "b1" sits at x = 10 under root, and
        // slot "s1" hangs on it with a skin entry of the same name.
        const std::string n = std::to_string(k);
        bones += R"(,{"name":"b)" + n + R"(","parent":"root","transform":{"x":)" + std::to_string(10 * k) + "}}";
        slotList += std::string(k ? "," : "") + R"({"name":"s)" + n + R"(","parent":"b)" + n + R"(","blendMode":")" +
                    slots[k].blendMode + "\"" + slots[k].extra + "}";
        const std::string display =
            slots[k].display.empty() ? std::string(R"({"name":")") + slots[k].region + "\"}" : slots[k].display;
        skin += std::string(k ? "," : "") + R"({"name":"s)" + n + R"(","display":[)" + display + "]}";
    }
    // Adds a comma only between two non-empty lists: "A" and "" give "A", "A" and "B" give "A,B".
    // Extra lists must therefore come without a leading or trailing comma.
    const auto join = [](const std::string& a, const std::string& b) {
        return a.empty() || b.empty() ? a + b : a + "," + b;
    };
    slotList = join(slotList, extraSlots);
    skin = join(skin, extraSkin);
    return R"({"name":"rig","version":"5.5","frameRate":60,"armature":[{"name":"main","bone":[)" + bones +
           R"(],"slot":[)" + slotList + R"(],"skin":[{"name":"","slot":[)" + skin +
           R"(]}],"animation":[{"name":"idle","duration":6}]})" + (extraArmatures.empty() ? "" : ",") + extraArmatures +
           "]}";
}

// Each page carries the atlas name "rig" and differs only in its region and image, so both can be
// parsed under one name.
std::string atlasJson(const char* region) {
    return std::string(R"({"name":"rig","imagePath":")") + region + R"(.png","width":16,"height":16,"SubTexture":[)" +
           R"({"name":")" + region + R"(","x":0,"y":0,"width":4,"height":4}]})";
}

void DragonBonesRenderTest::SetUp() {
    MiddlewareDrawTest::SetUp();
    // A fatal failure in the base only returns from its own SetUp, so it is checked here. The
    // factory then stays null, which hide() allows for.
    if (HasFatalFailure()) return;
    factory = dragonBones::EngineFactory::getFactory();
}

void DragonBonesRenderTest::hide() {
    if (display != nullptr) display->dispose();
    display = nullptr;
    if (factory != nullptr) {
        // This must come before clear(true): the armatures refer to the parsed data that clear()
        // disposes.
        factory->update(0); // the disposed armatures go back to the pool
        factory->clear(true);
    }
}

void DragonBonesRenderTest::TearDown() {
    hide();
    // Only after hide(), which still uses the factory. The pool is emptied once the factory and
    // the autoreleased objects have let go, and the base fixture, set up first, is torn down last.
    dragonBones::EngineFactory::destroyFactory();
    engine::drainAutoreleasePool();
    dragonBones::BaseObject::clearPool();
    MiddlewareDrawTest::TearDown();
}

dragonBones::EngineArmatureDisplay* DragonBonesRenderTest::show(const std::string& skeleton,
                                                                const std::string& armature) {
    // These checks don't stop the test; only a failed build ends early, with null, so callers that
    // use the result should expect that.
    EXPECT_NE(factory->parseDragonBonesData(skeleton.c_str(), "rig"), nullptr);
    EXPECT_NE(factory->parseTextureAtlasData(atlasJson("red").c_str(), pageA->texture, "rig"), nullptr);
    EXPECT_NE(factory->parseTextureAtlasData(atlasJson("blue").c_str(), pageB->texture, "rig"), nullptr);
    display = factory->buildArmatureDisplay(armature, "rig");
    EXPECT_NE(display, nullptr);
    if (display == nullptr) return nullptr;
    display->bindNodeProxy(holder);
    display->setEffect(effect);
    // Puts the armature on the factory's clock, so that updates advance its animation.
    factory->add(display->getArmature());
    return display;
}

Vertex DragonBonesRenderTest::vertex(std::size_t v) {
    Vertex out;
    // A vertex takes 20 bytes: four floats (16) and four colour bytes. Vertex 2 thus starts at
    // byte 40. The index isn't checked, so keep it below vertexCount().
    std::memcpy(&out, mesh()->getVertexData().getBuffer() + v * 20, 20);
    return out;
}

std::vector<uint16_t> DragonBonesRenderTest::indices() {
    const auto& ib = mesh()->getIndexData();
    // The write position counts bytes and an index takes two, so 12 bytes written give 6 indices.
    std::vector<uint16_t> out(ib.getWritePos() / 2);
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!out.empty()) std::memcpy(out.data(), ib.getBuffer(), out.size() * 2);
    return out;
}

std::vector<std::pair<int32_t, int32_t>> DragonBonesRenderTest::ranges() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (std::size_t ia = 0; ia < assembler->getIACount(); ++ia) {
        out.emplace_back(assembler->getIA(ia)->getStart(), assembler->getIA(ia)->getCount());
    }
    return out;
}

} // namespace dbtest
