// Node proxies over script-owned node arrays: construction, the tree and its
// levels, matrices, opacities and the two traversals.
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace flowtest {
namespace {

using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;
using engine::renderer::Assembler;
using engine::renderer::AssemblerBase;
using engine::renderer::AssemblerSprite;
using engine::renderer::CustomAssembler;
using engine::renderer::ModelBatcher;
using engine::renderer::NodeDirtyFlag;
using engine::renderer::Scene;

// Records the hook calls of the nodes it draws.
template <typename Base>
class Recording : public Base {
public:
    // Only the node's name is used, which lets the tests pass null for the batcher and the scene.
    void renderNode(NodeProxy* node, ModelBatcher*, Scene*) override { calls->push_back("render " + node->getName()); }
    void postRenderNode(NodeProxy* node, ModelBatcher*, Scene*) override {
        calls->push_back("post " + node->getName());
    }
    // Must point to the test's own list before the first hook runs, since the hooks use it without
    // a check.
    std::vector<std::string>* calls = nullptr;
};
// Adds nothing to the sprite assembler; it shows that the sprite bit is also set for derived
// classes.
class MaskLike : public AssemblerSprite {};

class NodeProxyTest : public FlowTest {
protected:
    // The base fixture comes first because the unit is built by its script helpers. Every test
    // here then starts with unit 0 and room for 8 nodes.
    void SetUp() override {
        FlowTest::SetUp();
        makeUnit(0, 8);
    }
    uint32_t dirty(int index) { return static_cast<uint32_t>(number("units[0].dirty[" + std::to_string(index) + "]")); }
    void setDirty(int index, uint32_t value) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(evalOk("units[0].dirty[" + std::to_string(index) + "] = " + std::to_string(value) + ";"));
    }
    std::vector<std::string> childNames(const NodeProxy* node) {
        std::vector<std::string> names;
        for (const NodeProxy* child : node->getChildren()) names.push_back(child->getName());
        return names;
    }
};

TEST_F(NodeProxyTest, ConstructionMarksTheRecords) {
    // Fills the records with values a new proxy has to overwrite, so the checks below cannot pass
    // on leftovers.
    ASSERT_TRUE(evalOk("units[0].dirty[1] = 0xFFFFFFFF; units[0].node.fill(0); units[0].parent.fill(7);"));
    NodeProxy* a = proxy(0, 1, "a");
    NodeProxy* b = proxy(0, 2, "b");
    EXPECT_TRUE(a->isValid());
    // A parent record takes two words, so node 1 owns words 2 and 3. All ones in both means no
    // parent.
    EXPECT_EQ(number("units[0].parent[2]"), 0xFFFFFFFF);
    EXPECT_EQ(number("units[0].parent[3]"), 0xFFFFFFFF);
    EXPECT_EQ(number("units[0].parent[0]"), 7); // other records untouched
    // The node record holds a non-zero token that tells proxies apart.
    EXPECT_NE(number("units[0].node[2] + units[0].node[3] * 4294967296"), 0);
    // The 64-bit serial is stored low word first, so it is put together as low + high * 2^32. A
    // double holds it exactly up to 2^53.
    EXPECT_EQ(number("units[0].node[2] + units[0].node[3] * 4294967296"), static_cast<double>(a->getSerial()));
    EXPECT_NE(a->getSerial(), b->getSerial());
    // Only the sprite bit is native; the scripts' bits stay.
    EXPECT_EQ(dirty(1), 0xFFFFFFFFu & ~static_cast<uint32_t>(NodeDirtyFlag::SPRITE_ASSEMBLER));
    EXPECT_EQ(a->getLevel(), 0u);
    EXPECT_FALSE(inLevel(a, 0)); // not before its first notifyUpdateParent
    makeRoot(a);
    EXPECT_TRUE(inLevel(a, 0));
}

TEST_F(NodeProxyTest, SpriteBitFollowsTheAssembler) {
    NodeProxy* node = proxy(0, 0, "n");
    auto* sprite = new AssemblerSprite();
    auto* mask = new MaskLike();
    auto* plain = new Assembler();
    auto* custom = new CustomAssembler();
    struct Step {
        AssemblerBase* assembler;
        bool clear;
        bool spriteBit;
    };
    // Goes through sprite, derived sprite and non-sprite assemblers in turn, and drops the
    // assembler both ways: by clearAssembler and by setting null.
    const Step steps[] = {{sprite, false, true}, {custom, false, false}, {mask, false, true}, {plain, false, false},
                          {sprite, false, true}, {nullptr, true, false}, {mask, false, true}, {nullptr, false, false}};
    for (const Step& step : steps) {
        if (step.clear) {
            node->clearAssembler();
        } else {
            node->setAssembler(step.assembler);
        }
        EXPECT_EQ((dirty(0) & NodeDirtyFlag::SPRITE_ASSEMBLER) != 0, step.spriteBit);
        EXPECT_EQ(node->getAssembler(), step.assembler);
    }
    node->setAssembler(sprite);
    // One reference is the test's own, the other the node's. Setting the same assembler again must
    // not add a third.
    EXPECT_EQ(sprite->getReferenceCount(), 2u);
    node->setAssembler(sprite); // the current one: nothing
    EXPECT_EQ(sprite->getReferenceCount(), 2u);
    node->clearAssembler();
    for (AssemblerBase* a : std::vector<AssemblerBase*>{sprite, mask, plain, custom}) {
        // Back to the test's single reference, which proves that each replacement above let go of
        // the assembler before it.
        EXPECT_EQ(a->getReferenceCount(), 1u);
        a->release();
    }
}

// Moves nodes around and after each move compares the whole level table, so descendants that were
// not touched directly are checked as well.
TEST_F(NodeProxyTest, ReparentingMovesWholeSubtrees) {
    NodeProxy* a = node(0, 0, "a");
    NodeProxy* d = node(0, 3, "d");
    NodeProxy* b = node(0, 1, "b", a);
    NodeProxy* c = node(0, 2, "c", b);
    struct Expect {
        NodeProxy* node;
        uint64_t level;
    };
    auto check = [this](std::initializer_list<Expect> rows) {
        size_t entries = 0;
        for (const Expect& row : rows) {
            EXPECT_EQ(row.node->getLevel(), row.level) << row.node->getName();
            EXPECT_TRUE(inLevel(row.node, row.level)) << row.node->getName();
        }
        for (const auto& level : levels.getLevels()) entries += level.size();
        // The total must equal the number of rows. An entry left behind at an old level would make
        // it larger, even if each node is also found at its right level.
        EXPECT_EQ(entries, rows.size());
    };
    check({{a, 0}, {b, 1}, {c, 2}, {d, 0}});
    EXPECT_EQ(level(2)[0].parentWorldMatrix, b->getWorldMatrix());
    EXPECT_NE(level(2)[0].parentEffectiveOpacity, nullptr);

    reparent(d, 0, 2); // a > b > c > d
    check({{a, 0}, {b, 1}, {c, 2}, {d, 3}});
    // b > c > d would close into a loop. The move takes b away from a but gives it no new parent,
    // so the levels become b 0, c 1, d 2 and a is left alone at 0.
    reparent(b, 0, 3); // under its own descendant: b ends up a root
    check({{a, 0}, {b, 0}, {c, 1}, {d, 2}});
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_TRUE(a->getChildren().empty());

    // The same parent again changes neither children nor levels.
    reparent(a, 0, 3);
    check({{b, 0}, {c, 1}, {d, 2}, {a, 3}});
    // A copy, so that it still shows the level as it was before the repeated call.
    const auto before = level(3);
    a->notifyUpdateParent();
    EXPECT_EQ(level(3).size(), before.size());
    EXPECT_EQ(childNames(d), std::vector<std::string>{"a"});

    // c goes from level 1 to 0 here, and what hangs below it follows: d from 2 to 1 and a from 3
    // to 2.
    makeRoot(c); // c's subtree comes up two levels
    check({{b, 0}, {c, 0}, {d, 1}, {a, 2}});
    // c joined level 0 after b, so its entry is the second one. A root's entry has no parent
    // pointers.
    EXPECT_EQ(level(0)[1].parentDirty, nullptr);
}

TEST_F(NodeProxyTest, DestroyImmediatelyLeavesTheTableAndFreesTheChildren) {
    NodeProxy* a = node(0, 0, "a");
    NodeProxy* b = node(0, 1, "b", a);
    NodeProxy* c = node(0, 2, "c", b);
    auto* assembler = new Assembler();
    b->setAssembler(assembler);
    b->destroyImmediately();
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(b->getLevel(), RenderLevels::NO_LEVEL);
    EXPECT_EQ(b->getAssembler(), nullptr);
    // The destroyed node gave up its reference; the one left belongs to the test.
    EXPECT_EQ(assembler->getReferenceCount(), 1u);
    assembler->release();
    EXPECT_TRUE(a->getChildren().empty());
    EXPECT_EQ(level(1).size(), 0u);
    // c stays b's child but is levelled as a root: no entry names b.
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(c->getLevel(), 0u);
    ASSERT_TRUE(inLevel(c, 0));
    EXPECT_EQ(level(0)[1].parentEffectiveOpacity, nullptr);
    // The record no longer leads to b.
    EXPECT_EQ(pool->findProxy(0, 1), nullptr);
    // The record names b's old place, where no proxy is found any more. Resolving it therefore
    // cuts the link that c had kept to b.
    reparent(c, 0, 1);
    EXPECT_EQ(c->getParent(), nullptr);
    // Destroying again, or announcing a parent change on a destroyed proxy, must be harmless and
    // must not bring it back.
    b->destroyImmediately();
    b->notifyUpdateParent();
    EXPECT_FALSE(b->isValid());
}

TEST_F(NodeProxyTest, SkewIsRecomputedOnEveryVisitOnly) {
    NodeProxy* skewed = node(0, 0, "n");
    node(0, 1, "s", skewed);
    // All dirty bits are zero, so the skew alone can cause a matrix to be written. The zeroed
    // local matrices make any write visible.
    ASSERT_TRUE(evalOk("units[0].skew[0] = 45; units[0].dirty.fill(0); units[0].local.fill(0);"));
    NodeProxy::render(skewed, nullptr, nullptr);
    EXPECT_EQ(number("units[0].local[4]"), 0); // render does no matrix work
    for (int round = 0; round < 2; ++round) {
        NodeProxy::visit(skewed, nullptr, nullptr);
        // Element 4 is the tangent of the skew angle: tan(45 degrees) = 1.
        EXPECT_NEAR(number("units[0].local[4]"), 1.0, 1e-5);
        EXPECT_NEAR(number("units[0].local[0]"), 1.0, 1e-5);
        EXPECT_EQ(number("units[0].local[16]"), 0); // clean and unskewed: untouched
        // Wiped again so that the second round passes only if the visit writes the matrix anew.
        ASSERT_TRUE(evalOk("units[0].local.fill(0);"));
    }
}

// Each step rewrites the node's flags from the script side, visits once, then checks both the
// hooks called and the mark left in the assembler's own dirty word.
TEST_F(NodeProxyTest, RenderToggleMarksTheAssemblerOncePerChange) {
    std::vector<std::string> calls;
    auto* assembler = new Recording<Assembler>();
    assembler->calls = &calls;
    ASSERT_TRUE(evalOk("var adirty = new Uint32Array(1);"));
    assembler->setDirty(object("adirty"));
    NodeProxy* node = proxy(0, 0, "n");
    node->setAssembler(assembler);
    assembler->release();
    makeRoot(node);

    struct Step {
        uint32_t scriptBits;
        // True where RENDER differs from the step before, and the assembler is then expected to
        // get bit 0. The steps therefore depend on their order; a change of POST_RENDER alone does
        // not count.
        bool opacityChanged;
        const char* calls;
    };
    const Step steps[] = {
        {NodeDirtyFlag::RENDER, true, "render n;"},
        {NodeDirtyFlag::RENDER, false, "render n;"},
        {NodeDirtyFlag::RENDER | NodeDirtyFlag::POST_RENDER, false, "render n;post n;"},
        {0, true, ""},
        {0, false, ""},
        {NodeDirtyFlag::POST_RENDER, false, "post n;"},
    };
    for (const Step& step : steps) {
        calls.clear();
        setDirty(0, step.scriptBits);
        // 0x100 stands in for a bit the scripts own. It must survive, so the word ends as 0x101
        // after a change of RENDER and as 0x100 otherwise.
        ASSERT_TRUE(evalOk("adirty[0] = 0x100;"));
        NodeProxy::visit(node, nullptr, nullptr);
        std::string joined;
        for (const std::string& call : calls) joined += call + ";";
        EXPECT_EQ(joined, step.calls);
        EXPECT_EQ(number("adirty[0]"), 0x100 | (step.opacityChanged ? 1 : 0));
    }
}

TEST_F(NodeProxyTest, ReorderSortsChildrenBySignedZOrder) {
    NodeProxy* parent = node(0, 0, "p");
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) node(0, i + 1, names[i], parent);
    // Entry 0 is the parent's, so a to e get 5, -3, 2147483647, -2147483648 and 0. Signed order is
    // d, b, e, a, c; compared as unsigned numbers, d and b would come last.
    ASSERT_TRUE(evalOk("units[0].zOrder.set([0, 5, -3, 2147483647, -2147483648, 0], 0);"));
    setDirty(0, 0x1000);
    NodeProxy::visit(parent, nullptr, nullptr);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "c", "d", "e"})); // no bit: no sort
    setDirty(0, 0x1000 | NodeDirtyFlag::REORDER_CHILDREN);
    NodeProxy::visit(parent, nullptr, nullptr);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"d", "b", "e", "a", "c"}));
    // The sort uses up its own bit and leaves the unrelated 0x1000 alone.
    EXPECT_EQ(dirty(0), 0x1000u);
}

