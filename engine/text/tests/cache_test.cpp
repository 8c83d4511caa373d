// Label atlas cache: which labels share a font and atlas, and when a bundle
// is made again.
#include "TextTestSupport.h"

#include "engine/host/FileUtils.h"
#include "engine/text/TTFLabelAtlasCache.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <string>

using namespace engine;

namespace {

// The cache is one object for the whole process, so entries from earlier tests may still be in it.
// Tests therefore compare bundles or relative counts, or trigger a prune before they count.
class LabelAtlasCacheTest : public texttest::TextGLTest {
protected:
    void SetUp() override {
        TextGLTest::SetUp();
        writeLabelLayoutDefaults(&info);
        cache = TTFLabelAtlasCache::getInstance();
    }
    LabelLayoutInfo info{};
    TTFLabelAtlasCache* cache = nullptr;
};

// 20.7 is cut to 20 before the key is built, and the bundle is made with that whole size, so the
// first caller's fraction cannot leak into a shared bundle. 21 makes another key.
TEST_F(LabelAtlasCacheTest, SizesThatTruncateAlikeShareABundle) {
    const std::string font = texttest::dejavuSans();
    auto a = cache->load(font, 20.0f, &info);
    auto b = cache->load(font, 20.7f, &info);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getFontSize(), 20.0f);
    EXPECT_FALSE(a->getFontAtlas()->isSDF());
    EXPECT_EQ(a->getFontAtlas()->getWidth(), 1024);
    EXPECT_EQ(a->getFontAtlas()->getHeight(), 1024);
    EXPECT_EQ(TTFLabelAtlasCache::makeKey(20, false, font), "s:20/sdf:0/p:" + font);
    auto c = cache->load(font, 21.0f, &info);
    EXPECT_NE(a, c);
}

TEST_F(LabelAtlasCacheTest, BoldAndOutlineUseDistanceFieldBundles) {
    const std::string font = texttest::dejavuSans();
    auto plain = cache->load(font, 20, &info);
    LabelLayoutInfo bold = info;
    bold.bold = 0xFF; // any non-zero byte
    LabelLayoutInfo outlined = info;
    outlined.outlineSize = 2;
    LabelLayoutInfo nanOutline = info;
    // A NaN compares false with > 0, so this record counts as having no outline and gets the plain
    // bundle.
    nanOutline.outlineSize = std::nanf("");
    auto b = cache->load(font, 20, &bold);
    auto o = cache->load(font, 20, &outlined);
    ASSERT_TRUE(plain && b && o);
    EXPECT_NE(plain, b);
    // The key holds only the mode, not the reason for it, so bold and outlined text share one
    // atlas.
    EXPECT_EQ(b, o); // both sdf:1
    EXPECT_TRUE(b->getFontAtlas()->isSDF());
    EXPECT_TRUE(b->isSDF());
    EXPECT_EQ(cache->load(font, 20, &nanOutline), plain);
    // The bundle keeps no pointer to the record that made it.
    bold.bold = 0;
    EXPECT_TRUE(b->isSDF());
}

// The key is built from the resolved path, so both spellings lead to one entry.
TEST_F(LabelAtlasCacheTest, RelativeAndAbsolutePathsOfOneFileShare) {
    FileUtils* files = FileUtils::getInstance();
    const std::string root = files->getDefaultResourceRootPath();
    files->setDefaultResourceRootPath(TEXT_TEST_DEJAVU_DIR "/");
    auto relative = cache->load("DejaVuSans.ttf", 20, &info);
    auto absolute = cache->load(texttest::dejavuSans(), 20, &info);
    // Put back before the assertions, so that a failure does not leave the changed root to later
    // tests.
    files->setDefaultResourceRootPath(root);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative, absolute);
}

// The two paths differ in one digit after more than 600 characters, and the files have the same
// bytes. Only a key that keeps the whole path tells them apart.
TEST_F(LabelAtlasCacheTest, LongPathsDifferingAtTheEndDoNotShare) {
    const std::string dir = testsupport::makeTempDir("label-cache-");
    ASSERT_FALSE(dir.empty());
    std::string deep = dir + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c') + "/";
    const std::string bytes = testsupport::readFile(texttest::dejavuSans());
    ASSERT_FALSE(bytes.empty());
    const std::string first = deep + "font-1.ttf", second = deep + "font-2.ttf";
    ASSERT_GT(first.size(), 600u);
    ASSERT_TRUE(testsupport::writeFile(first, bytes));
    ASSERT_TRUE(testsupport::writeFile(second, bytes));
    {
        auto a = cache->load(first, 20, &info);
        auto b = cache->load(second, 20, &info);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->getFontPath(), first);
        EXPECT_EQ(b->getFontPath(), second);
    }
    testsupport::removeTree(dir);
}

TEST_F(LabelAtlasCacheTest, BundlesDieWithTheirLastHolderAndAreMadeAgain) {
    const std::string font = texttest::dejavuSansMono();
    std::weak_ptr<TTFLabelAtals> seen;
    {
        auto a = cache->load(font, 33, &info);
        ASSERT_TRUE(a);
        // Fills the first atlas, so that the count of 0 further down can only come from a new one.
        ASSERT_TRUE(a->getFontAtlas()->prepareLetters(U"abc", a->getTTF()));
        seen = a;
    }
    EXPECT_TRUE(seen.expired());
    // The key is still in the map with a dead bundle, so load replaces the value in place and does
    // not prune.
    auto again = cache->load(font, 33, &info);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getFontAtlas()->letterCount(), 0u); // a fresh atlas

    // A new key prunes the entries whose bundles died.
    again.reset();
    auto other = cache->load(font, 34, &info);
    EXPECT_EQ(cache->entryCount(), 1u);
}

TEST_F(LabelAtlasCacheTest, UnusableSizesAndFontsGiveNothing) {
    const std::string font = texttest::dejavuSans();
    const size_t entries = cache->entryCount();
    // 0.9 would truncate to 0, and 2049 is the first size past the limit. All are refused before a
    // font is opened, so nothing is logged.
    for (float size : {std::nanf(""), INFINITY, -INFINITY, 0.0f, 0.9f, -20.0f, 2049.0f, 1e30f}) {
        testsupport::OutputCapture capture;
        EXPECT_EQ(cache->load(font, size, &info), nullptr) << size;
        EXPECT_EQ(capture.out(), "");
    }
    // Still allowed, as it truncates to 2048. The bundle dies at the end of the statement, but its
    // entry stays in the map.
    EXPECT_TRUE(cache->load(font, 2048.9f, &info));
    {
        testsupport::OutputCapture capture;
        EXPECT_EQ(cache->load("/nonexistent/font.ttf", 20, &info), nullptr);
        EXPECT_EQ(capture.out(), "[error] failed to parse font /nonexistent/font.ttf\n");
    }
    // Nothing was kept for the failure, so the next request tries again.
    testsupport::OutputCapture capture;
    EXPECT_EQ(cache->load("/nonexistent/font.ttf", 20, &info), nullptr);
    EXPECT_EQ(capture.out(), "[error] failed to parse font /nonexistent/font.ttf\n");
    // One new entry at most, from the size of 2048.9; the prune that comes with a new key may even
    // lower the count.
    EXPECT_LE(cache->entryCount(), entries + 1);
}

} // namespace
