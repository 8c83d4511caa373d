/*
 * Supplies the inputs the display tests share: an atlas text and a skeleton text written to fit
 * each other, since the skeleton's attachments "red" and "blue" name the atlas's regions. The
 * atlas text becomes an atlas with a loader of the caller's choice. Textures handed to such a
 * loader record their sampler settings and check on destruction that no reference was left behind.
 */
#include "engine/spine/tests/SpineFixtures.h"

#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

namespace spinetest {

const char* const kTinyAtlas = "\ntiny.png\nsize: 16,16\nformat: RGBA8888\nfilter: MipMap,Nearest\nrepeat: x\n"
                               "red\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n"
                               "  index: -1\n"
                               "blue\n  rotate: false\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n"
                               "  index: -1\n";

// The mesh has 12 uv numbers and 12 vertex numbers, so the reader takes its vertices as plain x, y
// pairs without bone weights: six points, joined by four triangles.
const char* const kTinySkeleton = R"({
  "skeleton": { "spine": "3.8.99" },
  "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 10, "x": 5, "rotation": 90 } ],
  "slots": [
    { "name": "body", "bone": "root", "attachment": "red" },
    { "name": "hand", "bone": "arm", "attachment": "blue" },
    { "name": "box", "bone": "root", "attachment": "box" }
  ],
  "skins": [ { "name": "default", "attachments": {
    "body": { "red": { "width": 8, "height": 8 } },
    "hand": { "blue": { "type": "mesh", "uvs": [ 0, 0, 1, 0, 1, 0.5, 1, 1, 0, 1, 0, 0.5 ],
                        "triangles": [ 0, 1, 2, 0, 2, 5, 5, 2, 3, 5, 3, 4 ],
                        "vertices": [ 0, 0, 4, 0, 4, 2, 4, 4, 0, 4, 0, 2 ], "hull": 6 } },
    "box": { "box": { "type": "boundingbox", "vertexCount": 3, "vertices": [ 0, 0, 50, 0, 0, 50 ] } }
  } } ]
})";

bool isLive(const CountingExtension& extension, void* p) { return extension.live.count(p) != 0; }

spine::Atlas* makeAtlas(const std::string& text, spine::TextureLoader* loader) {
    return new spine::Atlas(text.data(), static_cast<int>(text.size()), "", loader, true);
}

TestTexture::TestTexture(int wide, int high, int index) : texture(new engine::middleware::Texture2D()) {
    texture->setPixelsWide(wide);
    texture->setPixelsHigh(high);
    texture->setRealTextureIndex(index);
    // The callback holds this object's address, so a TestTexture must stay where it was built
    // while its texture is in use.
    texture->setTexParamCallback([this](int32_t real, uint32_t min, uint32_t mag, uint32_t s, uint32_t t) {
        params.push_back({static_cast<uint32_t>(real), min, mag, s, t});
    });
}

TestTexture::~TestTexture() {
    // Only the constructor's reference may remain, so atlases and loaders must go before the
    // TestTexture does.
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "a loader kept a texture";
    texture->release();
}

} // namespace spinetest