// The script computes the expected matrices and opacities itself with its helper functions, and
// the visit's results are compared with them.
TEST_F(NodeProxyTest, WorldMatricesAndOpacitiesMatchTheScriptsMath) {
    // root > mid > leaf, plus a 2D sibling whose z translation and z scale are ignored.
    NodeProxy* root = node(0, 0, "root");
    NodeProxy* mid = node(0, 1, "mid", root);
    NodeProxy* leaf = node(0, 2, "leaf", mid);
    NodeProxy* flat = node(0, 3, "flat", mid);
    ASSERT_TRUE(evalOk(R"JS(
      var U = units[0];
      U.is3D.set([1, 1, 1, 0]);
      setTRS(U, 0, [10, -4, 2], [0, 0, Math.sin(0.3), Math.cos(0.3)], [2, 2, 2]);
      setTRS(U, 1, [1, 2, 3], [Math.sin(0.2), 0, 0, Math.cos(0.2)], [1, 0.5, 3]);
      setTRS(U, 2, [-5, 0.5, 7], [0.1, 0.2, 0.3, Math.sqrt(1 - 0.14)], [1.5, 1, 0.25]);
      setTRS(U, 3, [3, 4, 99], [0, Math.sin(0.4), 0, Math.cos(0.4)], [1, 2, 77]);
      U.opacity.set([200, 101, 77, 250]);
      U.dirty.fill(0x4 | 0x20);
      var L = [0, 1, 2, 3].map(function(i) { return localOf(U, i); });
      var W = [L[0]];
      W[1] = mul(W[0], L[1]); W[2] = mul(W[1], L[2]); W[3] = mul(W[1], L[3]);
      var O = [200];
      O[1] = Math.trunc(O[0] * 101 / 255); O[2] = Math.trunc(O[1] * 77 / 255);
      O[3] = Math.trunc(O[1] * 250 / 255);
      0;
    )JS"));
    NodeProxy::visit(root, nullptr, nullptr);
    const NodeProxy* nodes[] = {root, mid, leaf, flat};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 16; ++k) {
            const std::string at = "[" + std::to_string(i) + "][" + std::to_string(k) + "]";
            // The script calculates in doubles while the arrays hold floats, hence the tolerance.
            EXPECT_NEAR(number("U.world[" + std::to_string(i * 16 + k) + "]"), number("W" + at), 1e-5) << k;
        }
        // Opacities are truncated at each level: 200 * 101 / 255 gives 79, then 79 * 77 / 255 =
        // 23.86 gives 23, and 79 * 250 / 255 gives 77. Rounding, or multiplying everything first,
        // could differ by one.
        EXPECT_EQ(nodes[i]->getEffectiveOpacity(), number("O[" + std::to_string(i) + "]"));
        const uint32_t expected = NodeDirtyFlag::WORLD_CHANGED | NodeDirtyFlag::OPACITY_CHANGED;
        // Compares the whole word: after the visit both change flags must be set and nothing else
        // left.
        EXPECT_EQ(dirty(i), expected);
    }
    // A zero opacity still takes a traversal order; its subtree does not.
    NodeProxy* under = node(0, 4, "under", flat);
    ASSERT_TRUE(evalOk("U.opacity[3] = 0; U.dirty[3] |= 0x20;"));
    // Restarts the count so the numbers can be predicted: root 0, mid 1, leaf 2, flat 3. The node
    // below flat is never reached and keeps its initial 0.
    NodeProxy::resetGlobalTraversalOrder();
    NodeProxy::visit(root, nullptr, nullptr);
    EXPECT_EQ(flat->getTraversalOrder(), 3u);
    EXPECT_EQ(under->getTraversalOrder(), 0u);
    // Nothing dirty: the world matrix stays as the scripts leave it.
    ASSERT_TRUE(evalOk("U.world[32] = 123; U.dirty.fill(0);"));
    NodeProxy::visit(root, nullptr, nullptr);
    // Word 32 is the first element of the leaf's matrix (2 * 16), so a needless recomputation
    // would overwrite the 123.
    EXPECT_EQ(number("U.world[32]"), 123);
}

