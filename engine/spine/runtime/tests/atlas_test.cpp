// The 3.8-era atlas text: positional pages and regions, the page hook, UVs,
// and what makes an atlas fail.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

using namespace spine;
using spinetest::SpineTest;

namespace {

using AtlasTest = SpineTest;

// The blank line before page.png opens the page. The region lies turned, so its 10 by 20 image
// covers 20 by 10 pixels of the page.
const char* kRotated = "\npage.png\nsize: 64,32\nformat: RGBA8888\nfilter: MipMap,Nearest\nrepeat: x\n"
                       "r\n  rotate: true\n  xy: 2, 4\n  size: 10, 20\n  orig: 10, 20\n  offset: 0, 0\n  index: -1\n";

// Returns an atlas the caller must delete. The empty directory leaves page paths as the bare names
// in the text. An atlas deleted later unloads its textures through the loader, so the loader has
// to outlive it; the tests declare the loader first for that reason.
Atlas* makeAtlas(const std::string& text, TextureLoader* loader = nullptr, bool create = true) {
    return new Atlas(text.data(), static_cast<int>(text.size()), "", loader, create);
}

TEST_F(AtlasTest, RotatedRegionUVsAndPageHeader) {
    std::unique_ptr<Atlas> atlas(makeAtlas(kRotated));
    ASSERT_TRUE(atlas->getError().isEmpty()) << spinetest::str(atlas->getError());
    // Fatal check, because the next line indexes the first page.
    ASSERT_EQ(atlas->getPages().size(), 1u);
    AtlasPage* page = atlas->getPages()[0];
    EXPECT_EQ(spinetest::str(page->name), "page.png");
    EXPECT_EQ(page->width, 64);
    EXPECT_EQ(page->height, 32);
    EXPECT_EQ(page->minFilter, TextureFilter_MipMap);
    EXPECT_EQ(page->magFilter, TextureFilter_Nearest);
    // "repeat: x" repeats along u only, and v keeps clamping to the edge.
    EXPECT_EQ(page->uWrap, TextureWrap_Repeat);
    EXPECT_EQ(page->vWrap, TextureWrap_ClampToEdge);
    AtlasRegion* r = atlas->findRegion("r");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->rotate);
    // "rotate: true" is stored as 90 degrees as well as the flag.
    EXPECT_EQ(r->degrees, 90);
    // The turned region swaps its width and height on the page: u = 2/64, v = 4/32, u2 = (2 +
    // 20)/64 and v2 = (4 + 10)/32. Without the swap u2 would be 12/64.
    EXPECT_FLOAT_EQ(r->u, 0.03125f);
    EXPECT_FLOAT_EQ(r->v, 0.125f);
    EXPECT_FLOAT_EQ(r->u2, 0.34375f);
    EXPECT_FLOAT_EQ(r->v2, 0.4375f);
    EXPECT_EQ(r->page, page);
    EXPECT_EQ(atlas->findRegion("missing"), nullptr);
}

TEST_F(AtlasTest, SplitsPadsAndTheFixtureAtlas) {
    std::unique_ptr<Atlas> atlas(makeAtlas(spinetest::readFixture("full.atlas")));
    ASSERT_TRUE(atlas->getError().isEmpty()) << spinetest::str(atlas->getError());
    EXPECT_EQ(atlas->getRegions().size(), 3u);
    AtlasRegion* skin = atlas->findRegion("skin");
    ASSERT_NE(skin, nullptr);
    // Both sizes are fatal checks because elements of the two lists are read below.
    ASSERT_EQ(skin->splits.size(), 4u);
    ASSERT_EQ(skin->pads.size(), 4u);
    EXPECT_EQ(skin->splits[3], 3);
    EXPECT_EQ(skin->pads[0], 1);
    EXPECT_EQ(skin->originalWidth, 20);
    EXPECT_EQ(skin->originalHeight, 18);
    EXPECT_EQ(skin->offsetX, 3);
    EXPECT_EQ(skin->offsetY, 1);
    EXPECT_EQ(skin->index, -1);
    // The region's right edge is at pixel 52 and its bottom edge at pixel 18 of a 64 by 32 page.
    EXPECT_FLOAT_EQ(skin->u2, 52 / 64.0f);
    EXPECT_FLOAT_EQ(skin->v2, 18 / 32.0f);
}

