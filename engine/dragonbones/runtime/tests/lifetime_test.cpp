// Building, disposing and pooling armatures: everything returns to the pool,
// owned objects refuse early returns, null is refused where the runtime
// keeps objects, and every return is announced.
#include "engine/dragonbones/runtime/animation/AnimationState.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Constraint.h"
#include "engine/dragonbones/runtime/model/AnimationConfig.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"
#include "engine/dragonbones/runtime/tests/support/LifetimeDriver.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"
#include "tests/support/OutputCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace dragonBones;
using namespace dbtest;
using ::testing::ElementsAre;

namespace {

// Builds armatures from small JSON rigs, plays and disposes them, then looks at pool counts,
// isInPool(), recorded hook calls and the return callbacks. Stepping the factory's runtime
// advances the armatures on its clock. dispose() does not return an armature at once: the next
// step does, even one of zero length, so checks on the pool come after such a step. The pool and
// its callbacks are static state of BaseObject, so tests compare counts with a baseline and must
// unset callbacks they install.
const char* const kRig = R"({"name":"rig","version":"5.5","frameRate":10,"armature":[
  {"name":"child","bone":[{"name":"cb"}],"slot":[{"name":"cs","parent":"cb"}],
   "skin":[{"slot":[{"name":"cs","display":[{"name":"img"}]}]}],
   "animation":[{"name":"go","duration":4,"playTimes":0,"bone":[{"name":"cb","translateFrame":[{"duration":4,"tweenEasing":0},{"x":8}]}]}]},
  {"name":"main","bone":[{"name":"root"},{"name":"upper","parent":"root","length":10,"transform":{"x":5}},
     {"name":"lower","parent":"upper","length":10,"transform":{"x":10}},{"name":"target","transform":{"x":12,"y":9}}],
   "ik":[{"name":"reach","bone":"lower","target":"target","chain":1}],
   "slot":[{"name":"body","parent":"root"},{"name":"kid","parent":"upper"},{"name":"empty","parent":"lower","displayIndex":-1}],
   "skin":[{"slot":[{"name":"body","display":[{"name":"img"},{"name":"img2"}]},{"name":"kid","display":[{"type":"armature","path":"child"}]}]}],
   "animation":[{"name":"go","duration":4,"playTimes":0,"frame":[{"duration":2},{"duration":2,"event":"e","sound":"s"}],
     "bone":[{"name":"target","translateFrame":[{"duration":4,"tweenEasing":0},{"y":-5}]}],
     "slot":[{"name":"body","displayFrame":[{"duration":2},{"duration":2,"value":1}],
              "colorFrame":[{"duration":4,"tweenEasing":0},{"value":{"aM":50}}]}]},
    {"name":"idle","duration":2,"playTimes":0}]}]})";

// Owns a factory with kRig parsed under the name "rig". build() can be called repeatedly for
// separate armatures over the same data; it returns null when the build fails, and otherwise puts
// the armature on the factory's clock so that runtime steps reach it.
struct Rig {
    RuntimeFactory factory;
    Rig() { EXPECT_NE(factory.parseDragonBonesData(kRig, "rig"), nullptr); }
    Armature* build() {
        Armature* armature = factory.buildArmature("main", "rig");
        if (armature != nullptr) factory.getClock()->add(armature);
        return armature;
    }
};

TEST(LifetimeTest, BuildPlayDisposeCyclesReturnEverything) {
    Rig rig;
    const auto cycle = [&] {
        Armature* armature = rig.build();
        // A failed ASSERT returns from the lambda, not from the test, so the rounds after it would
        // still run.
        ASSERT_NE(armature, nullptr);
        armature->getAnimation()->play("go");
        armature->getAnimation()->fadeIn("idle", 0.2f);
        // Ten steps of 1/30 s make about 0.33 s, longer than the 0.2 s fade, so the fade from "go"
        // to "idle" has time to finish before the armature is disposed.
        for (int frame = 0; frame < 10; ++frame) rig.factory.runtime.advanceTime(1.0f / 30.0f);
        armature->dispose();
        // This step carries out the return that dispose() put off.
        rig.factory.runtime.advanceTime(1.0f / 30.0f);
        rig.factory.runtime.advanceTime(1.0f / 30.0f);
        rig.factory.proxies.clear();
    };
    // The first cycle fills the pools; every later one ends where it began.
    cycle();
    // The baseline is not zero, because the rig's parsed data stays with the factory through the
    // rounds.
    const std::size_t inUse = objectsInUse();
    const std::size_t live = BaseObject::getAllObjectsCount();
    for (int round = 0; round < 3; ++round) {
        cycle();
        EXPECT_EQ(objectsInUse(), inUse) << round;
        EXPECT_EQ(BaseObject::getAllObjectsCount(), live) << round;
    }
}

