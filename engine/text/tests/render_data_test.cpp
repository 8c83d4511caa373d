// Label render data: the quads of the text and shadow passes in their mesh
// buffers (vertex and index tables), one input assembler and effect
// instance per atlas texture, the outline properties and the per-texture cap.
#include "TextTestSupport.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/text/LabelLayout.h"
#include "engine/text/TextRenderGroup.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/OutputCapture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace engine;
using renderer::CustomAssembler;
using renderer::EffectVariant;
using renderer::TechniqueParameter;
using renderer::Texture2D;

namespace {

// Mirrors one vertex in the mesh buffer: four floats and four colour bytes, 20 bytes without
// padding, so a quad takes 80. The helpers below copy raw bytes into it, so its size and field
// order must match what addQuad writes.
struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

// Reads by quad count and not by the buffer's write position, which stays 0 until the upload. It
// therefore works on an item that has not been uploaded yet.
std::vector<Vertex> vertices(TextRenderGroupItem* item) {
    std::vector<Vertex> out(static_cast<size_t>(item->getQuadCount()) * 4);
    std::memcpy(out.data(), item->getMeshBuffer()->getVertexData().getBuffer(), out.size() * sizeof(Vertex));
    return out;
}

// Goes by the number of quads that have indices, which the tests read after an upload. Each quad
// has six 16-bit indices, 12 bytes.
std::vector<uint16_t> indices(TextRenderGroupItem* item) {
    std::vector<uint16_t> out(static_cast<size_t>(item->getIndexedQuads()) * 6);
    std::memcpy(out.data(), item->getMeshBuffer()->getIndexData().getBuffer(), out.size() * 2);
    return out;
}

// Fixture that lays out a text and writes its quads into a CustomAssembler. The tests then compare
// the assembler's entries, the groups' mesh buffers and the layout's own letters. It owns a
// reference to the base effect, the variant and the assembler, while textures and group items
// belong to the layout and are gone once `fill` replaces it.
class RenderDataTest : public texttest::TextGLTest {
protected:
    void SetUp() override {
        TextGLTest::SetUp();
        writeLabelLayoutDefaults(&info);
        info.lineHeight = 40;
        info.color = Color4B(200, 100, 50, 255);
        base = texttest::makeLabelEffect();
        effect = new EffectVariant(base);
        assembler = new CustomAssembler();
    }
    void TearDown() override {
        // The layout goes first, before the assembler and the effect that it was filled with.
        layout.reset();
        assembler->release();
        effect->release();
        base->release();
        // The pool is emptied before the base fixture is torn down, so that objects waiting for
        // release go while it is still set up.
        AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        TextGLTest::TearDown();
    }
    // Lays out and fills the assembler; false when the layout failed.
    bool fill(const std::string& text, float size = 20, const std::string& font = texttest::dejavuSans()) {
        layout = std::make_unique<LabelLayout>();
        const bool ok = layout->init(font, text, size, 0, &info);
        // This runs even when the layout failed, because filling is also what resets the
        // assembler: a failed label must leave no entries of the previous one behind.
        layout->fillRenderData(assembler, effect);
        return ok;
    }
    Texture2D* frameTexture(int index) { return layout->getAtlas()->getFontAtlas()->getFrame(index)->getTexture(); }
    // The visible letters' quads as the text pass writes them (offsets and
    // shrink applied), in line order.
    std::vector<Rect> expectedQuads() const {
        std::vector<Rect> out;
        // The shrink applies to the position with the line's offset included, so the whole label
        // contracts towards its origin and not line by line.
        const float s = layout->getShrinkScale();
        for (const TextLineInfo& l : layout->getLines()) {
            if (l.hidden) continue;
            for (const TextLetterInfo& t : l.letters)
                if (!t.hidden)
                    out.emplace_back((t.area.origin.x + l.offset.x) * s, (t.area.origin.y + l.offset.y) * s,
                                     t.area.size.width * s, t.area.size.height * s);
        }
        return out;
    }
    // Gives null when the variant has no texture property, which is how the tests tell the label's
    // own effect from the instances made for a texture.
    static const Texture2D* textureOf(EffectVariant* v) {
        const TechniqueParameter* p = v->getProperty("texture");
        return p != nullptr ? static_cast<const Texture2D*>(p->getValue()) : nullptr;
    }

