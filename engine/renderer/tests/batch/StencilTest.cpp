// The stencil manager: the words it writes per stage, level and inversion,
// its messages, and nested masks clipping real pixels.
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/core/Pass.h"
#include "engine/renderer/flow/StencilManager.h"
#include "tests/support/OutputCapture.h"

using namespace batchtest;

namespace {

// Field order is part of the contract: front(), back() and the expected rows below all fill this
// struct by position.
struct Words {
    int32_t test, func, ref, mask, fail, zfail, zpass, writeMask;
};

// Reads resolved values through getState, so a word the pass does not set itself shows up as the
// inherited one.
Words front(const Pass* p) {
    return {p->getState(Pass::STENCIL_TEST),           p->getState(Pass::STENCIL_FUNC_FRONT),
            p->getState(Pass::STENCIL_REF_FRONT),      p->getState(Pass::STENCIL_MASK_FRONT),
            p->getState(Pass::STENCIL_FAIL_OP_FRONT),  p->getState(Pass::STENCIL_ZFAIL_OP_FRONT),
            p->getState(Pass::STENCIL_ZPASS_OP_FRONT), p->getState(Pass::STENCIL_WRITE_MASK_FRONT)};
}

// Both faces share the one STENCIL_TEST word, so the first field matches front() by construction;
// the other seven have their own slots.
Words back(const Pass* p) {
    return {p->getState(Pass::STENCIL_TEST),          p->getState(Pass::STENCIL_FUNC_BACK),
            p->getState(Pass::STENCIL_REF_BACK),      p->getState(Pass::STENCIL_MASK_BACK),
            p->getState(Pass::STENCIL_FAIL_OP_BACK),  p->getState(Pass::STENCIL_ZFAIL_OP_BACK),
            p->getState(Pass::STENCIL_ZPASS_OP_BACK), p->getState(Pass::STENCIL_WRITE_MASK_BACK)};
}

// EXPECT rather than ASSERT lets one run list every word that differs; the caller's SCOPED_TRACE
// tells which case it was.
void expectWords(const Words& got, const Words& want) {
    EXPECT_EQ(got.test, want.test);
    EXPECT_EQ(got.func, want.func);
    EXPECT_EQ(got.ref, want.ref);
    EXPECT_EQ(got.mask, want.mask);
    EXPECT_EQ(got.fail, want.fail);
    EXPECT_EQ(got.zfail, want.zfail);
    EXPECT_EQ(got.zpass, want.zpass);
    EXPECT_EQ(got.writeMask, want.writeMask);
}

} // namespace

// The manager comes from getInstance() and so outlives a single test. It is reset on both sides of
// each test to keep open masks and the stage from leaking into the next one.
class StencilTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        stencil = StencilManager::getInstance();
        stencil->reset();
    }
    void TearDown() override {
        stencil->reset();
        BatchTest::TearDown();
    }
    StencilManager* stencil = nullptr;
};

