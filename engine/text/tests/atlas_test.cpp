// Font atlas: row packing, frame roll-over, texture coordinates and the lazy
// upload of the changed row band.
#include "TextTestSupport.h"

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/text/FontAtlas.h"
#include "tests/support/GLTestContext.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace engine;

namespace {

// Feeds hand-made bitmaps to the atlas, so most packing checks work with exact sizes and need no
// font.
class FontAtlasTest : public texttest::TextGLTest {
protected:
    // A glyph of w x h grey pixels, every byte `fill`.
    static std::shared_ptr<GlyphBitmap> glyph(int w, int h, uint8_t fill = 200, int mode = 1) {
        auto g = std::make_shared<GlyphBitmap>();
        g->width = w;
        g->height = h;
        g->pixelMode = mode;
        // The byte count follows from size and mode, so a glyph is well formed until a test alters
        // it.
        g->data.assign(size_t(w) * h * PixelModeSize(mode), fill);
        g->rect.setRect(1, -float(h), float(w), float(h));
        g->xAdvance = w + 1;
        return g;
    }
    // Looks up with a null font, so a letter that was not added is reported instead of rendered.
    // Texture coordinates start half a pixel before the box and are one pixel larger: an origin of
    // 1.5 / 1024 and a width of 41 / 1024 give back x 2 and width 40.
    static Rect placed(FontAtlas& atlas, char32_t code) {
        const FontAtlasLetter* l = atlas.getLetter(code, nullptr);
        EXPECT_TRUE(l);
        // Back from the widened texture coordinates to the pixel box.
        const float W = float(atlas.getWidth()), H = float(atlas.getHeight());
        return l ? Rect(l->texCoords.origin.x * W + 0.5f, l->texCoords.origin.y * H + 0.5f,
                        l->texCoords.size.width * W - 1, l->texCoords.size.height * H - 1)
                 : Rect();
    }
};

// The first glyph starts at the two-pixel margin and fills columns 2 to 41. The next starts at 2 +
// 40 + 2 = 44 and leaves the cursor at 44 + 30 + 2 = 76.
TEST_F(FontAtlasTest, GlyphsPackLeftToRightWithTwoPixelGaps) {
    FontAtlas atlas(1, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    ASSERT_TRUE(atlas.addLetter(U'a', glyph(40, 20)));
    ASSERT_TRUE(atlas.addLetter(U'b', glyph(30, 25)));
    const FontAtlasLetter* a = atlas.getLetter(U'a', nullptr);
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->texCoords.origin.x, 1.5f / 1024);
    EXPECT_FLOAT_EQ(a->texCoords.origin.y, 1.5f / 1024);
    EXPECT_FLOAT_EQ(a->texCoords.size.width, 41.0f / 1024);
    EXPECT_FLOAT_EQ(a->texCoords.size.height, 21.0f / 1024);
    EXPECT_EQ(a->glyphRect.size.width, 40.0f);
    EXPECT_EQ(a->xAdvance, 41.0f);
    EXPECT_EQ(a->textureIndex, 0);
    EXPECT_EQ(a->padding, 0);
    EXPECT_TRUE(a->valid);
    const Rect b = placed(atlas, U'b');
    EXPECT_FLOAT_EQ(b.origin.x, 44);
    EXPECT_FLOAT_EQ(b.origin.y, 2);
    FontAtlasFrame* frame = atlas.getFrame(0);
    ASSERT_TRUE(frame);
    // The row is as high as its tallest glyph, here the second one.
    EXPECT_EQ(frame->getRowHeight(), 25);
    EXPECT_EQ(frame->getCursorX(), 76);
    // The pixels landed at their box, the gap stayed empty.
    const auto& buffer = frame->getBuffer();
    EXPECT_EQ(buffer[2 * 1024 + 2], 200);
    // The last pixel of the first glyph: column 2 + 39, row 2 + 19. The two checks below look just
    // past its bottom and right edges.
    EXPECT_EQ(buffer[21 * 1024 + 41], 200);
    EXPECT_EQ(buffer[22 * 1024 + 2], 0);
    EXPECT_EQ(buffer[2 * 1024 + 42], 0);
    // Every other pixel of the frame is zero.
    EXPECT_EQ(buffer.size() - std::count(buffer.begin(), buffer.end(), 0), 40u * 20 + 30 * 25);
}

TEST_F(FontAtlasTest, RowsAndFramesRollOver) {
    FontAtlas atlas(1, 64, 64, false);
    ASSERT_TRUE(atlas.init());
    ASSERT_TRUE(atlas.addLetter(U'a', glyph(30, 10)));
    ASSERT_TRUE(atlas.addLetter(U'b', glyph(30, 12))); // 32 > 64 - 34: next row at 2 + 10 + 2
    EXPECT_FLOAT_EQ(placed(atlas, U'b').origin.x, 2);
    EXPECT_FLOAT_EQ(placed(atlas, U'b').origin.y, 14);
    // 20 + 2 fits in the 30 columns left after x 34. The row now reaches from 14 to 44, which
    // decides where the next one would start.
    ASSERT_TRUE(atlas.addLetter(U'c', glyph(20, 30))); // same row, taller
    EXPECT_FLOAT_EQ(placed(atlas, U'c').origin.x, 34);
    EXPECT_EQ(atlas.getFullFrameCount(), 0);

    // No room below the row of height 30 that starts at 14: the frame is full.
    ASSERT_TRUE(atlas.addLetter(U'd', glyph(30, 20)));
    EXPECT_EQ(atlas.getFullFrameCount(), 1);
    const FontAtlasLetter* d = atlas.getLetter(U'd', nullptr);
    EXPECT_EQ(d->textureIndex, 1);
    EXPECT_FLOAT_EQ(placed(atlas, U'd').origin.x, 2);
    EXPECT_FLOAT_EQ(placed(atlas, U'd').origin.y, 2);
    // Letters placed earlier keep their frame index when a new frame opens.
    EXPECT_EQ(atlas.getLetter(U'a', nullptr)->textureIndex, 0);
    FontAtlasFrame* full = atlas.getFrame(0);
    FontAtlasFrame* current = atlas.getFrame(1);
    ASSERT_TRUE(full && current);
    EXPECT_NE(full, current);
    EXPECT_TRUE(full->hasTexture());
    EXPECT_EQ(full->getBuffer().size(), 64u * 64u); // moved with its pixels
    EXPECT_EQ(full->getBuffer()[2 * 64 + 2], 200);
    // Each frame has its own texture, so quads of letters from both frames cannot share one.
    EXPECT_NE(full->getTexture(), current->getTexture());
    const auto& fresh = current->getBuffer();
    // The new frame must start from zeroed pixels, not from a copy of the full one.
    EXPECT_EQ(fresh.size() - std::count(fresh.begin(), fresh.end(), 0), 30u * 20); // 'd' alone
    EXPECT_EQ(atlas.getFrame(2), nullptr);
    EXPECT_EQ(atlas.getFrame(-1), nullptr);
}

// In a 32 x 32 frame the largest glyph is 30 wide and 28 high, so 31 and 29 are each one too many.
// The small glyph added first makes sure that the last case cannot fit the current frame: its row
// would start at 14 and end at 34.
TEST_F(FontAtlasTest, GlyphsThatFitNoFrameOrAreMalformedAreRefused) {
    FontAtlas atlas(1, 32, 32, false);
    ASSERT_TRUE(atlas.init());
    ASSERT_TRUE(atlas.addLetter(U'a', glyph(10, 10)));
    struct Case {
        const char* what;
        std::shared_ptr<GlyphBitmap> g;
        bool added;
    };
    auto wrongSize = glyph(4, 4);
    // A 4 x 4 glyph in this mode needs 16 bytes, so this one is a single byte short.
    wrongSize->data.resize(15);
    auto negative = glyph(4, 4);
    // Only the width changes; the data still has the 16 bytes of a valid glyph.
    negative->width = -4;
    const Case cases[] = {
        {"wider than width - 2", glyph(31, 4), false},
        {"taller than height - 4", glyph(4, 29), false},
        {"another pixel mode", glyph(4, 4, 200, 2), false},
        {"data shorter than its size", wrongSize, false},
        {"negative width", negative, false},
        {"null", nullptr, false},
        {"exactly width - 2 wide, in a new frame", glyph(30, 20), true},
    };
    char32_t code = U'A';
    // Each case gets a character of its own, since adding a stored character succeeds without a
    // look at the bitmap.
    for (const Case& c : cases) EXPECT_EQ(atlas.addLetter(code++, c.g), c.added) << c.what;
    EXPECT_EQ(atlas.letterCount(), 2u);
    // The refusals opened no frame; the one that fitted only a new frame did.
    EXPECT_EQ(atlas.getFullFrameCount(), 1);
}

// A repeated add reports success and changes nothing, even with a null bitmap. The cursor at 2 +
// 10 + 2 = 14 shows that the 20-pixel glyph took no room.
TEST_F(FontAtlasTest, SameCharacterIsStoredOnce) {
    FontAtlas atlas(1, 64, 64, false);
    ASSERT_TRUE(atlas.init());
    ASSERT_TRUE(atlas.addLetter(U'x', glyph(10, 10)));
    EXPECT_TRUE(atlas.addLetter(U'x', glyph(20, 20)));
    EXPECT_TRUE(atlas.addLetter(U'x', nullptr));
    EXPECT_EQ(atlas.letterCount(), 1u);
    EXPECT_EQ(atlas.getLetter(U'x', nullptr)->glyphRect.size.width, 10.0f);
    EXPECT_EQ(atlas.getFrame(0)->getCursorX(), 14);
}

TEST_F(FontAtlasTest, TextureUploadsOnlyTheDirtyRowBandOnce) {
    FontAtlas atlas(1, 64, 64, false);
    gl::clearCalls();
    // Recording starts before init so that the creation of the texture is counted as well.
    gl::setMode(gl::Mode::Record);
    ASSERT_TRUE(atlas.init());
    EXPECT_EQ(gl::countOf("glTexImage2D"), 1u);
    EXPECT_EQ(gl::countOf("glTexSubImage2D"), 0u);
    gl::clearCalls();

    ASSERT_TRUE(atlas.addLetter(U'a', glyph(30, 10)));
    ASSERT_TRUE(atlas.addLetter(U'b', glyph(30, 12))); // next row: band 2 .. 26
    EXPECT_EQ(gl::countOf("glTexSubImage2D"), 0u) << "uploads wait for the renderer";
    FontAtlasFrame* frame = atlas.getFrame(0);
    EXPECT_TRUE(frame->isDirty());
    // Asking for the texture is what flushes the pending rows, so the renderer pays for one upload
    // however many glyphs were added.
    renderer::Texture2D* texture = frame->getTexture();
    ASSERT_TRUE(texture);
    std::vector<std::string> uploads;
    for (const auto& call : gl::calls())
        if (std::string(call.name) == "glTexSubImage2D") uploads.push_back(call.text());
    ASSERT_EQ(uploads.size(), 1u) << gl::callsText();
    // The glyphs cover rows 2 to 11 and 14 to 25, so one band of 24 rows from row 2 goes up at
    // full width. Only the start of the text is compared, because the pixel pointer at the end
    // varies.
    EXPECT_EQ(uploads[0].rfind("glTexSubImage2D(3553, 0, 0, 2, 64, 24, 6406, 5121, ", 0), 0u) << uploads[0];
    EXPECT_FALSE(frame->isDirty());

    gl::clearCalls();
    // With nothing changed since, the same texture comes back without another upload.
    EXPECT_EQ(frame->getTexture(), texture);
    EXPECT_EQ(gl::countOf("glTexSubImage2D"), 0u);
    gl::setMode(gl::Mode::Off);
    EXPECT_EQ(texture->getWidth(), 64);
}

// The GL_ALPHA frame as the GPU sees it: the alpha of each texel drawn as red
// into the 32 x 32 host framebuffer, one pixel per texel of the frame's
// lower-left quarter. The host framebuffer is RGB565: red keeps 5 bits.
TEST_F(FontAtlasTest, UploadedPixelsReachTheGpu) {
    renderer::DeviceGraphics* device = renderer::DeviceGraphics::getInstance();
    auto* program = new renderer::Program();
    program->init(device, R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
varying vec2 v_uv;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_uv = a_uv0; }
)",
                  R"(
precision mediump float;
varying vec2 v_uv;
uniform sampler2D u_texture;
void main() { gl_FragColor = vec4(texture2D(u_texture, v_uv).a, 0.0, 0.0, 1.0); }
)");
    program->link();
    ASSERT_TRUE(program->isLinked());
    // Two triangles cover the whole view while u and v run from 0 to 0.5. Half of 64 texels on 32
    // pixels makes pixel (x, y) show texel (x, y), so the positions read below are frame
    // positions.
    const float v[24] = {-1, -1, 0, 0, 1, -1, 0.5f, 0,    1,  1, 0.5f, 0.5f,
                         -1, -1, 0, 0, 1, 1,  0.5f, 0.5f, -1, 1, 0,    0.5f};
    auto* format = new renderer::VertexFormat({{"a_position", 2, GL_FLOAT}, {"a_uv0", 2, GL_FLOAT}});
    auto* quad = new renderer::VertexBuffer();
    quad->init(device, format, GL_STATIC_DRAW, v, sizeof(v), 6);
    format->release();

    FontAtlas atlas(1, 64, 64, false);
    ASSERT_TRUE(atlas.init());
    FontAtlasFrame* frame = atlas.getFrame(0);
    auto draw = [&] {
        testsupport::hostFramebuffer().bind();
        device->setViewport(0, 0, testsupport::kViewSize, testsupport::kViewSize);
        device->setVertexBuffer(0, quad);
        device->setProgram(program);
        // getTexture is called inside the lambda, so each draw first uploads what was added since
        // the last one.
        device->setTexture(renderer::hashName("u_texture"), frame->getTexture(), 0);
        device->draw(0, 6);
    };
    ASSERT_TRUE(atlas.addLetter(U'a', glyph(8, 8, 200)));
    draw();
    // Five bits of red are steps of about 8.2, hence the tolerance. The glyph covers 2 to 9 on
    // both axes, so (3, 3) lies inside it.
    EXPECT_NEAR(testsupport::readPixel(3, 3).r, 200, 8);
    EXPECT_EQ(testsupport::readPixel(11, 3).r, 0); // the gap
    EXPECT_EQ(testsupport::readPixel(1, 1).r, 0);  // the margin

    // A later glyph reaches the texture with the next upload.
    ASSERT_TRUE(atlas.addLetter(U'b', glyph(8, 8, 50)));
    draw();
    // The second glyph starts at x 2 + 8 + 2 = 12. The check after this one shows that its upload
    // left the first glyph intact.
    EXPECT_NEAR(testsupport::readPixel(13, 5).r, 50, 8);
    EXPECT_NEAR(testsupport::readPixel(3, 3).r, 200, 8);

    quad->release();
    program->release();
}

