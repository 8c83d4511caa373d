// Scene nodes on bones: pairing the "ATTACHED_NODE:" tree with the bones,
// placing the nodes from live bones and from cached frames, and dropping
// nodes that are destroyed or whose bones go back to the pool.
#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/tests/RenderFixture.h"

#include <gtest/gtest.h>

namespace {

using dragonBones::CacheModeAttachUtil;
using dragonBones::RealTimeAttachUtil;
using engine::renderer::NodeProxy;

class AttachTest : public dbtest::DragonBonesRenderTest {
protected:
    void TearDown() override {
        for (dragonBones::AttachUtilBase* util : utils) util->release();
        utils.clear();
        dbtest::DragonBonesRenderTest::TearDown();
    }
    // Under the display's node: the tree, the root bone's node, b1's node
    // under it, and a node for b0 wrongly nested under b1's.
    void makeTree() {
        tree = node(0, 1, "ATTACHED_NODE_TREE", holder);
        rootNode = node(0, 2, "ATTACHED_NODE:root", tree);
        b1Node = node(0, 3, "ATTACHED_NODE:b1", rootNode);
        node(0, 4, "ATTACHED_NODE:b0", b1Node);
    }
    template <typename T>
    T* util() {
        auto* made = new T();
        utils.push_back(made);
        return made;
    }
    static float tx(const NodeProxy* n) { return n->getWorldMatrix()->m[12]; }
    static float ty(const NodeProxy* n) { return n->getWorldMatrix()->m[13]; }

    std::vector<dragonBones::AttachUtilBase*> utils;
    NodeProxy* tree = nullptr;
    NodeProxy* rootNode = nullptr;
    NodeProxy* b1Node = nullptr;
};

TEST_F(AttachTest, NodesPairWithTheirBonesAndFollowTheLiveArmature) {
    show(dbtest::skeletonJson({{}, {}}));
    makeTree();
    auto* attach = util<RealTimeAttachUtil>();
    const unsigned int before = b1Node->getReferenceCount();
    attach->associateAttachedNode(display->getArmature(), holder);
    // root, b0 (its node is not under root's), b1.
    ASSERT_EQ(attach->getEntryCount(), 3u);
    EXPECT_EQ(attach->getAttachedNode(0), rootNode);
    EXPECT_EQ(attach->getAttachedNode(1), nullptr);
    EXPECT_EQ(attach->getAttachedNode(2), b1Node);
    EXPECT_EQ(b1Node->getReferenceCount(), before + 1);

    display->setAttachUtil(attach);
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [1, 1, 1]);"));
    frame();
    frame();
    EXPECT_FLOAT_EQ(tx(tree), 100);
    EXPECT_FLOAT_EQ(tx(b1Node), 110);
    EXPECT_FLOAT_EQ(ty(b1Node), 50);
    EXPECT_FLOAT_EQ(b1Node->getWorldMatrix()->m[5], 1); // the y flip undone

    // A new association drops the old one's references first.
    attach->associateAttachedNode(display->getArmature(), holder);
    EXPECT_EQ(b1Node->getReferenceCount(), before + 1);
    attach->associateAttachedNode(display->getArmature(), nullptr);
    EXPECT_EQ(attach->getEntryCount(), 0u);
    EXPECT_EQ(b1Node->getReferenceCount(), before);
}

// A child armature's bones pair under the node of its slot's bone and are
// placed in that node's space.
TEST_F(AttachTest, AChildArmaturesBonesFollowTheirSlotsBoneNode) {
    const std::string child = R"({"name":"child","bone":[{"name":"croot"},{"name":"ctip","parent":"croot",
        "transform":{"x":3}}],"slot":[],"skin":[],"animation":[]})";
    show(dbtest::skeletonJson({{}, {"red", "normal", "", R"({"type":"armature","name":"child"})"}}, "", "", child));
    makeTree();
    NodeProxy* crootNode = node(0, 5, "ATTACHED_NODE:croot", b1Node);
    NodeProxy* ctipNode = node(0, 6, "ATTACHED_NODE:ctip", crootNode);
    auto* attach = util<RealTimeAttachUtil>();
    attach->associateAttachedNode(display->getArmature(), holder);
    // root, b0, b1, then the child's croot and ctip.
    ASSERT_EQ(attach->getEntryCount(), 5u);
    EXPECT_EQ(attach->getAttachedNode(3), crootNode);
    EXPECT_EQ(attach->getAttachedNode(4), ctipNode);

    display->setAttachUtil(attach);
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [1, 1, 1]);"));
    frame();
    frame();
    EXPECT_FLOAT_EQ(tx(crootNode), 110);
    EXPECT_FLOAT_EQ(tx(ctipNode), 113);
    EXPECT_FLOAT_EQ(ty(ctipNode), 50);
}

TEST_F(AttachTest, DestroyedNodesAndPooledBonesAreDropped) {
    show(dbtest::skeletonJson({{}, {}}));
    makeTree();
    auto* attach = util<RealTimeAttachUtil>();
    attach->associateAttachedNode(display->getArmature(), holder);
    display->setAttachUtil(attach);
    b1Node->destroyImmediately();
    frame();
    // b1's entry was the last: the list ends after root's.
    EXPECT_EQ(attach->getEntryCount(), 1u);
    EXPECT_EQ(attach->getAttachedNode(0), rootNode);

    // The armature goes back to the pool with its bones: the node is let go.
    const unsigned int held = rootNode->getReferenceCount();
    display->dispose();
    factory->update(0);
    EXPECT_EQ(attach->getAttachedBone(0), nullptr);
    attach->placeAttachedNodes(holder);
    EXPECT_EQ(attach->getEntryCount(), 0u);
    EXPECT_EQ(rootNode->getReferenceCount(), held - 1);
    display = nullptr;
}

TEST_F(AttachTest, WithoutATreeNothingIsHeldAndCachedFramesPlaceByRecord) {
    show(dbtest::skeletonJson({{}, {}}));
    auto* attach = util<CacheModeAttachUtil>();
    attach->associateAttachedNode(display->getArmature(), holder);
    EXPECT_EQ(attach->getEntryCount(), 0u);
    attach->placeAttachedNodes(holder, nullptr);

    makeTree();
    attach->associateAttachedNode(display->getArmature(), holder);
    ASSERT_EQ(attach->getEntryCount(), 3u);
    frame(); // the node's world matrix is computed
    // A frame with two bone records: root is placed, b1 is hidden but kept.
    dragonBones::ArmatureCache::FrameData frame;
    frame.obtainBoneMatrix(0)->matrix.m[12] = 7;
    frame.obtainBoneMatrix(1);
    EXPECT_EQ(frame.obtainBoneMatrix(5), nullptr);
    attach->placeAttachedNodes(holder, &frame);
    EXPECT_FLOAT_EQ(tx(rootNode), 7);
    EXPECT_EQ(attach->getEntryCount(), 3u);
    EXPECT_EQ(attach->getAttachedNode(2), b1Node);
}

} // namespace