TEST_F(NodeProxyTest, WorldPoseFromTrsOnly) {
    NodeProxy* parent = node(0, 0, "p");
    NodeProxy* child = node(0, 1, "c", parent);
    // Parent at (10, 0, 0), turned 90 degrees about z, scaled 2; child at (1, 0, 0).
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [10, 0, 0], [0, 0, Math.SQRT1_2, Math.SQRT1_2], [2, 2, 2]);"
                       "setTRS(units[0], 1, [1, 0, 0], [0, 0, Math.SQRT1_2, Math.SQRT1_2], [1, 1, 1]);"));
    Vec3 position;
    // No visit has run, so the pose must be worked out from the trs records of the child and its
    // parent.
    child->getWorldPosition(&position);
    EXPECT_NEAR(position.x, 10, 1e-5);
    // The child's offset (1, 0, 0) is scaled to (2, 0, 0) and turned 90 degrees to (0, 2, 0), then
    // moved by the parent's (10, 0, 0), which gives (10, 2, 0).
    EXPECT_NEAR(position.y, 2, 1e-5);
    Quaternion rotation;
    child->getWorldRotation(&rotation);
    EXPECT_NEAR(rotation.z, 1, 1e-5); // 180 degrees about z
    Mat4 pose;
    child->getWorldPoseMatrix(&pose);
    // The cosine of 180 degrees. The parent's scale of 2 does not show up in the pose matrix.
    EXPECT_NEAR(pose.m[0], -1, 1e-5);
    EXPECT_NEAR(pose.m[12], 10, 1e-5);
    EXPECT_NEAR(pose.m[13], 2, 1e-5);

    Mat4 world;
    world.m[12] = 42;
    child->setWorldMatrix(world);
    // Word 28 is the x translation of node 1: 16 + 12.
    EXPECT_EQ(number("units[0].world[28]"), 42);
    // A matrix set from outside counts as changed but no longer as dirty.
    EXPECT_EQ(dirty(1) & (NodeDirtyFlag::WORLD_DIRTY | NodeDirtyFlag::WORLD_CHANGED), NodeDirtyFlag::WORLD_CHANGED);
    EXPECT_EQ(parent->getChildByName("c"), child);
    EXPECT_EQ(parent->getChildByID("c"), child);
    EXPECT_EQ(parent->getChildByName("x"), nullptr);
}

