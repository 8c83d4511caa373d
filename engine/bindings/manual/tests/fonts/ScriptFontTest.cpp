// jsb.loadFont, driven from script with a private font setup.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/bindings/manual/jsb_platfrom_apple.h"
#include "engine/canvas/CanvasRenderingContext2DImpl.h"
#include "engine/canvas/FontLoading.h"
#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Set while the program's static objects are initialised, before any test runs, because Fontconfig
// reads this variable when it loads its configuration. The result is kept so that SetUp can stop a
// test that would otherwise see the machine's own fonts.
const bool privateFonts = setenv("FONTCONFIG_FILE", CANVAS_TEST_FONTS_CONF, 1) == 0;

struct Result {
    std::string value;
    std::string err;
};

// The tests call jsb.loadFont against a temporary application bundle whose fonts directory they
// fill themselves. A load is judged by three things: the family name or null returned to script,
// the exact error text, and the native table of registered families. Canvas text is measured as
// well, to see that a loaded family reaches drawing.
class ScriptFontTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(privateFonts);
        root = testsupport::makeTempDir("script_fonts_");
        ASSERT_FALSE(root.empty());
        bundle = root + "Game.app/";
        ASSERT_TRUE(testsupport::writeFile(bundle + "fonts/.keep", ""));
        // The order counts: the bundle path is set first, then the old file layer is dropped, and
        // getInstance makes a new one that starts out with this bundle.
        engine::FileUtilsLinux::setMainBundlePath(bundle);
        engine::FileUtils::setDelegate(nullptr);
        engine::FileUtils::getInstance();
        ASSERT_TRUE(startEngine({jsb_register_global_variables, register_platform_bindings}));
    }

    void TearDown() override {
        // The engine stops while the file layer its bindings use still exists. The layer goes
        // next, and the directory it points to goes last.
        stopEngine();
        engine::FileUtils::setDelegate(nullptr);
        ASSERT_TRUE(testsupport::removeTree(root));
    }

    Result call(const std::string& script) {
        Result r;
        // The capture must exist before the script runs and be read before it goes out of scope.
        testsupport::OutputCapture capture;
        r.value = run(script, "fonts.js");
        r.err = capture.err();
        return r;
    }

    void copyInto(const std::string& from, const std::string& name) {
        // Files land where a script's relative 'fonts/<name>' finds them through the bundle path.
        ASSERT_TRUE(testsupport::writeFile(bundle + "fonts/" + name, testsupport::readFile(from)));
    }

    std::string root;
    std::string bundle;
};

