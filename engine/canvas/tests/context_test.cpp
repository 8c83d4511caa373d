// The canvas context: properties, font strings, deliveries and their pixels.
#include "engine/canvas/CanvasRenderingContext2D.h"
#include "engine/canvas/CanvasRenderingContext2DImpl.h"
#include "engine/canvas/tests/CanvasTestSupport.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::CanvasRenderingContext2D;
using Rows = std::vector<std::string>;

// Records what the context delivers.
struct Deliveries {
    int count = 0;
    std::vector<unsigned char> last;
    // The callback holds a pointer to this recorder, so the recorder must outlive any context that
    // can still deliver to it.
    CanvasRenderingContext2D::CanvasBufferUpdatedCallback callback() {
        return [this](const engine::Data& d) {
            ++count;
            // Copies the bytes, so a test can look at them after the delivery has returned.
            last.assign(d.getBytes(), d.getBytes() + d.getSize());
        };
    }
};

class ContextTest : public ::testing::Test {
protected:
    // Stops a test before it touches fonts if the private font configuration could not be put in
    // place.
    void SetUp() override { ASSERT_TRUE(canvastest::privateFonts); }

    // The callback is attached after construction, so only what happens from then on is counted.
    std::unique_ptr<CanvasRenderingContext2D> make(float w, float h) {
        auto c = std::make_unique<CanvasRenderingContext2D>(w, h);
        c->setCanvasBufferUpdatedCallback(got.callback());
        return c;
    }
    // Shows the latest delivery only. The height follows from the byte count: 24 bytes at width 3
    // are 24 / 4 / 3 = 2 rows.
    Rows delivered(int width) {
        const int height = static_cast<int>(got.last.size() / 4 / size_t(width));
        return canvastest::table(
            width, height, [&](int x, int y) { return canvastest::deliveredPixel(got.last.data(), width, x, y); });
    }

    // Shared by every context a test makes, so counts add up unless the test resets them.
    Deliveries got;
};

// Most setters are expected to leave the public string at its initial value while the surface
// takes the new one, as with fill and stroke colours. The font string and the line width do
// change.
TEST_F(ContextTest, PropertyStringsKeepTheirInitialValues) {
    auto c = make(10, 5);
    c->setLineJoin("round");
    c->setLineCap("square");
    c->setTextAlign("center");
    c->setTextBaseline("top");
    c->setFillStyle("red");
    c->setStrokeStyle("blue");
    c->setGlobalCompositeOperation("copy");
    c->setLineWidth(3);
    c->setFont("bold 12px Foo");
    EXPECT_EQ(c->_width, 10);
    EXPECT_EQ(c->_height, 5);
    EXPECT_EQ(c->_lineWidth, 3);
    EXPECT_EQ(c->_lineJoin, "miter");
    EXPECT_EQ(c->_lineCap, "butt");
    EXPECT_EQ(c->_font, "bold 12px Foo");
    EXPECT_EQ(c->_textAlign, "start");
    EXPECT_EQ(c->_textBaseline, "alphabetic");
    EXPECT_EQ(c->_fillStyle, "#000");
    EXPECT_EQ(c->_strokeStyle, "#000");
    EXPECT_EQ(c->_globalCompositeOperation, "source-over");
    EXPECT_EQ(c->surface()->lineWidth(), 3);
    EXPECT_EQ(c->surface()->fillStyle(), engine::Color4F(1, 0, 0, 1));
    EXPECT_EQ(c->surface()->strokeStyle(), engine::Color4F(0, 0, 1, 1));
    EXPECT_EQ(c->createLinearGradient(0, 0, 1, 1), nullptr);
}

