// The drawing surface: bitmap sizes, rectangles, clears, lines and text.
#include "engine/canvas/CanvasRenderingContext2DImpl.h"
#include "engine/canvas/tests/CanvasTestSupport.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using canvastest::Rgba;
using engine::CanvasRenderingContext2DImpl;
using Rows = std::vector<std::string>;

// gtest builds a new fixture for each test, so every test starts with an untouched surface that
// has no bitmap. The helpers fetch the byte pointer on each call, because recreateBufferWithWidth
// may replace the buffer.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(canvastest::privateFonts); }

    Rgba at(int x, int y) { return canvastest::surfacePixel(surface.getDataRef().getBytes(), surface.width(), x, y); }
    // One string for each row, its pixels written as red, green, blue, alpha and separated by
    // spaces, so a failed comparison shows the whole picture.
    Rows pixels() {
        const unsigned char* bytes = surface.getDataRef().getBytes();
        return canvastest::table(surface.width(), surface.height(),
                                 [&](int x, int y) { return canvastest::surfacePixel(bytes, surface.width(), x, y); });
    }
    canvastest::Bounds ink(int threshold = 0) {
        const unsigned char* bytes = surface.getDataRef().getBytes();
        return canvastest::inkBounds(
            surface.width(), surface.height(),
            [&](int x, int y) { return canvastest::surfacePixel(bytes, surface.width(), x, y); }, threshold);
    }

    CanvasRenderingContext2DImpl surface;
};

// An opaque red pixel in the text form that the pixel helpers produce.
const char R[] = "255,0,0,255";

// Arial is not among the private fonts, so it resolves to sans-serif. Alignment 0 is left and
// baseline 2 is alphabetic, as the text tests below show by position.
TEST_F(SurfaceTest, StartsWithTheDefaults) {
    EXPECT_EQ(surface.fontName(), "Arial");
    EXPECT_EQ(surface.fontSize(), 30.0);
    EXPECT_FALSE(surface.bold());
    EXPECT_EQ(surface.resolvedFamily(), "sans-serif");
    EXPECT_EQ(surface.textAlign(), 0);
    EXPECT_EQ(surface.textBaseLine(), 2);
    EXPECT_EQ(surface.lineWidth(), 0.0f);
    EXPECT_EQ(surface.fillStyle(), engine::Color4F(0, 0, 0, 0));
    EXPECT_EQ(surface.strokeStyle(), engine::Color4F(0, 0, 0, 0));
    EXPECT_TRUE(surface.getDataRef().isNull());
    surface.fillRect(0, 0, 1, 1); // no bitmap yet: nothing happens
}

TEST_F(SurfaceTest, BitmapSizes) {
    struct Case {
        int64_t w, h;
        int width, height;
        bool logged;
    };
    // Sides below 1 become 1. A side of 32767 is accepted and 40000 is not, and the area is
    // limited too: 5000 by 5000 would need 100,000,000 bytes and is refused. A refusal is logged
    // and leaves a 1 by 1 bitmap. The INT64_MAX row would overflow if the sides were multiplied
    // before being checked.
    const Case cases[] = {
        {0, 0, 1, 1, false},         {-5, 3, 1, 3, false},
        {7, 2, 7, 2, false},         {40000, 10, 1, 1, true},
        {32767, 2, 32767, 2, false}, {5000, 5000, 1, 1, true},
        {1000000000, 1, 1, 1, true}, {INT64_MAX, INT64_MAX, 1, 1, true},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a message from one size cannot count for the next.
        testsupport::OutputCapture capture;
        surface.recreateBufferWithWidth(c.w, c.h);
        const std::string out = capture.out();
        EXPECT_EQ(surface.width(), c.width) << c.w << "x" << c.h;
        EXPECT_EQ(surface.height(), c.height) << c.w << "x" << c.h;
        EXPECT_EQ(surface.getDataRef().getSize(), int64_t(c.width) * c.height * 4);
        EXPECT_EQ(!out.empty(), c.logged) << out;
        const unsigned char* bytes = surface.getDataRef().getBytes();
        // All bytes must be zero, which means that a new bitmap is fully transparent.
        EXPECT_EQ(std::count(bytes, bytes + surface.getDataRef().getSize(), 0), surface.getDataRef().getSize());
    }
}

