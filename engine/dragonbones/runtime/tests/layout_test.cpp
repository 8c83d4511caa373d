// The flat layout a JSON parse writes, checked entry by entry against
// numbers worked out by hand from the format's rules.
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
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

namespace {

// A timeline's header and the records of its key frames.
struct TimelineView {
    std::vector<int> header;              // scale, offset, count, value count, value offset
    std::vector<std::vector<int>> frames; // each record up to the next one's start
};

TimelineView view(const DragonBonesData& data, const AnimationData& animation, const TimelineData& timeline) {
    TimelineView result;
    const uint16_t* h = data.timelineArray + timeline.offset;
    result.header.assign(h, h + 5);
    for (int k = 0; k < h[2]; ++k) {
        const int16_t* record = data.frameArray + animation.frameOffset + h[5 + k];
        std::size_t length = 2;
        if (timeline.type == TimelineType::Action || timeline.type == TimelineType::ZOrder) {
            length += std::size_t(record[1]);
        } else if (timeline.type != TimelineType::SlotDisplay) {
            length = record[1] == int(TweenType::Curve) ? 3 + std::size_t(record[2]) : record[1] >= 3 ? 3 : 2;
        }
        result.frames.emplace_back(record, record + length);
    }
    return result;
}

const TimelineData* find(const std::map<std::string, std::vector<TimelineData*>>& map, const std::string& name,
                         TimelineType type) {
    const auto it = map.find(name);
    if (it == map.end()) return nullptr;
    for (const TimelineData* timeline : it->second) {
        if (timeline->type == type) return timeline;
    }
    return nullptr;
}

float degrees(float radians) { return radians * Transform::RAD_DEG; }

} // namespace