// Expectations are read from the surface, not the context. A family of Arial at size 30 is what
// the surface's constructor sets, so those values on a case mean its string was not applied. The
// 1024 is the surface's upper limit on font sizes.
TEST_F(ContextTest, FontStringsPickFamilySizeAndWeight) {
    struct Case {
        const char* font;
        const char* family;
        double size;
        bool bold;
    };
    const Case cases[] = {
        {"10px sans-serif", "Arial", 30, false}, // equal to the stored string: never applied
        {"bold 24px Helvetica", "Helvetica", 24, true},
        {"24px \"My Font\"", "\"My Font\"", 24, false},
        {"bold italic 24px Arial", "Arial", 24, false},
        {"12.75px DejaVu Sans", "DejaVu", 12.75, false},
        {"large serif", "Arial", 30, false},
        {"99999999px Big", "Big", 1024, false},
    };
    // A new context for each case, because setting a string equal to the stored one has no effect.
    for (const Case& k : cases) {
        auto c = make(4, 4);
        c->setFont(k.font);
        EXPECT_EQ(c->surface()->fontName(), k.family) << k.font;
        EXPECT_EQ(c->surface()->fontSize(), k.size) << k.font;
        EXPECT_EQ(c->surface()->bold(), k.bold) << k.font;
    }
    // Setting the same string again changes nothing, even after the surface moved on.
    auto c = make(4, 4);
    c->setFont("bold 20px A");
    // Changes the surface behind the context's back. If the repeated setFont were applied, the
    // name would return to "A" instead of staying "B".
    c->surface()->updateFontWithName("B", 9, false);
    c->setFont("bold 20px A");
    EXPECT_EQ(c->surface()->fontName(), "B");
}

TEST_F(ContextTest, AlignAndBaselineCodes) {
    struct Case {
        const char* value;
        int align, baseline; // after setting value on both, starting from 2 and 0
    };
    const Case cases[] = {
        {"left", 0, 0}, {"center", 1, 0}, {"middle", 1, 1},     {"right", 2, 0},   {"start", 2, 0}, {"end", 2, 0},
        {"top", 2, 0},  {"bottom", 2, 2}, {"alphabetic", 2, 2}, {"hanging", 2, 0}, {"Left", 2, 0},  {"", 2, 0},
    };
    // The same word goes to both setters, so a word meant for one shows that the other ignores it:
    // "alphabetic" moves the baseline from 0 to 2 and leaves the alignment at 2.
    for (const Case& k : cases) {
        auto c = make(2, 2);
        c->setTextAlign("right");
        c->setTextBaseline("top");
        c->setTextAlign(k.value);
        c->setTextBaseline(k.value);
        EXPECT_EQ(c->surface()->textAlign(), k.align) << k.value;
        EXPECT_EQ(c->surface()->textBaseLine(), k.baseline) << k.value;
    }
}