TEST_F(NodeProxyTest, RenderFollowsEachChildsTraverseFunction) {
    std::vector<std::string> calls;
    NodeProxy* root = node(0, 0, "root");
    NodeProxy* moved = node(0, 1, "moved", root);
    auto* assembler = new Recording<Assembler>();
    assembler->calls = &calls;
    moved->setAssembler(assembler);
    assembler->release();
    // A node whose world matrix an adapter sets itself.
    moved->enableWorldMatrixUpdate(false);
    moved->switchTraverseToVisit();
    // The 9s mark the world matrices, so it can be seen whether a traversal wrote to them.
    ASSERT_TRUE(evalOk("units[0].dirty.fill(0x4 | 0x20 | 0x80); units[0].world.fill(9);"));
    NodeProxy::visit(root, nullptr, nullptr); // opacities for render
    // The visit may call the hooks too; only those of the render below are of interest.
    calls.clear();
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"render moved"});
    // Word 16 starts the matrix of the moved node. It is still 9 after a visit and a render,
    // because its world update is switched off.
    EXPECT_EQ(number("units[0].world[16]"), 9);
    // From here on the node is skipped when its parent is rendered, so its hook stays silent.
    moved->disableVisit();
    calls.clear();
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(NodeProxyTest, TraversalsCallHooksDepthFirstAndVisitWholeSubtrees) {
    std::vector<std::string> calls;
    NodeProxy* root = node(0, 0, "root");
    NodeProxy* a = node(0, 1, "a", root);
    NodeProxy* a1 = node(0, 2, "a1", a);
    NodeProxy* b = node(0, 3, "b", root);
    NodeProxy* b1 = node(0, 4, "b1", b);
    for (NodeProxy* n : {root, a, a1, b, b1}) {
        auto* assembler = new Recording<Assembler>();
        assembler->calls = &calls;
        n->setAssembler(assembler);
        assembler->release();
    }
    a->switchTraverseToVisit(); // under render, a's subtree is visited whatever its own functions say
    // Nodes a1 and b1 get the same pending move to x = 7. A visit writes it to the local matrix
    // and a render does not, which tells the two traversals apart.
    ASSERT_TRUE(evalOk("units[0].dirty.fill(0x80 | 0x200); units[0].dirty[2] |= 0x4; units[0].dirty[4] |= 0x4;"
                       "units[0].skew.fill(0); units[0].trs[2 * 10] = 7; units[0].trs[4 * 10] = 7;"));
    NodeProxy::render(root, nullptr, nullptr);
    std::string joined;
    for (const std::string& call : calls) joined += call + ";";
    // Render hooks run on the way down and post hooks on the way up, so a node's post call comes
    // after its whole subtree.
    EXPECT_EQ(joined, "render root;render a;render a1;post a1;post a;render b;render b1;post b1;post b;post root;");
    EXPECT_EQ(number("units[0].local[2 * 16 + 12]"), 7); // a1 visited
    EXPECT_EQ(number("units[0].local[4 * 16 + 12]"), 0); // b1 only rendered
}

