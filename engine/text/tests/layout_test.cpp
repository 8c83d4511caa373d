// Label layout: line breaking, placement, alignment, underline, overflow
// modes and hostile records, with DejaVu Sans glyphs.
#include "TextTestSupport.h"

#include "engine/text/LabelLayout.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace engine;

namespace {

// Fixture that turns a string and the shared record `info` into a LabelLayout. SetUp writes the
// defaults, a test changes the fields it is about, and `run` builds the layout and hands back its
// lines. The lines belong to `layout`, so they last only until the next `run`, and a test that
// compares two runs must first copy what it needs or move the old layout away.
class LabelLayoutTest : public texttest::TextGLTest {
protected:
    void SetUp() override {
        TextGLTest::SetUp();
        writeLabelLayoutDefaults(&info);
        // A line height of 40 gives round numbers: two lines are centred at y = 20 and y = -20.
        info.lineHeight = 40;
    }
    // Lays out `text` with the current record; the layout is kept in `layout`.
    const std::vector<TextLineInfo>& run(const std::string& text, float size = 20, float retina = 0,
                                         const std::string& font = texttest::dejavuSans()) {
        // Assigning here destroys the previous layout, and with it the lines that an earlier `run`
        // returned.
        layout = std::make_unique<LabelLayout>();
        // The layout is given the record's address. Changes made to `info` after this call show up
        // when the same layout is laid out again, which the updateContent test depends on.
        ok = layout->init(font, text, size, retina, &info);
        return layout->getLines();
    }
    static Vec2 centre(const TextLineInfo& l) {
        return Vec2(l.offset.x + (l.minX + l.maxX) / 2, l.offset.y + (l.minY + l.maxY) / 2);
    }
    // Union of the visible letter quads (offsets applied).
    static Rect extent(const std::vector<TextLineInfo>& lines) {
        // The first quad replaces `out` instead of merging with it, since a merge would stretch
        // the union to take in the default Rect. With no letters at all the default Rect comes
        // back.
        bool first = true;
        Rect out;
        for (const TextLineInfo& l : lines) {
            for (const TextLetterInfo& t : l.letters) {
                // Letter areas are relative to their line, so the line's offset has to be added
                // before quads of different lines can be united.
                const Rect a(t.area.origin.x + l.offset.x, t.area.origin.y + l.offset.y, t.area.size.width,
                             t.area.size.height);
                if (first)
                    out = a;
                else
                    out.merge(a);
                first = false;
            }
        }
        return out;
    }
    LabelLayoutInfo info{};
    std::unique_ptr<LabelLayout> layout;
    bool ok = false;
};

TEST_F(LabelLayoutTest, LineFeedsMakeLinesCentredLineHeightApart) {
    const auto& lines = run("ab\ncd");
    ASSERT_TRUE(ok);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].letters.size(), 2u);
    ASSERT_EQ(lines[1].letters.size(), 2u);
    // Both lines have the same vertical extent (ascender letters, no
    // descenders), so the overflow step moves neither.
    EXPECT_NEAR(centre(lines[0]).y, 20, 0.01);
    // y grows upwards: two lines of 40 make a block from 40 down to -40 around the origin, so the
    // second line is centred at -20.
    EXPECT_NEAR(centre(lines[1]).y, -20, 0.01);
    EXPECT_NEAR(centre(lines[0]).x, 0, 0.01);
    EXPECT_NEAR(centre(lines[1]).x, 0, 0.01);
}

TEST_F(LabelLayoutTest, CarriageReturnOnlyMovesThePenBack) {
    const auto& lines = run("a\r\nb");
    ASSERT_EQ(lines.size(), 2u);
    const auto& overdrawn = run("ab\rb");
    ASSERT_EQ(overdrawn.size(), 1u);
    // The carriage return makes no letter of its own: a, b and b are the three.
    ASSERT_EQ(overdrawn[0].letters.size(), 3u);
    // The second b starts again at the pen's origin, left of the first.
    EXPECT_LT(overdrawn[0].letters[2].area.origin.x, overdrawn[0].letters[1].area.origin.x);
}

TEST_F(LabelLayoutTest, ALineFeedAloneGivesTwoEmptyLines) {
    const auto& lines = run("\n");
    ASSERT_TRUE(ok);
    // A line feed ends one line and starts the next, so one feed gives two lines and a text
    // without feeds gives one, even when it is empty.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].letters.empty());
    EXPECT_TRUE(lines[1].letters.empty());
    const auto& none = run("");
    EXPECT_EQ(none.size(), 1u);
}

