// Node data the scripts get wrong or take away while proxies still point into
// it. Every case must end clean, also under AddressSanitizer.
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flowtest {
namespace {

using engine::Mat4;
using engine::Vec3;
using engine::renderer::Assembler;
using engine::renderer::NodeDirtyFlag;
using engine::renderer::UnitNode;

using HostileTest = FlowTest;

// Everything a script or the render flow can ask of an invalid proxy.
void exercise(NodeProxy* node) {
    node->notifyUpdateParent();
    node->computeEffectiveOpacity();
    node->computeLocalMatrix();
    node->computeWorldMatrix();
    node->sortChildren();
    node->setWorldMatrix(Mat4());
    NodeProxy::visit(node, nullptr, nullptr);
    NodeProxy::render(node, nullptr, nullptr);
    Vec3 position;
    node->getWorldPosition(&position);
    Mat4 pose;
    node->getWorldPoseMatrix(&pose);
    EXPECT_EQ(node->getLocalMatrix().m[0], 1); // identity, nothing read
    EXPECT_EQ(node->getCullingMask(), 0u);
    EXPECT_EQ(node->getDirtyFlag(), 0u);
    EXPECT_EQ(node->getWorldMatrix(), nullptr);
}

TEST_F(HostileTest, ProxiesOutsideTheirUnitAreInvalid) {
    ASSERT_TRUE(evalOk("units[0] = makeUnit(4); units[0].trs = new Float32Array(20);"
                       "units[1] = makeUnit(4); units[1].header = new Uint16Array(1);"));
    attachUnit(0);
    attachUnit(1);
    struct Case {
        const char* name;
        uint64_t unit, index;
        bool valid;
    };
    const Case cases[] = {
        {"missing unit", 5, 0, false},        {"unit past the list", 1ull << 40, 0, false},
        {"inside a short trs", 0, 1, true},   {"past a short trs", 0, 2, false},
        {"huge index", 0, 1ull << 62, false}, {"two-byte header", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeProxy* node = proxy(c.unit, c.index, c.name);
        EXPECT_EQ(node->isValid(), c.valid);
        if (!c.valid) exercise(node);
    }
    // Without a pool nothing is reachable either.
    pool.reset();
    exercise(proxy(0, 0));
}

TEST_F(HostileTest, GarbageRecordsNeverLeadAnywhere) {
    makeUnit(0, 4);
    NodeProxy* a = node(0, 0, "a");
    NodeProxy* b = proxy(0, 1, "b");
    // Parent records naming nothing that lives: no parent.
    const std::pair<uint32_t, uint32_t> nowhere[] = {{0, 3}, {9, 0}, {0xFFFFFFFE, 0xFFFFFFFE}, {0, 0xFFFFFFF0}};
    for (const auto& record : nowhere) {
        reparent(b, record.first, record.second);
        EXPECT_EQ(b->getParent(), nullptr);
        EXPECT_EQ(b->getLevel(), 0u);
    }
    // The node record is only ever compared: scribbling on it changes nothing.
    ASSERT_TRUE(evalOk("for (var i = 0; i < 8; ++i) units[0].node[i] = 0xDEADBEEF;"));
    reparent(b, 0, 0);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(b->getLevel(), 1u);
    reparent(b, 0, 1); // itself
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(HostileTest, ReplacedArraysRepointProxiesAndLevelEntries) {
    makeUnit(0, 4);
    makeUnit(1, 4);
    NodeProxy* a = proxy(0, 0, "a");
    NodeProxy* b = proxy(0, 1, "b");
    NodeProxy* c = proxy(1, 0, "c"); // in another unit, below b
    auto* sprite = new engine::renderer::AssemblerSprite();
    b->setAssembler(sprite);
    sprite->release();
    makeRoot(a);
    reparent(b, 0, 0);
    reparent(c, 0, 1);
    // New arrays for unit 0: the scripts' parent records and trs come along.
    ASSERT_TRUE(evalOk(R"JS(
      var old = units[0], fresh = makeUnit(4);
      fresh.parent.set(old.parent);
      setTRS(fresh, 0, [5, 6, 0], [0, 0, 0, 1], [1, 1, 1]);
      setTRS(fresh, 1, [1, 1, 0], [0, 0, 0, 1], [1, 1, 1]);
      old.world.fill(-1); old.local.fill(-1);
      units[0] = fresh;
    )JS"));
    forgetObjects();
    attachUnit(0);
    ASSERT_TRUE(a->isValid());
    EXPECT_EQ(number("units[0].dirty[1]") >= NodeDirtyFlag::SPRITE_ASSEMBLER, true);
    EXPECT_NE(number("units[0].node[0]"), 0);
    EXPECT_TRUE(inLevel(a, 0));
    EXPECT_TRUE(inLevel(b, 1));
    ASSERT_TRUE(inLevel(c, 2));
    EXPECT_EQ(level(2)[0].parentWorldMatrix, b->getWorldMatrix());
    EXPECT_EQ(level(2)[0].parentDirty, b->getDirtyFlagAddress());

    NodeProxy::visit(a, nullptr, nullptr);
    EXPECT_EQ(number("units[0].world[28]"), 6); // b at 5 + 1 in the new array
    EXPECT_EQ(number("units[1].world[12]"), 6);
    EXPECT_EQ(number("old.world[28]"), -1); // the old array is left alone
    // Once the scripts drop the old arrays, their memory goes: nothing may still point there.
    ASSERT_TRUE(evalOk("old = null; __jsb_gc__(); __jsb_gc__();"));
    walkLevels();
    NodeProxy::visit(a, nullptr, nullptr);

    // A shorter trs pulls b out; its child in unit 1 becomes a root.
    ASSERT_TRUE(evalOk("units[0].trs = new Float32Array(10);"));
    forgetObjects();
    attachUnit(0);
    EXPECT_TRUE(a->isValid());
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(level(1).size(), 0u);
    EXPECT_EQ(c->getParent(), b); // tree links kept
    ASSERT_TRUE(inLevel(c, 0));
    EXPECT_EQ(level(0)[1].parentWorldMatrix, nullptr);
    NodeProxy::visit(a, nullptr, nullptr); // b and its subtree are skipped

    // Room again: b comes back at its level with its child below it.
    ASSERT_TRUE(evalOk("units[0].trs = new Float32Array(40);"));
    forgetObjects();
    attachUnit(0);
    EXPECT_TRUE(b->isValid());
    EXPECT_TRUE(inLevel(b, 1));
    EXPECT_TRUE(inLevel(c, 2));
}

TEST_F(HostileTest, RemovedUnitsAndPoolInvalidateTheirProxies) {
    for (int id = 0; id < 3; ++id) makeUnit(id, 2);
    NodeProxy* a = node(0, 0, "a");
    NodeProxy* b = node(1, 0, "b", a);
    NodeProxy* c = node(2, 0, "c", b);
    pool->removeNodeData(1);
    ASSERT_TRUE(evalOk("units[1] = null; __jsb_gc__(); __jsb_gc__();"));
    forgetObjects();
    walkLevels();
    NodeProxy::visit(a, nullptr, nullptr);
    EXPECT_TRUE(a->isValid());
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(level(1).size(), 0u);
    EXPECT_TRUE(inLevel(c, 0));
    exercise(b);
    // The same id made again is a new unit: b stays invalid.
    ASSERT_TRUE(evalOk("units[1] = makeUnit(2);"));
    attachUnit(1);
    EXPECT_FALSE(b->isValid());

    pool->removeCommonData(0); // no slot table: nothing fits
    EXPECT_FALSE(a->isValid());
    pool.reset();
    EXPECT_FALSE(c->isValid());
    for (const auto& l : levels.getLevels()) EXPECT_TRUE(l.empty());
    for (const char* name : {"units[0].trs", "units[1].world", "units[2].dirty"}) { // all attached above
        EXPECT_EQ(nativeRoots(name), 0u) << name;
    }
    b->destroyImmediately();
    a->destroyImmediately();
}

TEST_F(HostileTest, ParentFreedBeforeItsChildren) {
    makeUnit(0, 4);
    auto* parent = new NodeProxy(0, 0, "p", "p");
    NodeProxy* child = proxy(0, 1, "c");
    NodeProxy* grandchild = proxy(0, 2, "g");
    makeRoot(parent);
    reparent(child, 0, 0);
    reparent(grandchild, 0, 1);
    parent->release(); // the child outlives it
    walkLevels();
    EXPECT_EQ(child->getParent(), nullptr);
    ASSERT_TRUE(inLevel(child, 0));
    EXPECT_TRUE(inLevel(grandchild, 1));
    for (const auto& entry : level(0)) EXPECT_EQ(entry.parentEffectiveOpacity, nullptr);
    NodeProxy::visit(child, nullptr, nullptr);
    EXPECT_EQ(pool->findProxy(0, 0), nullptr);

    // Destroyed first, then freed: the children were already roots.
    auto* other = new NodeProxy(0, 3, "o", "o");
    makeRoot(other);
    reparent(child, 0, 3);
    other->destroyImmediately();
    EXPECT_TRUE(inLevel(child, 0));
    other->release();
    EXPECT_EQ(child->getParent(), nullptr);
    NodeProxy::visit(child, nullptr, nullptr);
}

TEST_F(HostileTest, AssemblerDirtyArrayTooShortForAWord) {
    makeUnit(0, 1);
    NodeProxy* node = proxy(0, 0, "n");
    auto* assembler = new Assembler();
    ASSERT_TRUE(evalOk("var bytes = new Uint8Array(4); var two = bytes.subarray(0, 2);"));
    assembler->setDirty(object("two"));
    node->setAssembler(assembler);
    assembler->release();
    makeRoot(node);
    for (uint32_t bits : {0x80u, 0u, 0x80u}) { // each a change of RENDER
        ASSERT_TRUE(evalOk("units[0].dirty[0] = " + std::to_string(bits) + ";"));
        NodeProxy::visit(node, nullptr, nullptr);
        EXPECT_EQ(number("bytes.join('') === '0000' ? 1 : 0"), 1);
    }
}

TEST_F(HostileTest, WithoutATableThereIsNoLevelBookkeeping) {
    makeUnit(0, 3);
    RenderLevels::setCurrent(nullptr);
    NodeProxy* a = node(0, 0, "a");
    NodeProxy* b = node(0, 1, "b", a);
    EXPECT_EQ(b->getLevel(), 1u);
    NodeProxy::visit(a, nullptr, nullptr);
    RenderLevels::setCurrent(&levels);
    for (const auto& l : levels.getLevels()) EXPECT_TRUE(l.empty());
    NodeProxy* c = node(0, 2, "c", b); // joins the installed table; the others only when they move
    EXPECT_TRUE(inLevel(c, 2));
    a->destroyImmediately();
    EXPECT_TRUE(inLevel(b, 0));
    EXPECT_TRUE(inLevel(c, 1));
}

TEST_F(HostileTest, DeepChainsNeverExhaustTheNativeStack) {
    const int depth = 100000;
    makeUnit(0, depth + 1);
    std::vector<NodeProxy*> chain;
    for (int i = 0; i < depth; ++i) chain.push_back(new NodeProxy(0, i, "", ""));
    ASSERT_TRUE(evalOk("for (var i = 1; i < " + std::to_string(depth) + "; ++i) setParent(units[0], i, 0, i - 1);"));
    for (NodeProxy* node : chain) node->notifyUpdateParent();
    ASSERT_EQ(chain.back()->getLevel(), static_cast<uint64_t>(depth - 1));
    for (int i = 1; i < depth; ++i) chain[i]->release(); // the parents hold them now

    // Moving the whole chain one level down walks all of it.
    NodeProxy* holder = node(0, depth, "holder");
    ASSERT_TRUE(evalOk("setParent(units[0], 0, 0, " + std::to_string(depth) + ");"));
    chain[0]->notifyUpdateParent();
    chain[0]->release();
    EXPECT_EQ(chain.back()->getLevel(), static_cast<uint64_t>(depth));
    EXPECT_TRUE(inLevel(chain.back(), depth));
    // Both traversals reach the bottom.
    NodeProxy::visit(holder, nullptr, nullptr);
    EXPECT_EQ(chain.back()->getTraversalOrder() - holder->getTraversalOrder(), static_cast<uint32_t>(depth));
    NodeProxy::render(holder, nullptr, nullptr);
    EXPECT_EQ(chain.back()->getTraversalOrder() - holder->getTraversalOrder(), static_cast<uint32_t>(depth));
    // Freeing the top frees the chain link by link.
    makeRoot(chain[0]);
}

} // namespace
} // namespace flowtest