// Runs each operation twice on one context. A first fillRect delivers once for the recreated
// bitmap and once for the rectangle, which makes 2, and the second run delivers 1. Invalid text
// still recreates the bitmap, giving 1 and then 0.
TEST_F(ContextTest, DeliveriesPerOperation) {
    struct Case {
        const char* name;
        std::function<void(CanvasRenderingContext2D&)> op;
        int onNew;   // on a new context, whose first draw recreates the bitmap
        int onClean; // afterwards
    };
    const Case cases[] = {
        {"fillRect", [](auto& c) { c.fillRect(0, 0, 1, 1); }, 2, 1},
        {"fillText", [](auto& c) { c.fillText("a", 0, 2); }, 2, 1},
        {"strokeText", [](auto& c) { c.strokeText("a", 0, 2); }, 2, 1},
        {"empty fillText", [](auto& c) { c.fillText("", 0, 2); }, 0, 0},
        {"empty strokeText", [](auto& c) { c.strokeText("", 0, 2); }, 0, 0},
        {"invalid fillText", [](auto& c) { c.fillText("\xFF", 0, 2); }, 1, 0},
        {"clearRect", [](auto& c) { c.clearRect(0, 0, 1, 1); }, 1, 0},
        {"stroke", [](auto& c) { c.stroke(); }, 1, 1},
        {"measureText", [](auto& c) { c.measureText("abc"); }, 0, 0},
        {"setWidth", [](auto& c) { c.setWidth(3); }, 1, 1},
        {"setHeight", [](auto& c) { c.setHeight(3); }, 1, 1},
        {"path and state",
         [](auto& c) {
             // None of these may deliver, fill included, whether the context is new or not.
             c.save();
             c.beginPath();
             c.moveTo(0, 0);
             c.lineTo(1, 1);
             c.closePath();
             c.rect(0, 0, 1, 1);
             c.fill();
             c.translate(1, 1);
             c.scale(2, 2);
             c.rotate(1);
             c.transform(1, 0, 0, 1, 0, 0);
             c.setTransform(1, 0, 0, 1, 0, 0);
             c._fillImageData(engine::Data(), 1, 1, 0, 0);
             c.restore();
         },
         0, 0},
    };
    for (const Case& k : cases) {
        auto c = make(2, 2);
        // Keeps the message about invalid text out of the test's own output.
        testsupport::OutputCapture quiet;
        // Assigning in place keeps the recorder's address, so callbacks that point to it stay
        // valid.
        got = Deliveries();
        c->setCanvasBufferUpdatedCallback(got.callback());
        k.op(*c);
        EXPECT_EQ(got.count, k.onNew) << k.name << " on a new context";
        // Only the count is reset, and last still holds the first run's bytes. The size check
        // below therefore depends on a new delivery having arrived.
        got.count = 0;
        k.op(*c);
        EXPECT_EQ(got.count, k.onClean) << k.name;
        if (got.count) {
            // The size is taken from the surface because setWidth and setHeight alter it: a 2 x 2
            // canvas set to width 3 delivers 3 * 2 * 4 = 24 bytes.
            EXPECT_EQ(got.last.size(), size_t(c->surface()->width() * c->surface()->height() * 4)) << k.name;
        }
    }
    // Without a callback nothing is delivered and drawing still happens.
    CanvasRenderingContext2D quiet(2, 1);
    quiet.setFillStyle("red");
    quiet.fillRect(0, 0, 1, 1);
    // Reads the surface directly, as there is no callback to record anything.
    EXPECT_EQ(canvastest::surfacePixel(quiet.surface()->getDataRef().getBytes(), 2, 0, 0).a, 255);
}

// Fractions are cut off, so 3.9 x 2.2 gives 3 x 2. NaN, infinity, zero and negative sides become 1
// without a message, while 40000 is beyond the 32767 limit and turns the whole bitmap into 1 x 1
// with a log line.
TEST_F(ContextTest, SizesIncludingHostileOnes) {
    struct Case {
        float w, h;
        int width, height;
        bool logged;
    };
    const Case cases[] = {
        {0, 0, 1, 1, false},      {3.9f, 2.2f, 3, 2, false}, {NAN, 4, 1, 4, false},      {-5, -5, 1, 1, false},
        {1e9f, 1e9f, 1, 1, true}, {40000, 10, 1, 1, true},   {INFINITY, 2, 1, 2, false}, {1e30f, 1, 1, 1, true},
    };
    for (const Case& k : cases) {
        testsupport::OutputCapture capture;
        auto c = make(k.w, k.h);
        // The first draw recreates the bitmap, so the sizes and the log are checked after it.
        c->fillRect(0, 0, 1, 1);
        const std::string out = capture.out();
        EXPECT_EQ(c->surface()->width(), k.width) << k.w << "x" << k.h;
        EXPECT_EQ(c->surface()->height(), k.height) << k.w << "x" << k.h;
        EXPECT_EQ(got.last.size(), size_t(k.width * k.height * 4)) << k.w << "x" << k.h;
        EXPECT_EQ(!out.empty(), k.logged) << out;
        // NaN compares unequal even to itself and needs its own check. In both branches the public
        // width keeps the value asked for, not the one the bitmap got.
        if (std::isnan(k.w)) {
            EXPECT_TRUE(std::isnan(c->_width));
        } else {
            EXPECT_EQ(c->_width, k.w);
        }
    }
}

