// The render flow's matrix passes over script-owned node arrays, their split
// between the main thread and the worker, the level table it installs and
// the order of a frame's steps.
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include <memory>
#include <string>

using namespace flowtest;
using engine::renderer::NodeDirtyFlag;
using engine::renderer::RenderFlow;

namespace {

// Counts its calls and checks what the frame has done by then.
class Probe : public engine::middleware::IMiddleware {
public:
    void update(float dt) override {
        ++updates;
        lastDt = dt;
    }
    void render(float) override {
        ++renders;
        worldAtRender = watched != nullptr ? *watched : -1;
    }
    uint32_t getRenderOrder() override { return 0; }

    int updates = 0;
    int renders = 0;
    float lastDt = 0;
    const float* watched = nullptr;
    float worldAtRender = 0;
};

} // namespace

class RenderFlowTest : public FlowTest {
protected:
    void SetUp() override {
        threadsBefore = threadCount();
        FlowTest::SetUp();
        if (HasFatalFailure()) return;
        flow.reset(new RenderFlow(nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        flow.reset();
        EXPECT_EQ(RenderFlow::getInstance(), nullptr);
        FlowTest::TearDown();
        EXPECT_EQ(threadCount(), threadsBefore);
    }

    // `count` units of `size` nodes; node 0 of unit k hangs under the last
    // node of unit k - 1, every other node under the node before it.
    void chain(int count, int size) {
        for (int u = 0; u < count; ++u) makeUnit(static_cast<uint64_t>(u), size);
        NodeProxy* parent = nullptr;
        for (int u = 0; u < count; ++u) {
            for (int i = 0; i < size; ++i) {
                parent = node(static_cast<uint64_t>(u), static_cast<uint64_t>(i), "", parent);
                ASSERT_TRUE(evalOk("pose(units[" + std::to_string(u) + "], " + std::to_string(i) + ", " +
                                   std::to_string(u * size + i + 1) + ");"));
            }
        }
    }
    uint32_t dirty(int unit, int index) {
        return static_cast<uint32_t>(
            number("units[" + std::to_string(unit) + "].dirty[" + std::to_string(index) + "]"));
    }

    std::unique_ptr<RenderFlow> flow;
    int threadsBefore = 0;
};

TEST_F(RenderFlowTest, FlowOwnsAWorkerAndTheCurrentTable) {
    EXPECT_EQ(RenderFlow::getInstance(), flow.get());
    EXPECT_EQ(RenderLevels::getCurrent(), flow->getLevels());
    EXPECT_EQ(flow->getLevels()->getLevelCount(), 3u);
    EXPECT_EQ(threadCount(), threadsBefore + 1);
    // A second flow takes over; deleting it joins its worker and leaves none current.
    auto second = std::make_unique<RenderFlow>(nullptr, nullptr, nullptr);
    EXPECT_EQ(RenderFlow::getInstance(), second.get());
    EXPECT_EQ(threadCount(), threadsBefore + 2);
    second.reset();
    EXPECT_EQ(RenderFlow::getInstance(), nullptr);
    EXPECT_EQ(RenderLevels::getCurrent(), nullptr);
    EXPECT_EQ(threadCount(), threadsBefore + 1);
}

TEST_F(RenderFlowTest, WorldMatricesMatchTheScriptsProductOnBothSidesOfTheThresholds) {
    // 4 and 5 common units (local pass alone or split), chained across units.
    for (int count : {4, 5}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(evalOk("units = [];"));
        forgetObjects();
        chain(count, 3);
        NodeProxy* root = pool->findProxy(0, 0);
        flow->render(root, 0.016f, nullptr);
        EXPECT_LT(number("worldError(3)"), 1e-5);
        for (int u = 0; u < count; ++u) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(pool->findProxy(u, i)->getEffectiveOpacity(),
                          number("jsOpacity(units[" + std::to_string(u) + "], " + std::to_string(i) + ")"));
            }
        }
        for (int u = 0; u < count; ++u) pool->removeNodeData(static_cast<uint64_t>(u));
        for (int u = 0; u < count; ++u) pool->removeCommonData(static_cast<uint64_t>(u));
    }
}

TEST_F(RenderFlowTest, LevelsOf499And500SiblingsMatchTheScriptsProduct) {
    for (int siblings : {499, 500}) {
        SCOPED_TRACE(siblings);
        ASSERT_TRUE(evalOk("units = [];"));
        forgetObjects();
        makeUnit(0, siblings + 1);
        NodeProxy* root = node(0, 0, "root");
        ASSERT_TRUE(evalOk("pose(units[0], 0, 3);"));
        for (int i = 1; i <= siblings; ++i) {
            node(0, static_cast<uint64_t>(i), "", root);
            ASSERT_TRUE(evalOk("pose(units[0], " + std::to_string(i) + ", " + std::to_string(i * 7) + ");"));
        }
        ASSERT_EQ(flow->getLevels()->getLevels()[1].size(), static_cast<size_t>(siblings));
        flow->render(root, 0, nullptr);
        EXPECT_LT(number("worldError(" + std::to_string(siblings + 1) + ")"), 1e-5);
        for (int i = 0; i <= siblings; i += 37) {
            EXPECT_EQ(pool->findProxy(0, i)->getEffectiveOpacity(),
                      number("jsOpacity(units[0], " + std::to_string(i) + ")"));
        }
        pool->removeNodeData(0);
        pool->removeCommonData(0);
    }
}