TEST(LifetimeTest, BuildCallsTheHooksAndComputesTheSetupPose) {
    Rig rig;
    Armature* armature = rig.build();
    ASSERT_NE(armature, nullptr);
    RecordingProxy* proxy = rig.factory.proxyOf(armature);
    // Both calls come from the build itself; no runtime step has happened yet.
    EXPECT_THAT(proxy->calls, ElementsAre("dbInit", "dbUpdate"));
    EXPECT_EQ(armature->getSlots().size(), 3u);
    auto* body = static_cast<RecordingSlot*>(armature->getSlot("body"));
    EXPECT_THAT(body->hooks, ElementsAre("initDisplay", "onUpdateDisplay", "addDisplay", "updateFrame", "updateVisible",
                                         "updateBlendMode", "updateColor", "updateTransform"));
    auto* empty = static_cast<RecordingSlot*>(armature->getSlot("empty"));
    // The slot's displayIndex of -1 in the rig selects no display.
    EXPECT_EQ(empty->getDisplay(), nullptr);
    // Display, colour and z-order changes reach their hooks.
    body->hooks.clear();
    armature->getAnimation()->play("go");
    // At 10 frames a second, 0.25 s is frame 2.5 of 4. The second display key starts at frame 2,
    // so index 1 shows. Alpha falls from 1 to 0.5 and is 2.5/4 = 0.625 of the way, which gives
    // 0.6875.
    rig.factory.runtime.advanceTime(0.25f);
    EXPECT_EQ(body->getDisplayIndex(), 1);
    EXPECT_NEAR(body->getColorTransform().alphaMultiplier, 1.0f - 0.5f * 0.625f, 1e-3f);
    EXPECT_NE(std::find(body->hooks.begin(), body->hooks.end(), "updateColor"), body->hooks.end());
    armature->render();
    EXPECT_EQ(proxy->calls.back(), "dbRender");
    armature->dispose();
    // A zero step is enough to return the armature. The proxy can still be read afterwards, and
    // clearing it must be its last recorded call.
    rig.factory.runtime.advanceTime(0.0f);
    EXPECT_EQ(proxy->calls.back(), "dbClear");
}

// The chain starts at (5, 0) and the target lies at (12, 9), about 11.4 away. Two bones of length
// 10 can span that with the elbow on either side, so both bend directions must reach it.
TEST(LifetimeTest, TwoBoneIKReachesItsTarget) {
    Rig rig;
    Armature* armature = rig.build();
    ASSERT_NE(armature, nullptr);
    for (const bool bendPositive : {true, false}) {
        auto* ik = static_cast<IKConstraint*>(armature->getConstraints().at(0));
        ik->bendPositive = bendPositive;
        // The flag is written straight to the constraint, so the armature is told to recompute;
        // the zero step then solves the pose without moving time.
        armature->invalidUpdate();
        armature->advanceTime(0.0f);
        const Matrix& lower = armature->getBone("lower")->globalTransformMatrix;
        const Matrix& target = armature->getBone("target")->globalTransformMatrix;
        // The tip of "lower" is its local point (10, 0) put through its matrix: tx + 10*a and ty +
        // 10*b.
        EXPECT_NEAR(lower.tx + 10 * lower.a, target.tx, 1e-3f) << bendPositive;
        EXPECT_NEAR(lower.ty + 10 * lower.b, target.ty, 1e-3f) << bendPositive;
    }
    armature->dispose();
}

TEST(LifetimeTest, PoolDecisions) {
    Rig rig;
    Armature* armature = rig.build();
    ASSERT_NE(armature, nullptr);
    Bone* bone = armature->getBone("root");
    Slot* slot = armature->getSlot("body");
    AnimationState* state = armature->getAnimation()->play("go");
    Armature* child = armature->getSlot("kid")->getChildArmature();
    ASSERT_NE(child, nullptr);

    // Objects a live armature owns stay where they are.
    bone->returnToPool();
    slot->returnToPool();
    state->returnToPool();
    armature->getAnimation()->returnToPool();
    EXPECT_FALSE(bone->isInPool());
    EXPECT_FALSE(slot->isInPool());
    EXPECT_FALSE(state->isInPool());
    EXPECT_EQ(armature->getBone("root"), bone);

    // Null is refused wherever the runtime would keep it.
    const std::size_t bones = armature->getBones().size();
    armature->_addBone(nullptr);
    armature->_addSlot(nullptr);
    armature->_addConstraint(nullptr);
    armature->_bufferAction(nullptr, true);
    EXPECT_EQ(armature->getBones().size(), bones);
    EXPECT_EQ(armature->getAnimation()->playConfig(nullptr), nullptr);
    // Borrowed directly and initialised without an armature, so no owner will return it and the
    // test does so itself.
    AnimationState* loose = BaseObject::borrowObject<AnimationState>();
    loose->init(nullptr, nullptr, nullptr);
    EXPECT_EQ(loose->getArmature(), nullptr);
    loose->returnToPool();

    // A child armature returned directly leaves its clock and parent slot.
    child->returnToPool();
    EXPECT_TRUE(child->isInPool());
    EXPECT_EQ(armature->getSlot("kid")->getChildArmature(), nullptr);
    EXPECT_FALSE(rig.factory.getClock()->contains(child));
    // Steps the parent once with its slot emptied, which would touch the child again if the clock
    // or slot still held it.
    rig.factory.runtime.advanceTime(0.1f);

    // Data in use goes back only after the last armature using it.
    DragonBonesData* data = rig.factory.getDragonBonesData("rig");
    rig.factory.removeDragonBonesData("rig");
    EXPECT_FALSE(data->isInPool());
    armature->dispose();
    rig.factory.runtime.advanceTime(0.0f);
    EXPECT_TRUE(data->isInPool());
}

