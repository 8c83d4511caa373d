// The animated display: time steps, setting and queueing animations, and the
// order in which the entry's and the whole animation's listeners hear events,
// also when a listener clears tracks or replaces the state mid-delivery.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/spine/SkeletonAnimation.h"
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"
#include "engine/spine/tests/SpineFixtures.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace spine;
using spinetest::SpineTest;

namespace {

using AnimationPtr = spinetest::RefPtr<SkeletonAnimation>;

constexpr float kStep = 1.0f / 60;

// Each test starts with a display that owns its skeleton, over data the fixture owns. Events reach
// the tests through heard, which listeners append to in the order of delivery.
class AnimationTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        data = spinetest::readJson(spinetest::readFixture("events.json"), loader);
        ASSERT_NE(data, nullptr);
        display.reset(new SkeletonAnimation());
        display->initWithSkeleton(new Skeleton(data), true);
    }
    void TearDown() override {
        // The display goes first, as its skeleton and state still refer to the data.
        display.reset();
        delete data;
        SpineTest::TearDown();
    }
    // Freed by the runtime (the address may since have been reused).
    bool freed(void* p) const {
        // Looks in the log of freed addresses instead of the live ones: a new object at the same
        // address would make a freed one look alive. The log tells nothing about which object was
        // at the address, so a false result is the stronger one.
        return std::find(extension.freed.begin(), extension.freed.end(), p) != extension.freed.end();
    }
    float armRotation() { return display->findBone("b")->getRotation(); }

    // Every listener of the whole animation (hearing only `watched` when
    // set), and of `entry` when given, writes "<who> <event>" into heard.
    void listenToAll(TrackEntry* entry = nullptr) {
        // The three arrays are matched by index, so a change in the order of one must be made in
        // all of them.
        const char* names[] = {"start", "interrupt", "end", "dispose", "complete"};
        using Setter = void (SkeletonAnimation::*)(const SkeletonAnimation::EntryListener&);
        using TrackSetter = void (SkeletonAnimation::*)(TrackEntry*, const SkeletonAnimation::EntryListener&);
        const Setter setters[] = {&SkeletonAnimation::setStartListener, &SkeletonAnimation::setInterruptListener,
                                  &SkeletonAnimation::setEndListener, &SkeletonAnimation::setDisposeListener,
                                  &SkeletonAnimation::setCompleteListener};
        const TrackSetter trackSetters[] = {
            &SkeletonAnimation::setTrackStartListener, &SkeletonAnimation::setTrackInterruptListener,
            &SkeletonAnimation::setTrackEndListener, &SkeletonAnimation::setTrackDisposeListener,
            &SkeletonAnimation::setTrackCompleteListener};
        for (int k = 0; k < 5; ++k) {
            const std::string name = names[k];
            (display.get()->*setters[k])([this, name](TrackEntry* e) {
                // The watched entry is compared at delivery, so a test may change it after
                // registering. It filters only these five kinds; events such as footsteps are
                // heard from any entry.
                if (watched == nullptr || e == watched) heard.push_back(label(e) + name);
            });
            // Per-track lines carry no animation name, which sets "track end" apart from "walk
            // end" when both listeners hear the same event.
            if (entry != nullptr) {
                (display.get()->*trackSetters[k])(entry,
                                                  [this, name](TrackEntry*) { heard.push_back("track " + name); });
            }
        }
        display->setEventListener([this](TrackEntry*, Event* event) {
            heard.push_back("event " + spinetest::str(event->getData().getName()));
        });
        if (entry != nullptr) {
            display->setTrackEventListener(entry, [this](TrackEntry*, Event*) { heard.push_back("track event"); });
        }
    }
    // Gives "walk " with its trailing space, or nothing for an entry without an animation, so the
    // event's name can follow directly.
    static std::string label(TrackEntry* e) {
        return e != nullptr && e->getAnimation() != nullptr ? spinetest::str(e->getAnimation()->getName()) + " " : "";
    }

    spinetest::PlainLoader loader;
    SkeletonData* data = nullptr;
    AnimationPtr display;
    TrackEntry* watched = nullptr;
    std::vector<std::string> heard;
};

