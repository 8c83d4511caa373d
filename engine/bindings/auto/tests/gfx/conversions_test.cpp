// The math and texture-option converters against script values: results,
// defaults on failure and messages, as tables.
#include "GfxBindingFixture.h"

#include "engine/bindings/manual/jsb_conversions_gfx.h"
#include "engine/bindings/manual/jsb_conversions_math.h"

#include <regex>

namespace {

using engine::Color4B;
using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::renderer::TextureImageOption;
using engine::renderer::TextureOptions;
using engine::renderer::TextureSubImageOption;
using gfxbind::Capture;
using gfxbind::GfxBindingTest;

// Both paths stand without a file extension, because the expected texts built from them are
// compared whole against what the converters print.
const char kMathFile[] = "engine/bindings/manual/jsb_conversions_math";
const char kGfxFile[] = "engine/bindings/manual/jsb_conversions_gfx";

// Builds the full text expected on stderr, with N where the line number stands. It ends without a
// newline, and callers compare for equality, so a converter that printed one more character would
// fail.
std::string message(const char* file, const char* fn, const char* text) {
    return std::string("jsb: ERROR: File ") + file + ": Line: N, Function: " + fn + "\n" + text;
}

// Replaces source line numbers by N so that edits to the converters don't break the expected
// texts. Both forms are covered: "Line: 57," becomes "Line: N," and "(file, 57)" becomes "(file,
// N)". The 7 in "): 7, not supported" stays, since it follows neither "Line: " nor a comma, and so
// the tests can still check which matrix element was refused.
std::string withoutLines(const std::string& text) {
    static const std::regex number(R"((Line: |, )\d+(,|\)))");
    return std::regex_replace(text, number, "$1N$2");
}

class ConversionsTest : public GfxBindingTest {
protected:
    // Converts the script value with `convert` into `out`; the stderr text.
    template <typename T>
    std::string convert(const std::string& script, bool (*fn)(const se::Value&, T*), T* out, bool* ok) {
        // The parentheses make a text such as {x: 1} parse as an object literal; bare, it would be
        // a block with a label.
        se::Value v = eval("(" + script + ")");
        se::AutoHandleScope scope;
        // Capturing starts after the script has run, so the returned text holds what the converter
        // printed and nothing from the evaluation.
        Capture cap;
        *ok = fn(v, out);
        return withoutLines(cap.err());
    }
    // JSON text of what a native-to-script converter made.
    std::string json(const se::Value& v) {
        // The value is handed to script through a global property, which JSON.stringify can then
        // name. Each call overwrites the last one.
        engine->getGlobalObject()->setProperty("converted", v);
        return run("JSON.stringify(converted)");
    }
};

// Two kinds of failure are told apart. An object with a missing or non-numeric member sets the
// vector to zeros without a message, while a value that is no object prints a message and leaves
// the vector as it was.
TEST_F(ConversionsTest, VectorsNeedObjectsOfNumbers) {
    const struct {
        const char* script;
        bool ok;
        float x, y, z;
        // Works as a flag: the loop asks whether it is empty and builds the exact message for Vec3
        // and Vec2 itself.
        std::string err;
    } cases[] = {
        {"{x: 1, y: 2.5, z: -3}", true, 1, 2.5f, -3, ""},
        {"{x: 1}", false, 0, 0, 0, ""},
        {"{x: '1', y: 2, z: 3}", false, 0, 0, 0, ""},
        {"{x: 1, y: 2}", false, 0, 0, 0, ""}, // no z: a Vec3 fails, a Vec2 does not
        {"5", false, 9, 9, 9, "Convert parameter to Vec"},
        {"null", false, 9, 9, 9, "Convert parameter to Vec"},
    };
    for (const auto& c : cases) {
        bool ok = true;
        // Starts at 9, a value no script here supplies, so an untouched vector can be told from
        // one reset to 0.
        Vec3 v3(9, 9, 9);
        const std::string err3 = convert(c.script, seval_to_Vec3, &v3, &ok);
        EXPECT_EQ(c.ok, ok) << c.script;
        EXPECT_EQ(c.x, v3.x) << c.script;
        EXPECT_EQ(c.y, v3.y) << c.script;
        EXPECT_EQ(c.z, v3.z) << c.script;
        EXPECT_EQ(c.err.empty() ? "" : message(kMathFile, "seval_to_Vec3", "Convert parameter to Vec3 failed!"), err3);

        Vec2 v2(9, 9);
        const std::string err2 = convert(c.script, seval_to_Vec2, &v2, &ok);
        // The table is written for Vec3. Its one row that differs for Vec2 is {x: 1, y: 2}, which
        // lacks z and nothing else, so it is picked out by its text; changing that row means
        // changing this string too.
        const bool twoOk = std::string(c.script) == "{x: 1, y: 2}" || c.ok;
        EXPECT_EQ(twoOk, ok) << c.script;
        // In the row without z the table holds the zeros of the failed Vec3, which don't describe
        // the Vec2 that succeeds, so x and y are compared for refused values.
        if (!twoOk) {
            EXPECT_EQ(c.x, v2.x) << c.script;
            EXPECT_EQ(c.y, v2.y) << c.script;
        }
        EXPECT_EQ(c.err.empty() ? "" : message(kMathFile, "seval_to_Vec2", "Convert parameter to Vec2 failed!"), err2);
    }
}

TEST_F(ConversionsTest, Color4BKeepsLowBitsAndFallsBackToBlack) {
    // Channels are cut to a whole number and then to eight bits: 300 - 256 gives 44, 1.9 gives 1
    // and -1 gives 255. A missing or non-numeric channel discards the good ones too and yields
    // opaque black, silently. A value that is no object keeps the 7s and prints the message.
    const struct {
        const char* script;
        bool ok;
        Color4B expected;
        bool message;
    } cases[] = {
        {"{r: 300, g: 0, b: 0, a: 255}", true, {44, 0, 0, 255}, false},
        {"{r: 1.9, g: 2, b: 3, a: -1}", true, {1, 2, 3, 255}, false},
        {"{r: 1, g: 2, b: 3}", false, {0, 0, 0, 255}, false},
        {"{r: 1, g: 2, b: 3, a: 'x'}", false, {0, 0, 0, 255}, false},
        {"'red'", false, {7, 7, 7, 7}, true},
    };
    for (const auto& c : cases) {
        bool ok = true;
        Color4B color(7, 7, 7, 7);
        const std::string err = convert(c.script, seval_to_Color4B, &color, &ok);
        EXPECT_EQ(c.ok, ok) << c.script;
        // Vectors of int compare the four channels at once and print them as numbers when they
        // differ.
        EXPECT_EQ((std::vector<int>{c.expected.r, c.expected.g, c.expected.b, c.expected.a}),
                  (std::vector<int>{color.r, color.g, color.b, color.a}))
            << c.script;
        EXPECT_EQ(c.message ? message(kMathFile, "seval_to_Color4B", "Convert parameter to Color4B failed!") : "", err)
            << c.script;
    }
}

// Covers the two accepted shapes, a typed array and an object with members m00 to m15, and what
// each kind of bad input leaves in the target.
TEST_F(ConversionsTest, Mat4FromTypedArraysAndNumberedMembers) {
    // An expression that makes an object with m00 = 1 up to m15 = 16. The padding turns 7 into
    // m07, the spelling the converter looks up. Being a single expression, it can be nested in
    // Object.assign calls below.
    const std::string all = "(() => { const o = {}; for (let i = 0; i < 16; ++i) o['m' + String(i).padStart(2, '0')] "
                            "= i + 1; return o; })()";
    const Mat4 identity;
    Mat4 sequence;
    for (int i = 0; i < 16; ++i) sequence.m[i] = static_cast<float>(i + 1);
    // An identity matrix except for 42 in the first element. A target still equal to it was not
    // written, whereas one equal to identity was reset by the converter.
    Mat4 marker;
    marker.m[0] = 42;
    // Of 20 floats the first 16 are taken and the rest ignored. A member that is present but
    // undefined or a string is reported with its index, while a deleted one fails silently; both
    // end in the identity matrix. The expected matrices are held by reference, so they must be
    // declared before the table and outlive it.
    const struct {
        std::string script;
        bool ok;
        const Mat4& expected;
        std::string err;
    } cases[] = {
        {"new Float32Array([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16])", true, sequence, ""},
        {"new Float32Array(20).map((v, i) => i + 1)", true, sequence, ""},
        {all, true, sequence, ""},
        {"Object.assign(" + all + ", {m07: undefined})", false, identity,
         "[ERROR] (" + std::string(kMathFile) + ", N): 7, not supported type in matrix\n"},
        {"(() => { const o = " + all + "; delete o.m07; return o; })()", false, identity, ""},
        {"Object.assign(" + all + ", {m03: '4'})", false, identity,
         "[ERROR] (" + std::string(kMathFile) + ", N): 3, not supported type in matrix\n"},
        {"5", false, marker, message(kMathFile, "seval_to_Mat4", "Convert parameter to Matrix4 failed!")},
        // Too short to fill the matrix: refused, nothing written.
        {"new Float32Array(4)", false, marker,
         message(kMathFile, "seval_to_Mat4", "Convert parameter to Matrix4 failed!")},
    };
    for (const auto& c : cases) {
        bool ok = true;
        // Each row gets a fresh copy of the marker, so no result carries over from the row before.
        Mat4 m = marker;
        const std::string err = convert(c.script, seval_to_Mat4, &m, &ok);
        EXPECT_EQ(c.ok, ok) << c.script;
        EXPECT_EQ(std::vector<float>(c.expected.m, c.expected.m + 16), std::vector<float>(m.m, m.m + 16)) << c.script;
        EXPECT_EQ(c.err, err) << c.script;
    }
}

TEST_F(ConversionsTest, NativeValuesBecomePlainObjectsAndArrays) {
    se::AutoHandleScope scope;
    se::Value v;
    ASSERT_TRUE(Vec2_to_seval(Vec2(1, 2.5f), &v));
    // The fractions used in this test, such as 2.5 and 0.25, are exact in binary, so the float
    // prints in JSON without rounding digits.
    EXPECT_EQ("{\"x\":1,\"y\":2.5}", json(v));
    ASSERT_TRUE(Vec3_to_seval(Vec3(1, 2, 3), &v));
    EXPECT_EQ("{\"x\":1,\"y\":2,\"z\":3}", json(v));
    ASSERT_TRUE(Vec4_to_seval(engine::Vec4(1, 2, 3, 4), &v));
    EXPECT_EQ("{\"x\":1,\"y\":2,\"z\":3,\"w\":4}", json(v));
    ASSERT_TRUE(Size_to_seval(engine::Size(5, 6), &v));
    EXPECT_EQ("{\"width\":5,\"height\":6}", json(v));
    ASSERT_TRUE(Rect_to_seval(engine::Rect(1, 2, 3, 4), &v));
    EXPECT_EQ("{\"x\":1,\"y\":2,\"width\":3,\"height\":4}", json(v));
    ASSERT_TRUE(Color3F_to_seval(engine::Color3F(0.5f, 0.25f, 1), &v));
    EXPECT_EQ("{\"r\":0.5,\"g\":0.25,\"b\":1}", json(v));
    ASSERT_TRUE(Mat4_to_seval(Mat4(), &v));
    EXPECT_EQ("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]", json(v));
    // The converter must hand its object back unrooted; a root left behind would keep the object
    // from being collected after the caller drops it.
    EXPECT_TRUE(v.isObject() && !v.toObject()->isRooted());
}

TEST_F(ConversionsTest, TextureOptionsReadPresentAndDefinedKeys) {
    // Conversion succeeds in each row, whatever the members hold. Explicit undefined is treated
    // differently by key: width becomes 0, but anisotropy, minFilter, wrapS and flipY keep their
    // defaults. Wrong types read as 0 for height and wrapS, and minFilter keeps eight bits, so -1
    // becomes 255. In the images array null takes a slot, while 5 is reported and dropped, leaving
    // 2 entries.
    const struct {
        const char* script;
        const char* fields; // images,width,height,anisotropy,minFilter,wrapS,genMipmaps,glType,flipY,compressed
        std::string err;
    } cases[] = {
        {"{}", "0,4,4,1,1,33071,0,5121,0,0", ""},
        {"{images: [null, new Uint8Array(4), 5]}", "2,4,4,1,1,33071,0,5121,0,0",
         "Texture image isn't a typed array object or null!"},
        {"{images: 'none', width: undefined, height: 'x', genMipmaps: 1, glType: 5126}", "0,0,0,1,1,33071,1,5126,0,0",
         ""},
        {"{anisotropy: undefined, minFilter: undefined, wrapS: undefined, flipY: undefined}",
         "0,4,4,1,1,33071,0,5121,0,0", ""},
        {"{anisotropy: 8, minFilter: -1, wrapS: 10497, flipY: 'yes', compressed: 0}", "0,4,4,8,255,10497,0,5121,1,0",
         ""},
        {"{anisotropy: null, wrapS: 'x'}", "0,4,4,0,1,0,0,5121,0,0", ""},
    };
    for (const auto& c : cases) {
        // Starts false, so a true result must have been written by the converter.
        bool ok = false;
        TextureOptions o;
        const std::string err = convert(c.script, seval_to_TextureOptions, &o, &ok);
        EXPECT_TRUE(ok) << c.script;
        // The order of this list must match the comment on the fields member of the table, as the
        // two texts are compared whole.
        const std::string fields = std::to_string(o.images.size()) + "," + std::to_string(o.width) + "," +
                                   std::to_string(o.height) + "," + std::to_string(o.anisotropy) + "," +
                                   std::to_string(o.minFilter) + "," + std::to_string(o.wrapS) + "," +
                                   std::to_string(o.genMipmaps) + "," + std::to_string(o.glType) + "," +
                                   std::to_string(o.flipY) + "," + std::to_string(o.compressed);
        EXPECT_EQ(c.fields, fields) << c.script;
        EXPECT_EQ(c.err, err) << c.script;
    }

    // Image entries point into the script's arrays.
    se::AutoHandleScope scope;
    // The global variable keeps the array alive and lets the next script refer to the very same
    // object.
    se::Value arr = eval("var pixels = new Uint8Array(8); pixels");
    se::Value opts = eval("({images: [pixels, null]})");
    TextureOptions o;
    ASSERT_TRUE(seval_to_TextureOptions(opts, &o));
    uint8_t* data = nullptr;
    size_t length = 0;
    arr.toObject()->getTypedArrayData(&data, &length);
    ASSERT_EQ(2u, o.images.size());
    // Equal addresses show that the pixels aren't copied: the options are usable just as long as
    // the script array's memory is. The null entry keeps its place with no data and length 0, so
    // later images would keep their index.
    EXPECT_EQ(data, o.images[0].data);
    EXPECT_EQ(8u, o.images[0].length);
    EXPECT_EQ(nullptr, o.images[1].data);
    EXPECT_EQ(0u, o.images[1].length);

    bool ok = true;
    // ok is checked in a statement of its own afterwards, because the conversion that sets it runs
    // inside this comparison.
    EXPECT_EQ(message(kGfxFile, "seval_to_TextureOptions", "Convert parameter to TextureOption failed!"),
              convert("5", seval_to_TextureOptions, &o, &ok));
    EXPECT_FALSE(ok);
}

TEST_F(ConversionsTest, TextureImageOptionReadsPresentKeys) {
    se::AutoHandleScope scope;
    se::Value v = eval("var img = new Uint16Array(6); ({image: img, width: 3, height: 1, level: 2, flipY: 1})");
    TextureImageOption o;
    ASSERT_TRUE(seval_to_TextureImageOption(v, &o));
    EXPECT_NE(nullptr, o.data);
    // The length counts bytes, not elements: 6 elements of 2 bytes give 12.
    EXPECT_EQ(12u, o.length);
    EXPECT_EQ(3, o.width);
    EXPECT_EQ(1, o.height);
    EXPECT_EQ(2, o.level);
    EXPECT_TRUE(o.flipY);
    EXPECT_FALSE(o.premultiplyAlpha);

    TextureImageOption defaults;
    // A plain array is no source of pixels, yet the conversion still succeeds: the data pointer
    // stays null and the absent width keeps its default of 4.
    ASSERT_TRUE(seval_to_TextureImageOption(eval("({image: [1, 2]})"), &defaults));
    EXPECT_EQ(nullptr, defaults.data);
    EXPECT_EQ(4, defaults.width);

    bool ok = true;
    EXPECT_EQ(message(kGfxFile, "seval_to_TextureImageOption", "Convert parameter to TextureImageOption failed!"),
              convert("'img'", seval_to_TextureImageOption, &defaults, &ok));
    EXPECT_FALSE(ok);
}

TEST_F(ConversionsTest, TextureSubImageOptionIsReadInPlace) {
    se::AutoHandleScope scope;
    // The layout is a header of eight 32-bit words followed by the pixels: 32 + 12 = 44 bytes. The
    // words are x, y, width, height, level, flipY, premultiplyAlpha and the pixel byte count.
    se::Value v = eval(R"(
        var sub = new Uint8Array(44);
        new Uint32Array(sub.buffer, 0, 8).set([1, 2, 3, 4, 0x105, 1, 0, 12]);
        sub)");
    TextureSubImageOption o;
    ASSERT_TRUE(seval_to_TextureSubImageOption(v, &o));
    uint8_t* data = nullptr;
    size_t length = 0;
    v.toObject()->getTypedArrayData(&data, &length);
    EXPECT_EQ(1, o.x);
    EXPECT_EQ(2, o.y);
    EXPECT_EQ(3, o.width);
    EXPECT_EQ(4, o.height);
    // The level keeps its low eight bits, so 0x105 reads as 5.
    EXPECT_EQ(5, o.level);
    EXPECT_TRUE(o.flipY);
    EXPECT_FALSE(o.premultiplyAlpha);
    EXPECT_EQ(12u, o.imageDataLength);
    // The pixel pointer leads into the script's own array just past the header, so the array has
    // to outlive the use of the option.
    EXPECT_EQ(data + 32, o.imageData);

    const std::string failed =
        message(kGfxFile, "seval_to_TextureSubImageOption", "Convert parameter to TextureSubImageOption failed!");
    // In order: shorter than the 32-byte header; 11 words, or 44 bytes, whose count claims one
    // byte too many; a plain array; and a bare ArrayBuffer, which is refused although it is long
    // enough.
    const char* refused[] = {
        "new Uint8Array(16)",
        "new Uint32Array([0, 0, 1, 1, 0, 0, 0, 13, 0, 0, 0])", // 13 pixel bytes claimed, 12 present
        "[1, 2, 3, 4, 0, 0, 0, 0]",
        "new ArrayBuffer(64)",
    };
    for (const char* script : refused) {
        bool ok = true;
        // A new option for each script, so the null check below shows that a refused value leaves
        // no pointer behind.
        TextureSubImageOption untouched;
        EXPECT_EQ(failed, convert(script, seval_to_TextureSubImageOption, &untouched, &ok)) << script;
        EXPECT_FALSE(ok) << script;
        EXPECT_EQ(nullptr, untouched.imageData) << script;
    }
}

} // namespace
