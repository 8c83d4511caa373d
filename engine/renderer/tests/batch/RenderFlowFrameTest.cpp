// Whole frames through the render flow into the 32x32 framebuffer: node
// arrays from script, matrices and opacities by the flow's passes, the walk,
// the batcher and the forward renderer, checked by pixels and draw calls.
#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/tests/support/BatchTestSupport.h"
#include "tests/support/Golden.h"

#include <memory>
#include <string>

using namespace batchtest;

class RenderFlowFrameTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        if (HasFatalFailure()) return;
        flow = std::make_unique<RenderFlow>(device, scene.get(), renderer);
        makeUnit(0, 16);
        ASSERT_TRUE(evalOk("var red = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"
                           "var green = quads([[0, 0, 4, 4]], [0, 255, 0, 255]);"));
        root = node(0, 0, "root");
    }
    void TearDown() override {
        flow.reset();
        BatchTest::TearDown();
    }

    // A drawing node at index under parent, at (x, y) in its parent.
    NodeProxy* quad(uint64_t index, NodeProxy* parent, const char* data, float x, float y) {
        NodeProxy* n = node(0, index, "q" + std::to_string(index), parent);
        EXPECT_TRUE(evalOk("units[0].dirty[" + std::to_string(index) + "] |= 0x80;"));
        setCulling(index, 1);
        n->setAssembler(assembler(data, {variant(1)}));
        moveTo(n, x, y);
        return n;
    }
    uint32_t draw(Camera* cam = nullptr, NodeProxy* from = nullptr) {
        device->resetDrawCalls();
        flow->render(from != nullptr ? from : root, 0.016f, cam);
        return device->getDrawCalls();
    }
    void set(const std::string& script) { ASSERT_TRUE(evalOk(script)); }

    std::unique_ptr<RenderFlow> flow;
    NodeProxy* root = nullptr;
};

TEST_F(RenderFlowFrameTest, HierarchyAndReparentingMoveWhatIsDrawn) {
    NodeProxy* left = quad(1, root, "red", 4, 0);
    NodeProxy* a = quad(2, left, "red", 8, 8);
    quad(3, root, "green", 0, 16);
    moveTo(root, 2, 2);
    EXPECT_EQ(draw(), 1u);                          // one effect: one batch
    EXPECT_TRUE(isColor(pixel(15, 11), 255, 0, 0)); // 2 + 4 + 8 + 1
    EXPECT_TRUE(isColor(pixel(7, 3), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(3, 19), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(25, 25), 0, 0, 0));

    // Under the green node the red quad follows it (the scripts mark a moved
    // node's world dirty); only the root moves next.
    reparent(a, 0, 3);
    set("units[0].dirty[2] |= 0x8;");
    EXPECT_EQ(draw(), 1u);
    EXPECT_TRUE(isColor(pixel(11, 27), 255, 0, 0)); // 2 + 0 + 8 + 1, 2 + 16 + 8 + 1
    EXPECT_TRUE(isColor(pixel(15, 11), 0, 0, 0));
    moveTo(root, 6, 2);
    draw();
    EXPECT_TRUE(isColor(pixel(15, 27), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(11, 3), 255, 0, 0));
}

// A model batch is drawn through its node's matrix: plain draws after it,
// even of the same effect, start a batch of their own and share that one.
TEST_F(RenderFlowFrameTest, PlainDrawsAfterAModelDrawKeepTheirPlace) {
    NodeProxy* model = quad(1, root, "red", 20, 20);
    static_cast<Assembler*>(model->getAssembler())->setUseModel(true);
    quad(2, root, "green", 4, 4);
    quad(3, root, "green", 4, 12);
    EXPECT_EQ(draw(), 2u);
    EXPECT_TRUE(isColor(pixel(21, 21), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(5, 5), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(5, 13), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(25, 25), 0, 0, 0));
    testsupport::expectMatchesGolden(viewPng("plain-after-model.png"),
                                     "engine/renderer/tests/batch/golden/plain-after-model.png", 8);
}

// A producer's callback may destroy the middleware manager during its
// update: the frame goes on with the manager there is then.
TEST_F(RenderFlowFrameTest, MiddlewareManagerDestroyedDuringItsUpdate) {
    using engine::middleware::MiddlewareManager;
    struct Destroyer : engine::middleware::IMiddleware {
        int renders = 0;
        void update(float) override { MiddlewareManager::destroyInstance(); }
        void render(float) override { ++renders; }
        uint32_t getRenderOrder() override { return 0; }
    } destroyer;
    MiddlewareManager::getInstance()->addMiddleware(&destroyer);
    quad(1, root, "red", 8, 8);
    EXPECT_EQ(draw(), 1u);
    EXPECT_TRUE(isColor(pixel(9, 9), 255, 0, 0));
    EXPECT_EQ(destroyer.renders, 0);
    MiddlewareManager* now = MiddlewareManager::peekInstance();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->getUpdateList().empty());
    MiddlewareManager::destroyInstance();
}

TEST_F(RenderFlowFrameTest, OpacityAndZOrderDecideWhatShows) {
    quad(1, root, "red", 8, 8);
    quad(2, root, "green", 8, 8);
    EXPECT_EQ(draw(), 1u);
    EXPECT_TRUE(isColor(pixel(9, 9), 0, 255, 0)); // the later child on top
    // A higher zOrder draws the red child last.
    set("units[0].zOrder[1] = 5; units[0].dirty[0] |= 0x20000000;");
    draw();
    EXPECT_TRUE(isColor(pixel(9, 9), 255, 0, 0));
    // A transparent root hides its whole subtree; opaque again, it returns.
    set("units[0].opacity[0] = 0; units[0].dirty[0] |= 0x20;");
    EXPECT_EQ(draw(), 0u);
    EXPECT_TRUE(isColor(pixel(9, 9), 0, 0, 0));
    set("units[0].opacity[0] = 255; units[0].dirty[0] |= 0x20;");
    EXPECT_EQ(draw(), 1u);
    EXPECT_TRUE(isColor(pixel(9, 9), 255, 0, 0));
}

TEST_F(RenderFlowFrameTest, OneCameraAllCamerasOrNothing) {
    quad(1, root, "red", 8, 8);
    // A camera outside the scene that clears blue and draws no culling group.
    auto* blue = new Camera();
    owned.push_back(blue);
    blue->setStages({"opaque"});
    blue->setCullingMask(0);
    blue->setColor(0, 0, 1, 1);
    blue->setClearFlags(1 | 2 | 4);
    EXPECT_EQ(draw(blue), 0u);
    EXPECT_TRUE(isColor(pixel(9, 9), 0, 0, 255));
    // A null root: nothing updated, drawn or cleared.
    device->resetDrawCalls();
    flow->render(nullptr, 0.016f, nullptr);
    EXPECT_EQ(device->getDrawCalls(), 0u);
    EXPECT_TRUE(isColor(pixel(9, 9), 0, 0, 255));
    // Without a camera every camera of the scene draws: two, each clearing.
    EXPECT_EQ(draw(), 1u);
    EXPECT_TRUE(isColor(pixel(9, 9), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(2, 2), 0, 0, 0));
    auto* second = new Camera();
    owned.push_back(second);
    second->setStages({"opaque"});
    second->setCullingMask(-1);
    second->setColor(0, 0, 0, 1);
    second->setClearFlags(1 | 2 | 4);
    scene->addCamera(second);
    EXPECT_EQ(draw(), 2u);
    scene->removeCamera(second);
}
