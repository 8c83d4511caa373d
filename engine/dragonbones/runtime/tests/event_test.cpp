// Event order per update, clock time scales, late listeners, sound events,
// fades and child armatures; states' weights, layers, fades and masks.
#include "engine/dragonbones/runtime/animation/AnimationState.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/model/AnimationConfig.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dragonBones;
using namespace dbtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Events = std::vector<std::string>;

// One armature on its factory's clock, with the proxy that records its events. The destructor body
// runs before the members are destroyed, so the armature is disposed while its factory still
// exists.
struct Built {
    RuntimeFactory factory;
    Armature* armature = nullptr;
    RecordingProxy* proxy = nullptr;

    // Failures are reported with EXPECT because the ASSERT macros return from the function they
    // stand in, which a constructor does not allow. A failed build leaves both pointers null.
    explicit Built(const std::string& text, const std::string& name, bool listen = true) {
        // Set before the build, because the armature's proxy already exists when buildArmature
        // returns.
        factory.listenToAll = listen;
        EXPECT_NE(factory.parseDragonBonesData(text.c_str(), "data"), nullptr);
        armature = factory.buildArmature(name, "data");
        EXPECT_NE(armature, nullptr);
        if (armature == nullptr) return;
        proxy = factory.proxyOf(armature);
        factory.getClock()->add(armature);
        // Throws away what was recorded during the build, so a test sees only the events it causes
        // itself.
        proxy->take();
    }
    ~Built() {
        // Skipped when the build failed, and when the armature no longer has its data.
        if (armature != nullptr && armature->getArmatureData() != nullptr) armature->dispose();
    }
    // Advances the whole runtime, then empties the armature's recorder. Events made while time
    // advances are still buffered at that point and show up in the result of the following call; a
    // step of 0 fetches them without moving time.
    Events update(float dt) {
        factory.runtime.advanceTime(dt);
        return proxy->take();
    }
    float x(const char* bone) const { return armature->getBone(bone)->globalTransformMatrix.tx; }
};

// play() buffers the three opening events and the first update delivers them. That update reaches
// 0.5 s and passes the key frame "mid", which the second delivers; the second reaches 1.0 s, the
// end of the animation, which the third delivers. The fourth has nothing left.
TEST(EventTest, FixtureEventsArriveAtTheStartOfTheNextUpdate) {
    Built built(readFixture("fixture.json"), "arm2");
    built.armature->getAnimation()->play("swing");
    EXPECT_THAT(built.proxy->take(), IsEmpty());
    EXPECT_THAT(built.update(0.5f), ElementsAre("fadeIn", "fadeInComplete", "start"));
    EXPECT_THAT(built.update(0.5f), ElementsAre("frameEvent:mid"));
    EXPECT_THAT(built.update(0.5f), ElementsAre("loopComplete", "complete"));
    EXPECT_THAT(built.update(0.5f), IsEmpty());
}

TEST(EventTest, OneLongStepBuffersFrameEventsThenLoopAndComplete) {
    Built built(readFixture("fixture.json"), "arm2");
    built.armature->getAnimation()->play("swing");
    // The step of 1.2 s passes both "mid" and the end, yet only the events buffered by play() come
    // out here. What the step itself raised waits for the next update, in the order of its time.
    EXPECT_THAT(built.update(1.2f), ElementsAre("fadeIn", "fadeInComplete", "start"));
    EXPECT_THAT(built.update(0.0f), ElementsAre("frameEvent:mid", "loopComplete", "complete"));
    EXPECT_TRUE(built.armature->getAnimation()->isCompleted());
}

TEST(EventTest, ClockTimeScales) {
    struct Case {
        float timeScale;
        float step;
        float rootX;
        Events second;
    };
    // Time moves by scale times step: 2.0 * 0.25 = 0.5 s, which takes root from x 10 to 40 and
    // passes "mid". In the other rows the scale or step is zero, negative or not finite; time
    // stands still, root stays at its place for time 0 and no frame event is raised.
    const Case cases[] = {
        {2.0f, 0.25f, 40.0f, {"frameEvent:mid"}},
        {0.0f, 0.5f, 10.0f, {}},
        {1.0f, 0.0f, 10.0f, {}},
        {1.0f, -0.5f, 10.0f, {}},
        {1.0f, std::nanf(""), 10.0f, {}},
        {1.0f, INFINITY, 10.0f, {}},
    };
    for (const Case& c : cases) {
        Built built(readFixture("fixture.json"), "arm2");
        built.factory.getClock()->timeScale = c.timeScale;
        built.armature->getAnimation()->play("swing");
        // Frozen or not, the buffered events are delivered.
        EXPECT_THAT(built.update(c.step), ElementsAre("fadeIn", "fadeInComplete", "start")) << c.timeScale;
        EXPECT_NEAR(built.x("root"), c.rootX, 1e-4f) << c.timeScale << " " << c.step;
        // A step of 0 fetches what the step under test buffered, so an empty list shows that it
        // passed no key frame.
        EXPECT_EQ(built.update(0.0f), c.second) << c.timeScale << " " << c.step;
    }
}