    LabelLayoutInfo info{};
    std::unique_ptr<LabelLayout> layout;
    renderer::Effect* base = nullptr;
    EffectVariant* effect = nullptr;
    CustomAssembler* assembler = nullptr;
};

TEST_F(RenderDataTest, QuadVerticesAndIndicesPlainAndItalic) {
    TextRenderGroupItem item(nullptr);
    // The dirty value is 0 for a new item, 1 once a quad is waiting, 0 again after the upload and
    // -1 after a reset.
    EXPECT_EQ(item.getDirty(), 0);
    const Color4B c(1, 2, 3, 4);
    ASSERT_TRUE(item.addQuad(Rect(10, 20, 6, 8), Rect(0.25f, 0.5f, 0.125f, 0.0625f), c, false));
    EXPECT_EQ(item.getDirty(), 1);
    ASSERT_TRUE(item.addQuad(Rect(10, 20, 6, 8), Rect(0.25f, 0.5f, 0.125f, 0.0625f), c, true));
    // For a height of 8 this is about 1.7: the top edge moves from 10 to 11.7 and the bottom edge
    // from 10 to 8.3, which leaves the middle of the glyph in place.
    const float slant = 8 * 0.21255f; // top moves right and bottom left by this
    // Vertices come as top left, top right, bottom left, bottom right. y grows upwards but v grows
    // downwards, so the top edge has the smaller v: 0.5 against 0.5625.
    const struct {
        float x, y, u, v;
    } want[8] = {
        {10, 28, 0.25f, 0.5f},
        {16, 28, 0.375f, 0.5f},
        {10, 20, 0.25f, 0.5625f},
        {16, 20, 0.375f, 0.5625f},
        {10 + slant, 28, 0.25f, 0.5f},
        {16 + slant, 28, 0.375f, 0.5f},
        {10 - slant, 20, 0.25f, 0.5625f},
        {16 - slant, 20, 0.375f, 0.5625f},
    };
    // Nothing is counted as written before the upload.
    EXPECT_EQ(item.getMeshBuffer()->getVertexData().getWritePos(), 0u);
    const std::vector<Vertex> got = vertices(&item);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(got[i].x, want[i].x);
        EXPECT_FLOAT_EQ(got[i].y, want[i].y);
        EXPECT_FLOAT_EQ(got[i].u, want[i].u);
        EXPECT_FLOAT_EQ(got[i].v, want[i].v);
        EXPECT_EQ((std::vector<int>{got[i].r, got[i].g, got[i].b, got[i].a}), (std::vector<int>{1, 2, 3, 4}));
    }
    // The italic lean over the whole height is 0.4251 of it.
    EXPECT_NEAR((got[4].x - got[6].x) / 8, 0.4251, 1e-6);

