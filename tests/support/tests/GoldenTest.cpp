// Golden comparisons: what passes, what fails with which message, and which
// actual results are left for scripts/promote-goldens.
#include "tests/support/Golden.h"
#include "engine/host/Image.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Two copies of one golden: tests run in parallel processes, and each looks
// at what is kept for its own golden.
const char kGolden[] = "tests/support/tests/golden/quad.png";
const char kGoldenOff[] = "tests/support/tests/golden/quad-off.png";

// The checked-in golden: a 2x2 RGBA image of these pixels.
const std::vector<uint8_t> kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

// Returns `path` so that a call can stand directly as the actual image of a comparison. Alpha is
// written too, which the half-transparent last pixel of kQuad needs.
std::string writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    engine::Image* image = new engine::Image();
    EXPECT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8));
    EXPECT_TRUE(image->saveImageToPNG(path, /*isToRGB=*/false));
    image->release();
    return path;
}

class GoldenTest : public ::testing::Test {
protected:
    // Only the pointer is stored, so `golden` must outlive the fixture, as the constants above do.
    explicit GoldenTest(const char* golden = kGolden)
        : golden(golden), keptPath(std::string(ENGINE_GOLDEN_ACTUAL_DIR) + "/" + golden) {}
    void SetUp() override {
        dir = testsupport::makeTempDir("golden_test_");
        ASSERT_FALSE(dir.empty());
        // A result left by an earlier run would make kept() true before anything was compared.
        std::remove(keptPath.c_str());
    }
    void TearDown() override {
        std::remove(keptPath.c_str());
        // The variable belongs to the process and would otherwise carry over into the next test
        // run in it.
        unsetenv("UPDATE_GOLDENS");
        testsupport::removeTree(dir);
    }
    // A missing file reads as "", so it counts as not kept.
    bool kept() const { return !testsupport::readFile(keptPath).empty(); }
    const char* golden;
    std::string keptPath;
    std::string dir;
};

class GoldenDifferenceTest : public GoldenTest {
protected:
    GoldenDifferenceTest() : GoldenTest(kGoldenOff) {}
};

TEST_F(GoldenTest, MatchesWithinTheToleranceAndKeepsNothing) {
    std::vector<uint8_t> close = kQuad;
    // Red falls from 255 to 250 here and the last alpha rises from 128 to 133 below. Both differ
    // by exactly 5, which shows that the tolerance is inclusive and works in both directions.
    close[0] = 250;
    close[15] = 133;
    EXPECT_TRUE(testsupport::expectMatchesGolden(writePng(dir + "same.png", 2, 2, kQuad), golden, 0));
    EXPECT_TRUE(testsupport::expectMatchesGolden(writePng(dir + "close.png", 2, 2, close), golden, 5));
    // Has to be checked before the variable is set, since from then on matching images are kept as
    // well.
    EXPECT_FALSE(kept());
    setenv("UPDATE_GOLDENS", "1", 1);
    EXPECT_TRUE(testsupport::expectMatchesGolden(dir + "same.png", golden, 0));
    EXPECT_TRUE(kept()); // kept to promote even when it matches
}

TEST_F(GoldenDifferenceTest, DifferencesFailSayingWhereAndKeepTheActualImage) {
    std::vector<uint8_t> off = kQuad;
    // Index 13 is the green byte of pixel 3, at x 1 and y 1. It drops from 255 to 0, hence the "1
    // of 4 pixels", "at most 255" and "first at 1,1" in the message.
    off[4 * 3 + 1] = 0; // bottom right pixel, green
    const std::string png = writePng(dir + "off.png", 2, 2, off);
    // The macro passes only when the statement produces exactly one non-fatal failure containing
    // this text.
    EXPECT_NONFATAL_FAILURE(testsupport::expectMatchesGolden(png, golden, 10),
                            "by more than 10 in 1 of 4 pixels (at most 255, first at 1,1)");
    EXPECT_TRUE(kept());

    // The same 16 bytes laid out as 4x1, so the pixel count agrees and only the shape differs.
    EXPECT_NONFATAL_FAILURE(testsupport::expectMatchesGolden(writePng(dir + "wide.png", 4, 1, kQuad), golden, 0),
                            "is 4x1, " + std::string(golden) + " is 2x2");
    EXPECT_NONFATAL_FAILURE(testsupport::expectMatchesGolden(png, "tests/support/tests/golden/none.png", 0),
                            "expected image unreadable");
    // TearDown removes only the result at keptPath, so the one kept under this other name is
    // removed here.
    std::remove((std::string(ENGINE_GOLDEN_ACTUAL_DIR) + "/tests/support/tests/golden/none.png").c_str());
}

TEST_F(GoldenTest, TextsMatchExactlyAndNameTheFirstDifferentLine) {
    const std::string path = "tests/support/tests/golden/none.txt";
    // There is no golden text to compare with, so the difference starts at the first line; the
    // actual text must still be kept unchanged.
    EXPECT_NONFATAL_FAILURE(testsupport::expectMatchesGoldenText("a\nb\n", path), "from line 1");
    const std::string kept = std::string(ENGINE_GOLDEN_ACTUAL_DIR) + "/" + path;
    EXPECT_EQ(testsupport::readFile(kept), "a\nb\n");
    std::remove(kept.c_str());
}

} // namespace