// Dividing by alpha cuts off fractions: 64 * 255 / 128 = 127.5 gives 127. Results are capped, so
// 200 at alpha 100 would be 510 and gives 255. Alpha 0 leaves the colour bytes as they are.
TEST_F(ContextTest, UnpremultiplyTable) {
    struct Case {
        uint8_t r, g, b, a;
        const char* straight;
    };
    const Case cases[] = {
        {128, 64, 0, 128, "255,127,0,128"}, {10, 20, 30, 0, "10,20,30,0"}, {200, 0, 0, 100, "255,0,0,100"},
        {1, 2, 3, 255, "1,2,3,255"},        {1, 1, 1, 3, "85,85,85,3"},    {0, 0, 0, 1, "0,0,0,1"},
    };
    for (const Case& k : cases) {
        // Built as a whole ARGB word and then copied, so the source bytes have the machine's own
        // order, just like cairo's pixels.
        const uint32_t word = uint32_t(k.a) << 24 | uint32_t(k.r) << 16 | uint32_t(k.g) << 8 | k.b;
        unsigned char src[4], dst[4];
        std::memcpy(src, &word, 4);
        engine::canvasPixelsToRGBA(src, dst, 1, false);
        EXPECT_EQ(canvastest::text(canvastest::deliveredPixel(dst, 1, 0, 0)), k.straight);
        // With the last argument true the colours stay premultiplied and only the byte order
        // changes.
        engine::canvasPixelsToRGBA(src, dst, 1, true);
        EXPECT_EQ(canvastest::text(canvastest::deliveredPixel(dst, 1, 0, 0)), canvastest::text({k.r, k.g, k.b, k.a}));
    }
}

TEST_F(ContextTest, DeliveredPixelsOfRectanglesClearsAndLines) {
    auto c = make(3, 2);
    c->setFillStyle("red");
    c->fillRect(0, 0, 2, 1);
    EXPECT_EQ(delivered(3), (Rows{"255,0,0,255 255,0,0,255 0,0,0,0", "0,0,0,0 0,0,0,0 0,0,0,0"}));
    c->setFillStyle("rgba(0,0,255,0.5)");
    // Half-transparent blue over opaque red leaves 127 red and 128 blue at full alpha. Over empty
    // pixels it is stored as 128 blue at alpha 128 and delivered as 255 once alpha is divided out.
    c->fillRect(1, 0, 2, 2);
    EXPECT_EQ(delivered(3), (Rows{"255,0,0,255 127,0,128,255 0,0,255,128", "0,0,0,0 0,0,255,128 0,0,255,128"}));
    c->setPremultiply(true);
    // An empty rectangle alters no pixel but still delivers, which shows the same bitmap in
    // premultiplied form.
    c->fillRect(0, 0, 0, 0);
    EXPECT_EQ(delivered(3), (Rows{"255,0,0,255 127,0,128,255 0,0,128,128", "0,0,0,0 0,0,128,128 0,0,128,128"}));
    c->setPremultiply(false);

    // Any clear of at least 1 x 1 empties everything and delivers nothing.
    got.count = 0;
    c->clearRect(2, 1, 1, 1);
    EXPECT_EQ(got.count, 0);
    c->stroke(); // the empty path draws nothing but delivers
    EXPECT_EQ(delivered(3), (Rows{"0,0,0,0 0,0,0,0 0,0,0,0", "0,0,0,0 0,0,0,0 0,0,0,0"}));

    c->setStrokeStyle("#00ff00");
    // A one-pixel line centred on y = 0.5 covers exactly the row from 0 to 1, so no antialiased
    // edge spoils the exact values.
    c->moveTo(0, 0.5f);
    c->lineTo(3, 0.5f);
    c->stroke();
    EXPECT_EQ(delivered(3), (Rows{"0,255,0,255 0,255,0,255 0,255,0,255", "0,0,0,0 0,0,0,0 0,0,0,0"}));
    // beginPath does not drop the earlier segments, so the next stroke draws the first line again,
    // now in blue, along with the new one.
    c->beginPath();
    c->moveTo(0, 1.5f);
    c->lineTo(1, 1.5f);
    c->setStrokeStyle("blue");
    c->stroke();
    EXPECT_EQ(delivered(3), (Rows{"0,0,255,255 0,0,255,255 0,0,255,255", "0,0,255,255 0,0,0,0 0,0,0,0"}));
}