TEST_F(NodeProxyTest, AChildsOwnTraversalMayStartAnotherWalkInsideTheFirst) {
    std::vector<std::string> calls;
    NodeProxy* root = node(0, 0, "root");
    NodeProxy* a = node(0, 1, "a", root);
    node(0, 2, "a1", a);
    NodeProxy* b = node(0, 3, "b", root);
    node(0, 4, "b1", b);
    for (int i = 0; i < 5; ++i) {
        auto* assembler = new Recording<Assembler>();
        assembler->calls = &calls;
        // The nodes a1 and b1 were not kept in variables, so all five are looked up by record
        // index.
        pool->findProxy(0, static_cast<uint64_t>(i))->setAssembler(assembler);
        assembler->release();
    }
    // a walks its own subtree (a nested walk); the outer walk then goes on with b.
    a->traverseFunction = [](NodeProxy* n, ModelBatcher* batcher, Scene* scene) {
        // The nested walk starts at a itself, so a's own hooks come from it and must appear once,
        // not twice.
        NodeProxy::render(n, batcher, scene);
    };
    ASSERT_TRUE(evalOk("units[0].dirty.fill(0x80 | 0x200);"));
    // The second frame shows that the nested walk leaves nothing behind that would disturb a later
    // one.
    for (int frame = 0; frame < 2; ++frame) {
        calls.clear();
        NodeProxy::render(root, nullptr, nullptr);
        std::string joined;
        for (const std::string& call : calls) joined += call + ";";
        EXPECT_EQ(joined, "render root;render a;render a1;post a1;post a;render b;render b1;post b1;post b;post root;")
            << frame;
    }
}

} // namespace
} // namespace flowtest
