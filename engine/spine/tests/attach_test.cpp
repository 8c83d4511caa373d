// Scene nodes hung on bones: which nodes an association finds, the world
// matrices the synchronisations give them, and what happens to nodes that go
// away or whose bones a frame lacks.
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/spine/AttachUtil.h"
#include "engine/spine/tests/SpineFixtures.h"
#include "engine/spine/tests/SpineRenderFixture.h"

#include <vector>

using namespace spine;
using engine::renderer::NodeProxy;

namespace {

// root, arm (at 10, 20 from root) and hand (on arm).
const char* const kArm = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"},
    {"name": "arm", "parent": "root", "x": 10, "y": 20}, {"name": "hand", "parent": "arm", "x": 5}],
    "slots": [{"name": "s0", "bone": "root", "attachment": "a0"}],
    "skins": [{"name": "default", "attachments": {"s0": {"a0": {"path": "red", "width": 4, "height": 4}}}}]})";

class AttachTest : public spinetest::SpineRenderTest {
protected:
    void SetUp() override {
        SpineRenderTest::SetUp();
        if (HasFatalFailure()) return;
        makeUnit(1, 6);
        tree = node(1, 0, "ATTACHED_NODE_TREE", holder);
        rootNode = node(1, 1, "ATTACHED_NODE:root", tree);
        armNode = node(1, 2, "ATTACHED_NODE:arm", rootNode);
        // Bone nodes are found only under their parent bone's node.
        misplaced = node(1, 3, "ATTACHED_NODE:hand", tree);
        weapon = node(1, 4, "weapon", armNode);
    }
    static void expectTranslation(const NodeProxy* n, float x, float y) {
        const engine::Mat4* m = n->getWorldMatrix();
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->m[12], x, 1e-4);
        EXPECT_NEAR(m->m[13], y, 1e-4);
        EXPECT_NEAR(m->m[0], 1, 1e-5);
        EXPECT_NEAR(m->m[5], 1, 1e-5);
    }

    NodeProxy *tree = nullptr, *rootNode = nullptr, *armNode = nullptr, *misplaced = nullptr, *weapon = nullptr;
};

TEST_F(AttachTest, BoneNodesFollowTheLiveSkeletonAndGoWhenDestroyed) {
    show(kArm);
    spinetest::RefPtr<RealTimeAttachUtil> util(new RealTimeAttachUtil());
    util->associateAttachedNode(display->getSkeleton(), holder);
    EXPECT_EQ(util->getTreeNode(), tree);
    EXPECT_EQ(util->getBoneNodes(), (std::vector<NodeProxy*>{rootNode, armNode, nullptr}));
    display->setAttachUtil(util.get());

    frame();
    expectTranslation(armNode, 10, 20);
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [1, 1, 1]);"));
    frame();
    expectTranslation(tree, 100, 50);
    expectTranslation(armNode, 110, 70);
    // A child the scripts hung on the bone node is drawn with it.
    expectTranslation(weapon, 110, 70);

    // A destroyed bone node is dropped at the next synchronisation, with
    // the trailing empty entries.
    armNode->destroyImmediately();
    frame();
    EXPECT_EQ(util->getBoneNodes(), std::vector<NodeProxy*>{rootNode});

    // No tree node, or no skeleton: nothing is associated.
    util->associateAttachedNode(display->getSkeleton(), rootNode);
    EXPECT_EQ(util->getTreeNode(), nullptr);
    EXPECT_TRUE(util->getBoneNodes().empty());
    util->associateAttachedNode(nullptr, holder);
    EXPECT_EQ(util->getTreeNode(), nullptr);
    frame();
}

TEST_F(AttachTest, CacheModeHidesButKeepsNodesAFrameHasNoBoneFor) {
    read(kArm);
    Skeleton skeleton(data);
    spinetest::RefPtr<CacheModeAttachUtil> util(new CacheModeAttachUtil());
    util->associateAttachedNode(&skeleton, holder);
    ASSERT_EQ(util->getBoneNodes().size(), 3u);
    frame();

    SkeletonCache::CacheFrame one;
    one.bones.resize(1);
    one.bones[0].m[12] = 3;
    util->syncAttachedNodes(holder, &one);
    expectTranslation(rootNode, 3, 0);
    EXPECT_EQ(util->getBoneNodes(), (std::vector<NodeProxy*>{rootNode, armNode}));

    SkeletonCache::CacheFrame all;
    all.bones.resize(3);
    all.bones[1].m[12] = 7;
    all.bones[1].m[13] = 8;
    util->syncAttachedNodes(holder, &all);
    expectTranslation(armNode, 7, 8);
}

} // namespace