TEST_F(AnimationTest, TimeScalesPauseAndTheSkeletonsOwnClock) {
    struct Case {
        float timeScale, global;
        bool paused, ownsSkeleton;
        float trackTime, skeletonTime;
    };
    // The step is multiplied by both scales: 2 times 0.5 gives one step, and 3 times 1 gives
    // three. An owned skeleton's clock advances by the same scaled step.
    const Case cases[] = {
        {1, 1, false, true, kStep, kStep}, {2, 0.5f, false, true, kStep, kStep}, {1, 0, false, true, 0, 0},
        {1, 1, true, true, 0, 0},          {3, 1, false, false, 3 * kStep, 0}, // a skeleton the display does not own
                                                                               // keeps its clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeScale) + " " + std::to_string(c.global) + " " + std::to_string(c.paused));
        // Declared before the display so that it is destroyed after it; in the last case the
        // display only borrows this skeleton.
        Skeleton skeleton(data);
        AnimationPtr animation(new SkeletonAnimation());
        if (c.ownsSkeleton) {
            animation->initWithSkeleton(new Skeleton(data), true);
        } else {
            animation->initWithSkeleton(&skeleton, false);
        }
        TrackEntry* entry = animation->setAnimation(0, "walk", true);
        ASSERT_NE(entry, nullptr);
        animation->setTimeScale(c.timeScale);
        // The global scale is shared by all displays. It is put back to 1 right after the update,
        // with no assertion between that could return early and leave it changed for other tests.
        SkeletonAnimation::setGlobalTimeScale(c.global);
        animation->paused(c.paused);
        animation->update(kStep);
        SkeletonAnimation::setGlobalTimeScale(1);
        EXPECT_FLOAT_EQ(entry->getTrackTime(), c.trackTime);
        EXPECT_FLOAT_EQ(animation->getSkeleton()->getTime(), c.skeletonTime);
    }
    // With the global scale at 0 the state is still applied: a pose set by
    // hand goes back to the animation's.
    display->setAnimation(0, "walk", false);
    // The 45 is a marker: no time passes in the next update, so only applying the pose again can
    // bring the bone back to 0.
    display->findBone("b")->setRotation(45);
    SkeletonAnimation::setGlobalTimeScale(0);
    display->update(kStep);
    SkeletonAnimation::setGlobalTimeScale(1);
    EXPECT_FLOAT_EQ(armRotation(), 0);
}

TEST_F(AnimationTest, SetAnimationPosesAtOnceAddAnimationWaits) {
    // With no animation on a track, an update leaves the bone in its setup pose.
    display->update(0.5f);
    EXPECT_FLOAT_EQ(armRotation(), 0);
    TrackEntry* walk = display->setAnimation(0, "walk", false);
    ASSERT_NE(walk, nullptr);
    walk->setTrackTime(0.5f);
    display->setAnimation(0, "walk", false)->setTrackTime(0.5f);
    display->clearTracks();
    // Clearing the tracks does not stop the bone from being posed by hand; the 7 stays until
    // something applies an animation.
    display->findBone("b")->setRotation(7);
    ASSERT_NE(display->addAnimation(0, "jump", false), nullptr);
    EXPECT_FLOAT_EQ(armRotation(), 7); // not applied until the next update
    // The queued jump found an empty track, so it plays from this update on; a quarter of a second
    // into it the arm is at -22.5 degrees.
    display->update(0.25f);
    EXPECT_NEAR(armRotation(), -22.5f, 1e-3);
    display->findBone("b")->setRotation(7);
    // The marker 7 is set again just before, so any other value right after this call shows that
    // the pose was applied without an update.
    TrackEntry* jump = display->setAnimation(1, "jump", false);
    ASSERT_NE(jump, nullptr);
    EXPECT_NE(armRotation(), 7.0f); // applied at once
    EXPECT_EQ(display->getCurrent(1), jump);
    EXPECT_EQ(display->findAnimation("jump"), jump->getAnimation());
    EXPECT_EQ(display->findAnimation("nope"), nullptr);
}