    item.upload();
    EXPECT_EQ(item.getDirty(), 0);
    EXPECT_EQ(item.getIndexedQuads(), 2);
    // A quad is the triangles 0 1 2 and 1 3 2, and the next quad adds 4 to each index.
    EXPECT_EQ(indices(&item), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    // Two quads of four 20-byte vertices are 160 bytes, and two sets of six 2-byte indices are 24.
    EXPECT_EQ(item.getMeshBuffer()->getVertexData().getWritePos(), 160u);
    EXPECT_EQ(item.getMeshBuffer()->getIndexData().getWritePos(), 24u);
    // A reset forgets the quads and rewinds the buffer, so the next fill writes from the start.
    item.reset();
    EXPECT_EQ(item.getDirty(), -1);
    EXPECT_EQ(item.getQuadCount(), 0);
    EXPECT_EQ(item.getMeshBuffer()->getVertexData().getWritePos(), 0u);
}

// The cap comes from 16-bit indices: 16383 quads have 65532 vertices, so the highest index is
// 65531 and still fits.
TEST_F(RenderDataTest, AnItemHoldsAtMost16383QuadsWithinThePair) {
    TextRenderGroupItem item(nullptr);
    for (int q = 0; q < TextRenderGroupItem::kMaxQuads; ++q)
        ASSERT_TRUE(item.addQuad(Rect(q, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(9, 9, 9, 9), false)) << q;
    // The quad past the cap is refused by the return value and the count does not move, so a
    // caller can tell how many were dropped.
    EXPECT_FALSE(item.addQuad(Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false));
    EXPECT_EQ(item.getQuadCount(), 16383);
    item.upload();
    middleware::IOBuffer& v = item.getMeshBuffer()->getVertexData();
    middleware::IOBuffer& i = item.getMeshBuffer()->getIndexData();
    EXPECT_FALSE(v.isOutOfRange());
    EXPECT_FALSE(i.isOutOfRange());
    EXPECT_EQ(v.getWritePos(), 80u * 16383);
    EXPECT_LE(v.getWritePos(), v.getCapacity());
    EXPECT_EQ(item.getMeshBuffer()->getBufferIndex(), 0u); // no second pair
    const std::vector<uint16_t> idx = indices(&item);
    // The last quad starts at vertex 65528. Its indices end with 65530, while the largest one,
    // 65531, is the second to last.
    EXPECT_EQ(idx.back(), 65530);
    EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 65531);
    // The last quad is where the first 16,382 left room for it.
    const std::vector<Vertex> got = vertices(&item);
    EXPECT_FLOAT_EQ(got[4 * 16382].x, 16382);
    // The alpha of the very last vertex shows that the quad was written to its end.
    EXPECT_EQ(got[4 * 16382 + 3].a, 9);
}

TEST_F(RenderDataTest, AnItemStartsWithRoomForAFewQuadsAndGrowsKeepingThem) {
    TextRenderGroupItem item(nullptr);
    middleware::MeshBuffer* mesh = item.getMeshBuffer();
    middleware::IOBuffer& v = mesh->getVertexData();
    EXPECT_EQ(v.getCapacity(), 16u * 80);
    // The limit is 65535 vertices of 20 bytes, far above the starting capacity of 16 quads.
    EXPECT_EQ(v.getMaxSize(), 1310700u); // growing never switches pairs
    EXPECT_EQ(mesh->getIndexData().getCapacity(), 16u * 12);
    EXPECT_EQ(testsupport::bufferSize(GL_ARRAY_BUFFER, mesh->getVertexBuffer(0)->getHandle()), 16 * 80);

    // Quad 17 does not fit into 16, so the capacity becomes 4 * 16 = 64. Quad 65 makes it 256 and
    // quad 257 makes it 1024, which is where 300 quads end up. The steps at exactly 16 and 64
    // check that a full buffer does not grow early.
    struct Step {
        int quads;
        size_t capacity; // four times the quads before the one that did not fit
    } steps[] = {{16, 16 * 80}, {17, 64 * 80}, {64, 64 * 80}, {65, 256 * 80}, {300, 1024 * 80}};
    int added = 0;
    for (const Step& step : steps) {
        for (; added < step.quads; ++added)
            ASSERT_TRUE(item.addQuad(Rect(added, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(3, 3, 3, 3), false));
        EXPECT_EQ(v.getCapacity(), step.capacity) << step.quads;
    }
    item.upload();
    EXPECT_FALSE(v.isOutOfRange());
    EXPECT_EQ(mesh->getBufferIndex(), 0u);
    // The GL buffers get the size of the 300 quads in use, 24000 bytes, and not that of the larger
    // memory block behind them.
    EXPECT_EQ(testsupport::bufferSize(GL_ARRAY_BUFFER, mesh->getVertexBuffer(0)->getHandle()), 300 * 80);
    EXPECT_EQ(testsupport::bufferSize(GL_ELEMENT_ARRAY_BUFFER, mesh->getIndexBuffer(0)->getHandle()), 300 * 12);
    const std::vector<Vertex> got = vertices(&item);
    // Vertex 1 is the top right corner, at x = q + 1. Checking it for all 300 quads shows that the
    // earlier ones survived each growth.
    for (int q = 0; q < 300; ++q) ASSERT_FLOAT_EQ(got[4 * q + 1].x, q + 1) << q;
    // The fifth index of a quad is its vertex 3, so for quad 299 it is 1199.
    EXPECT_EQ(indices(&item)[6 * 299 + 4], 4 * 299 + 3);
}

TEST_F(RenderDataTest, CommitGivesEachTextureAnInputAssemblerAndAnEffectInstance) {
    Texture2D* a = texttest::makeTexture();
    Texture2D* b = texttest::makeTexture();
    TextRenderGroup group;
    // A quad without a texture is refused and creates no item, so the group still ends up with
    // two.
    EXPECT_FALSE(group.addQuad(nullptr, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false));
    for (int q = 0; q < 3; ++q) group.addQuad(a, Rect(q, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    group.addQuad(b, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    // Quads are gathered by texture: three for `a` and one for `b` make two items.
    ASSERT_EQ(group.getItemCount(), 2u);

    // Starting at index 1 (a shadow pass took 0).
    assembler->updateIARange(0, 0, 6);
    assembler->updateEffect(0, effect);
    // Commit returns the next free index: starting at 1, two items take 1 and 2, so 3 comes back.
    // That value lets a second pass go on where the first one stopped.
    EXPECT_EQ(group.commit(assembler, 1, effect), 3u);
    ASSERT_EQ(assembler->getIACount(), 3u);
    ASSERT_EQ(assembler->getEffectCount(), 3u);
    EXPECT_EQ(assembler->getEffect(0), effect); // index 0 left alone
    // The order of the textures is not assumed. Each entry is matched to its item through the
    // texture that its effect samples, and the set then shows that both turned up.
    std::set<const Texture2D*> sampled;
    for (size_t i = 1; i < 3; ++i) {
        renderer::InputAssembler* ia = assembler->getIA(i);
        EffectVariant* v = assembler->getEffect(i);
        ASSERT_NE(v, nullptr);
        // Instances are separate variants of the same base effect. Setting the texture on the
        // label's own variant would make all entries share one texture.
        EXPECT_NE(v, effect);
        EXPECT_EQ(v->getEffect(), base);
        const Texture2D* t = textureOf(v);
        sampled.insert(t);
        TextRenderGroupItem* item = group.getItem(const_cast<Texture2D*>(t));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(ia->getStart(), 0);
        // The range covers the item's own quads from index 0, six indices each.
        EXPECT_EQ(ia->getCount(), 6 * item->getQuadCount());
        EXPECT_EQ(ia->getVertexBuffer(), item->getMeshBuffer()->getVertexBuffer(0));
        EXPECT_EQ(ia->getIndexBuffer(), item->getMeshBuffer()->getIndexBuffer(0));
        EXPECT_EQ(item->getDirty(), 0);
    }
    EXPECT_EQ(sampled, (std::set<const Texture2D*>{a, b}));
    // The label effect itself samples nothing.
    EXPECT_EQ(textureOf(effect), nullptr);
    // The test gives back the references it got from makeTexture.
    a->release();
    b->release();
}

// A refill after a reset draws from the mesh buffers of the last fill, even
// for another texture, and shows only its own quads.
TEST_F(RenderDataTest, ARefillReusesTheMeshBuffersOfTheLastFill) {
    Texture2D* a = texttest::makeTexture();
    Texture2D* b = texttest::makeTexture();
    TextRenderGroup group;
    for (int q = 0; q < 5; ++q) group.addQuad(a, Rect(q, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(1, 1, 1, 1), false);
    group.addQuad(b, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    group.commit(assembler, 0, effect);
    // Kept as a set, because which of the two buffers goes to which texture after the reset is
    // left open.
    const std::set<middleware::MeshBuffer*> first = {group.getItem(a)->getMeshBuffer(),
                                                     group.getItem(b)->getMeshBuffer()};

    // The items are no longer found by texture, yet their mesh buffers are kept for the next fill.
    group.reset();
    EXPECT_EQ(group.getItemCount(), 0u);
    EXPECT_EQ(group.getItem(a), nullptr);
    for (int q = 0; q < 2; ++q) group.addQuad(b, Rect(q, 7, 1, 1), Rect(0, 0, 1, 1), Color4B(2, 2, 2, 2), false);
    Texture2D* c = texttest::makeTexture();
    group.addQuad(c, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    ASSERT_EQ(group.getItemCount(), 2u);
    EXPECT_EQ(group.commit(assembler, 0, effect), 2u);
    TextRenderGroupItem* itemB = group.getItem(b);
    TextRenderGroupItem* itemC = group.getItem(c);
    ASSERT_TRUE(itemB && itemC);
    EXPECT_EQ(itemB->getTexture(), b);
    EXPECT_EQ(itemC->getTexture(), c);
    EXPECT_EQ((std::set<middleware::MeshBuffer*>{itemB->getMeshBuffer(), itemC->getMeshBuffer()}), first);
    EXPECT_EQ(itemB->getQuadCount(), 2);
    const std::vector<Vertex> got = vertices(itemB);
    // Two quads give eight vertices. The values below come from the second fill (x = 1, alpha 2),
    // so nothing written in the first one shows through.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_FLOAT_EQ(got[4].x, 1);
    EXPECT_EQ(got[7].a, 2);
    EXPECT_EQ(indices(itemB).size(), 12u);
    a->release();
    b->release();
    c->release();
}

TEST_F(RenderDataTest, ShadowComesFirstMovedByItsOffsetTimesTheShrink) {
    // A blur of 0 still asks for a shadow. The default of -1 is what turns it off.
    info.shadowBlur = 0;
    info.shadowX = 2;
    info.shadowY = -2;
    info.shadowColor = Color4B(1, 2, 3, 255);
    info.overflow = 2; // shrink into a box that is too small
    info.width = 30;
    info.height = 30;
    ASSERT_TRUE(fill("Hello"));
    const float s = layout->getShrinkScale();
    // With a scale of 1 the test could not tell a scaled shadow offset from an unscaled one.
    ASSERT_LT(s, 1.0f);
    EXPECT_TRUE(assembler->getUseModel());
    ASSERT_EQ(assembler->getIACount(), 2u);
    Texture2D* t = frameTexture(0);
    TextRenderGroupItem* shadow = layout->getShadowGroup()->getItem(t);
    TextRenderGroupItem* text = layout->getTextGroup()->getItem(t);
    ASSERT_TRUE(shadow && text);
    // The shadow has to be entry 0 and the text entry 1, so that the text is drawn over its
    // shadow.
    EXPECT_EQ(assembler->getIA(0)->getVertexBuffer(), shadow->getMeshBuffer()->getVertexBuffer(0));
    EXPECT_EQ(assembler->getIA(1)->getVertexBuffer(), text->getMeshBuffer()->getVertexBuffer(0));
    const std::vector<Rect> quads = expectedQuads();
    ASSERT_EQ(text->getQuadCount(), 5);
    ASSERT_EQ(shadow->getQuadCount(), 5);
    const std::vector<Vertex> sv = vertices(shadow), tv = vertices(text);
    for (size_t q = 0; q < quads.size(); ++q) {
        SCOPED_TRACE(q);
        // Vertex 2 is the bottom left corner and vertex 1 the top right one, so these two give the
        // quad's full bounds.
        EXPECT_NEAR(tv[4 * q + 2].x, quads[q].getMinX(), 1e-4);
        EXPECT_NEAR(tv[4 * q + 2].y, quads[q].getMinY(), 1e-4);
        EXPECT_NEAR(tv[4 * q + 1].x, quads[q].getMaxX(), 1e-4);
        EXPECT_NEAR(tv[4 * q + 1].y, quads[q].getMaxY(), 1e-4);
        for (size_t k = 0; k < 4; ++k) {
            // At a shrink of 0.5 the offset (2, -2) becomes (1, -1), which keeps the shadow in
            // proportion to the smaller letters.
            EXPECT_NEAR(sv[4 * q + k].x - tv[4 * q + k].x, 2 * s, 1e-4);
            EXPECT_NEAR(sv[4 * q + k].y - tv[4 * q + k].y, -2 * s, 1e-4);
            EXPECT_FLOAT_EQ(sv[4 * q + k].u, tv[4 * q + k].u);
            // One channel is enough to tell the colours apart: blue is 3 in the shadow colour and
            // red is 200 in the label colour.
            EXPECT_EQ(sv[4 * q + k].b, 3);
            EXPECT_EQ(tv[4 * q + k].r, 200);
        }
    }
    // A negative blur has no shadow pass; neither has an offset that is not finite.
    info.shadowBlur = -1;
    // Filling again without a new layout is enough for shadow changes. The count falls from 2 to
    // 1, so the old shadow entry does not linger.
    layout->fillRenderData(assembler, effect);
    EXPECT_EQ(assembler->getIACount(), 1u);
    info.shadowBlur = 0;
    info.shadowX = std::numeric_limits<float>::infinity();
    layout->fillRenderData(assembler, effect);
    EXPECT_EQ(assembler->getIACount(), 1u);
}

TEST_F(RenderDataTest, OutlinePropertiesOnTextAndShadowInstances) {
    info.shadowBlur = 0;
    info.shadowColor = Color4B(255, 0, 0, 255);
    info.outlineColor = Color4B(0, 0, 255, 51);
    for (const float outline : {0.0f, 2.0f}) {
        SCOPED_TRACE(outline);
        info.outlineSize = outline;
        ASSERT_TRUE(fill("Hi"));
        ASSERT_EQ(assembler->getIACount(), 2u);
        // Entry 0 is the shadow and entry 1 the text, since both fit on one texture.
        for (size_t i = 0; i < 2; ++i) {
            EffectVariant* v = assembler->getEffect(i);
            // The size is set even when it is 0, while the colour is set only when there is an
            // outline.
            const TechniqueParameter* size = v->getProperty("outlineSize");
            ASSERT_NE(size, nullptr);
            EXPECT_EQ(size->getType(), TechniqueParameter::Type::FLOAT);
            EXPECT_EQ(*static_cast<const float*>(size->getValue()), outline);
            const TechniqueParameter* colour = v->getProperty("outlineColor");
            if (outline == 0) {
                EXPECT_EQ(colour, nullptr);
                continue;
            }
            ASSERT_NE(colour, nullptr);
            EXPECT_EQ(colour->getType(), TechniqueParameter::Type::COLOR4);
            const auto* f = static_cast<const float*>(colour->getValue());
            // The shadow's outline takes the shadow colour, so the whole shadow has one colour.
            // The text uses the outline colour, whose alpha of 51 becomes 51 / 255 = 0.2.
            const std::vector<float> want = i == 0 ? std::vector<float>{1, 0, 0, 1} : std::vector<float>{0, 0, 1, 0.2f};
            EXPECT_EQ(std::vector<float>(f, f + 4), want);
        }
        // The label's own effect is left as it was.
        EXPECT_EQ(effect->getProperty("outlineSize"), nullptr);
        // A distance-field atlas for the outline, a plain one without.
        EXPECT_EQ(layout->getAtlas()->isSDF(), outline > 0);
    }
}

TEST_F(RenderDataTest, GlyphsOnTwoFramesMakeTwoInputAssemblersEachWithItsTexture) {
    info.shadowBlur = 0;
    // 300-pixel capitals: a 1024 x 1024 frame holds about nine.
    ASSERT_TRUE(fill("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 300));
    std::set<int32_t> frames;
    for (const TextLineInfo& l : layout->getLines())
        for (const TextLetterInfo& t : l.letters) frames.insert(t.textureIndex);
    // The rest of the test means something only if the glyphs really spread over more than one
    // frame.
    ASSERT_GE(frames.size(), 2u);
    const size_t n = frames.size();
    // Each pass needs one entry for each texture: with three frames, entries 0 to 2 would be the
    // shadow and 3 to 5 the text.
    ASSERT_EQ(assembler->getIACount(), 2 * n);
    std::set<const Texture2D*> shadowTextures, textTextures;
    for (size_t i = 0; i < 2 * n; ++i) {
        EffectVariant* v = assembler->getEffect(i);
        ASSERT_NE(v, nullptr);
        (i < n ? shadowTextures : textTextures).insert(textureOf(v));
        // No instance is shared, not even between the shadow and the text on the same texture,
        // since they can differ in their outline properties.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(assembler->getEffect(j), v);
    }
    std::set<const Texture2D*> want;
    for (int32_t f : frames) want.insert(frameTexture(f));
    EXPECT_EQ(shadowTextures, want);
    EXPECT_EQ(textTextures, want);
    int quads = 0;
    for (int32_t f : frames) quads += layout->getTextGroup()->getItem(frameTexture(f))->getQuadCount();
    // All 26 letters must be drawn, whichever frame each one landed on.
    EXPECT_EQ(quads, 26);
}

TEST_F(RenderDataTest, InstancesAreReusedUntilTheLabelEffectsDefinesChange) {
    ASSERT_TRUE(fill("Hi"));
    EffectVariant* first = assembler->getEffect(0);
    ASSERT_NE(first, nullptr);
    layout->updateContent("Hi there", true);
    layout->fillRenderData(assembler, effect);
    // The same pointer shows that a changed text reuses the instance and does not build a new one
    // for each fill.
    EXPECT_EQ(assembler->getEffect(0), first);
    EXPECT_EQ(assembler->getIACount(), 1u);
    effect->define("USE_OUTLINE", Value(true));
    // The instance does not follow the label effect by itself. Until the next fill their define
    // hashes differ, and that is the state this test needs.
    ASSERT_NE(first->getPasses().front()->getDefinesHash(), effect->getPasses().front()->getDefinesHash());
    layout->fillRenderData(assembler, effect);
    EXPECT_EQ(assembler->getEffect(0), first);
    // The fill brings the existing instance up to date in place, and the check below shows that it
    // still has its texture.
    EXPECT_EQ(first->getPasses().front()->getDefinesHash(), effect->getPasses().front()->getDefinesHash());
    EXPECT_NE(textureOf(first), nullptr);
}

TEST_F(RenderDataTest, NothingIsWrittenWithoutFontLinesOrVisibleLetters) {
    // One entry is drawn first, so that the zero after the failed font can only come from a reset.
    ASSERT_TRUE(fill("Hi"));
    ASSERT_EQ(assembler->getIACount(), 1u);
    // A font that failed: the assembler is reset and left empty.
    EXPECT_FALSE(fill("Hi", 20, "/nonexistent/font.ttf"));
    EXPECT_EQ(assembler->getIACount(), 0u);
    // Only line feeds: lines without letters, nothing drawn.
    ASSERT_TRUE(fill("\n\n"));
    EXPECT_EQ(assembler->getIACount(), 0u);
    // Shrinking into an empty box hides every line.
    info.overflow = 2;
    info.width = 0;
    info.height = 0;
    // The layout itself succeeds here. It is the hidden lines that leave nothing to draw.
    ASSERT_TRUE(fill("Hi"));
    EXPECT_EQ(assembler->getIACount(), 0u);
}

TEST_F(RenderDataTest, QuadsPastTheCapAreDroppedWithOneLogLinePerRender) {
    info.shadowBlur = 0;
    const std::string text(20000, 'a');
    // Capturing starts before the fill, because the message is written while the quads are being
    // added.
    testsupport::OutputCapture capture;
    ASSERT_TRUE(fill(text));
    const std::vector<std::string> logged = testsupport::lines(capture.out());
    ASSERT_EQ(logged.size(), 1u);
    // The number covers both passes: 20000 - 16383 = 3617 quads are dropped from the shadow and as
    // many from the text, 7234 together, reported once.
    EXPECT_EQ(logged[0], "LabelLayout: 7234 quads dropped, a texture holds at most 16383 a pass");
    Texture2D* t = frameTexture(0);
    EXPECT_EQ(layout->getTextGroup()->getItem(t)->getQuadCount(), 16383);
    EXPECT_EQ(layout->getShadowGroup()->getItem(t)->getQuadCount(), 16383);
    // The text is entry 1, and its range stops at the quads that were kept, 98298 indices.
    EXPECT_EQ(assembler->getIA(1)->getCount(), 6 * 16383);
}

} // namespace