TEST_F(FontAtlasTest, LettersRenderOnFirstUse) {
    FontFreeType font(texttest::dejavuSans(), 20);
    ASSERT_TRUE(font.loadFont());
    FontAtlas atlas(1, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    // Without a font the call is a plain lookup; with one, a missing letter is rendered and
    // stored.
    EXPECT_EQ(atlas.getLetter(U'A', nullptr), nullptr);
    const FontAtlasLetter* a = atlas.getLetter(U'A', &font);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->xAdvance, float(font.getGlyphBitmap(U'A', false)->xAdvance));
    EXPECT_TRUE(atlas.prepareLetters(U"hello hello", &font));
    EXPECT_EQ(atlas.letterCount(), 6u); // A h e l o and the space
    // A letter that is not stored cannot be made without a font, and the call reports that.
    EXPECT_FALSE(atlas.prepareLetters(U"zz", nullptr));

    FontAtlas fields(1, 1024, 1024, true);
    ASSERT_TRUE(fields.init());
    const FontAtlasLetter* f = fields.getLetter(U'A', &font);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->padding, 3);
    // The distance field adds its padding of 3 on both sides, so the glyph box is 6 wider than the
    // plain one.
    EXPECT_EQ(f->glyphRect.size.width, a->glyphRect.size.width + 6);
}

