// How the batcher cuts draws: the number of draw calls a frame makes for
// sprites of different hashes, culling masks, model flags and formats.
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/core/Model.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "tests/support/OutputCapture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace batchtest;

// Counts the draw calls of frames whose sprites differ in chosen properties, to pin down when the
// batcher goes on with the open batch and when it cuts. Tests build sprites and compare the result
// of frame(); some drive beginFrame(), the visit and endFrame() by hand instead, because frame()
// renders the scene and leaves no models to look at. The custom suite adds one vertex and one
// index buffer of three quads to the fixture, and there merging also depends on index ranges that
// touch.
class BatchingTest : public BatchTest {
protected:
    // Two sprites of one quad each with these effect hashes and masks.
    void pair(double h1, double h2, uint32_t m1 = 1, uint32_t m2 = 1) {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
        sprite(assembler("q", {variant(h1)}), m1);
        sprite(assembler("q", {variant(h2)}), m2);
    }
};

TEST_F(BatchingTest, DrawsPerFrameTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void()> setup;
        uint32_t draws;
    };
    // Hashes are matched as numbers, not as bit patterns: NaN never equals itself, so two NaN
    // hashes cut, while 0 and -0 compare equal and merge. Effects that were never hashed merge
    // with each other, and ranges that use the model get a draw each even when they share one
    // effect.
    const Case cases[] = {
        {"equal hashes", [this] { pair(7, 7); }, 1},
        {"hashes 1 and 2", [this] { pair(1, 2); }, 2},
        {"culling 1 and 3", [this] { pair(1, 1, 1, 3); }, 2},
        {"NaN hashes", [this, nan] { pair(nan, nan); }, 2},
        {"0 and -0", [this] { pair(0.0, -0.0); }, 1},
        {"never hashed",
         [this] {
             ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
             sprite(assembler("q", {variantUnhashed()}));
             sprite(assembler("q", {variantUnhashed()}));
         },
         1},
        {"use-model with 3 ranges",
         [this] {
             ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
             EffectVariant* e = variant(5);
             Assembler* a = assembler("q", {e, e, e});
             a->setUseModel(true);
             sprite(a);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roots.clear();
        c.setup();
        // Mask 3 shares a bit with 1 and with 3, so no sprite is culled and the extra draw comes
        // from the differing masks alone.
        camera->setCullingMask(3);
        EXPECT_EQ(frame(), c.draws);
        for (NodeProxy* n : roots) n->clearAssembler();
    }
}

TEST_F(BatchingTest, AlternatingHashesDrawEachSpriteEveryFrame) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    // Neighbours never share a hash, so each sprite is cut from the one before; equal hashes
    // further back don't merge.
    for (uint64_t i = 0; i < 20; ++i) sprite(assembler("q", {variant(static_cast<double>(i % 2))}));
    EXPECT_EQ(frame(), 20u);
    EXPECT_EQ(frame(), 20u);
    // The pool grew past its 16 models and keeps them.
    EXPECT_EQ(batcher->getModelPoolSize(), 20u);
    // Still 20 after two frames, not 40: the count starts over with each frame and the pooled
    // models are used again.
    EXPECT_EQ(batcher->getModelsUsed(), 20);
}

TEST_F(BatchingTest, OnePairHolds65535Vertices) {
    // 16,383 quads are 65,532 vertices: one pair, one draw; one quad more
    // passes 65,535 and moves to a second pair.
    for (int quadsCount : {16383, 16384}) {
        SCOPED_TRACE(quadsCount);
        roots.clear();
        const int first = 8000;
        ASSERT_TRUE(evalOk("var rects = []; for (var k = 0; k < " + std::to_string(quadsCount) +
                           "; ++k) rects.push([0, 0, 1, 1]); var big = quads(rects, [0, 255, 0, 255]);"));
        forgetObjects();
        // Both ranges share one effect and one mesh, so the vertex limit alone can cut. Each range
        // fits by itself: 8,000 quads are 32,000 vertices, the other 8,383 or 8,384 are 33,532 or
        // 33,536. Only the sum, 65,532 or 65,536, decides.
        EffectVariant* e = variant(3);
        Assembler* a = assembler("big", {e, e});
        a->updateMeshIndex(1, 0);
        a->updateVerticesRange(0, 0, first * 4);
        a->updateIndicesRange(0, 0, first * 6);
        a->updateVerticesRange(1, first * 4, -1);
        a->updateIndicesRange(1, first * 6, -1);
        sprite(a);
        EXPECT_EQ(frame(), quadsCount == 16383 ? 1u : 2u);
        EXPECT_TRUE(isColor(pixel(0, 0), 0, 255, 0));
        roots[0]->clearAssembler();
    }
}

TEST_F(BatchingTest, AlternatingFormatsDrawOncePerRun) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"
                       "var w = {v: new Float32Array(24), i: new Uint16Array([0, 1, 2, 0, 2, 3])};"));
    EffectVariant* e = variant(1);
    VertexFormat* narrow = VertexFormat::PosUvColor;
    VertexFormat* wide = VertexFormat::PosUvColorColor0;
    sprite(assembler("q", {e}, narrow));
    sprite(assembler("q", {e}, narrow));
    sprite(assembler("w", {e}, wide));
    sprite(assembler("w", {e}, wide));
    // The first run had this format too, but the wide run between them closed its batch, so there
    // are three draws and not two.
    sprite(assembler("q", {e}, narrow));
    EXPECT_EQ(frame(), 3u);
}