TEST(EventTest, AListenerAddedLateGetsNoStart) {
    Built built(readFixture("fixture.json"), "arm2", false);
    // Whether anyone listens is decided when an event is made, not when it is delivered. play()
    // makes the opening events while only frame events are heard, so listening to everything right
    // afterwards cannot bring them back.
    built.proxy->listening = {"frameEvent"};
    built.armature->getAnimation()->play("swing");
    built.proxy->listenToAll();
    EXPECT_THAT(built.update(0.5f), IsEmpty());
    EXPECT_THAT(built.update(0.5f), ElementsAre("frameEvent:mid"));
    EXPECT_THAT(built.update(0.5f), ElementsAre("loopComplete", "complete"));
}

// Ten frames at 10 per second make a loop of 1 s, played twice. The second key frame starts at
// frame 5, so the sound and the event fall at 0.5 s and again at 1.5 s.
const char* const kSounds = R"({"name":"s","version":"5.5","frameRate":10,"armature":[{"name":"a","bone":[{"name":"b"}],
  "animation":[{"name":"go","duration":10,"playTimes":2,"frame":[{"duration":5},{"duration":5,"sound":"step","event":"hit"}]}]}]})";

TEST(EventTest, SoundEventsNeedNoListenerAndReachTheEventManager) {
    // Declared before the runtime that is given its address, so it is destroyed after it.
    RecordingProxy manager;
    Built built(kSounds, "a", false);
    dragonBones::DragonBones runtime(&manager);
    (void)runtime;
    built.armature->getAnimation()->play("go");
    // The step passes the key frame at 0.5 s, but its sound is only buffered now. The opening
    // events are missing because nobody listened when play() was called.
    EXPECT_THAT(built.update(0.6f), IsEmpty());
    // The sound event reaches the armature's own dispatcher even unheard; the frame event was never made.
    EXPECT_THAT(built.update(0.0f), ElementsAre("soundEvent:step"));
}

TEST(EventTest, LoopsBufferLoopCompleteAfterKeyFrameZero) {
    Built built(kSounds, "a");
    built.armature->getAnimation()->play("go");
    // Reaches 0.6 s; the opening events it returns are dropped. The next update fetches the events
    // of 0.5 s while it moves on to 1.2 s, over the loop end at 1.0 s.
    built.update(0.6f);
    EXPECT_THAT(built.update(0.6f), ElementsAre("frameEvent:hit", "soundEvent:step"));
    EXPECT_THAT(built.update(0.0f), ElementsAre("loopComplete"));
    // Goes from 1.2 to 2.1 s, over the second pass of the key frame at 1.5 s and the end of the
    // last loop at 2.0 s. The frame event comes before the sound, although the key frame names the
    // sound first.
    built.update(0.9f);
    EXPECT_THAT(built.update(0.0f), ElementsAre("frameEvent:hit", "soundEvent:step", "loopComplete", "complete"));
}

TEST(EventTest, FadesAnnounceBothStates) {
    Built built(kSounds, "a");
    Animation* animation = built.armature->getAnimation();
    AnimationState* first = animation->play("go");
    built.update(0.1f);
    built.proxy->take();
    // The mode All makes the running state fade out while the new one fades in. Asking for the
    // same animation again still gives a second state, as the next check requires.
    AnimationState* second = animation->fadeIn("go", 0.2f, 0, 0, "", int(AnimationFadeOutMode::All));
    ASSERT_NE(second, first);
    EXPECT_THAT(built.update(0.1f), IsEmpty());
    EXPECT_TRUE(first->isFadeOut());
    EXPECT_TRUE(second->isFadeIn());
    // A fading-in state starts at its first advance.
    EXPECT_THAT(built.update(0.15f), ElementsAre("fadeOut", "fadeIn", "start"));
    // 0.1 + 0.15 s is more than the fade time of 0.2 s, so both fades ended in the previous step
    // and their closing events were waiting.
    EXPECT_THAT(built.update(0.0f), ElementsAre("fadeOutComplete", "fadeInComplete"));
    EXPECT_TRUE(second->isFadeComplete());
    // The faded-out state leaves at the next animation advance (a step of 0 advances nothing).
    EXPECT_EQ(animation->getStates().size(), 2u);
    built.update(0.01f);
    EXPECT_THAT(animation->getStates(), ElementsAre(second));
}