TEST_F(ContextTest, FirstDrawDeliversTwiceAndDropsEarlierStrokes) {
    auto c = make(2, 1);
    c->setStrokeStyle("red");
    c->moveTo(0, 0.5f);
    c->lineTo(2, 0.5f);
    c->stroke();
    EXPECT_EQ(delivered(2), (Rows{"255,0,0,255 255,0,0,255"}));
    std::vector<std::vector<unsigned char>> seen;
    // Replaces the recorder, so only the two deliveries of the coming fillRect are collected.
    // Eight bytes are the whole 2 x 1 bitmap.
    c->setCanvasBufferUpdatedCallback(
        [&](const engine::Data& d) { seen.emplace_back(d.getBytes(), d.getBytes() + 8); });
    c->setFillStyle("blue");
    c->fillRect(0, 0, 1, 1);
    ASSERT_EQ(seen.size(), 2u);
    // All zero: the recreated bitmap no longer has the red line, and the blue pixel is only in the
    // second delivery.
    EXPECT_EQ(seen[0], std::vector<unsigned char>(8, 0));
    EXPECT_EQ(seen[1], (std::vector<unsigned char>{0, 0, 255, 255, 0, 0, 0, 0}));
}

TEST_F(ContextTest, InvalidTextIsReportedAndNotDrawn) {
    auto c = make(20, 20);
    // Gets the first draw's extra delivery out of the way, so that the counts below can be 0.
    c->fillRect(0, 0, 0, 0);
    for (const char* op : {"fillText", "strokeText"}) {
        got.count = 0;
        testsupport::OutputCapture capture;
        if (std::string(op) == "fillText") {
            // 0xC3 opens a two-byte sequence that the end of the string cuts short.
            c->fillText("ab\xC3", 0, 10);
        } else {
            c->strokeText("ab\xC3", 0, 10);
        }
        EXPECT_EQ(capture.err(), std::string("CanvasRenderingContext2D::") + op +
                                     " failed to convert text to UTF8\n  text:\"ab\xC3\"");
        EXPECT_EQ(got.count, 0);
    }
    // Measuring skips the broken byte instead of failing. The check after it rules out that both
    // widths are merely 0.
    EXPECT_EQ(c->measureText("ab\xC3").width, c->measureText("ab").width);
    EXPECT_GT(c->measureText("ab").width, 0);
}

TEST_F(ContextTest, TextIsDrawnInTheFillColour) {
    auto c = make(60, 40);
    c->setFont("bold 30px Arial");
    c->setFillStyle("#00f");
    c->setTextAlign("center");
    c->setTextBaseline("middle");
    c->fillText("T", 30, 20);
    // The threshold of 200 leaves out faint antialiased edge pixels, so the bounds follow the
    // solid part of the letter.
    const canvastest::Bounds ink = canvastest::inkBounds(
        60, 40, [&](int x, int y) { return canvastest::deliveredPixel(got.last.data(), 60, x, y); }, 200);
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.centreX(), 30.0, 2.0);
    // Samples the middle column of the ink, where the stem of the T should be fully covered and
    // show the pure fill colour.
    const canvastest::Rgba centre = canvastest::deliveredPixel(got.last.data(), 60, int(ink.centreX()), 20);
    EXPECT_EQ(canvastest::text(centre), "0,0,255,255");
}

// The inner block ends the gradient's life before the output is compared, so the destructor's line
// is included. The expected text is built inside it because the object's address is known only
// there.
TEST(CanvasGradientTest, ReportsItsLifeOnStandardOutput) {
    testsupport::OutputCapture capture;
    char expected[200];
    {
        engine::CanvasGradient g;
        g.addColorStop(0.5f, "red");
        const void* p = &g;
        std::snprintf(
            expected, sizeof expected,
            "CanvasGradient constructor: %p\nCanvasGradient::addColorStop: %p\nCanvasGradient destructor: %p\n", p, p,
            p);
    }
    EXPECT_EQ(capture.out(), expected);
}

} // namespace