// The hook sees each page once, after its header and before its regions, and
// a size it sets is the one the regions' UVs use. Each page's texture is
// unloaded once when the atlas goes.
TEST_F(AtlasTest, PageHookRunsBeforeRegionsAndUnloadsOncePerPage) {
    // The blank line ends region r and opens a second page, which has no size line.
    std::string text = std::string(kRotated) + "\nsecond.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: xy\n" +
                       "q\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: 3\n";
    spinetest::RecordingTextureLoader loader;
    // The second page depends on this replacement size: a page still without a size after the hook
    // is an error, as the malformed cases show.
    loader.replaceWidth = 128;
    loader.replaceHeight = 64;
    // A raw pointer, since the test deletes the atlas itself and then looks at what the loader
    // unloaded.
    auto* atlas = makeAtlas(text, &loader);
    ASSERT_TRUE(atlas->getError().isEmpty()) << spinetest::str(atlas->getError());
    ASSERT_EQ(loader.loaded.size(), 2u);
    EXPECT_EQ(loader.loaded[0].path, "page.png");
    // The loader recorded the header's width, before its own 128 replaced it.
    EXPECT_EQ(loader.loaded[0].width, 64);
    // The older layout without a size line: the page arrives at the hook as 0 by 0.
    EXPECT_EQ(loader.loaded[1].width, 0);
    EXPECT_EQ(loader.loaded[1].uWrap, TextureWrap_Repeat);
    EXPECT_EQ(loader.loaded[1].vWrap, TextureWrap_Repeat);
    AtlasRegion* r = atlas->findRegion("r");
    // Divided by the hook's 128 by 64, not the header's 64 by 32: v2 is 14/64 = 0.21875 instead of
    // 0.4375.
    EXPECT_FLOAT_EQ(r->u, 2 / 128.0f);
    EXPECT_FLOAT_EQ(r->v2, (4 + 10) / 64.0f);
    EXPECT_EQ(atlas->findRegion("q")->index, 3);
    // The renderer objects are read before the delete, because the pages go with the atlas. They
    // are only compared as pointers afterwards.
    void* first = atlas->getPages()[0]->getRendererObject();
    void* second = atlas->getPages()[1]->getRendererObject();
    delete atlas;
    ASSERT_EQ(loader.unloaded.size(), 2u);
    EXPECT_EQ(loader.unloaded[0], first);
    EXPECT_EQ(loader.unloaded[1], second);
}

TEST_F(AtlasTest, FilterNamesAndWithoutTextureCreation) {
    // A page with no regions is accepted, and an unrecognised filter name gives the Unknown value
    // instead of failing the atlas.
    std::string text = "\np.png\nsize: 4,4\nformat: Alpha\nfilter: MipMapLinearLinear,Bogus\nrepeat: y\n";
    spinetest::RecordingTextureLoader loader;
    // With creation off the loader is never called, even though one is passed.
    std::unique_ptr<Atlas> atlas(makeAtlas(text, &loader, false));
    EXPECT_TRUE(loader.loaded.empty());
    AtlasPage* page = atlas->getPages()[0];
    EXPECT_EQ(page->format, Format_Alpha);
    EXPECT_EQ(page->minFilter, TextureFilter_MipMapLinearLinear);
    EXPECT_EQ(page->magFilter, TextureFilter_Unknown);
    EXPECT_EQ(page->uWrap, TextureWrap_ClampToEdge);
    EXPECT_EQ(page->vWrap, TextureWrap_Repeat);
}