TEST_F(AnimationTest, MissingAnimationsAndNegativeTracksChangeNothing) {
    TrackEntry* walk = display->setAnimation(0, "walk", true);
    // Each failed lookup prints one line naming the animation, so two calls give two lines.
    // Reading the captured text also ends the capture, which is why the negative tracks start one
    // of their own.
    testing::internal::CaptureStdout();
    EXPECT_EQ(display->setAnimation(0, "nope", false), nullptr);
    EXPECT_EQ(display->addAnimation(0, "nope", false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Spine: Animation not found: nope\nSpine: Animation not found: nope\n");
    EXPECT_EQ(display->getCurrent(0), walk);
    // The failed add must not leave an entry queued behind walk either.
    EXPECT_EQ(walk->getNext(), nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ(display->setAnimation(-1, "walk", false), nullptr);
    EXPECT_EQ(display->addAnimation(-1, "walk", false), nullptr);
    EXPECT_EQ(display->setEmptyAnimation(-1, 0), nullptr);
    EXPECT_EQ(display->addEmptyAnimation(-1, 0, 0), nullptr);
    EXPECT_EQ(display->getCurrent(-1), nullptr);
    display->clearTrack(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Still the one track that walk is on: a negative index neither adds a track nor touches an
    // existing one.
    EXPECT_EQ(display->getState()->getTracks().size(), 1u);
    EXPECT_EQ(display->getCurrent(0), walk);

    // Without a skeleton there is no state: everything is quiet.
    AnimationPtr empty(new SkeletonAnimation());
    // These calls pass if none of them needs the state that is not there.
    empty->initWithSkeleton(nullptr);
    EXPECT_EQ(empty->getState(), nullptr);
    EXPECT_EQ(empty->setAnimation(0, "walk", false), nullptr);
    EXPECT_EQ(empty->setEmptyAnimation(0, 0), nullptr);
    empty->clearTracks();
    empty->setMix("walk", "jump", 1);
    empty->update(kStep);
}

TEST_F(AnimationTest, EntryListenersHearFirstAndTheirSetGoesWithTheDispose) {
    display->setAnimation(0, "jump", false);
    TrackEntry* walk = display->addAnimation(0, "walk", false, 0.1f);
    // Jump is interrupted when walk takes over; watching walk alone keeps jump's notices out of
    // the lists below.
    watched = walk;
    listenToAll(walk);
    // The runtime starts a queued entry by the track time it applied last. This update brings jump
    // to 0.1 s, walk's delay, but only the next one sees that time and starts walk.
    display->update(0.1f);
    EXPECT_TRUE(heard.empty());
    display->update(kStep); // walk follows jump
    EXPECT_EQ(heard, (std::vector<std::string>{"track start", "walk start"}));
    heard.clear();
    display->update(0.3f); // past the first footstep
    EXPECT_EQ(heard, (std::vector<std::string>{"track event", "event footstep"}));
    heard.clear();
    // Walk has now run for 0.3 + 0.75 s plus the step it started with, about 1.07 s. The event
    // comes before the completion, and for each the entry's own listener comes first.
    display->update(0.75f); // the second footstep, then the end of the animation
    EXPECT_EQ(heard, (std::vector<std::string>{"track event", "event footstep", "track complete", "walk complete"}));
    heard.clear();
    display->clearTrack(0);
    EXPECT_EQ(heard, (std::vector<std::string>{"track end", "walk end", "track dispose", "walk dispose"}));
    // The per-track listeners are kept through the entry's renderer object, so it must be empty
    // once the dispose was delivered.
    EXPECT_EQ(walk->getRendererObject(), nullptr);

    // Setting a new animation interrupts the current one.
    walk = display->setAnimation(0, "walk", false);
    watched = walk;
    // The earlier per-track listeners went with the disposed entry, so the new one needs its own.
    // The listeners of the whole animation are simply replaced.
    listenToAll(walk);
    display->update(kStep);
    heard.clear();
    display->setAnimation(0, "jump", false);
    // Only the interrupt is heard: this call does not end the old entry yet.
    EXPECT_EQ(heard, (std::vector<std::string>{"track interrupt", "walk interrupt"}));
}

TEST_F(AnimationTest, ASecondPerTrackSetterReplacesOnlyItsKind) {
    TrackEntry* walk = display->setAnimation(0, "walk", false);
    display->setTrackEndListener(walk, [this](TrackEntry*) { heard.push_back("first end"); });
    // The first per-track setter creates the entry's set of listeners. Later setters must fill in
    // the same set, since a new one would drop the kinds already stored.
    void* set = walk->getRendererObject();
    display->setTrackEndListener(walk, [this](TrackEntry*) { heard.push_back("second end"); });
    display->setTrackDisposeListener(walk, [this](TrackEntry*) { heard.push_back("dispose"); });
    EXPECT_EQ(walk->getRendererObject(), set);
    // A null entry is ignored, so "never" must not turn up below.
    display->setTrackEndListener(nullptr, [this](TrackEntry*) { heard.push_back("never"); });
    display->clearTrack(0);
    EXPECT_EQ(heard, (std::vector<std::string>{"second end", "dispose"}));
    // An empty function clears a listener of the whole animation.
    display->setStartListener([this](TrackEntry*) { heard.push_back("start"); });
    display->setStartListener(nullptr);
    display->setAnimation(0, "walk", false);
    display->update(kStep);
    // Still the two lines from before: the cleared start listener added nothing.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(AnimationTest, DestructionEndsTheEntriesForTheirOwnListenersOnly) {
    TrackEntry* walk = display->setAnimation(0, "walk", true);
    display->addAnimation(0, "jump", false, 5);
    listenToAll(walk);
    display->update(kStep);
    heard.clear();
    // The listeners of the whole animation are silent during destruction, so no "walk end" appears
    // although one is registered. The queued jump has no listeners of its own and leaves no trace.
    display.reset();
    EXPECT_EQ(heard, (std::vector<std::string>{"track end", "track dispose"}));
}

TEST_F(AnimationTest, ListenersThatClearTracksOrReplaceTheStateMidDelivery) {
    // A start listener that clears the tracks: the ends follow the start.
    display->setStartListener([this](TrackEntry* e) {
        heard.push_back(label(e) + "start");
        display->clearTracks();
    });
    display->setEndListener([this](TrackEntry* e) { heard.push_back(label(e) + "end"); });
    // The returned entry is not used, because the listener has already cleared its track by the
    // time the call returns.
    display->setAnimation(0, "walk", false);
    EXPECT_EQ(heard, (std::vector<std::string>{"walk start", "walk end"}));
    EXPECT_EQ(display->getCurrent(0), nullptr);

    // An end listener that replaces the state: the old state finishes its
    // delivery, to its entries' own listeners only, and goes after it.
    heard.clear();
    // Otherwise the next setAnimation would clear its own track again.
    display->setStartListener(nullptr);
    AnimationStateData callerData(data);
    AnimationState* old = display->getState();
    // Runs inside the old state's delivery, when clearTrack(0) ends walk. It puts jump on track 1
    // so that an entry there can only belong to the new state.
    display->setEndListener([&](TrackEntry* e) {
        heard.push_back(label(e) + "end");
        display->setAnimationStateData(&callerData);
        display->setAnimation(1, "jump", false);
    });
    TrackEntry* walk = display->setAnimation(0, "walk", false);
    display->setTrackDisposeListener(walk, [this](TrackEntry*) { heard.push_back("track dispose"); });
    display->setDisposeListener([this](TrackEntry* e) { heard.push_back(label(e) + "dispose"); });
    display->clearTrack(0);
    // After the swap the old state's dispose still reaches walk's own listener, but no longer the
    // whole animation's, so "walk dispose" is missing.
    EXPECT_EQ(heard, (std::vector<std::string>{"walk end", "track dispose"}));
    EXPECT_NE(display->getState(), old);
    ASSERT_NE(display->getCurrent(1), nullptr);
    // The old state was still delivering when it was replaced, so it could not be freed then; the
    // next update does it.
    EXPECT_FALSE(freed(old));
    // Taken out so that a later end does not replace the state once more.
    display->setEndListener(nullptr);
    display->update(kStep);
    EXPECT_TRUE(freed(old));
    display.reset(); // before the caller's data goes
}

TEST_F(AnimationTest, ReplacingOrReinitialisingTheStateReleasesTheOldOne) {
    listenToAll();
    TrackEntry* walk = display->setAnimation(0, "walk", false);
    // Unlike destruction, replacing the state is silent even for this listener, as the empty list
    // below shows.
    display->setTrackEndListener(walk, [this](TrackEntry*) { heard.push_back("track end"); });
    AnimationState* first = display->getState();
    AnimationStateData* firstData = first->getData();

    // Null data is ignored and the current state stays in use.
    display->setAnimationStateData(nullptr);
    EXPECT_EQ(display->getState(), first);

    auto* callerData = new AnimationStateData(data);
    heard.clear();
    display->setAnimationStateData(callerData);
    EXPECT_TRUE(heard.empty()); // the old entries hear nothing
    // No delivery is under way here, so the old state goes at once, together with the data the
    // display had made for it.
    EXPECT_TRUE(freed(first));
    EXPECT_TRUE(freed(firstData));
    EXPECT_EQ(display->getState()->getData(), callerData);
    // The listeners of the whole animation stay.
    display->setAnimation(0, "jump", false);
    display->update(kStep);
    // The start is heard once, although both the set and the update could have delivered it.
    EXPECT_EQ(heard, std::vector<std::string>{"jump start"});

    // Initialising again makes a state of its own and releases this one,
    // but never the caller's data.
    AnimationState* second = display->getState();
    display->initialize();
    EXPECT_TRUE(freed(second));
    EXPECT_FALSE(freed(callerData));
    // The caller's data is still allocated, so a different address really means different data.
    EXPECT_NE(display->getState()->getData(), callerData);
    display.reset();
    // The display never takes ownership of data passed to it, so the caller deletes it, after the
    // display is gone.
    delete callerData;
}

TEST_F(AnimationTest, FactoriesAutoreleaseAndMixesGoToTheStateData) {
    SkeletonAnimation* made = SkeletonAnimation::create();
    EXPECT_EQ(made->getSkeleton(), nullptr);
    EXPECT_EQ(made->getState(), nullptr);
    // The pool holds the only reference to a created display. Retaining makes it two and draining
    // takes one away, which leaves the one released below.
    made->retain();
    engine::drainAutoreleasePool();
    EXPECT_EQ(made->getReferenceCount(), 1u);
    made->release();
    // The cast chooses the overload that takes an atlas, as a bare nullptr could fit others. A
    // file that cannot be read still gives a display, one without a state.
    SkeletonAnimation* missing = SkeletonAnimation::createWithJsonFile("no/such.json", static_cast<Atlas*>(nullptr));
    EXPECT_NE(missing, nullptr);
    EXPECT_EQ(missing->getState(), nullptr);
    engine::drainAutoreleasePool();

    display->setMix("walk", "jump", 0.25f);
    AnimationStateData* mixes = display->getState()->getData();
    // The mix was set by name but is looked up by animation, so this also checks that both names
    // were resolved, in the right order.
    EXPECT_FLOAT_EQ(mixes->getMix(data->findAnimation("walk"), data->findAnimation("jump")), 0.25f);
}

} // namespace
