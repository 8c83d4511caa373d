// Frames made entirely by script through the "renderer" classes, read back
// by pixels and draw calls; world matrices against the script's own product
// on both sides of the worker's thresholds; who deletes what; restarts.
#include "engine/bindings/auto/tests/support/FrameScript.h"
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/renderer/core/Light.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace renderertest;
using engine::renderer::NodeMemPool;
using engine::renderer::RenderFlow;

int threadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

std::vector<se::ScriptEngine::RegisterCallback> allRenderer() {
    return {register_all_gfx, register_all_gfx_manual, register_all_renderer, register_all_renderer_manual};
}

class RendererFrameTest : public RendererBindingTest {
protected:
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override { return allRenderer(); }
    void SetUp() override {
        RendererBindingTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(evalOk(flowtest::nodeUnitScript(), "node-unit.js"));
        ASSERT_TRUE(evalOk(flowtest::nodeMatrixScript(), "node-matrix.js"));
        ASSERT_TRUE(evalOk(flowtest::quadScript(), "quad.js"));
        ASSERT_TRUE(evalOk(frameScript(), "frame.js"));
        ASSERT_TRUE(evalOk("attachUnit(0, 16); var root = node(0, 0, null);"));
    }

    uint32_t draws(const std::string& script) { return static_cast<uint32_t>(eval(script).toNumber()); }
    static testsupport::Rgba pixel(int x, int y) {
        testsupport::hostFramebuffer().bind();
        return testsupport::readPixel(x, y);
    }
    static bool isColor(int x, int y, int r, int g, int b) {
        const testsupport::Rgba p = pixel(x, y);
        return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
    }
    // The whole view against a PNG kept beside the tests.
    static void expectFrameMatches(const std::string& name) {
        expectViewMatchesGolden("engine/bindings/auto/tests/renderer/golden/" + name);
    }
};

TEST_F(RendererFrameTest, HierarchyAndReparentingMoveWhatIsDrawn) {
    ASSERT_TRUE(evalOk("var left = quad(1, root, [255, 0, 0, 255], 4, 0);"
                       "var a = quad(2, left, [255, 0, 0, 255], 8, 8);"
                       "quad(3, root, [0, 255, 0, 255], 0, 16); moveTo(0, 2, 2);"));
    EXPECT_EQ(draws("draw(root)"), 1u);      // one effect: one batch
    EXPECT_TRUE(isColor(15, 11, 255, 0, 0)); // 2 + 4 + 8 + 1
    EXPECT_TRUE(isColor(7, 3, 255, 0, 0));
    EXPECT_TRUE(isColor(3, 19, 0, 255, 0));
    EXPECT_TRUE(isColor(25, 25, 0, 0, 0));
    expectFrameMatches("hierarchy.png");

    // Under the green node the red quad follows it.
    ASSERT_TRUE(evalOk("place(a, proxies[3]);"));
    EXPECT_EQ(draws("draw(root)"), 1u);
    EXPECT_TRUE(isColor(11, 27, 255, 0, 0)); // 2 + 0 + 8 + 1, 2 + 16 + 8 + 1
    EXPECT_TRUE(isColor(15, 11, 0, 0, 0));
    ASSERT_TRUE(evalOk("moveTo(0, 6, 2); draw(root);"));
    EXPECT_TRUE(isColor(15, 27, 255, 0, 0));
    EXPECT_TRUE(isColor(11, 3, 255, 0, 0));
    expectFrameMatches("reparented.png");
}