// Each malformed atlas keeps nothing, says why, and gives back the textures of
// the pages read before the fault.
TEST_F(AtlasTest, MalformedAtlasesKeepNothing) {
    // A valid 64 by 32 page; most cases append one faulty region to it.
    const std::string header = "\np.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    // Stops before the index line, so the text runs out while the region is still being read.
    const std::string region = "r\n  rotate: false\n  xy: 2, 2\n  size: 10, 10\n  orig: 10, 10\n  offset: 0, 0\n";
    // "what" labels the trace and "error" is a fragment the message must contain. In the
    // page-bounds cases, 60 + 10 = 70 passes the width of 64. The rotated one fails only because
    // its height of 20 runs along x: 50 + 20 = 70, where 50 + 4 would fit.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"newer layout", "\np.png\nsize: 64,32\nfilter: Linear,Linear\npma: true\nr\n  bounds: 0,0,4,4\n",
         "newer layout"},
        {"bounds line in a region", header + "r\n  bounds: 2, 2, 10, 10\n", "newer layout"},
        {"no size and no hook size", "\np.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n", "no size"},
        {"zero size", "\np.png\nsize: 0,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n", "no size"},
        {"region past the page",
         header + "r\n  rotate: false\n  xy: 60, 2\n  size: 10, 10\n  orig: 10, 10\n"
                  "  offset: 0, 0\n  index: -1\n",
         "outside its page"},
        {"rotated region past the page",
         header + "r\n  rotate: true\n  xy: 50, 2\n  size: 4, 20\n  orig: 4, 20\n"
                  "  offset: 0, 0\n  index: -1\n",
         "outside its page"},
        {"negative position",
         header + "r\n  rotate: false\n  xy: -1, 2\n  size: 10, 10\n  orig: 10, 10\n"
                  "  offset: 0, 0\n  index: -1\n",
         "outside its page"},
        {"not a number", header + "r\n  rotate: false\n  xy: 2x, 2\n", "not an integer"},
        {"odd rotation", header + "r\n  rotate: 45\n", "rotation"},
        {"truncated region", header + region, "ends inside"},
        {"line without colon", header + "r\n  rotate false\n", "key and values"},
        {"five values", header + "r\n  rotate: false\n  xy: 1,2,3,4,5\n", "key and values"},
        {"wrong value count", header + "r\n  rotate: false\n  xy: 1\n", "wrong number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh loader per case keeps the load and unload counts separate. Its replacement size
        // is left unset, so the hook cannot rescue the cases without a size.
        spinetest::RecordingTextureLoader loader;
        std::unique_ptr<Atlas> atlas(makeAtlas(c.text, &loader));
        EXPECT_EQ(atlas->getPages().size(), 0u);
        EXPECT_EQ(atlas->getRegions().size(), 0u);
        EXPECT_NE(spinetest::str(atlas->getError()).find(c.error), std::string::npos)
            << spinetest::str(atlas->getError());
        // The atlas is still alive here, so the textures were given back during construction, not
        // by the destructor. Cases that fail before any load compare 0 with 0.
        EXPECT_EQ(loader.unloaded.size(), loader.loaded.size());
    }
}

TEST_F(AtlasTest, FileAtlasJoinsTheDirectoryAndReportsAMissingFile) {
    spinetest::RecordingTextureLoader loader;
    // This constructor takes a path instead of text. The macro must be a string literal, since it
    // is joined to the file name at compile time.
    std::unique_ptr<Atlas> atlas(new Atlas(String(SPINE_FIXTURES "/full.atlas"), &loader));
    ASSERT_TRUE(atlas->getError().isEmpty()) << spinetest::str(atlas->getError());
    ASSERT_EQ(loader.loaded.size(), 1u);
    // The page name from the file is prefixed with the directory of the atlas path.
    EXPECT_EQ(loader.loaded[0].path, std::string(SPINE_FIXTURES) + "/full.png");
    // A file that cannot be read still yields an atlas object, and the failure shows only in its
    // error text, which includes the full path.
    std::unique_ptr<Atlas> missing(new Atlas(String(SPINE_FIXTURES "/nothing.atlas"), &loader));
    EXPECT_EQ(spinetest::str(missing->getError()),
              std::string("Unable to read atlas file: ") + SPINE_FIXTURES + "/nothing.atlas");
}

} // namespace