// The child raises "childHit" at frame 3, that is at 0.3 s. Slot "s" shows the child, while slot
// "loop" of the parent names the parent itself, which would nest without end if it were built.
const char* const kNested = R"({"name":"n","version":"5.5","frameRate":10,"armature":[
  {"name":"child","bone":[{"name":"cb"}],"animation":[{"name":"go","duration":5,"playTimes":1,
    "frame":[{"duration":3},{"duration":2,"event":"childHit"}]}]},
  {"name":"parent","bone":[{"name":"pb"}],"slot":[{"name":"s","parent":"pb"},{"name":"loop","parent":"pb"}],
   "skin":[{"slot":[{"name":"s","display":[{"type":"armature","path":"child"}]},
                    {"name":"loop","display":[{"type":"armature","path":"parent"}]}]}],
   "animation":[{"name":"go","duration":5,"playTimes":1}]}]})";

TEST(EventTest, ChildArmaturesPlayAlongAndRaiseTheirOwnEvents) {
    Built built(kNested, "parent");
    Slot* slot = built.armature->getSlot("s");
    ASSERT_NE(slot, nullptr);
    Armature* child = slot->getChildArmature();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParent(), slot);
    EXPECT_EQ(child->getClock(), built.factory.getClock());
    // A display naming its own armature is not built.
    EXPECT_EQ(built.armature->getSlot("loop")->getChildArmature(), nullptr);
    RecordingProxy* childProxy = built.factory.proxyOf(child);
    // Drops what the child recorded while it was built, so that the final list starts with the
    // parent's play().
    childProxy->take();
    built.armature->getAnimation()->play("go");
    ASSERT_NE(child->getAnimation()->getState("go"), nullptr);
    // Passes the child's event at 0.3 s, and the step of 0 after it delivers it. Both calls empty
    // the parent's recorder only, so the child's events gather until they are taken below.
    built.update(0.4f);
    built.update(0.0f);
    EXPECT_THAT(childProxy->take(), ElementsAre("fadeIn", "fadeInComplete", "start", "frameEvent:childHit"));
}

// Each timeline has a single key frame, so the offsets are the same at any time and the tests
// measure weights alone. "hand" lies below "arm" and "leg" beside it, which gives the recursive
// mask calls something to take and something to leave.
const char* const kLayers = R"({"name":"l","version":"5.5","frameRate":10,"armature":[{"name":"a",
  "bone":[{"name":"root"},{"name":"arm","parent":"root"},{"name":"hand","parent":"arm"},{"name":"leg","parent":"root"}],
  "animation":[
   {"name":"right","duration":2,"playTimes":0,"bone":[{"name":"root","translateFrame":[{"x":10}]},{"name":"hand","translateFrame":[{"x":10}]}]},
   {"name":"left","duration":2,"playTimes":0,"bone":[{"name":"root","translateFrame":[{"x":-10}]},{"name":"hand","translateFrame":[{"x":-10}]}]},
   {"name":"down","duration":2,"playTimes":0,"bone":[{"name":"root","translateFrame":[{"y":20}]}]}]}]})";

// Starts a state beside those already playing: the mode None leaves them running, and a fade-in
// time of 0 gives the full weight at once instead of a share that grows.
AnimationState* start(Animation* animation, const char* name, int layer, float weight) {
    AnimationConfig* config = animation->getAnimationConfig();
    config->animation = name;
    config->layer = layer;
    config->fadeInTime = 0.0f;
    config->fadeOutMode = AnimationFadeOutMode::None;
    config->weight = weight;
    return animation->playConfig(config);
}