TEST_F(ScriptFontTest, MissingFilesAndUnreadableSourcesGiveNull) {
    struct Case {
        const char* call;
        const char* err;
    };
    // A path is taken only from url() with single quotes. Double quotes, no quotes, or no source
    // at all leave it empty, hence the empty brackets in the report.
    const Case cases[] = {
        {"jsb.loadFont('Missing', \"url('fonts/none.ttf')\")", "Font (fonts/none.ttf) doesn't exist!"},
        {"jsb.loadFont('Quoted', 'url(\"fonts/none.ttf\")')", "Font () doesn't exist!"},
        {"jsb.loadFont('Bare', 'url(fonts/none.ttf)')", "Font () doesn't exist!"},
        {"jsb.loadFont('FamilyOnly')", "Font () doesn't exist!"},
        {"jsb.loadFont(undefined, null)", "Font () doesn't exist!"},
    };
    for (const Case& c : cases) {
        const Result r = call(std::string("String(") + c.call + ")");
        EXPECT_EQ(r.value, "null") << c.call;
        EXPECT_EQ(r.err, c.err) << c.call;
    }
    const Result none = call("typeof jsb.loadFont()");
    // Leaving out all arguments is a wrong call and gives undefined, unlike the null of a font
    // that cannot be loaded.
    EXPECT_EQ(none.value, "undefined");
    EXPECT_NE(none.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << none.err;
    EXPECT_TRUE(engine::getRegisteredFontFamilies().find("Missing") == engine::getRegisteredFontFamilies().end());
}

TEST_F(ScriptFontTest, NewFamilyIsReturnedAndRememberedWithoutTheFile) {
    copyInto(FIXTURE_FONT, "wide.ttf");
    // A canvas made before the load sees the new family too.
    engine::CanvasRenderingContext2DImpl surface;
    const float fallback = surface.measureText("Wide text").width;
    // Blanks inside the brackets are skipped. The returned name is the family stored in the font
    // file, not the 'Title' the script chose.
    Result r = call("jsb.loadFont('Title', \"url( 'fonts/wide.ttf' )\")");
    EXPECT_EQ(r.value, "Canvas Wide Fixture");
    EXPECT_EQ(r.err, "");

    // Canvas text asked for by the script's name is set in the new family.
    surface.updateFontWithName("Title", 30, false);
    EXPECT_EQ(surface.resolvedFamily(), "Canvas Wide Fixture");
    EXPECT_GT(surface.measureText("Wide text").width, fallback * 1.5f);
    surface.updateFontWithName("Title", 30, true); // no bold for a loaded family
    EXPECT_EQ(surface.resolvedFamily(), "Canvas Wide Fixture");

    // With the file gone, the next loads can succeed only from the remembered entry for 'Title',
    // whatever source they are given, or none.
    ASSERT_EQ(std::remove((bundle + "fonts/wide.ttf").c_str()), 0);
    r = call("jsb.loadFont('Title', 'anything at all')");
    EXPECT_EQ(r.value, "Canvas Wide Fixture");
    EXPECT_EQ(r.err, "");
    r = call("jsb.loadFont('Title')");
    EXPECT_EQ(r.value, "Canvas Wide Fixture");
    // Keys are exact; the file layer still knows where the file was.
    r = call("String(jsb.loadFont('title', \"url('fonts/wide.ttf')\"))");
    EXPECT_EQ(r.value, "null");
    // The wording differs from "doesn't exist": the path is still resolved, and the failure comes
    // at the loading step.
    EXPECT_EQ(r.err, "load font (url('fonts/wide.ttf')) failed!");
    EXPECT_EQ(engine::getRegisteredFontFamilies().at("Title"), "Canvas Wide Fixture");
}

TEST_F(ScriptFontTest, KnownFamiliesAndNonFontsRegisterNothing) {
    // This font's family is already known, so loading the copy adds no new name; the result is
    // null without a report.
    copyInto(DEJAVU_SANS, "copy.ttf");
    ASSERT_TRUE(testsupport::writeFile(bundle + "fonts/garbage.ttf", std::string(4096, 'x')));
    ASSERT_TRUE(testsupport::writeFile(bundle + "fonts/empty.ttf", ""));
    // The first 600 bytes keep enough of the font to be recognised as one, so the failure names a
    // missing table instead of an unknown format.
    ASSERT_TRUE(testsupport::writeFile(bundle + "fonts/cut.ttf", testsupport::readFile(FIXTURE_FONT).substr(0, 600)));
    // Taken before the first load, so that the comparison at the end covers all four attempts.
    const std::vector<std::string> before = engine::collectFontFamilyNames();

    Result r = call("String(jsb.loadFont('Copy', \"url('fonts/copy.ttf')\"))");
    EXPECT_EQ(r.value, "null");
    EXPECT_EQ(r.err, "");
    r = call("String(jsb.loadFont('Garbage', \"url('fonts/garbage.ttf')\"))");
    EXPECT_EQ(r.value, "null");
    EXPECT_EQ(r.err, "Failed to load font: unknown file format");
    r = call("String(jsb.loadFont('Cut', \"url('fonts/cut.ttf')\"))");
    EXPECT_EQ(r.value, "null");
    EXPECT_EQ(r.err, "Failed to load font: locations (loca) table missing");
    r = call("String(jsb.loadFont('Empty', \"url('fonts/empty.ttf')\"))");
    EXPECT_EQ(r.value, "null");
    // An empty file is reported with the source text as the script gave it, not with a message
    // about the font format.
    EXPECT_EQ(r.err, "load font (url('fonts/empty.ttf')) failed!");

    // Compared as whole lists, so an added, lost or reordered family would show.
    EXPECT_EQ(engine::collectFontFamilyNames(), before);
    for (const char* family : {"Copy", "Garbage", "Cut", "Empty"}) {
        EXPECT_EQ(engine::getRegisteredFontFamilies().count(family), 0u) << family;
    }
}

} // namespace