TEST_F(RendererFrameTest, OpacityAndZOrderDecideWhatShows) {
    ASSERT_TRUE(evalOk("quad(1, root, [255, 0, 0, 255], 8, 8); quad(2, root, [0, 255, 0, 255], 8, 8);"));
    EXPECT_EQ(draws("draw(root)"), 1u);
    EXPECT_TRUE(isColor(9, 9, 0, 255, 0)); // the later child on top
    // A higher zOrder draws the red child last.
    ASSERT_TRUE(evalOk("units[0].zOrder[1] = 5; units[0].dirty[0] |= 0x20000000; draw(root);"));
    EXPECT_TRUE(isColor(9, 9, 255, 0, 0));
    // A transparent root hides its whole subtree; opaque again, it returns.
    ASSERT_TRUE(evalOk("units[0].opacity[0] = 0; units[0].dirty[0] |= 0x20;"));
    EXPECT_EQ(draws("draw(root)"), 0u);
    EXPECT_TRUE(isColor(9, 9, 0, 0, 0));
    ASSERT_TRUE(evalOk("units[0].opacity[0] = 255; units[0].dirty[0] |= 0x20;"));
    EXPECT_EQ(draws("draw(root)"), 1u);
    EXPECT_TRUE(isColor(9, 9, 255, 0, 0));
}

TEST_F(RendererFrameTest, OneCameraAllCamerasOrNothing) {
    ASSERT_TRUE(evalOk("quad(1, root, [255, 0, 0, 255], 8, 8);"
                       "var blue = clearingCamera(0, 0, 1, 0);")); // outside the scene, draws no culling group
    EXPECT_EQ(draws("draw(root, blue)"), 0u);
    EXPECT_TRUE(isColor(9, 9, 0, 0, 255));
    // A null root: nothing updated, drawn or cleared.
    EXPECT_EQ(draws("draw(null)"), 0u);
    EXPECT_TRUE(isColor(9, 9, 0, 0, 255));
    // An undefined camera draws with every camera of the scene, as does none.
    EXPECT_EQ(draws("draw(root, undefined)"), 1u);
    EXPECT_TRUE(isColor(9, 9, 255, 0, 0));
    EXPECT_TRUE(isColor(2, 2, 0, 0, 0));
    // Two cameras, each clearing and drawing: the second, green, clears over the first.
    ASSERT_TRUE(evalOk("var second = clearingCamera(0, 1, 0, 0); second.setPriority(1); scene.addCamera(second);"
                       "scene.sortCameras();"));
    EXPECT_EQ(draws("draw(root)"), 1u);
    EXPECT_TRUE(isColor(9, 9, 0, 255, 0));
    ASSERT_TRUE(evalOk("second.setCullingMask(-1);"));
    EXPECT_EQ(draws("draw(root)"), 2u);
    EXPECT_TRUE(isColor(9, 9, 255, 0, 0));
    EXPECT_TRUE(isColor(2, 2, 0, 255, 0));
    expectFrameMatches("two-cameras.png");
}

TEST_F(RendererFrameTest, WorldMatricesMatchTheScriptsProductOnBothSidesOfTheThresholds) {
    // 4 and 5 common units: the local pass alone or split with the worker.
    for (int count : {4, 5}) {
        SCOPED_TRACE(count);
        const std::string n = std::to_string(count);
        ASSERT_TRUE(
            evalOk("for (var id = 1; id < " + n +
                   "; ++id) attachUnit(id, 3);"
                   "var prev = root; pose(units[0], 0, 1);"
                   "for (var id = 1; id < " +
                   n +
                   "; ++id) for (var i = 0; i < 3; ++i) {"
                   "  prev = node(id, i, i === 0 ? prev : proxies[proxies.length - 1]); pose(units[id], i, id * 5 + i);"
                   "}"
                   "draw(root);"));
        EXPECT_LT(eval("worldError(1)").toNumber(), 1e-5);
        EXPECT_LT(eval("units.slice(1).reduce(function (e, u, k) { var id = k + 1; var m = 0;"
                       "  for (var i = 0; i < 3; ++i) { var w = jsWorld(u, i);"
                       "    for (var j = 0; j < 16; ++j) m = Math.max(m, Math.abs(u.world[i * 16 + j] - w[j])); }"
                       "  return Math.max(e, m); }, 0)")
                      .toNumber(),
                  1e-5);
        ASSERT_TRUE(evalOk("for (var id = 1; id < units.length; ++id) { pool.removeNodeData(id);"
                           " pool.removeCommonData(id); } units.length = 1;"));
    }
    // 499 and 500 siblings: a level's world pass alone or split.
    for (int siblings : {499, 500}) {
        SCOPED_TRACE(siblings);
        const std::string n = std::to_string(siblings + 1);
        ASSERT_TRUE(evalOk("attachUnit(1, " + n + "); var top = node(1, 0, null); pose(units[1], 0, 3);" +
                           "for (var i = 1; i < " + n + "; ++i) { node(1, i, top); pose(units[1], i, i * 7); }" +
                           "draw(top);"));
        EXPECT_LT(eval("var e = 0, u = units[1]; for (var i = 0; i < " + n +
                       "; ++i) { var w = jsWorld(u, i);"
                       " for (var j = 0; j < 16; ++j) e = Math.max(e, Math.abs(u.world[i * 16 + j] - w[j])); } e")
                      .toNumber(),
                  1e-5);
        ASSERT_TRUE(evalOk("pool.removeNodeData(1); pool.removeCommonData(1); units.length = 1;"));
    }
}