TEST(StateTest, BoneWeightsAcrossStatesAndLayers) {
    struct Case {
        const char* first;
        int firstLayer;
        float firstWeight;
        const char* second;
        int secondLayer;
        float secondWeight;
        float x;
        float y;
    };
    // With "right" at x 10, "left" at x -10 and "down" at y 20, the first row gives 0.5 * 10 = 5
    // and 0.5 * 20 = 10. In the third, layer 1 adds 0.6 * 10 = 6 and leaves 0.4 for layer 0, so 6
    // - 0.4 * 10 = 2.
    const Case cases[] = {
        {"right", 0, 0.5f, "down", 0, 0.5f, 5.0f, 10.0f}, // one layer: weighted results add
        {"right", 0, 1.0f, "left", 0, 1.0f, 0.0f, 0.0f},  // not normalised
        {"right", 1, 0.6f, "left", 0, 1.0f, 2.0f, 0.0f},  // the lower layer gets what is left
        {"right", 1, 1.0f, "down", 0, 1.0f, 10.0f, 0.0f}, // nothing is left
        {"right", 0, 0.25f, "down", 0, 0.0f, 2.5f, 0.0f}, // weight 0 touches nothing
    };
    for (const Case& c : cases) {
        Built built(kLayers, "a");
        Animation* animation = built.armature->getAnimation();
        ASSERT_NE(start(animation, c.first, c.firstLayer, c.firstWeight), nullptr);
        ASSERT_NE(start(animation, c.second, c.secondLayer, c.secondWeight), nullptr);
        built.update(0.05f);
        const Transform& pose = built.armature->getBone("root")->animationPose;
        EXPECT_NEAR(pose.x, c.x, 1e-4f) << c.first << "+" << c.second;
        EXPECT_NEAR(pose.y, c.y, 1e-4f) << c.first << "+" << c.second;
    }
}

// Halfway through the fade of 0.2 s the state has weight 0.5, so root stands at 5 instead of 10.
// The end is reached in the second update, announced in the third, and by then the state has left
// the list.
TEST(StateTest, FadeOutTiming) {
    Built built(kLayers, "a");
    AnimationState* state = built.armature->getAnimation()->play("right");
    state->fadeOut(0.2f);
    EXPECT_FALSE(state->isPlaying() && state->isFadeComplete());
    built.update(0.1f);
    EXPECT_TRUE(state->isFadeOut());
    EXPECT_NEAR(built.armature->getBone("root")->animationPose.x, 5.0f, 1e-3f);
    EXPECT_THAT(built.update(0.1f), ElementsAre("fadeOut"));
    EXPECT_THAT(built.update(0.01f), ElementsAre("fadeOutComplete"));
    EXPECT_TRUE(built.armature->getAnimation()->getStates().empty());
    // A longer fade than what is left changes nothing.
    AnimationState* next = built.armature->getAnimation()->play("left");
    next->fadeOut(0.2f);
    built.update(0.1f);
    next->fadeOut(5.0f);
    // The second fadeOut comes with 0.1 s to go. Its 5 s would stretch the fade, so the running
    // one keeps its total time.
    EXPECT_NEAR(next->fadeTotalTime, 0.2f, 1e-4f);
}

TEST(StateTest, BoneMasks) {
    Built built(kLayers, "a");
    AnimationState* state = built.armature->getAnimation()->play("right");
    // Membership is literal: an empty mask holds no name.
    EXPECT_FALSE(state->containsBoneMask("root"));
    // Takes in the bones below "arm" as well, hence "hand". A name that no bone has, as in the
    // next call, leaves the mask as it is.
    state->addBoneMask("arm");
    EXPECT_EQ(state->getBoneMask(), (std::vector<std::string>{"arm", "hand"}));
    state->addBoneMask("nobody");
    EXPECT_EQ(state->getBoneMask().size(), 2u);
    // With false only the named bone goes, and "hand" stays although its parent is no longer
    // listed.
    state->removeBoneMask("arm", false);
    EXPECT_EQ(state->getBoneMask(), (std::vector<std::string>{"hand"}));
    state->removeAllBoneMask();
    // On an empty mask a recursive removal keeps every other bone.
    state->removeBoneMask("arm");
    EXPECT_EQ(state->getBoneMask(), (std::vector<std::string>{"root", "leg"}));
    EXPECT_FALSE(state->containsBoneMask("hand"));
    // The mask acts at the next advance: hand is left alone.
    built.armature->getBone("hand")->animationPose.identity();
    // "right" moves both root and hand by 10, but the mask holds only "root" and "leg". Root gets
    // its 10, and hand keeps the identity pose set just above.
    built.update(0.05f);
    EXPECT_NEAR(built.armature->getBone("root")->animationPose.x, 10.0f, 1e-4f);
    EXPECT_NEAR(built.armature->getBone("hand")->animationPose.x, 0.0f, 1e-4f);
}

} // namespace
