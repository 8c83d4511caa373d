// What data from outside or from scripts can point timelines and
// constraints at: targets past the skeleton, keys of the wrong length,
// degenerate frames and geometry, another skeleton's bones. None of it may
// read out of range or write a value that is not finite.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

const char* const GUARD_JSON = R"({ "skeleton": { "hash": "g", "spine": "3.8.99" },
  "bones": [ { "name": "root" }, { "name": "a", "parent": "root", "length": 10, "rotation": 20 },
             { "name": "b", "parent": "a", "x": 10, "length": 10, "rotation": -30 },
             { "name": "t", "parent": "root", "x": 12, "y": 6 }, { "name": "p", "parent": "root", "x": -4 },
             { "name": "q", "parent": "root", "y": 3, "length": 5 }, { "name": "q2", "parent": "q", "x": 5 } ],
  "slots": [ { "name": "s", "bone": "p", "attachment": "line" }, { "name": "dot", "bone": "p", "attachment": "line" } ],
  "ik": [ { "name": "reach", "bones": [ "a", "b" ], "target": "t" } ],
  "transform": [ { "name": "copy", "bones": [ "p" ], "target": "t", "rotateMix": 0.5, "translateMix": 0.5 } ],
  "path": [ { "name": "follow", "bones": [ "q", "q2" ], "target": "dot", "rotateMix": 1, "translateMix": 1 } ],
  "skins": [ { "name": "default", "attachments": {
    "s": { "line": { "type": "path", "vertexCount": 6, "vertices": [ 0, 0, 5, 0, 10, 0, 15, 0, 20, 0, 25, 0 ],
                     "lengths": [ 25, 50 ] } },
    "dot": { "line": { "type": "path", "vertexCount": 6, "vertices": [ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 ],
                       "lengths": [ 0, 0 ] } } } } ],
  "animations": {
    "odd": { "bones": {
      "a": { "rotate": [ { "angle": 40 } ], "translate": [], "scale": [ { "x": 2 }, { "time": 0.5, "x": 3 },
             { "time": 0.5, "x": 4 }, { "time": 0.5, "x": 5 } ] },
      "b": { "rotate": [ { "time": 1, "angle": 10 }, { "time": 1, "angle": 90 } ],
             "shear": [ { "time": 0.25, "x": 5, "curve": 0.5, "c3": 0.5 }, { "time": 0.25, "x": 9 } ] } },
      "slots": { "s": { "color": [ { "color": "ff000080" } ], "attachment": [] } },
      "ik": { "reach": [ { "mix": 0.5 }, { "mix": 0.5 } ] },
      "drawOrder": [ { "time": 0.5 }, { "time": 0.5, "offsets": [ { "slot": "dot", "offset": -1 } ] } ] } } })";

// The pose as numbers: local and world values of each bone, each slot's
// colour and attachment, the draw order and every constraint's mixes.
std::vector<float> snapshot(Skeleton& skeleton) {
    std::vector<float> values;
    for (Bone* b : skeleton.getBones())
        values.insert(values.end(),
                      {b->getX(), b->getY(), b->getRotation(), b->getScaleX(), b->getScaleY(), b->getShearX(),
                       b->getShearY(), b->getA(), b->getB(), b->getC(), b->getD(), b->getWorldX(), b->getWorldY()});
    for (Slot* s : skeleton.getSlots())
        values.insert(values.end(), {s->getColor().r, s->getColor().a, s->getAttachment() != nullptr ? 1.0f : 0.0f,
                                     static_cast<float>(s->getDeform().size())});
    for (Slot* s : skeleton.getDrawOrder()) values.push_back(static_cast<float>(s->getData().getIndex()));
    for (IkConstraint* c : skeleton.getIkConstraints()) values.push_back(c->getMix());
    for (TransformConstraint* c : skeleton.getTransformConstraints()) values.push_back(c->getRotateMix());
    for (PathConstraint* c : skeleton.getPathConstraints())
        values.insert(values.end(), {c->getPosition(), c->getSpacing(), c->getRotateMix()});
    return values;
}

bool allFinite(Skeleton& skeleton) {
    for (float v : snapshot(skeleton))
        if (!std::isfinite(v)) return false;
    for (Slot* s : skeleton.getSlots())
        for (float v : s->getDeform())
            if (!std::isfinite(v)) return false;
    return true;
}

class GuardTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        std::string error;
        data.reset(spinetest::readJson(GUARD_JSON, loader, 1, &error));
        ASSERT_NE(data, nullptr) << error;
        skeleton.reset(new Skeleton(data.get()));
        skeleton->updateWorldTransform();
    }
    void TearDown() override {
        skeleton.reset();
        data.reset();
        SpineTest::TearDown();
    }
    // Applies the timeline at times before, inside and after its keys, in
    // each blend and direction.
    void applyEverywhere(Timeline& timeline) {
        Vector<Event*> events;
        for (MixBlend blend : {MixBlend_Setup, MixBlend_First, MixBlend_Replace, MixBlend_Add})
            for (MixDirection direction : {MixDirection_In, MixDirection_Out})
                for (float time : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 3.0f})
                    timeline.apply(*skeleton, time - 0.1f, time, &events, 0.5f, blend, direction);
        EXPECT_EQ(events.size(), 0u);
        skeleton->updateWorldTransform();
    }

    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

// Indices scripts can set are checked when applied: past the end, or
// negative, a timeline changes nothing.
TEST_F(GuardTest, TargetsPastTheSkeletonChangeNothing) {
    std::vector<float> before = snapshot(*skeleton);
    std::vector<std::function<Timeline*(int)>> makers = {
        [](int i) {
            auto* t = new RotateTimeline(2);
            t->setBoneIndex(i);
            t->setFrame(0, 0, 90);
            t->setFrame(1, 0.5f, 45);
            return t;
        },
        [](int i) {
            auto* t = new ScaleTimeline(2);
            t->setBoneIndex(i);
            t->setFrame(0, 0, 2, 2);
            t->setFrame(1, 0.5f, 3, 3);
            return t;
        },
        [](int i) {
            auto* t = new TwoColorTimeline(1);
            t->setSlotIndex(i);
            t->setFrame(0, 0, 0, 0, 0, 0, 1, 1, 1);
            return t;
        },
        [](int i) {
            auto* t = new ColorTimeline(1);
            t->setSlotIndex(i);
            t->setFrame(0, 0, 0, 0, 0, 0);
            return t;
        },
        [](int i) {
            auto* t = new AttachmentTimeline(1);
            t->setSlotIndex(static_cast<size_t>(i));
            t->setFrame(0, 0, "line");
            return t;
        },
        [&](int i) {
            auto* t = new DeformTimeline(1);
            t->setSlotIndex(i);
            t->setAttachment(static_cast<VertexAttachment*>(skeleton->getSlots()[0]->getAttachment()));
            Vector<float> key;
            key.setSize(12, 1);
            t->setFrame(0, 0, key);
            return t;
        },
        [](int i) {
            auto* t = new IkConstraintTimeline(1);
            t->setIkConstraintIndex(i);
            t->setFrame(0, 0, 0.1f, 2, -1, true, true);
            return t;
        },
        [](int i) {
            auto* t = new TransformConstraintTimeline(1);
            t->setTransformConstraintIndex(i);
            t->setFrame(0, 0, 0.1f, 0.1f, 0.1f, 0.1f);
            return t;
        },
        [](int i) {
            auto* t = new PathConstraintPositionTimeline(1);
            t->setPathConstraintIndex(i);
            t->setFrame(0, 0, 7);
            return t;
        },
        [](int i) {
            auto* t = new PathConstraintSpacingTimeline(1);
            t->setPathConstraintIndex(i);
            t->setFrame(0, 0, 7);
            return t;
        },
        [](int i) {
            auto* t = new PathConstraintMixTimeline(1);
            t->setPathConstraintIndex(i);
            t->setFrame(0, 0, 0.1f, 0.1f);
            return t;
        },
    };
    for (size_t k = 0; k < makers.size(); ++k) {
        for (int index : {7, 1000, -1}) {
            SCOPED_TRACE(testing::Message() << "timeline " << k << " index " << index);
            std::unique_ptr<Timeline> timeline(makers[k](index));
            applyEverywhere(*timeline);
            EXPECT_EQ(snapshot(*skeleton), before);
        }
    }
}

// Deform keys set from code may have any length: missing values are the
// setup's, extra ones are not read, and the slot's deform always has the
// attachment's length. A draw order key that is not a permutation of the
// slots is passed over.
TEST_F(GuardTest, KeysOfTheWrongLengthAreBounded) {
    auto* path = static_cast<VertexAttachment*>(skeleton->getSlots()[0]->getAttachment());
    DeformTimeline deform(3);
    deform.setSlotIndex(0);
    deform.setAttachment(path);
    Vector<float> shortKey, longKey, empty;
    shortKey.setSize(2, 1);
    longKey.setSize(40, 2);
    deform.setFrame(0, 0, shortKey);
    deform.setFrame(1, 0.5f, longKey);
    deform.setFrame(2, 1, empty);
    applyEverywhere(deform);
    EXPECT_EQ(skeleton->getSlots()[0]->getDeform().size(), 12u);
    EXPECT_TRUE(allFinite(*skeleton));
    Vector<float> world;
    path->computeWorldVertices(*skeleton->getSlots()[0], world);

    std::vector<float> before = snapshot(*skeleton);
    for (std::vector<int> order : std::vector<std::vector<int>>{{0}, {0, 1, 1}, {1, 5}, {-1, 0}, {0, 0}}) {
        DrawOrderTimeline drawOrder(1);
        Vector<int> key;
        for (int i : order) key.add(i);
        drawOrder.setFrame(0, 0, key);
        applyEverywhere(drawOrder);
        EXPECT_EQ(snapshot(*skeleton), before) << order.size();
    }
}