TEST_F(RenderFlowTest, HalvesSplitUnitsAndEntriesAtTheMiddle) {
    // Local pass over 5 units: part 0 takes units 0 and 1, part 1 the other three.
    chain(5, 2);
    flow->updateLocalMatrices(RenderFlow::PART_0);
    for (int u = 0; u < 5; ++u) {
        EXPECT_EQ((dirty(u, 1) & NodeDirtyFlag::LOCAL_DIRTY) == 0, u < 2) << u;
    }
    flow->updateLocalMatrices(RenderFlow::PART_1);
    for (int u = 0; u < 5; ++u) EXPECT_EQ(dirty(u, 1) & NodeDirtyFlag::LOCAL_DIRTY, 0u) << u;

    // A level of 500 entries or more: part 0 takes the first half.
    makeUnit(5, 501);
    NodeProxy* root = node(5, 0, "root");
    for (int i = 1; i <= 500; ++i) node(5, static_cast<uint64_t>(i), "", root);
    flow->updateLocalMatrices(RenderFlow::WHOLE);
    flow->setCurrentLevel(0);
    flow->updateLevelWorldMatrices(RenderFlow::WHOLE);
    flow->setCurrentLevel(1);
    flow->updateLevelWorldMatrices(RenderFlow::PART_0);
    const RenderLevels::Level& entries = flow->getLevels()->getLevels()[1];
    ASSERT_EQ(entries.size(), 501u); // with the chain's second node
    for (size_t j = 0; j < entries.size(); ++j) {
        EXPECT_EQ((*entries[j].dirty & NodeDirtyFlag::WORLD_CHANGED) != 0, j < 250) << j;
    }
    // A level outside the table does nothing.
    flow->setCurrentLevel(99);
    flow->updateLevelWorldMatrices(RenderFlow::WHOLE);
}

TEST_F(RenderFlowTest, ParentChangesReachChildrenThatAreNotDirty) {
    chain(1, 3);
    NodeProxy* root = pool->findProxy(0, 0);
    flow->render(root, 0, nullptr);
    // Only the root moves and fades: its children follow.
    ASSERT_TRUE(evalOk("units[0].dirty.fill(0); pose(units[0], 0, 11); units[0].opacity[0] = 128;"));
    flow->render(root, 0, nullptr);
    EXPECT_LT(number("worldError(3)"), 1e-5);
    EXPECT_EQ(pool->findProxy(0, 2)->getEffectiveOpacity(), number("jsOpacity(units[0], 2)"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dirty(0, i), NodeDirtyFlag::WORLD_CHANGED | NodeDirtyFlag::OPACITY_CHANGED) << i;
    }
    // Nothing dirty: next frame clears the changed bits and leaves the matrices.
    ASSERT_TRUE(evalOk("units[0].world[16] = 123;"));
    flow->render(root, 0, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dirty(0, i), 0u) << i;
    EXPECT_EQ(number("units[0].world[16]"), 123);
}

TEST_F(RenderFlowTest, ChangedBitsClearOnlyForLiveSlotsOfCountedUnits) {
    makeUnit(0, 4);
    makeUnit(1, 2);
    const uint32_t changed = NodeDirtyFlag::WORLD_CHANGED | NodeDirtyFlag::OPACITY_CHANGED;
    // Slot 2 of unit 0 is free; unit 1 counts no live slot.
    ASSERT_TRUE(evalOk("units[0].slots[5] = 0; units[1].header[1] = 0;"
                       "units[0].dirty.fill(" +
                       std::to_string(changed) + "); units[1].dirty.fill(" + std::to_string(changed) + ");"));
    flow->updateLocalMatrices(RenderFlow::WHOLE);
    const uint32_t expected[] = {0, 0, changed, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dirty(0, i), expected[i]) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(dirty(1, i), changed) << i;
}

TEST_F(RenderFlowTest, LocalPassStopsAtTheUnitsCapacity) {
    // The slot table claims 8 live nodes, the arrays hold 4; the dirty words
    // are a view whose buffer goes on past them.
    const uint32_t bits = NodeDirtyFlag::LOCAL_DIRTY | NodeDirtyFlag::WORLD_CHANGED;
    ASSERT_TRUE(evalOk("var u = units[0] = makeUnit(4);"
                       "var after = new Uint32Array(8); after.fill(" +
                       std::to_string(bits) +
                       ");"
                       "u.dirty = after.subarray(0, 4);"
                       "u.slots = new Uint16Array(16); for (var i = 0; i < 8; ++i) u.slots[i * 2 + 1] = 1;"
                       "u.header[1] = 8;"));
    attachUnit(0);
    EXPECT_EQ(pool->getCapacity(0), 4u);
    flow->updateLocalMatrices(RenderFlow::WHOLE);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(number("after[" + std::to_string(i) + "]"), i < 4 ? NodeDirtyFlag::WORLD_DIRTY : bits) << i;
    }
}