// Nothing fits a width of 0, so a break comes before each glyph, the first one included. "AB"
// therefore becomes an empty line, then "A", then "B".
TEST_F(LabelLayoutTest, ResizeHeightWithZeroWidthPutsEveryGlyphOnItsOwnLine) {
    info.overflow = 3;
    info.width = 0;
    const auto& lines = run("AB");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].letters.empty());
    EXPECT_EQ(lines[1].letters.size(), 1u);
    EXPECT_EQ(lines[2].letters.size(), 1u);
}

TEST_F(LabelLayoutTest, WrapBreaksAtTheBoxWidthOnlyWhenEnabled) {
    struct Case {
        uint8_t wrap;
        int8_t overflow;
        size_t lines;
    };
    // "AAAAAA" is about 82 pixels wide at 20 px; the box is 30.
    for (const Case& c : {Case{1, 1, 3}, Case{0, 1, 1}, Case{1, 0, 1}, Case{1, 2, 1}, Case{0, 3, 3}}) {
        info.wrap = c.wrap;
        info.overflow = c.overflow;
        info.width = 30;
        info.height = 200;
        const auto& lines = run("AAAAAA");
        EXPECT_EQ(lines.size(), c.lines) << int(c.wrap) << "/" << int(c.overflow);
        for (const TextLineInfo& l : lines) {
            if (c.lines > 1) {
                EXPECT_LE(l.maxX - l.minX, 30.0f);
            }
        }
    }
}

