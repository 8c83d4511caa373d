/*
 * Generates skeleton texts whose slots can be told apart by position, shows them on the node and
 * reads back what a frame wrote. A test calls show(), which reads the text into atlas, loader and
 * data and binds a display to the node; after a frame the readers take vertices and indices from
 * the shared mesh buffers, or the display's debug array. The fixture's members own all that was
 * made, so a test calls read() or show() once.
 */
#include "engine/spine/tests/SpineRenderFixture.h"

#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <cstring>

using engine::middleware::MiddlewareManager;

namespace spinetest {

const char* const kTwoPageAtlas = "\na.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                  "red\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n"
                                  "  index: -1\n"
                                  "\nb.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                  "blue\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n"
                                  "  index: -1\n";

// With two slots, s0 shows a0 at x = 0 and s1 shows a1 at x = 10. The extras are pasted straight
// after the generated entries, so each must start with a comma when there is at least one slot.
std::string skeletonJson(int slots, const std::string& extraSlots, const std::string& extraSkin) {
    std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root", "length": 5}], "slots": [)";
    std::string skin;
    for (int k = 0; k < slots; ++k) {
        const std::string n = std::to_string(k);
        json += std::string(k ? "," : "") + R"({"name": "s)" + n + R"(", "bone": "root", "attachment": "a)" + n +
                (k == 2 ? R"(", "blend": "additive"})" : "\"}");
        skin += std::string(k ? "," : "") + R"("s)" + n + R"(": {"a)" + n + R"(": {"path": ")" +
                (k == 3 ? "blue" : "red") + R"(", "x": )" + std::to_string(10 * k) + R"(, "width": 4, "height": 4}})";
    }
    return json + extraSlots + R"(], "skins": [{"name": "default", "attachments": {)" + skin + extraSkin + "}}]}";
}

void addToSlot(std::string& json, const std::string& attachment, const std::string& field) {
    const std::string key = "\"attachment\": \"" + attachment + "\"";
    // The quotes are part of the key, so "a1" does not match "a10". The attachment must be in the
    // text; the first slot showing it gets the field.
    json.insert(json.find(key) + key.size(), ", " + field);
}

std::string withAnimations(const std::string& json) {
    // Cuts off the brace that closes the whole object and closes it again after the animations, so
    // the text must end in that brace with nothing behind it.
    return json.substr(0, json.size() - 1) + R"(, "animations": {
        "move": {"bones": {"root": {"translate": [{"x": 0}, {"time": 0.5, "x": 60}]}}},
        "spin": {"bones": {"root": {"rotate": [{"angle": 0}, {"time": 0.25, "angle": 90}]}}},
        "long": {"bones": {"root": {"translate": [{"x": 0}, {"time": 200, "x": 1}]}}}}})";
}

void SpineRenderTest::SetUp() {
    MiddlewareDrawTest::SetUp();
    // A fatal failure in the base only returns from the base's SetUp, so it is tested again here.
    if (HasFatalFailure()) return;
    // The flag for the second page is read at each request, so a test may set it any time before
    // the atlas is read.
    spine::setTextureProvider([this](const char* name) -> engine::middleware::Texture2D* {
        if (std::string(name) == "a.png") return pageA->texture;
        if (std::string(name) == "b.png" && !withoutPageB) return pageB->texture;
        return nullptr;
    });
}

void SpineRenderTest::TearDown() {
    // Users go before what they use: the display before its data, the data before the loader that
    // made its attachments, the loader before its atlas. The provider captures this fixture and is
    // taken out last.
    if (display != nullptr) display->release();
    delete data;
    delete loader;
    delete atlas;
    spine::setTextureProvider(nullptr);
    MiddlewareDrawTest::TearDown();
}

spine::SkeletonData* SpineRenderTest::read(const std::string& json, const std::string& atlasText) {
    atlas = new spine::Atlas(atlasText.c_str(), static_cast<int>(atlasText.size()), "", &textures, true);
    EXPECT_TRUE(atlas->getError().isEmpty()) << atlas->getError().buffer();
    loader = new spine::EngineAtlasAttachmentLoader(atlas);
    spine::SkeletonJson reader(loader);
    data = reader.readSkeletonData(json.c_str());
    EXPECT_NE(data, nullptr) << reader.getError().buffer();
    return data;
}

spine::SkeletonRenderer* SpineRenderTest::show(const std::string& json) {
    display = new spine::SkeletonRenderer(read(json));
    display->bindNodeProxy(holder);
    display->setEffect(effect);
    return display;
}

float SpineRenderTest::x(size_t v, int format) {
    float f;
    std::memcpy(&f, vertex(v, format), 4);
    return f;
}

std::set<int> SpineRenderTest::drawnSlots(int format) {
    std::set<int> slots;
    auto& ib = mesh(format)->getIndexData();
    for (size_t ia = 0; ia < assembler->getIACount(); ++ia) {
        const auto* record = assembler->getIA(ia);
        for (int32_t k = 0; k < record->getCount(); ++k) {
            uint16_t index;
            std::memcpy(&index, ib.getBuffer() + (record->getStart() + k) * 2, 2);
            // Slot 3 has vertices at x = 28 and 32; adding 2.5 and dividing by 10 gives 3.05 and
            // 3.45, both cut to 3. This holds only while the bones leave the slots at their setup
            // positions.
            slots.insert(static_cast<int>((x(index, format) + 2.5f) / 10));
        }
    }
    return slots;
}

std::vector<float> SpineRenderTest::debugFloats() {
    se::Object* array = display->getDebugData();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    EXPECT_TRUE(array != nullptr && array->getTypedArrayData(&bytes, &length));
    std::vector<float> out;
    auto next = [&]() {
        float f = 0;
        // Reading past the end gives 0, which is still appended, so a cut-off record cannot make
        // the loop below run over the buffer.
        if (bytes != nullptr && (out.size() + 1) * 4 <= length) std::memcpy(&f, bytes + out.size() * 4, 4);
        out.push_back(f);
        return f;
    };
    // A record is a nonzero number, a count and that many floats, so 1, 2, x, y, 0 comes back as
    // five floats. The closing 0 is kept because next() appends before the test.
    while (out.size() * 4 < length && next() != 0) {
        const auto count = static_cast<size_t>(next());
        for (size_t k = 0; k < count; ++k) next();
    }
    return out;
}

} // namespace spinetest