// Preparing a whole text must give the same atlas as asking for its letters in turn. Repeated
// characters take no second place, so new glyphs have to be packed in the order in which they
// first appear.
TEST_F(FontAtlasTest, PreparedFieldLettersPackAsLettersAddedOneByOne) {
    FontFreeType font(texttest::dejavuSans(), 40);
    ASSERT_TRUE(font.loadFont());
    FontAtlas prepared(1, 1024, 1024, true), oneByOne(1, 1024, 1024, true);
    ASSERT_TRUE(prepared.init() && oneByOne.init());
    const std::u32string text = U"The quick brown fox, 0123! The end.";
    EXPECT_TRUE(prepared.prepareLetters(text, &font));
    for (char32_t c : text) ASSERT_TRUE(oneByOne.getLetter(c, &font));
    EXPECT_EQ(prepared.letterCount(), oneByOne.letterCount());
    for (char32_t c : text) {
        // The null font keeps this loop to stored letters: one that prepareLetters had missed
        // would fail here instead of being rendered late.
        const FontAtlasLetter* a = prepared.getLetter(c, nullptr);
        const FontAtlasLetter* b = oneByOne.getLetter(c, nullptr);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->texCoords.origin.x, b->texCoords.origin.x) << char(c);
        EXPECT_EQ(a->texCoords.origin.y, b->texCoords.origin.y) << char(c);
        EXPECT_EQ(a->glyphRect.size.width, b->glyphRect.size.width) << char(c);
        EXPECT_EQ(a->padding, b->padding) << char(c);
    }
    // Comparing whole buffers covers the field values too, which equal coordinates alone would not
    // show.
    EXPECT_EQ(prepared.getFrame(0)->getBuffer(), oneByOne.getFrame(0)->getBuffer());
}

TEST_F(FontAtlasTest, BadAtlasSizesDoNotInit) {
    for (int side : {0, -5, 20000}) {
        FontAtlas atlas(1, side, 64, false);
        EXPECT_FALSE(atlas.init()) << side;
        // An atlas that failed to init refuses letters, so a caller that ignored the failure gets
        // false here too.
        EXPECT_FALSE(atlas.addLetter(U'a', glyph(4, 4)));
    }
    // The size is valid here, so the refusal comes from the pixel mode alone.
    FontAtlas invalidMode(4, 64, 64, false);
    EXPECT_FALSE(invalidMode.init());
}

} // namespace