// Opens the given number of masks, enters one stage and compares the words handleEffect writes
// into a new variant's pass.
TEST_F(StencilTest, WordsByStageLevelAndInversion) {
    struct Case {
        int32_t stage;
        int levels;
        bool inverted;
        Words want;
    };
    const int32_t never = 512, equal = 514, keep = 7680, replace = 7681, zero = 0;
    // Clear and write use the innermost level's bit, 1 << (levels - 1), for ref, mask and write
    // mask: level 2 gives 2, level 8 gives 128. Test compares all open levels at once with (1 <<
    // levels) - 1, so two levels give 3 and nine give 511 with the mask cut to 255. Clear and
    // write never pass the stencil function, so their effect lies in the fail op, and inversion
    // swaps zero and replace there.
    const Case cases[] = {
        {1, 1, false, {1, never, 1, 1, zero, keep, keep, 1}},
        {2, 1, false, {1, never, 1, 1, replace, keep, keep, 1}},
        {3, 1, false, {1, equal, 1, 1, keep, keep, keep, 1}},
        {1, 1, true, {1, never, 1, 1, replace, keep, keep, 1}},
        {2, 1, true, {1, never, 1, 1, zero, keep, keep, 1}},
        {3, 2, false, {1, equal, 3, 3, keep, keep, keep, 2}},
        {2, 2, true, {1, never, 2, 2, zero, keep, keep, 2}},
        {3, 8, false, {1, equal, 255, 255, keep, keep, keep, 128}},
        {1, 8, false, {1, never, 128, 128, zero, keep, keep, 128}},
        // Past 8 levels the bit is outside the stencil's 8 bits.
        {2, 9, false, {1, never, 0, 0, replace, keep, keep, 0}},
        {3, 9, false, {1, equal, 511, 255, keep, keep, keep, 0}},
        // Levels from 32 on are computed without overflow.
        {3, 31, false, {1, equal, 0x7fffffff, 255, keep, keep, keep, 0}},
        {2, 33, false, {1, never, 0, 0, replace, keep, keep, 0}},
        {1, 70, true, {1, never, 0, 0, replace, keep, keep, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " levels " << c.levels << " inverted " << c.inverted);
        // Without this the levels of the previous row would add to this one's.
        stencil->reset();
        {
            testsupport::OutputCapture quiet; // pushes past 8 log
            // Only the innermost mask is inverted; the outer ones stay plain.
            for (int i = 0; i < c.levels; ++i) stencil->pushMask(i == c.levels - 1 && c.inverted);
        }
        if (c.stage == 1) stencil->beginClear();
        if (c.stage == 2) stencil->beginWrite();
        if (c.stage == 3) stencil->beginTest();
        // A new variant per row, so no word left by an earlier stage can satisfy the check.
        EffectVariant* e = variant(1);
        // The effect is changed in place and the same pointer comes back.
        EXPECT_EQ(stencil->handleEffect(e), e);
        expectWords(front(e->getPasses().front()), c.want);
        expectWords(back(e->getPasses().front()), c.want);
    }
}

TEST_F(StencilTest, StageOffTurnsResolvedTestsOff) {
    // The default word 12 is 2: on.
    EffectVariant* e = variant(1);
    Pass* pass = e->getPasses().front();
    // The pass must start out resolved as on, or the override checked below would prove nothing.
    ASSERT_EQ(pass->getState(Pass::STENCIL_TEST), 2);
    stencil->handleEffect(e);
    // Asks for the pass's own word, because getState could not tell an override from an inherited
    // value.
    EXPECT_EQ(pass->getOwnState(Pass::STENCIL_TEST), 0);
    // A pass already off is left as it is (inheriting).
    EffectVariant* off = variant(1);
    off->getPasses().front()->setStencilTest(false);
    stencil->handleEffect(off);
    EXPECT_EQ(off->getPasses().front()->getOwnState(Pass::STENCIL_TEST), 0);
    // A stage with no open mask changes nothing.
    EffectVariant* untouched = variant(1);
    stencil->beginClear();
    stencil->handleEffect(untouched);
    // The own word stays UNSET although the test still resolves to on: an empty stack in the clear
    // stage is not treated like the stage being off.
    EXPECT_EQ(untouched->getPasses().front()->getOwnState(Pass::STENCIL_TEST), Pass::UNSET);
    EXPECT_EQ(stencil->handleEffect(nullptr), nullptr);
}

TEST_F(StencilTest, MessagesAndStages) {
    {
        testsupport::OutputCapture capture;
        stencil->beginTest();
        stencil->exitMask();
        // Leaving a mask that was never opened keeps the level at 0 instead of wrapping the
        // unsigned count, and drops the stage set by beginTest.
        EXPECT_EQ(stencil->getLevel(), 0u);
        EXPECT_EQ(stencil->getStage(), StencilManager::STAGE_OFF);
        EXPECT_NE(capture.out().find("StencilManager:exitMask _maskStack:0 size is 0"), std::string::npos);
    }
    {
        testsupport::OutputCapture capture;
        // Eight levels use up the eight stencil bits exactly, so none of these pushes may log.
        for (int i = 0; i < 8; ++i) stencil->pushMask(false);
        EXPECT_EQ(capture.out().find("StencilManager"), std::string::npos);
    }
    {
        testsupport::OutputCapture capture;
        stencil->pushMask(false);
        // The ninth mask is reported but still pushed, so every pushMask keeps its matching
        // exitMask.
        EXPECT_EQ(stencil->getLevel(), 9u);
        EXPECT_NE(capture.out().find("StencilManager:pushMask _maxLevel:8 is out of range"), std::string::npos);
    }
    stencil->exitMask();
    // Eight masks are still open after this exit, so content must go on being tested against them;
    // only emptying the stack turns the stage off.
    EXPECT_EQ(stencil->getStage(), StencilManager::STAGE_TEST);
    for (int i = 0; i < 8; ++i) stencil->exitMask();
    EXPECT_EQ(stencil->getStage(), StencilManager::STAGE_OFF);
    // The batcher's frame start empties the stack.
    stencil->pushMask(true);
    batcher->beginFrame();
    EXPECT_EQ(stencil->getLevel(), 0u);
    batcher->endFrame();
}

TEST_F(StencilTest, NestedMasksClipPixels) {
    // Outer mask: x 0..16; inner mask: y 0..16; content covers everything.
    // Only the quarter inside both shows the content.
    ASSERT_TRUE(evalOk("var all = quads([[0, 0, 32, 32]], [255, 0, 0, 255]);"
                       "var left = quads([[0, 0, 16, 32]], [0, 0, 0, 255]);"
                       "var low = quads([[0, 0, 32, 16]], [0, 0, 0, 255]);"
                       "var content = quads([[0, 0, 32, 32]], [0, 255, 0, 255]);"));
    // One effect per draw: the stencil words live in the passes.
    auto commit = [&](const char* data, double hash) {
        // A separate variant and hash for each call, 1 to 5, keeps the words of one stage from
        // overwriting those of a draw still waiting to be rendered.
        Assembler* a = assembler(data, {variant(hash)});
        NodeProxy* n = sprite(a);
        NodeProxy::visit(n, batcher.get(), scene.get());
        // Ends the draw here, before the next call on the manager changes level or stage.
        batcher->flush();
    };
    batcher->beginFrame();
    stencil->pushMask(false);
    // The function is never, so the red quad paints nothing; its failing fragments zero bit 1 over
    // the whole area.
    stencil->beginClear();
    commit("all", 1);
    stencil->beginWrite();
    commit("left", 2);
    // The second level works on bit 2 with write mask 2, so clearing and writing it leaves the
    // outer mask's bit 1 alone.
    stencil->pushMask(false);
    stencil->beginClear();
    commit("all", 3);
    stencil->beginWrite();
    commit("low", 4);
    // Passes only where both bits are set, that is where the stencil value masked with 3 equals 3.
    stencil->beginTest();
    commit("content", 5);
    stencil->exitMask();
    stencil->exitMask();
    batcher->endFrame();
    renderer->render(scene.get(), 0);
    // The stencil holds 3 at (4, 4), 2 at (24, 4), 1 at (4, 24) and 0 at (24, 24), so the green
    // content passes at the first pixel only.
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(24, 4), 0, 0, 0));
    EXPECT_TRUE(isColor(pixel(4, 24), 0, 0, 0));
    EXPECT_TRUE(isColor(pixel(24, 24), 0, 0, 0));
}