TEST(LifetimeTest, ReturnsAreAnnouncedWithTheMembersBindingsHandOut) {
    std::map<const void*, int> members;
    std::map<const void*, const BaseObject*> owners;
    // The callbacks hold references to locals of this test. Both are reset at the end, before
    // those locals go away, or a later return would write to dead objects.
    BaseObject::setMemberRecycleOrDestroyCallback([&](void* member, BaseObject* owner, int reason) {
        members[member] = reason;
        owners[member] = owner;
    });
    std::vector<const BaseObject*> objects;
    BaseObject::setObjectRecycleOrDestroyCallback([&](BaseObject* object, int) { objects.push_back(object); });
    // Used as a map key after the clock has been destroyed and not dereferenced then.
    const void* clock = nullptr;
    {
        // The inner scope destroys the factory while the callbacks are still installed, so the end
        // of its clock is announced too.
        Rig rig;
        clock = rig.factory.getClock();
        Armature* armature = rig.build();
        Bone* bone = armature->getBone("upper");
        // The addresses are taken while the bone is alive, to be looked up among the announced
        // members after its return.
        const void* offset = bone->getOffset();
        const void* matrix = bone->getGlobalTransformMatrix();
        const void* origin = bone->getOrigin();
        armature->dispose();
        rig.factory.runtime.advanceTime(0.0f);
        EXPECT_EQ(members.count(offset), 1u);
        EXPECT_EQ(owners[matrix], bone);
        EXPECT_NE(std::find(objects.begin(), objects.end(), bone), objects.end());
        // The origin is checked after clear(), which drops the parsed data, while the offset and
        // matrix are already checked after the armature's return.
        rig.factory.clear();
        EXPECT_EQ(members.count(origin), 1u);
    }
    EXPECT_EQ(members[clock], BaseObject::Destroy);
    BaseObject::setMemberRecycleOrDestroyCallback(nullptr);
    BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
}

TEST(LifetimeTest, ArmaturesDisposedOrRemovedDuringAWalk) {
    Rig rig;
    Armature* first = rig.build();
    Armature* second = rig.build();
    ASSERT_NE(second, nullptr);
    // Disposed from an event callback: returned at the next update.
    RecordingProxy* proxy = rig.factory.proxyOf(first);
    // The callback runs inside advanceTime(), so the armature is disposed while the runtime is
    // still working on it. It must survive that step and return on the next.
    proxy->onEvent = [&](EventObject* event) {
        if (event->type == EventObject::START) first->dispose();
    };
    first->getAnimation()->play("go");
    rig.factory.runtime.advanceTime(0.1f);
    EXPECT_FALSE(first->isInPool());
    rig.factory.runtime.advanceTime(0.1f);
    EXPECT_TRUE(first->isInPool());
    // Removed from the clock by another entry while the clock walks.
    WorldClock clock;
    // A minimal clock entry that removes another entry when advanced. It is added first, so the
    // removal happens during the walk over the list.
    struct Remover : IAnimatable {
        WorldClock* clock = nullptr;
        IAnimatable* victim = nullptr;
        void advanceTime(float) override { clock->remove(victim); }
        void render() override {}
        WorldClock* getClock() const override { return clock; }
        void setClock(WorldClock*) override {}
    } remover;
    remover.clock = &clock;
    remover.victim = second;
    clock.add(&remover);
    second->setClock(&clock);
    clock.advanceTime(0.1f);
    // An armature brings its child armature onto a clock and takes it off again, so of remover,
    // second and the child just remover is left.
    EXPECT_EQ(clock.getAnimatables().size(), 1u);
    EXPECT_EQ(second->getClock(), nullptr);
    second->dispose();
}