TEST_F(LabelLayoutTest, KerningAndExtraSpacingMoveThePen) {
    const auto& av = run("AV");
    ASSERT_EQ(av[0].letters.size(), 2u);
    // The difference between two letters of one line is compared because the alignment offset,
    // which moves both alike, drops out of it.
    const float kerned = av[0].letters[1].area.origin.x - av[0].letters[0].area.origin.x;
    const auto first = std::move(layout); // keeps the shared atlas alive
    const auto& ab = run("AB");
    const FontAtlasLetter* a = layout->getAtlas()->getFontAtlas()->getLetter(U'A', nullptr);
    const FontAtlasLetter* v = layout->getAtlas()->getFontAtlas()->getLetter(U'V', nullptr);
    const FontAtlasLetter* b = layout->getAtlas()->getFontAtlas()->getLetter(U'B', nullptr);
    ASSERT_TRUE(a && v && b);
    // A quad's left edge is the pen plus the glyph's own x origin. The distance between two edges
    // is thus the first advance, plus the kerning of the pair (-1 pixel for AV at this size), plus
    // the difference of the two origins.
    EXPECT_FLOAT_EQ(kerned, a->xAdvance - 1 + v->glyphRect.origin.x - a->glyphRect.origin.x);
    const float plain = ab[0].letters[1].area.origin.x - ab[0].letters[0].area.origin.x;
    // The pair AB has no kerning, so the same sum holds without the -1.
    EXPECT_FLOAT_EQ(plain, a->xAdvance + b->glyphRect.origin.x - a->glyphRect.origin.x);

    info.spaceX = 5; // not scaled
    // Size 10 with a retina size of 20 uses 20-pixel glyphs at scale 0.5. The distance measured at
    // 20 pixels is halved, while the extra 5 is added after scaling and stays 5.
    const auto& spaced = run("AB", 10, 20);
    EXPECT_FLOAT_EQ(layout->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(spaced[0].letters[1].area.origin.x - spaced[0].letters[0].area.origin.x, plain * 0.5f + 5);

    // A font without kerning data places by advances alone.
    info.spaceX = 0;
    const auto& mono = run("AV", 20, 0, texttest::dejavuSansMono());
    const FontAtlasLetter* ma = layout->getAtlas()->getFontAtlas()->getLetter(U'A', nullptr);
    const FontAtlasLetter* mv = layout->getAtlas()->getFontAtlas()->getLetter(U'V', nullptr);
    EXPECT_FLOAT_EQ(mono[0].letters[1].area.origin.x - mono[0].letters[0].area.origin.x,
                    ma->xAdvance + mv->glyphRect.origin.x - ma->glyphRect.origin.x);
}

TEST_F(LabelLayoutTest, RetinaSizeRendersLargerAndScalesDown) {
    const auto& lines = run("A", 10, 40);
    ASSERT_TRUE(ok);
    EXPECT_EQ(layout->getAtlasFontSize(), 40.0f);
    EXPECT_EQ(layout->getAtlas()->getFontSize(), 40.0f);
    // The scale is the label size over the atlas size, 10 / 40 = 0.25, and brings the 40-pixel
    // glyph rectangles back to label units.
    EXPECT_FLOAT_EQ(layout->getScale(), 0.25f);
    const FontAtlasLetter* a = layout->getAtlas()->getFontAtlas()->getLetter(U'A', nullptr);
    EXPECT_FLOAT_EQ(lines[0].letters[0].area.size.width, a->glyphRect.size.width * 0.25f);
}

TEST_F(LabelLayoutTest, NoOverflowIgnoresTheBox) {
    info.overflow = 0;
    // Edge alignment is chosen on purpose: with centring, a box that was wrongly used could go
    // unnoticed.
    info.halign = 0;
    info.valign = 0;
    info.anchorX = 0.25f;
    info.anchorY = 0.75f;
    info.width = 100;
    info.height = 100;
    // `extent` returns a Rect by value, so `small` outlives the layout that the second run
    // replaces.
    const Rect small = extent(run("Hello"));
    info.width = 500;
    info.height = 7;
    const Rect large = extent(run("Hello"));
    EXPECT_FLOAT_EQ(small.origin.x, large.origin.x);
    EXPECT_FLOAT_EQ(small.origin.y, large.origin.y);
    // The single line's box contains the origin, so it is the bounds.
    EXPECT_NEAR(small.getMinX(), -0.25f * small.size.width, 1e-3);
    // The anchor is the fraction of the text that lies left of and below the origin. With 0.75
    // vertically a quarter of the height is above it, and with 0.25 horizontally a quarter of the
    // width is to its left.
    EXPECT_NEAR(small.getMaxY(), 0.25f * small.size.height, 1e-3);
}

TEST_F(LabelLayoutTest, AlignmentTargetsInTheBox) {
    info.width = 200;
    info.height = 100;
    info.overflow = 1;
    struct Case {
        int8_t halign, valign;
        float left, top; // expected extent edges, anchor (0.5, 0.5)
    };
    // The glyph size is measured first because the expected edges for right, bottom and centre
    // alignment depend on it. "Hi" is much smaller than the box, so clamping cuts nothing off.
    const Rect natural = extent(run("Hi"));
    const float w = natural.size.width, h = natural.size.height;
    // With the anchor in the middle the box runs from -100 to 100 and from -50 to 50. Alignment 0
    // touches the left and top edges. Alignment 2 touches the right and bottom ones, so the left
    // edge is at 100 - w and the top at -50 + h.
    for (const Case& c : {Case{0, 0, -100, 50}, Case{2, 2, 100 - w, -50 + h}, Case{1, 1, -w / 2, h / 2}}) {
        info.halign = c.halign;
        info.valign = c.valign;
        const Rect r = extent(run("Hi"));
        EXPECT_NEAR(r.getMinX(), c.left, 1e-3) << int(c.halign);
        EXPECT_NEAR(r.getMaxY(), c.top, 1e-3) << int(c.valign);
    }
}

TEST_F(LabelLayoutTest, ShrinkScalesToTheBox) {
    info.overflow = 0;
    const float natural = extent(run("Hello world")).size.width;
    info.overflow = 2;
    // The height leaves plenty of room, so the width alone decides the scale.
    info.height = 100;
    // Rounding down takes off less than a pixel. A natural width of 101 would give a box of 50 and
    // a scale of about 0.495, which is why the check against 0.5 has a tolerance.
    info.width = std::floor(natural / 2);
    run("Hello world");
    EXPECT_NEAR(layout->getShrinkScale(), info.width / natural, 1e-4);
    EXPECT_NEAR(layout->getShrinkScale(), 0.5, 0.02);
    info.width = 1000;
    run("Hello world");
    // Shrinking never enlarges: a box wider than the text leaves the scale at 1.
    EXPECT_EQ(layout->getShrinkScale(), 1.0f);
}

TEST_F(LabelLayoutTest, ClampCutsGlyphsAndHidesLinesOutsideTheBox) {
    info.overflow = 0;
    const auto& natural = run("A\nA");
    ASSERT_EQ(natural.size(), 2u);
    // The letter and the offset are copied because the next run destroys the lines they come from.
    const TextLetterInfo before = natural[0].letters[0];
    const Vec2 offset = natural[0].offset;
    const Rect a(before.area.origin.x + offset.x, before.area.origin.y + offset.y, before.area.size.width,
                 before.area.size.height);

    // Centre alignment places both modes alike; the 6 x 10 box cuts the
    // letters of the first line (centred at y = 20) away entirely and the
    // box of height 60 keeps both lines but cuts their sides.
    info.overflow = 1;
    info.width = 6;
    info.height = 10;
    const auto& hidden = run("A\nA");
    // A box of height 10 reaches from -5 to 5, while the letters sit around 20 and -20. No part of
    // either is left, so the lines themselves are marked hidden.
    EXPECT_TRUE(hidden[0].hidden);
    EXPECT_TRUE(hidden[1].hidden);

    info.height = 60;
    const auto& cut = run("A\nA");
    ASSERT_FALSE(cut[0].hidden);
    const TextLetterInfo& after = cut[0].letters[0];
    EXPECT_FALSE(after.hidden);
    // After clamping, the area is in label coordinates: the line's x offset is zero, and y below
    // equals the natural position with its offset already added.
    EXPECT_EQ(cut[0].offset.x, 0.0f);
    // The box of width 6 runs from -3 to 3, and the centred A is wider than that on both sides.
    EXPECT_FLOAT_EQ(after.area.origin.x, -3);
    EXPECT_FLOAT_EQ(after.area.size.width, 6);
    EXPECT_FLOAT_EQ(after.area.origin.y, a.origin.y);
    const Rect& t = before.texCoords;
    // Texture coordinates are cut in the same proportion as the quad, or the glyph would look
    // squeezed. For a quad starting at -7 and 14 wide, 4/14 of the texture width is skipped on the
    // left and 6/14 is kept.
    EXPECT_FLOAT_EQ(after.texCoords.origin.x, t.origin.x + (-3 - a.origin.x) / a.size.width * t.size.width);
    EXPECT_FLOAT_EQ(after.texCoords.size.width, 6 / a.size.width * t.size.width);
    // The box of height 60 reaches up to 30, above the top of the letter, so nothing changes
    // vertically.
    EXPECT_FLOAT_EQ(after.texCoords.origin.y, t.origin.y);
    EXPECT_FLOAT_EQ(after.texCoords.size.height, t.size.height);
}

TEST_F(LabelLayoutTest, UnderlineAddsThreePiecesToLinesWithLetters) {
    info.underline = 1;
    const auto& lines = run("Ab\n\nc");
    ASSERT_EQ(lines.size(), 3u);
    // The two letters come first and the three underline pieces follow them, so the pieces start
    // at index 2.
    ASSERT_EQ(lines[0].letters.size(), 5u);
    EXPECT_TRUE(lines[1].letters.empty()); // no underline under nothing
    ASSERT_EQ(lines[2].letters.size(), 4u);
    const FontAtlasLetter* u = layout->getAtlas()->getFontAtlas()->getLetter(U'_', nullptr);
    ASSERT_TRUE(u);
    const Rect& tc = u->texCoords;
    const TextLetterInfo* pieces = &lines[0].letters[2];
    // The underscore glyph is split at 0.3 and 0.7 of its width. The last start is the float sum
    // of 0.3 and 0.4.
    const float starts[] = {0.0f, 0.3f, 0.70000005f}, widths[] = {0.3f, 0.4f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(pieces[i].texCoords.origin.x, tc.origin.x + starts[i] * tc.size.width) << i;
        EXPECT_FLOAT_EQ(pieces[i].texCoords.size.width, widths[i] * tc.size.width) << i;
        EXPECT_FLOAT_EQ(pieces[i].texCoords.origin.y, tc.origin.y);
        EXPECT_FLOAT_EQ(pieces[i].area.size.height, u->glyphRect.size.height);
    }
    // Caps at both ends of the line's letters, the middle between them.
    EXPECT_FLOAT_EQ(pieces[1].area.origin.x, pieces[0].area.getMaxX());
    EXPECT_FLOAT_EQ(pieces[2].area.origin.x, pieces[1].area.getMaxX());
    // The caps keep their share of the glyph's width, so only the middle piece stretches with the
    // line.
    EXPECT_FLOAT_EQ(pieces[0].area.size.width, 0.3f * u->glyphRect.size.width);
}

TEST_F(LabelLayoutTest, UpdateContentRelaysOutOnlyWhenAsked) {
    run("AB");
    ASSERT_TRUE(ok);
    const float before = layout->getLines()[0].letters[1].area.origin.x;
    info.spaceX = 10;
    layout->updateContent("AB", false);
    // Same text and no forced update: the changed spacing is not picked up yet.
    EXPECT_EQ(layout->getLines()[0].letters[1].area.origin.x, before);
    layout->updateContent("AB", true);
    EXPECT_NE(layout->getLines()[0].letters[1].area.origin.x, before);
    // A changed text is laid out again even without the force flag.
    layout->updateContent("ABC", false);
    EXPECT_EQ(layout->getLines()[0].letters.size(), 3u);
    // Bytes that are not UTF-8 keep the text decoded before.
    layout->updateContent("A\xff", false);
    // The byte 0xFF occurs in no valid UTF-8, and the string is refused as a whole: the text stays
    // "ABC" and does not become "A".
    EXPECT_EQ(layout->getUTF32Text(), U"ABC");
    EXPECT_EQ(layout->getLines()[0].letters.size(), 3u);
}

TEST_F(LabelLayoutTest, AFontThatCannotLoadDrawsNothing) {
    const auto& lines = run("AB", 20, 0, "/nonexistent.ttf");
    EXPECT_FALSE(ok);
    // Being initialised means that `init` has run, not that it succeeded. Success is what `init`
    // returns.
    EXPECT_TRUE(layout->isInitialised());
    // There is not even the one empty line that an empty text has.
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(layout->doLayout());
    EXPECT_EQ(layout->getAtlas(), nullptr);
}

TEST_F(LabelLayoutTest, HostileRecordsEndCleanly) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct SizeCase {
        float size, retina;
        bool drawn;
    };
    // The label size must be finite and above zero even when the retina size is usable. A retina
    // size of NaN counts as not given, so 20 is used, but an infinite or huge one is refused. A
    // tiny label size passes if the retina size gives a real atlas size, whereas 0.5 on its own
    // does not.
    for (const SizeCase& c :
         {SizeCase{nan, 0, false}, SizeCase{inf, 0, false}, SizeCase{-inf, 0, false}, SizeCase{1e30f, 0, false},
          SizeCase{0, 20, false}, SizeCase{-3, 20, false}, SizeCase{20, inf, false}, SizeCase{20, 1e30f, false},
          SizeCase{20, nan, true}, SizeCase{1e-30f, 20, true}, SizeCase{0.5f, 0, false}}) {
        run("AB", c.size, c.retina);
        EXPECT_EQ(ok, c.drawn) << c.size << " / " << c.retina;
    }

    // Box sides that are not finite or do not fit an int32, flag bytes of
    // 0xFF and alignments outside their range.
    for (float side : {nan, inf, -inf, 1e30f, -1e30f}) {
        for (int8_t overflow : {int8_t(0), int8_t(1), int8_t(2), int8_t(3), int8_t(9), int8_t(-1)}) {
            // The defaults are written again on each pass so that no field carries over from the
            // previous combination.
            writeLabelLayoutDefaults(&info);
            info.width = side;
            info.height = side;
            info.lineHeight = side;
            info.anchorX = side;
            info.overflow = overflow;
            info.wrap = 0xFF;
            info.underline = 0xFF;
            info.valign = 7;
            info.halign = -7;
            run("AB\nC");
            EXPECT_TRUE(ok);
        }
    }

    // Shrinking into an empty box hides every line.
    writeLabelLayoutDefaults(&info);
    // The default width and height are 0, so choosing the shrink mode is enough to get an empty
    // box.
    info.overflow = 2;
    const auto& lines = run("AB\nC");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].hidden && lines[1].hidden);
    // The scale stays at 1 instead of dropping to 0: the lines are hidden, not scaled away.
    EXPECT_EQ(layout->getShrinkScale(), 1.0f);

    // A long text on one texture.
    writeLabelLayoutDefaults(&info);
    const auto& longLine = run(std::string(20000, 'A'));
    ASSERT_EQ(longLine.size(), 1u);
    EXPECT_EQ(longLine[0].letters.size(), 20000u);
    // One repeated letter needs a single place in the atlas, however long the text is, so no frame
    // fills up.
    EXPECT_EQ(layout->getAtlas()->getFontAtlas()->getFullFrameCount(), 0);
}

} // namespace