TEST_F(RendererFrameTest, MeshBuffersSplitAtTheirVertexLimitFromScript) {
    // Two nodes of 8,192 quads each: 16,383 quads fill one buffer pair (65,532
    // vertices) and draw once; 16,384 need a second pair and a second draw.
    ASSERT_TRUE(
        evalOk("function many(n) { var r = []; for (var k = 0; k < n; ++k) r.push([k % 8, 0, k % 8 + 1, 1]);"
               "  return r; }"
               "var left = quad(1, root, [255, 0, 0, 255], 0, 0), right = quad(2, root, [0, 0, 255, 255], 16, 0);"
               "var big = quads(many(8192), [255, 0, 0, 255]), less = quads(many(8191), [0, 0, 255, 255]);"
               "left.keep[1].updateMesh(0, big.v, big.i); right.keep[1].updateMesh(0, less.v, less.i);"));
    EXPECT_EQ(draws("draw(root)"), 1u);
    ASSERT_TRUE(evalOk("var more = quads(many(8192), [0, 0, 255, 255]); right.keep[1].updateMesh(0, more.v, more.i);"));
    EXPECT_EQ(draws("draw(root)"), 2u);
    EXPECT_TRUE(isColor(3, 0, 255, 0, 0));
    EXPECT_TRUE(isColor(19, 0, 0, 0, 255));
}

TEST_F(RendererFrameTest, PoolCapacityDecidesWhichProxiesAreValid) {
    // A unit's capacity is the least record count of its arrays; proxies at or
    // past it, and every proxy of a removed unit, are invalid and not read.
    ASSERT_TRUE(evalOk("var u = attachUnit(1, 4);"
                       "var inside = node(1, 3, null), past = new renderer.NodeProxy(1, 4, 'p', 'p');"));
    EXPECT_EQ(run("[inside.isValid(), past.isValid(), past.getLocalMatrix(), inside.getLocalMatrix().length].join()"),
              "true,false,,16");
    // A shorter opacity array cuts the capacity to 2.
    ASSERT_TRUE(evalOk("u.opacity = new Uint8Array(2).fill(255);"
                       "pool.updateNodeData(1, u.dirty, u.trs, u.local, u.world, u.parent, u.zOrder, u.culling,"
                       "                    u.opacity, u.is3D, u.node, u.skew);"));
    EXPECT_EQ(run("[inside.isValid(), new renderer.NodeProxy(1, 1, 'q', 'q').isValid()].join()"), "false,true");
    // A header under 4 bytes leaves the unit no capacity at all.
    ASSERT_TRUE(evalOk("pool.updateCommonData(1, new Uint16Array(1), u.slots);"));
    EXPECT_EQ(run("new renderer.NodeProxy(1, 0, 'r', 'r').isValid()"), "false");
    ASSERT_TRUE(
        evalOk("pool.updateCommonData(1, u.header, u.slots); var again = new renderer.NodeProxy(1, 0, 's', 's');"
               "var before = again.isValid(); pool.removeNodeData(1); pool.removeCommonData(1);"));
    EXPECT_EQ(run("[before, again.isValid(), again.getLocalMatrix()].join()"), "true,false,");
    // The frame still draws what remains valid.
    ASSERT_TRUE(evalOk("quad(1, root, [0, 255, 0, 255], 8, 8);"));
    EXPECT_EQ(draws("draw(root)"), 1u);
    EXPECT_TRUE(isColor(9, 9, 0, 255, 0));
}