TEST(LayoutTest, AnimationFixtureWritesEveryTimelineKind) {
    const DataHandle data = parseJson(readFixture("anim.json"));
    ASSERT_NE(data, nullptr);
    const ArmatureData& hero = *data->getArmature("hero");
    const AnimationData& walk = *hero.getAnimation("walk");
    EXPECT_EQ(hero.type, ArmatureType::MovieClip);
    EXPECT_EQ(hero.defaultAnimation, hero.getAnimation("idle"));
    EXPECT_EQ(hero.getAnimation("default")->frameCount, 1u);
    EXPECT_EQ(walk.playTimes, 0u);
    EXPECT_FLOAT_EQ(walk.duration, 20.0f / 24.0f);

    // Actions in the order met: the animation's key frames, then the combined
    // bone frames, then the display frames.
    std::vector<std::string> actions;
    for (const ActionData* action : hero.actions) {
        actions.push_back(std::to_string(int(action->type)) + action->name + "@" +
                          (action->bone != nullptr ? action->bone->name : "") + "@" +
                          (action->slot != nullptr ? action->slot->name : ""));
    }
    EXPECT_THAT(actions, ElementsAre("10step@armL@", "11foot@@", "0walk@@", "0idle@@child", "10late@@",
                                     "10bodyMark@body@", "10show@@torso"));
    ASSERT_NE(hero.actions[0]->data, nullptr);
    EXPECT_THAT(hero.actions[0]->data->ints, ElementsAre(1, 2));
    EXPECT_THAT(hero.actions[0]->data->strings, ElementsAre("a"));
    const TimelineView actionFrames = view(*data, walk, *walk.actionTimeline);
    EXPECT_THAT(actionFrames.frames, ElementsAre(ElementsAre(0, 2, 5, 6), ElementsAre(5, 2, 0, 1),
                                                 ElementsAre(15, 2, 2, 3), ElementsAre(20, 1, 4)));

    // Setup order back, torso, arm, hand, child, hitbox: torso moves two
    // places down, child three up, the rest fill in.
    const TimelineView zOrder = view(*data, walk, *walk.zOrderTimeline);
    EXPECT_THAT(zOrder.frames, ElementsAre(ElementsAre(0, 6, 0, 4, 2, 1, 3, 5), ElementsAre(10, 0)));

    // Easing: in, out and in-out with their strengths; a key frame lasting
    // to the end still tweens (toward the first when looping).
    const TimelineView translate = view(*data, walk, *find(walk.boneTimelines, "root", TimelineType::BoneTranslate));
    EXPECT_THAT(translate.frames, ElementsAre(ElementsAre(0, 3, 50), ElementsAre(5, 4, 50), ElementsAre(10, 5, 100)));

    // Rotations unwrap against the key frame before: 170 then -170 one turn
    // clockwise (190), then 30 two turns counter-clockwise (-330), then the
    // shortest turn to 50 (-310).
    const TimelineData& rotate = *find(walk.boneTimelines, "root", TimelineType::BoneRotate);
    const TimelineView rotateView = view(*data, walk, rotate);
    const float* rotations = data->frameFloatArray + walk.frameFloatOffset + rotateView.header[4];
    EXPECT_NEAR(degrees(rotations[0]), 170.0f, 1e-3);
    EXPECT_NEAR(degrees(rotations[2]), 190.0f, 1e-3);
    EXPECT_NEAR(degrees(rotations[4]), -330.0f, 1e-3);
    EXPECT_NEAR(degrees(rotations[5]), 20.0f, 1e-3); // skew
    EXPECT_NEAR(degrees(rotations[6]), -310.0f, 1e-3);
    // A symmetric curve over 4 frames: 5 samples, the middle one half way.
    ASSERT_EQ(rotateView.frames[1].size(), 3u + 5u);
    EXPECT_EQ(rotateView.frames[1][1], int(TweenType::Curve));
    EXPECT_EQ(rotateView.frames[1][2], 5);
    EXPECT_NEAR(rotateView.frames[1][5], 5000, 1);
    EXPECT_LT(rotateView.frames[1][3], rotateView.frames[1][4]);
    EXPECT_EQ(rotateView.frames[2][1], int(TweenType::None)); // no tweenEasing: no tween

    // Timeline scale and offset, times 100.
    const TimelineView body = view(*data, walk, *find(walk.boneTimelines, "body", TimelineType::BoneAll));
    EXPECT_THAT(body.header, ElementsAre(200, 25, 2, 6, ::testing::_));

    // Colour: a record per key frame with a colour (percent, rounded), one
    // shared default record for those without.
    const TimelineView color = view(*data, walk, *find(walk.slotTimelines, "torso", TimelineType::SlotColor));
    const int16_t* offsets = data->frameIntArray + walk.frameIntOffset + color.header[4];
    EXPECT_THAT(arrayOf(data->intArray + offsets[0], 8), ElementsAre(50, 26, 100, 100, 0, 0, 0, -255));
    EXPECT_THAT(arrayOf(data->intArray + offsets[1], 8), ElementsAre(100, 100, 100, 100, 0, 0, 0, 0));
    EXPECT_THAT(arrayOf(data->intArray + offsets[2], 8), ElementsAre(100, 100, 0, 100, 0, 0, 0, 0));
    const TimelineView back = view(*data, walk, *find(walk.slotTimelines, "back", TimelineType::SlotColor));
    const int16_t* backOffsets = data->frameIntArray + walk.frameIntOffset + back.header[4];
    EXPECT_EQ(backOffsets[1], offsets[1]); // the default record is shared

    // IK: bend flag and weight times 100 per key frame.
    const TimelineView ik = view(*data, walk, *find(walk.constraintTimelines, "reach", TimelineType::IKConstraint));
    EXPECT_THAT(arrayOf(data->frameIntArray + walk.frameIntOffset + ik.header[4], 4), ElementsAre(1, 50, 1, 100));

    // Deform of the weighted mesh: one bone-space delta per (vertex, bone) pair.
    const auto& armDeforms = walk.slotTimelines.at("arm");
    ASSERT_EQ(armDeforms.size(), 1u);
    const TimelineView deform = view(*data, walk, *armDeforms[0]);
    const int16_t* deformHeader = data->frameIntArray + walk.frameIntOffset + deform.header[3];
    const MeshDisplayData* armMesh = hero.getMesh("default", "arm", "armMesh");
    EXPECT_EQ(deformHeader[0], int(armMesh->vertices.offset));
    EXPECT_EQ(deformHeader[1], 16);
    EXPECT_EQ(deformHeader[2], 16);
    EXPECT_EQ(armMesh->vertices.weight->count, 8u);
    EXPECT_FALSE(armMesh->vertices.inheritDeform);
    // The first vertex (one bone, armL, bound with the slot pose) moves by the
    // key frame's slot-space delta, (0, 0) at the first key frame.
    EXPECT_FLOAT_EQ(data->frameFloatArray[walk.frameFloatOffset + deform.header[4]], 0.0f);

    const MeshDisplayData* alt = hero.getMesh("alt", "torso", "torsoAlt");
    ASSERT_NE(alt, nullptr);
    EXPECT_TRUE(alt->vertices.isShared);
    EXPECT_FALSE(alt->vertices.inheritDeform);
    EXPECT_EQ(alt->vertices.offset, hero.getMesh("default", "torso", "torsoMesh")->vertices.offset);

    const auto* reach = static_cast<const IKConstraintData*>(hero.getConstraint("reach"));
    EXPECT_EQ(hero.getConstraint("lost"), nullptr);
    EXPECT_EQ(reach->root, hero.getBone("armL"));
    EXPECT_EQ(reach->bone, hero.getBone("handL"));
    EXPECT_FALSE(reach->bendPositive);
    // The IK root follows its target in the sorted list.
    const auto& sorted = hero.sortedBones;
    const auto position = [&](const char* name) {
        return std::find(sorted.begin(), sorted.end(), hero.getBone(name)) - sorted.begin();
    };
    EXPECT_LT(position("target"), position("armL"));

    const auto& child = hero.getSkin("default")->displays.at("child");
    EXPECT_EQ(static_cast<const ArmatureDisplayData*>(child[0])->actions.size(), 1u); // the slot's
    const auto& child2 = hero.getSkin("alt")->displays.at("child");
    EXPECT_EQ(static_cast<const ArmatureDisplayData*>(child2[0])->actions.size(), 2u); // its own
    const auto& hitbox = hero.getSkin("default")->displays.at("hitbox");
    ASSERT_EQ(hitbox.size(), 4u);
    EXPECT_EQ(hitbox[3], nullptr); // a path display shows nothing
    EXPECT_EQ(walkData(*data), "");
}
