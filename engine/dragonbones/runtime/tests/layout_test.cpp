// The flat layout a JSON parse writes, checked entry by entry against
// numbers worked out by hand from the format's rules.
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/model/UserData.h"
#include "engine/dragonbones/runtime/tests/support/DataWalker.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dragonBones;
using namespace dbtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

std::vector<unsigned> repeat(unsigned value, int count) { return std::vector<unsigned>(std::size_t(count), value); }

template <class T>
std::vector<T> join(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(LayoutTest, SwingFixtureFillsTheArraysInOrder) {
    const DataHandle data = parseJson(readFixture("fixture.json"));
    ASSERT_NE(data, nullptr);
    const ArmatureData* armature = data->getArmature("arm2");
    ASSERT_NE(armature, nullptr);
    ASSERT_EQ(armature->actions.size(), 1u);
    EXPECT_EQ(armature->actions[0]->type, ActionType::Frame);
    EXPECT_EQ(armature->actions[0]->name, "mid");

    EXPECT_EQ(data->intArrayLength, 0u);
    EXPECT_EQ(data->floatArrayLength, 0u);
    EXPECT_EQ(data->frameIntArrayLength, 0u);
    EXPECT_THAT(arrayOf(data->frameFloatArray, data->frameFloatArrayLength),
                Pointwise(FloatNear(1e-6f), std::vector<float>{0, 0, 60, 0, 0, 0, 1.5707964f, 0}));
    // Root and arm: position, tween; the action frames: position, count, actions; one pad entry.
    EXPECT_THAT(arrayOf(data->frameArray, data->frameArrayLength),
                ElementsAre(0, 1, 30, 0, 0, 1, 30, 0, 0, 0, 15, 1, 0, 0));
    EXPECT_THAT(arrayOf(data->timelineArray, data->timelineArrayLength),
                ElementsAre(100, 0, 2, 2, 0, 0, 2,       // root translate
                            100, 0, 2, 2, 4, 4, 6,       // arm rotate
                            100, 0, 2, 0, 0, 8, 10, 0)); // action timeline, pad
    const auto rootAndArm = join(repeat(0, 30), {1});
    EXPECT_EQ(data->frameIndices, join(join(rootAndArm, rootAndArm), join(repeat(0, 15), repeat(1, 16))));

    const AnimationData* swing = armature->getAnimation("swing");
    ASSERT_NE(swing, nullptr);
    EXPECT_EQ(swing->frameCount, 30u);
    EXPECT_FLOAT_EQ(swing->duration, 1.0f);
    EXPECT_EQ(swing->frameOffset + swing->frameIntOffset + swing->frameFloatOffset, 0u);
    const auto* root = &const_cast<AnimationData*>(swing)->boneTimelines.at("root");
    const auto* arm = &const_cast<AnimationData*>(swing)->boneTimelines.at("arm");
    ASSERT_EQ(root->size(), 1u);
    ASSERT_EQ(arm->size(), 1u);
    EXPECT_EQ((*root)[0]->type, TimelineType::BoneTranslate);
    EXPECT_EQ((*root)[0]->offset, 0u);
    EXPECT_EQ((*root)[0]->frameIndicesOffset, 0);
    EXPECT_EQ((*arm)[0]->type, TimelineType::BoneRotate);
    EXPECT_EQ((*arm)[0]->offset, 7u);
    EXPECT_EQ((*arm)[0]->frameIndicesOffset, 31);
    ASSERT_NE(swing->actionTimeline, nullptr);
    EXPECT_EQ(swing->actionTimeline->offset, 14u);
    EXPECT_EQ(swing->actionTimeline->frameIndicesOffset, 62);

    // Setup pose: skX = skY = 90 is a rotation of pi/2 without skew.
    const BoneData* rootBone = armature->getBone("root");
    EXPECT_FLOAT_EQ(rootBone->transform.rotation, Transform::PI_H);
    EXPECT_FLOAT_EQ(rootBone->transform.skew, 0.0f);
    EXPECT_EQ(armature->getBone("arm")->parent, rootBone);
    EXPECT_EQ(walkData(*data), "");
}

TEST(LayoutTest, MeshRecordsFollowTheFlatLayout) {
    const DataHandle data = parseJson(readFixture("mesh.json"));
    ASSERT_NE(data, nullptr);
    const ArmatureData* rig = data->getArmature("rig");
    ASSERT_NE(rig, nullptr);
    // "tip" comes first in the file; sorted, its parent leads.
    ASSERT_EQ(rig->sortedBones.size(), 2u);
    EXPECT_EQ(rig->sortedBones[0]->name, "root");
    EXPECT_EQ(rig->sortedBones[1]->name, "tip");

    const MeshDisplayData* quad = rig->getMesh("default", "body", "quad");
    const MeshDisplayData* skinned = rig->getMesh("default", "arm", "skinned");
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(quad->vertices.offset, 0u);
    EXPECT_EQ(quad->vertices.weight, nullptr);
    EXPECT_EQ(skinned->vertices.offset, 10u);
    EXPECT_EQ(skinned->path, "quad");
    const WeightData* weight = skinned->vertices.weight;
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->offset, 17u);
    EXPECT_EQ(weight->count, 4u);
    ASSERT_EQ(weight->bones.size(), 2u);
    EXPECT_EQ(weight->bones[0]->name, "root"); // bind-pose order
    EXPECT_EQ(weight->bones[1]->name, "tip");

    // quad: 4 vertices, 2 triangles, floats at 0, (entry 3 unset), indices;
    // skinned: 3, 1, floats at 16, (unset), indices; its weight record: (bone
    // count unset), triples at 28, the bones as sorted indices, then per
    // vertex a count and local bone numbers.
    EXPECT_THAT(arrayOf(data->intArray, data->intArrayLength), ElementsAre(4, 2, 0, 0, 0, 1, 2, 0, 2, 3, //
                                                                           3, 1, 16, 0, 0, 1, 2,         //
                                                                           0, 28, 0, 1, 1, 0, 2, 0, 1, 1, 1));
    EXPECT_THAT(arrayOf(data->floatArray, data->floatArrayLength),
                ElementsAreArray(std::vector<float>{-10, -10, 10,   -10,  10,  10, -10,  10, // quad positions
                                                    0,   0,   1,    0,    1,   1,  0,    1,  // quad UVs
                                                    0,   0,   100,  0,    200, 0,            // skinned positions
                                                    0,   0,   0.5f, 0,    1,   0,            // skinned UVs
                                                    1,   0,   0,    0.5f, 100, 0,  0.5f, 0,  0, 1, 100, 0}));

    const std::vector<DisplayData*>& arm = rig->getSkin("default")->displays.at("arm");
    ASSERT_EQ(arm.size(), 3u);
    EXPECT_EQ(arm[2], nullptr); // a null display keeps its place
    const auto* hand = static_cast<const ImageDisplayData*>(arm[1]);
    EXPECT_EQ(hand->type, DisplayType::Image);
    EXPECT_FLOAT_EQ(hand->pivot.x, 0.0f);
    EXPECT_FLOAT_EQ(hand->pivot.y, 1.0f);
    EXPECT_FLOAT_EQ(hand->transform.x, 5.0f);
    EXPECT_FLOAT_EQ(hand->transform.rotation, Transform::PI_Q);
    EXPECT_EQ(rig->getSlot("arm")->displayIndex, 1);
    EXPECT_EQ(walkData(*data), "");
}
