// Mask assemblers clipping their subtrees on the view's stencil: image
// stencil or render sub-handle, inverted, nested, past the eighth level,
// and sub-handles that point back at a mask.
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/flow/MaskAssembler.h"
#include "engine/renderer/flow/StencilManager.h"
#include "engine/renderer/flow/TiledMapAssembler.h"
#include "tests/support/Golden.h"
#include "tests/support/OutputCapture.h"

using namespace batchtest;

class MaskTest : public BatchTest {
protected:
    void TearDown() override {
        StencilManager::getInstance()->reset();
        BatchTest::TearDown();
    }

    // A quad over [x0, y0, x1, y1] in its own effect (the stencil words
    // live in the passes, so every draw gets its own).
    Assembler* quad(const std::string& rect, const std::string& rgba) {
        const std::string name = "q" + std::to_string(_made++);
        EXPECT_TRUE(evalOk("var " + name + " = quads([[" + rect + "]], " + rgba + ");"));
        return assembler(name, {variant(_made)});
    }
    // A mask whose own quad covers l, b, r, t; cleared by a full-view quad
    // unless `clear` is false.
    MaskAssembler* mask(const std::string& lbrt, bool image, bool inverted, AssemblerBase* render = nullptr,
                        bool clear = true) {
        const std::string name = "m" + std::to_string(_made++);
        EXPECT_TRUE(evalOk("var " + name + " = spriteData(4, 4, [255, 255, 255, 255], QUAD);" + "var " + name +
                           "local = new Float32Array([" + lbrt + "]);" + "var " + name +
                           "dirty = new Uint32Array([2]);"));
        auto* m = new MaskAssembler();
        owned.push_back(m);
        m->setVertexFormat(VertexFormat::PosUvColor);
        m->setRenderDataList(renderData(name));
        m->updateEffect(0, variant(_made));
        m->setLocalData(object(name + "local"));
        m->setDirty(object(name + "dirty"));
        m->setImageStencil(image);
        m->setMaskInverted(inverted);
        if (render != nullptr) {
            EXPECT_TRUE(m->setRenderSubHandle(render));
        }
        if (clear) {
            EXPECT_TRUE(m->setClearSubHandle(quad("0, 0, 32, 32", "[0, 0, 0, 255]")));
        }
        return m;
    }
    // A node for the mask that closes its level after its children.
    NodeProxy* maskNode(MaskAssembler* m, NodeProxy* parent = nullptr) {
        NodeProxy* n = sprite(m, 1, parent);
        EXPECT_TRUE(evalOk("units[0].dirty[" + std::to_string(n->getIndex()) + "] |= 0x200;"));
        return n;
    }

private:
    int _made = 1000;
};