TEST_F(RenderFlowTest, FrameStepsRunInOrderAndANullRootDoesNothing) {
    chain(1, 2);
    NodeProxy* root = pool->findProxy(0, 0);
    Probe probe;
    probe.watched = &pool->findProxy(0, 1)->getWorldMatrix()->m[12];
    engine::middleware::MiddlewareManager::getInstance()->addMiddleware(&probe);
    flow->render(nullptr, 0.5f, nullptr);
    EXPECT_EQ(probe.updates, 0);
    EXPECT_EQ(probe.renders, 0);
    EXPECT_NE(dirty(0, 1) & NodeDirtyFlag::LOCAL_DIRTY, 0u);

    flow->render(root, 0.25f, nullptr);
    EXPECT_EQ(probe.updates, 1);
    EXPECT_EQ(probe.renders, 1);
    EXPECT_EQ(probe.lastDt, 0.25f);
    // Middleware renders after the world matrices are final.
    EXPECT_EQ(probe.worldAtRender, static_cast<float>(number("jsWorld(units[0], 1)[12]")));
    // The walk counts from 0 every frame.
    EXPECT_EQ(root->getTraversalOrder(), 0u);
    EXPECT_EQ(pool->findProxy(0, 1)->getTraversalOrder(), 1u);
    flow->render(root, 0.25f, nullptr);
    EXPECT_EQ(pool->findProxy(0, 1)->getTraversalOrder(), 1u);
    engine::middleware::MiddlewareManager::getInstance()->removeMiddleware(&probe);
}

TEST_F(RenderFlowTest, TablesFollowTheCurrentFlow) {
    // Proxies placed before a flow exists are in its table from the start.
    flow.reset();
    EXPECT_EQ(RenderLevels::getCurrent(), nullptr);
    chain(1, 3);
    flow.reset(new RenderFlow(nullptr, nullptr, nullptr));
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(flow->getLevels()->getLevels()[n].size(), 1u) << n;

    // A later flow takes the table over; a proxy destroyed meanwhile leaves
    // no entry behind when the first flow draws again.
    auto second = std::make_unique<RenderFlow>(nullptr, nullptr, nullptr);
    NodeProxy* leaf = pool->findProxy(0, 2);
    leaf->destroyImmediately();
    second.reset();
    NodeProxy* root = pool->findProxy(0, 0);
    ASSERT_TRUE(evalOk("pose(units[0], 0, 5);"));
    flow->render(root, 0, nullptr);
    EXPECT_EQ(RenderLevels::getCurrent(), flow->getLevels());
    EXPECT_EQ(flow->getLevels()->getLevels()[2].size(), 0u);
    EXPECT_LT(number("worldError(2)"), 1e-5);
}

namespace {

se::Class* g_flowClass = nullptr;

// A flow made by a script constructor, owned as generated bindings own one.
bool js_flow_finalize(se::State& s) {
    auto it = se::CtorCreatedNativePtrMap::find(s.nativeThisObject());
    if (it != se::CtorCreatedNativePtrMap::end()) {
        se::CtorCreatedNativePtrMap::erase(it);
        delete static_cast<RenderFlow*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_flow_finalize)

bool js_flow_constructor(se::State& s) {
    auto* flow = new (std::nothrow) RenderFlow(nullptr, nullptr, nullptr);
    s.thisObject()->setPrivateData(flow);
    se::CtorCreatedNativePtrMap::emplace(flow);
    return true;
}
SE_BIND_CTOR(js_flow_constructor, g_flowClass, js_flow_finalize)

bool registerFlowClass(se::Object* global) {
    g_flowClass = se::Class::create("Flow", global, nullptr, _SE(js_flow_constructor));
    g_flowClass->defineFinalizeFunction(_SE(js_flow_finalize));
    g_flowClass->install();
    return true;
}

} // namespace

class RenderFlowRestartTest : public testsupport::ScriptEngineTest {};

TEST_F(RenderFlowRestartTest, EngineCleanupEndsScriptMadeFlowsAndTheirWorkers) {
    const int before = threadCount();
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(startEngine({registerFlowClass}));
        const int started = threadCount();
        // Kept reachable: only the engine's clean-up can end them.
        ASSERT_TRUE(evalOk("var keep = [new Flow(), new Flow()];"));
        EXPECT_EQ(threadCount(), started + 2);
        EXPECT_NE(RenderFlow::getInstance(), nullptr);
        stopEngine();
        EXPECT_EQ(RenderFlow::getInstance(), nullptr);
        EXPECT_EQ(RenderLevels::getCurrent(), nullptr);
        EXPECT_LE(threadCount(), before + 0) << start;
    }
}