class RendererLifetimeTest : public RendererBindingTest {
protected:
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override { return allRenderer(); }
};

TEST_F(RendererLifetimeTest, ScriptMadeObjectsGoWithTheirScriptObjectsWrappedOnesStay) {
    // Made by script constructors: collected, they are deleted (the flow's
    // worker joined), the light released.
    const int before = threadCount();
    ASSERT_TRUE(evalOk("var dev = gfx.Device.getInstance(), fr = new renderer.ForwardRenderer();"
                       "var s = new renderer.Scene(), flow = new renderer.RenderFlow(dev, s, fr);"
                       "var pool = new renderer.NodeMemPool();"));
    EXPECT_NE(RenderFlow::getInstance(), nullptr);
    EXPECT_NE(NodeMemPool::getInstance(), nullptr);
    EXPECT_EQ(threadCount(), before + 1);
    ASSERT_TRUE(evalOk("flow = null; pool = null; s = null; __jsb_gc__(); __jsb_gc__();"));
    EXPECT_EQ(RenderFlow::getInstance(), nullptr);
    EXPECT_EQ(NodeMemPool::getInstance(), nullptr);
    EXPECT_EQ(threadCount(), before);

    // Only wrapped: the pool stays, the light loses just the wrapper's reference.
    NodeMemPool nativePool;
    auto* light = new engine::renderer::Light();
    {
        se::AutoHandleScope scope;
        se::Value v;
        ASSERT_TRUE(native_ptr_to_seval(&nativePool, &v));
        engine->getGlobalObject()->setProperty("wrappedPool", v);
        ASSERT_TRUE(native_ptr_to_seval(light, &v));
        engine->getGlobalObject()->setProperty("wrappedLight", v);
    }
    EXPECT_EQ(light->getReferenceCount(), 2u);
    EXPECT_EQ(run("wrappedPool instanceof renderer.NodeMemPool"), "true");
    ASSERT_TRUE(evalOk("wrappedPool = null; wrappedLight = null; __jsb_gc__(); __jsb_gc__();"));
    EXPECT_EQ(NodeMemPool::getInstance(), &nativePool);
    EXPECT_EQ(light->getReferenceCount(), 1u);
    light->release();
}

TEST_F(RendererLifetimeTest, RestartsEndScriptMadeFlowsAndTheirWorkers) {
    const int before = threadCount();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // Kept reachable: only the engine's clean-up can end them.
        ASSERT_TRUE(evalOk("var dev = gfx.Device.getInstance(), s = new renderer.Scene();"
                           "var keep = [new renderer.RenderFlow(dev, s, new renderer.ForwardRenderer()),"
                           "            new renderer.RenderFlow(dev, s, new renderer.ForwardRenderer())];"));
        EXPECT_EQ(threadCount(), before + 2);
        stopEngine();
        EXPECT_EQ(RenderFlow::getInstance(), nullptr);
        EXPECT_EQ(threadCount(), before);
        ASSERT_TRUE(startEngine(allRenderer(), true));
    }
}

} // namespace