TEST(LifetimeTest, ClocksAndRenderOrder) {
    WorldClock outer;
    WorldClock inner;
    inner.setClock(&outer);
    EXPECT_TRUE(outer.contains(&inner));
    EXPECT_FALSE(outer.contains(&outer));
    EXPECT_FALSE(outer.contains(nullptr));
    // A clock never runs one of its own clocks.
    outer.setClock(&inner);
    EXPECT_EQ(outer.getClock(), nullptr);
    EXPECT_NE(WorldClock::getStaticClock(), nullptr);
    EXPECT_EQ(WorldClock::getStaticClock(), WorldClock::getStaticClock());

    Rig rig;
    Armature* a = rig.build();
    Armature* b = rig.build();
    a->setClock(&inner);
    b->setClock(&inner);
    // The armature sits in inner, which sits in outer: contains() looks through nested clocks.
    EXPECT_TRUE(outer.contains(a->getAnimatable()));
    // The orders run against the order of adding, so a must move behind b when render() sorts the
    // list.
    rig.factory.proxyOf(a)->renderOrder = 5;
    rig.factory.proxyOf(b)->renderOrder = 1;
    inner.render();
    // Child armatures (order 0) first, then b and a.
    const auto& order = inner.getAnimatables();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[2], b);
    EXPECT_EQ(order[3], a);
    // Clearing also detaches the entries, so the armatures no longer point at this clock.
    inner.clear();
    EXPECT_EQ(a->getClock(), nullptr);
    a->dispose();
    b->dispose();
}

TEST(LifetimeTest, ChildArmaturesNestNoDeeperThanTheBound) {
    // A chain of child armatures far deeper than any stack holds: "a0" shows
    // "a1" in its slot, which shows "a2", and so on.
    constexpr int kChain = 20000;
    std::string text = R"({"name":"deep","version":"5.5","armature":[)";
    for (int i = 0; i < kChain; ++i) {
        if (i > 0) text += ',';
        text += R"({"name":"a)" + std::to_string(i) + R"(","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}])";
        // The last armature gets no skin, which ends the chain.
        if (i + 1 < kChain) {
            text += R"(,"skin":[{"slot":[{"name":"s","display":[{"type":"armature","path":"a)" + std::to_string(i + 1) +
                    R"("}]}]}])";
        }
        text += '}';
    }
    text += "]}";
    RuntimeFactory factory;
    ASSERT_NE(factory.parseDragonBonesData(text.c_str(), "deep"), nullptr);
    // Taken after parsing and before building, so the data of the whole chain is in the baseline
    // and the armatures are not.
    const std::size_t inUse = objectsInUse();

    // Starts after the parse, so what it catches is the build's output, which must be exactly one
    // line however long the rest of the chain is.
    testsupport::OutputCapture capture;
    Armature* top = factory.buildArmature("a0", "deep");
    ASSERT_NE(top, nullptr);
    EXPECT_THAT(testsupport::lines(capture.out()),
                ElementsAre("DragonBones: armature \"a65\" nests child armatures deeper than 64; its display is "
                            "left empty"));
    // "a0" is at depth 0, so "a64" is the deepest one built and "a65" is the one refused. Its
    // place in the slot of "a64" stays empty.
    int depth = 0;
    Armature* deepest = top;
    while (Armature* child = deepest->getSlot("s")->getChildArmature()) {
        deepest = child;
        ++depth;
    }
    EXPECT_EQ(depth, Slot::kMaxChildArmatureDepth);
    EXPECT_EQ(deepest->getName(), "a64");
    EXPECT_EQ(deepest->getSlot("s")->getDisplay(), nullptr);

    // Playing and clean-up walk the chain no deeper.
    factory.getClock()->add(top);
    for (int frame = 0; frame < 3; ++frame) factory.runtime.advanceTime(0.1f);
    top->render();
    top->dispose();
    factory.runtime.advanceTime(0.0f);
    EXPECT_EQ(objectsInUse(), inUse);
}

} // namespace

namespace {

// Random sequences of the calls scripts can make on runtime objects: the
// sanitizer build fails on any read of freed memory, the driver on anything
// a clean-up leaves.
TEST(LifetimeSequences, RandomScriptCallsFreeNothingInUse) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing run
    // can be repeated.
    std::mt19937 random(20261217);
    std::vector<uint8_t> ops(240);
    for (int run = 0; run < 300; ++run) {
        // The cast keeps the low 8 bits of each number. All 240 bytes are overwritten, so no run
        // sees the bytes of the one before.
        for (uint8_t& op : ops) op = static_cast<uint8_t>(random());
        dbtest::driveLifetimes(ops.data(), ops.size());
    }
}

} // namespace