TEST_F(MaskTest, OneMaskClipsItsChildrenOnly) {
    struct Case {
        const char* name;
        bool image, inverted, bottomHandle;
        // Content shown at top-left, top-right, bottom-left, bottom-right.
        bool tl, tr, bl, br;
    };
    const Case cases[] = {
        {"image stencil", true, false, false, true, false, true, false},
        {"image stencil, inverted", true, true, false, false, true, false, true},
        {"render sub-handle", false, false, true, false, false, true, true},
        {"render sub-handle, inverted", false, true, true, true, true, false, false},
        {"no shape", false, false, false, false, false, false, false},
        {"no shape, inverted", false, true, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roots.clear();
        // The mask's own quad is the left half, the sub-handle the bottom.
        Assembler* bottom = c.bottomHandle ? quad("0, 0, 32, 16", "[0, 0, 255, 255]") : nullptr;
        NodeProxy* m = maskNode(mask("0, 0, 16, 32", c.image, c.inverted, bottom));
        sprite(quad("0, 0, 32, 32", "[255, 0, 0, 255]"), 1, m);
        // A sibling after the mask is not clipped.
        sprite(quad("28, 28, 32, 32", "[0, 255, 0, 255]"));
        frame();
        EXPECT_EQ(isColor(pixel(4, 24), 255, 0, 0), c.tl);
        EXPECT_EQ(isColor(pixel(24, 24), 255, 0, 0), c.tr);
        EXPECT_EQ(isColor(pixel(4, 4), 255, 0, 0), c.bl);
        EXPECT_EQ(isColor(pixel(24, 4), 255, 0, 0), c.br);
        EXPECT_TRUE(isColor(pixel(30, 30), 0, 255, 0));
        EXPECT_EQ(StencilManager::getInstance()->getLevel(), 0u);
    }
}

TEST_F(MaskTest, NestedMasksAndASiblingAfterTheInnerSubtree) {
    // Outer: x 0..16. Inner, inside it: x 8..24. Content under the inner
    // mask fills the view; a sibling of the inner mask drawn after it fills
    // the bottom half and is clipped by the outer mask only.
    NodeProxy* outer = maskNode(mask("0, 0, 16, 32", true, false));
    NodeProxy* inner = maskNode(mask("8, 0, 24, 32", true, false), outer);
    sprite(quad("0, 0, 32, 32", "[0, 255, 0, 255]"), 1, inner);
    sprite(quad("0, 0, 32, 16", "[255, 0, 0, 255]"), 1, outer);
    frame();
    EXPECT_TRUE(isColor(pixel(12, 24), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(4, 24), 0, 0, 0));
    EXPECT_TRUE(isColor(pixel(20, 24), 0, 0, 0));
    EXPECT_TRUE(isColor(pixel(4, 4), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(12, 4), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(20, 4), 0, 0, 0));
    testsupport::expectMatchesGolden(viewPng("nested.png"), "engine/renderer/tests/batch/golden/nested-masks.png", 8);
}

TEST_F(MaskTest, NinthLevelIsLoggedAndTheFrameCompletes) {
    NodeProxy* parent = nullptr;
    for (int level = 0; level < 9; ++level) parent = maskNode(mask("0, 0, 32, 32", true, false), parent);
    sprite(quad("0, 0, 32, 32", "[255, 0, 0, 255]"), 1, parent);
    testsupport::OutputCapture capture;
    frame();
    EXPECT_NE(capture.out().find("StencilManager:pushMask _maxLevel:8 is out of range"), std::string::npos);
    EXPECT_EQ(StencilManager::getInstance()->getLevel(), 0u);
}

// The walk runs the map's drawing (its range and the child registered after
// it) before the mask's level switches to testing, as a nested call would.
TEST_F(MaskTest, ATiledMapAsRenderSubHandleWritesItsRangesAndChildrenBeforeTheLevelTests) {
    ASSERT_TRUE(evalOk("var tileQuad = quads([[0, 0, 16, 32]], [255, 255, 255, 255]);"));
    auto* map = new TiledMapAssembler();
    owned.push_back(map);
    map->setVertexFormat(VertexFormat::PosUvColor);
    map->setRenderDataList(renderData("tileQuad"));
    map->updateEffect(0, variant(7));
    map->updateMeshIndex(0, 0);
    map->updateVerticesRange(0, 0, 4);
    map->updateIndicesRange(0, 0, 6);
    NodeProxy* n = maskNode(mask("0, 0, 32, 32", false, false, map));
    NodeProxy* object = sprite(quad("16, 0, 32, 16", "[255, 255, 255, 255]"), 1, n);
    map->updateNodes(1, {object->getID()});
    sprite(quad("0, 0, 32, 32", "[0, 255, 0, 255]"), 1, n);
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_TRUE(isColor(pixel(8, 24), 0, 255, 0)) << i;
        EXPECT_TRUE(isColor(pixel(24, 8), 0, 255, 0)) << i;
        EXPECT_FALSE(isColor(pixel(24, 24), 0, 255, 0)) << i;
        EXPECT_EQ(StencilManager::getInstance()->getLevel(), 0u) << i;
    }
}

// Far deeper than the native stack would allow if each mask called the next.
TEST_F(MaskTest, AChainOfMasksAsEachOthersRenderSubHandlesNestsWithoutNativeRecursion) {
    const int chain = 300000;
    auto* first = new MaskAssembler();
    owned.push_back(first);
    MaskAssembler* last = first;
    for (int i = 1; i < chain; ++i) {
        auto* next = new MaskAssembler();
        EXPECT_TRUE(last->setRenderSubHandle(next));
        next->release();
        last = next;
    }
    // The chain ends in a quad: drawing it shows the walk reached the end.
    EXPECT_TRUE(last->setRenderSubHandle(quad("0, 0, 32, 32", "[0, 0, 255, 255]")));
    maskNode(first);
    testsupport::OutputCapture capture; // every level past the eighth is logged
    EXPECT_EQ(frame(), 1u);
    EXPECT_NE(capture.out().find("StencilManager:pushMask _maxLevel:8 is out of range"), std::string::npos);
    // Releasing the first mask releases the whole chain, one link at a time.
}

TEST_F(MaskTest, MasksPointingBackAtThemselves) {
    MaskAssembler* a = mask("0, 0, 16, 32", false, false);
    MaskAssembler* b = mask("0, 0, 32, 16", true, false);
    // Never its own sub-handle.
    EXPECT_FALSE(a->setRenderSubHandle(a));
    EXPECT_FALSE(a->setClearSubHandle(a));
    EXPECT_EQ(a->getRenderSubHandle(), nullptr);
    EXPECT_NE(a->getClearSubHandle(), a);
    // Two masks as each other's render sub-handles: the way back is skipped.
    EXPECT_TRUE(a->setRenderSubHandle(b));
    EXPECT_TRUE(b->setRenderSubHandle(a));
    NodeProxy* n = maskNode(a);
    sprite(quad("0, 0, 32, 32", "[255, 0, 0, 255]"), 1, n);
    EXPECT_GT(frame(), 0u);
    // b opened a level of its own inside a's write stage and wrote its
    // quad there; a's own bit stays cleared, so the content shows nowhere.
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 0, 0));
    EXPECT_TRUE(isColor(pixel(4, 24), 0, 0, 0));
    // The cycle holds both alive: broken here so nothing leaks.
    b->setRenderSubHandle(nullptr);
}