// Empty timelines, single keys and keys at equal times (which the readers
// accept) play through an animation state without a value that is not finite.
TEST_F(GuardTest, DegenerateKeysAnimate) {
    AnimationStateData stateData(data.get());
    AnimationState state(&stateData);
    state.setAnimation(0, "odd", true);
    TrackEntry* over = state.setAnimation(1, "odd", false);
    over->setMixBlend(MixBlend_Add);
    for (float delta : {0.0f, 0.25f, 0.25f, 0.3f, 0.2f, 1.0f}) {
        state.update(delta);
        state.apply(*skeleton);
        skeleton->updateWorldTransform();
        EXPECT_TRUE(allFinite(*skeleton)) << delta;
    }
    // The single key holds everywhere; at equal times the last key counts.
    skeleton->setToSetupPose();
    Animation* odd = data->findAnimation("odd");
    odd->apply(*skeleton, 0, 0.75f, false, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_FLOAT_EQ(skeleton->findBone("a")->getRotation(), 60);
    EXPECT_FLOAT_EQ(skeleton->findBone("a")->getScaleX(), 5);
    EXPECT_FLOAT_EQ(skeleton->findBone("b")->getShearX(), 9);
    EXPECT_FLOAT_EQ(skeleton->findSlot("s")->getColor().a, 128 / 255.0f);
}

// A zero-length path (every point the same) leaves its bones as they are.
TEST_F(GuardTest, ZeroLengthPathLeavesItsBones) {
    PathConstraint* follow = skeleton->getPathConstraints()[0];
    ASSERT_TRUE(follow->isActive());
    std::vector<float> constrained;
    for (const char* name : {"q", "q2"}) {
        Bone* bone = skeleton->findBone(name);
        constrained.insert(constrained.end(), {bone->getA(), bone->getC(), bone->getWorldX(), bone->getWorldY()});
    }
    follow->setTarget(nullptr);
    skeleton->updateCache();
    skeleton->updateWorldTransform();
    std::vector<float> free;
    for (const char* name : {"q", "q2"}) {
        Bone* bone = skeleton->findBone(name);
        free.insert(free.end(), {bone->getA(), bone->getC(), bone->getWorldX(), bone->getWorldY()});
    }
    EXPECT_EQ(constrained, free);
}

// Another skeleton's bone or slot is refused as a target: the constraint
// keeps its own, and a skeleton never reads a bone that may be gone.
TEST_F(GuardTest, TargetsFromAnotherSkeletonAreRefused) {
    Skeleton other(data.get());
    IkConstraint* ik = skeleton->getIkConstraints()[0];
    TransformConstraint* copy = skeleton->getTransformConstraints()[0];
    PathConstraint* follow = skeleton->getPathConstraints()[0];
    Bone* target = skeleton->findBone("t");
    ik->setTarget(other.findBone("t"));
    copy->setTarget(other.findBone("t"));
    follow->setTarget(other.findSlot("s"));
    EXPECT_EQ(ik->getTarget(), target);
    EXPECT_EQ(copy->getTarget(), target);
    EXPECT_EQ(follow->getTarget(), skeleton->findSlot("dot"));
    // Its own bones are taken.
    ik->setTarget(skeleton->findBone("p"));
    EXPECT_EQ(ik->getTarget(), skeleton->findBone("p"));
    follow->setTarget(skeleton->findSlot("s"));
    EXPECT_EQ(follow->getTarget(), skeleton->findSlot("s"));
}

// A constraint whose target a script cleared is skipped, also before the
// update cache is rebuilt.
TEST_F(GuardTest, ClearedTargetsAreSkipped) {
    std::vector<float> before = snapshot(*skeleton);
    skeleton->getIkConstraints()[0]->setTarget(nullptr);
    skeleton->getTransformConstraints()[0]->setTarget(nullptr);
    skeleton->getPathConstraints()[0]->setTarget(nullptr);
    skeleton->updateWorldTransform();
    EXPECT_TRUE(allFinite(*skeleton));
    for (auto* c : skeleton->getIkConstraints()) c->apply();
    for (auto* c : skeleton->getTransformConstraints()) c->apply();
    for (auto* c : skeleton->getPathConstraints()) c->apply();
    EXPECT_TRUE(allFinite(*skeleton));
    skeleton->updateCache();
    EXPECT_FALSE(skeleton->getIkConstraints()[0]->isActive());
    EXPECT_NE(snapshot(*skeleton), before);
}

} // namespace