TEST_F(BatchingTest, NodeRecordedOnlyAfterAModelBatch) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    Assembler* model = assembler("q", {variant(1), variant(1)});
    model->setUseModel(true);
    NodeProxy* n = sprite(model);
    frame();
    ASSERT_EQ(scene->getModels().size(), 0u); // the renderer empties the scene
    // Visited by hand so that the models stay in the scene. The frame above ended on a model
    // batch, yet the first model below has no node: that state is not carried into a new frame.
    batcher->beginFrame();
    NodeProxy::visit(n, batcher.get(), scene.get());
    batcher->endFrame();
    ASSERT_EQ(scene->getModels().size(), 2u);
    // The first batch opened after a plain one, the second after a model one.
    EXPECT_EQ(scene->getModels()[0]->getNode(), nullptr);
    EXPECT_EQ(scene->getModels()[1]->getNode(), n);
}

TEST_F(BatchingTest, NothingOutsideAFrameAndNoEmptyModels) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    Assembler* a = assembler("q", {variant(1)});
    NodeProxy* n = sprite(a);
    // Outside a frame a commit is dropped and flush() adds nothing; inside one, flush() without a
    // commit adds no model either.
    batcher->commitNode(n, a, 1);
    batcher->flush();
    EXPECT_TRUE(scene->getModels().empty());
    batcher->beginFrame();
    batcher->flush();
    batcher->endFrame();
    EXPECT_TRUE(scene->getModels().empty());
}

// Custom assemblers bring their own buffers: one quad per 6 indices.
class CustomBatchingTest : public BatchingTest {
protected:
    void SetUp() override {
        BatchingTest::SetUp();
        ASSERT_TRUE(evalOk("var three = quads([[0, 0, 8, 8], [10, 0, 18, 8], [20, 0, 28, 8]], [0, 255, 0, 255]);"));
        RenderData data;
        data.setVertices(object("three.v"));
        data.setIndices(object("three.i"));
        vb = new VertexBuffer();
        vb->init(device, VertexFormat::PosUvColor, GL_STATIC_DRAW, data.getVertices(),
                 static_cast<uint32_t>(data.getVBytes()), 12);
        ib = new IndexBuffer();
        ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data.getIndices(), static_cast<uint32_t>(data.getIBytes()),
                 18);
        owned.push_back(vb);
        owned.push_back(ib);
    }

    // A custom assembler drawing quads [first, first + n) with one effect
    // per listed input assembler.
    CustomAssembler* custom(const std::vector<std::pair<int, int>>& ranges, EffectVariant* e) {
        auto* c = new CustomAssembler();
        owned.push_back(c);
        for (size_t i = 0; i < ranges.size(); ++i) {
            // Entries are added in order from 0, because an index past the end of the list is
            // refused, and the range is set on an entry that already exists. The pair {2, 1} gives
            // start 12 and count 6.
            c->updateIABuffer(i, vb, ib);
            c->updateIARange(i, ranges[i].first * 6, ranges[i].second * 6);
            c->updateEffect(i, e);
        }
        return c;
    }

    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
};

TEST_F(CustomBatchingTest, ContinuingRangesMergeAndFurtherOnesDrawAlone) {
    EffectVariant* e = variant(4);
    sprite(custom({{0, 1}}, e));
    // Indices 0 to 5 and 6 to 11 touch, so they are drawn as one range, 0 to 11.
    sprite(custom({{1, 1}}, e));
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(14, 4), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(24, 4), 0, 0, 0));
    roots.clear();
    // A gap, a second input assembler, another hash: each a draw of its own.
    sprite(custom({{0, 1}}, e));
    sprite(custom({{2, 1}}, e));
    // Quad 1 starts at index 6, where quad 0 ends, yet as a second entry it is not merged. The
    // next sprite continues at 12 but has another hash, which makes 1 + 1 + 2 + 1 = 5 draws.
    sprite(custom({{0, 1}, {1, 1}}, e));
    sprite(custom({{2, 1}}, variant(5)));
    EXPECT_EQ(frame(), 5u);
    EXPECT_TRUE(isColor(pixel(24, 4), 0, 255, 0));
}

TEST_F(CustomBatchingTest, SwitchingKindsClosesTheBatch) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 20, 4, 24]], [255, 0, 0, 255]);"));
    EffectVariant* e = variant(4);
    sprite(assembler("q", {e}));
    sprite(custom({{0, 1}}, e));
    // Same hash as the first sprite, but that batch was closed when the custom one came.
    sprite(assembler("q", {e}));
    sprite(custom({}, e)); // nothing to draw
    EXPECT_EQ(frame(), 3u);
    EXPECT_TRUE(isColor(pixel(2, 22), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 255, 0));
}

TEST_F(CustomBatchingTest, IndexesPastTheListAreLogged) {
    auto* c = new CustomAssembler();
    owned.push_back(c);
    testsupport::OutputCapture capture;
    EXPECT_EQ(c->adjustIA(1), nullptr);
    c->updateEffect(2, variant(1));
    EXPECT_NE(capture.out().find("CustomAssembler:updateIA index:1 is out of range"), std::string::npos);
    EXPECT_NE(capture.out().find("CustomAssembler:updateEffect index:2 out of range"), std::string::npos);
    EXPECT_EQ(c->getIACount(), 0u);
    EXPECT_EQ(c->getEffectCount(), 0u);
}

TEST_F(BatchingTest, DestroyingTheBatcherLeavesTheSceneAlone) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    sprite(assembler("q", {variant(1)}));
    batcher->beginFrame();
    NodeProxy::visit(roots[0], batcher.get(), scene.get());
    batcher->endFrame();
    // The scene goes first, as a finalizer may order it.
    scene.reset();
    // The scene still listed models from this batcher when it went, so the batcher must be
    // destroyed without touching the scene.
    batcher.reset();
}