TEST_F(SurfaceTest, FillRectAndClearRect) {
    surface.recreateBufferWithWidth(4, 3);
    surface.setFillStyleWithRed(1, 0, 0, 1);
    surface.fillRect(1, 1, 2, 1);
    EXPECT_EQ(pixels(), (Rows{"0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0", "0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0",
                              "0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0"}));
    surface.setFillStyleWithRed(0, 0, 1, 0.5);
    surface.fillRect(0, 0, 2, 2);
    // Colours are stored multiplied by their alpha, so half-transparent blue on an empty pixel is
    // 0,0,128,128. Over opaque red, about half the red remains, 127, and the alpha stays 255.
    EXPECT_EQ(pixels(), (Rows{"0,0,128,128 0,0,128,128 0,0,0,0 0,0,0,0",
                              "0,0,128,128 127,0,128,255 255,0,0,255 0,0,0,0", "0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0"}));
    // A half-covered pixel is half painted.
    surface.recreateBufferWithWidth(2, 1);
    surface.setFillStyleWithRed(1, 1, 1, 1);
    surface.fillRect(0, 0, 1.5, 1);
    EXPECT_EQ(pixels(), (Rows{"255,255,255,255 128,128,128,128"}));

    struct Clear {
        double x, y, w, h;
        bool clears;
    };
    // The last row lies outside the 2 by 1 bitmap and still clears pixel 0,0: the position does
    // not limit what is cleared. A size that is below one pixel, negative or NaN clears nothing.
    const Clear clears[] = {
        {0, 0, 0.5, 100, false},
        {0, 0, -3, -3, false},
        {0, 0, NAN, 5, false},
        {10, 10, 1, 1, true},
    };
    for (const Clear& c : clears) {
        // Paints again on each pass, since the previous clear may have emptied the pixel under
        // test.
        surface.fillRect(0, 0, 2, 1);
        surface.clearRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(at(0, 0).a == 0, c.clears) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(SurfaceTest, LinesAndThePersistentPath) {
    surface.recreateBufferWithWidth(4, 4);
    surface.setStrokeStyleWithRed(1, 0, 0, 1);
    // At y 1.5 a line one pixel wide covers exactly y 1 to 2, so row 1 is fully inked with no
    // blended neighbours.
    surface.moveToX(0, 1.5f);
    surface.lineToX(4, 1.5f);
    surface.stroke(); // line width 0: a one-pixel hairline
    EXPECT_EQ(pixels(), (Rows{"0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0", "255,0,0,255 255,0,0,255 255,0,0,255 255,0,0,255",
                              "0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0", "0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0"}));

    // beginPath clears nothing: the next stroke draws the first segment again.
    surface.beginPath();
    // With width 2 this line covers x 1 to 3, which is columns 1 and 2 in full.
    surface.moveToX(2, 0);
    surface.lineToX(2, 4);
    surface.setStrokeStyleWithRed(0, 0, 1, 1);
    surface.setLineWidth(2);
    surface.stroke();
    // A move counts as a segment just as a line does: two of each make four.
    EXPECT_EQ(surface.pathSegmentCount(), 4u);
    // Both lines are two pixels wide now: the horizontal one half covers rows 0 and 2.
    EXPECT_EQ(
        pixels(),
        (Rows{"0,0,128,128 0,0,255,255 0,0,255,255 0,0,128,128", "0,0,255,255 0,0,255,255 0,0,255,255 0,0,255,255",
              "0,0,128,128 0,0,255,255 0,0,255,255 0,0,128,128", "0,0,0,0 0,0,255,255 0,0,255,255 0,0,0,0"}));
}

TEST_F(SurfaceTest, PathKeepsABoundedNumberOfSegments) {
    testsupport::OutputCapture capture;
    // Makes 65546 calls, ten beyond the limit. No bitmap is needed for the path to grow.
    for (size_t i = 0; i < CanvasRenderingContext2DImpl::kMaxPathSegments + 10; ++i) surface.lineToX(1, 1);
    surface.moveToX(NAN, 1);
    EXPECT_EQ(surface.pathSegmentCount(), CanvasRenderingContext2DImpl::kMaxPathSegments);
    // Eleven segments are dropped, the NaN move included, yet the message appears once, so a
    // runaway path cannot flood the log.
    EXPECT_EQ(testsupport::lines(capture.out()),
              std::vector<std::string>{"Canvas: the path holds 65536 segments, later ones are dropped"});
}

TEST_F(SurfaceTest, UnmatchedRestoresAreIgnored) {
    surface.recreateBufferWithWidth(2, 2);
    surface.saveContext();
    // One save is followed by four restores, three too many. In cairo an unmatched restore puts
    // the context into an error state that stops later drawing, so the fill afterwards shows
    // whether the surface still works.
    for (int i = 0; i < 4; ++i) surface.restoreContext();
    surface.setFillStyleWithRed(1, 0, 0, 1);
    surface.fillRect(0, 0, 2, 2);
    EXPECT_EQ(pixels(), (Rows{std::string(R) + " " + R, std::string(R) + " " + R}));
}

TEST_F(SurfaceTest, FontResolution) {
    struct Case {
        const char* name;
        double size;
        bool bold;
        const char* family;
        double storedSize;
    };
    // A family is found by its exact name: different case or added quotes fall back to sans-serif.
    // Bold does so too, even for DejaVu Sans, which is found without it. Sizes are held between 0
    // and 1024, so 1e9 becomes 1024, and both -4 and NaN become 0.
    const Case cases[] = {
        {"DejaVu Sans", 12, false, "DejaVu Sans", 12},    {"DejaVu Sans", 12, true, "sans-serif", 12},
        {"dejavu sans", 12, false, "sans-serif", 12},     {"Helvetica", 24, true, "sans-serif", 24},
        {"\"DejaVu Sans\"", 24, false, "sans-serif", 24}, {"DejaVu Serif", 1e9, false, "DejaVu Serif", 1024},
        {"DejaVu Serif", -4, false, "DejaVu Serif", 0},   {"DejaVu Serif", NAN, false, "DejaVu Serif", 0},
    };
    surface.recreateBufferWithWidth(8, 8);
    for (const Case& c : cases) {
        surface.updateFontWithName(c.name, c.size, c.bold);
        EXPECT_EQ(surface.resolvedFamily(), c.family) << c.name;
        EXPECT_EQ(surface.fontSize(), c.storedSize) << c.name;
        surface.fillText("x", 0, 4, 0); // every size draws without breaking the surface
        surface.measureText("x");
    }
    // A cairo error lasts once it is set, so a plain fill after all the odd sizes proves that none
    // of them broke the context.
    surface.clearRect(0, 0, 8, 8);
    surface.setFillStyleWithRed(1, 0, 0, 1);
    surface.fillRect(0, 0, 8, 8);
    EXPECT_EQ(canvastest::text(at(4, 4)), R);
}

TEST_F(SurfaceTest, TextByRelations) {
    surface.recreateBufferWithWidth(200, 60);
    surface.setFillStyleWithRed(0, 0, 0, 1);
    surface.updateFontWithName("Arial", 30, false);

    // Centred text is centred on x.
    surface.setTextAlign(1);
    surface.fillText("Hello", 100, 40, 0);
    const canvastest::Bounds centred = ink();
    ASSERT_FALSE(centred.empty());
    EXPECT_NEAR(centred.centreX(), 100.0, 2.0);

    // Right-aligned text ends at x.
    surface.clearRect(0, 0, 200, 60);
    surface.setTextAlign(2);
    surface.fillText("Hello", 150, 40, 0);
    // The right bound is the last inked column, so adding 1 gives the edge that should lie at x.
    EXPECT_NEAR(ink().right + 1, 150.0, 3.0);

    // "top" puts the text's ink between y and y + size.
    surface.clearRect(0, 0, 200, 60);
    surface.setTextAlign(0);
    surface.setTextBaseLine(0);
    // Capitals without descenders keep the ink within the 30 pixel size: it must start in rows 0
    // to 8 and end in rows 20 to 30.
    surface.fillText("HE", 0, 0, 0);
    const canvastest::Bounds top = ink();
    EXPECT_GE(top.top, 0);
    EXPECT_LE(top.top, 8);
    EXPECT_LE(top.bottom, 30);
    EXPECT_GE(top.bottom, 20);

    // Alphabetic: the baseline is at y, so only descenders go below it.
    surface.clearRect(0, 0, 200, 60);
    surface.setTextBaseLine(2);
    surface.fillText("H", 10, 40, 0);
    // H stands on the baseline at y 40, and the last row above that line is 39.
    EXPECT_EQ(ink().bottom, 39);

    // Bold is wider.
    const double regular = surface.measureText("Hello world").width;
    surface.updateFontWithName("Arial", 30, true);
    EXPECT_GT(surface.measureText("Hello world").width, regular + 5);
    EXPECT_NEAR(surface.measureText("Hello world").height, regular > 0 ? 35 : 0, 3);
}

TEST_F(SurfaceTest, StrokedTextIsHollow) {
    surface.recreateBufferWithWidth(60, 60);
    surface.setStrokeStyleWithRed(0, 0, 1, 1);
    surface.setLineWidth(1);
    surface.updateFontWithName("Arial", 50, false);
    surface.setTextBaseLine(1);
    surface.setTextAlign(1);
    surface.strokeText("O", 30, 30, 0);
    const canvastest::Bounds b = ink();
    ASSERT_FALSE(b.empty());
    // The middle comes from the ink itself, so the test does not depend on how the font places the
    // letter around 30,30.
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    EXPECT_EQ(at(cx, cy).a, 0);
    EXPECT_GT(b.width(), 20);
    // The ring itself is inked on the middle row.
    int inked = 0;
    // The stroke follows both outlines of the letter, so the middle row crosses it four times. At
    // one or two pixels a crossing that gives at most 8, while a filled letter would ink far more.
    for (int x = b.left; x <= b.right; ++x) inked += at(x, cy).a > 128;
    EXPECT_GE(inked, 2);
    EXPECT_LE(inked, 8);
}

TEST_F(SurfaceTest, InvalidTextMeasuresItsValidPart) {
    EXPECT_TRUE(CanvasRenderingContext2DImpl::isValidText("h\xC3\xA9llo"));
    EXPECT_FALSE(CanvasRenderingContext2DImpl::isValidText("h\xC3llo"));
    // These bytes encode the surrogate U+D800, which UTF-8 does not allow although the byte
    // pattern looks well formed. In the line above, C3 lacks its continuation byte.
    EXPECT_FALSE(CanvasRenderingContext2DImpl::isValidText("\xED\xA0\x80"));
    // The stray byte is left out of the measurement, so the width is that of "ab". Measuring works
    // without a bitmap.
    EXPECT_EQ(surface.measureText("ab\xFF").width, surface.measureText("ab").width);
}

} // namespace
