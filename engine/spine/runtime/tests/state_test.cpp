// The animation state's events, step by step: what each listener hears and
// in which order, queues and delays, interrupts, loops, clearing, listeners
// that call back, the held queue, pooled entries; and what it refuses.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using Log = std::vector<std::string>;

Log* g_log = nullptr;
std::function<void(AnimationState*, EventType, TrackEntry*)> g_stateHook;

std::string describe(const char* who, EventType type, TrackEntry* entry, Event* event) {
    static const char* const names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    std::string text = std::string(who) + " " + names[type] + " " + spinetest::str(entry->getAnimation()->getName());
    if (event != nullptr) text += " " + spinetest::str(event->getData().getName());
    return text;
}

void entryListener(AnimationState*, EventType type, TrackEntry* entry, Event* event) {
    g_log->push_back(describe("entry", type, entry, event));
}

void stateListener(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    g_log->push_back(describe("state", type, entry, event));
    if (g_stateHook) g_stateHook(state, type, entry);
}

class StateTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        g_log = &log;
        std::string error;
        data.reset(spinetest::readJson(spinetest::readFixture("events.json"), loader, 1, &error));
        ASSERT_NE(data, nullptr) << error;
        skeleton.reset(new Skeleton(data.get()));
        stateData.reset(new AnimationStateData(data.get()));
        state.reset(new AnimationState(stateData.get()));
        state->setListener(stateListener);
    }
    void TearDown() override {
        g_stateHook = nullptr;
        state.reset();
        stateData.reset();
        skeleton.reset();
        data.reset();
        g_log = nullptr;
        SpineTest::TearDown();
    }

    // An entry with the recording listener, set while the queue is held so
    // that the listener hears its start too.
    TrackEntry* set(size_t track, const char* name, bool loop) {
        state->disableQueue();
        TrackEntry* entry = state->setAnimation(track, name, loop);
        if (entry != nullptr) entry->setListener(entryListener);
        state->enableQueue();
        return entry;
    }
    TrackEntry* add(size_t track, const char* name, bool loop, float delay) {
        TrackEntry* entry = state->addAnimation(track, name, loop, delay);
        if (entry != nullptr) entry->setListener(entryListener);
        return entry;
    }
    // One frame: update then apply; what the listeners heard.
    Log step(float delta) {
        log.clear();
        state->update(delta);
        state->apply(*skeleton);
        return log;
    }
    Log heard(const std::function<void()>& action) {
        log.clear();
        action();
        return log;
    }

    Log log;
    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationStateData> stateData;
    std::unique_ptr<AnimationState> state;
};

TEST_F(StateTest, LoopingEntryFiresItsEventsAndCompletesOnEachWrap) {
    set(0, "walk", true);
    EXPECT_EQ(step(0), (Log{"entry start walk", "state start walk"}));
    EXPECT_EQ(step(0.5f), (Log{"entry event walk footstep", "state event walk footstep"}));
    // The wrap: the loop's last event, then complete.
    EXPECT_EQ(step(0.625f), (Log{"entry event walk footstep", "state event walk footstep", "entry complete walk",
                                 "state complete walk"}));
    EXPECT_EQ(step(0.5f), (Log{"entry event walk footstep", "state event walk footstep"}));
    // A step from one loop into the next: the complete between the loops' events.
    EXPECT_EQ(step(0.75f), (Log{"entry event walk footstep", "state event walk footstep", "entry complete walk",
                                "state complete walk", "entry event walk footstep", "state event walk footstep"}));
}

// An interrupting entry mixes the old one out; its events count under the
// event threshold; the old entry ends (then is disposed at once) when the
// mix is done; a non-looping entry completes with its last event.
TEST_F(StateTest, InterruptMixesOutThenEndsAndDisposes) {
    stateData->setMix("walk", "jump", 0.25f);
    for (float threshold : {1.0f, 0.4f}) {
        SCOPED_TRACE(threshold);
        state->clearTracks();
        TrackEntry* walk = set(0, "walk", true);
        walk->setEventThreshold(threshold);
        step(0);
        EXPECT_EQ(step(0.125f), Log{});
        TrackEntry* jump = set(0, "jump", false);
        EXPECT_EQ(jump->getMixingFrom(), walk);
        EXPECT_EQ(walk->getMixingTo(), jump);
        Log mixing = {"entry interrupt walk", "state interrupt walk", "entry start jump", "state start jump"};
        // At half the mix, the footstep at 0.25 is under a threshold of 1, not of 0.4.
        if (threshold > 0.5f) mixing.insert(mixing.end(), {"entry event walk footstep", "state event walk footstep"});
        EXPECT_EQ(step(0.125f), mixing);
        EXPECT_EQ(step(0.125f), Log{});
        EXPECT_EQ(step(0.125f), (Log{"entry end walk", "state end walk", "entry dispose walk", "state dispose walk"}));
        EXPECT_EQ(jump->getMixingFrom(), nullptr);
        EXPECT_EQ(step(0.125f),
                  (Log{"entry event jump hit", "state event jump hit", "entry complete jump", "state complete jump"}));
        EXPECT_EQ(step(0.125f), Log{});
        EXPECT_EQ(state->getCurrent(0), jump);
    }
}

// A long mix interrupted every frame: the oldest entries mixing out end once
// the chain is at its bound, so it stays there.
TEST_F(StateTest, AMixInterruptedEveryFrameKeepsABoundedChain) {
    stateData->setMix("walk", "jump", 10);
    stateData->setMix("jump", "walk", 10);
    set(0, "walk", true);
    step(0);
    size_t ends = 0;
    for (int n = 0; n < 300; ++n) {
        Log heardNow = heard([&] { state->setAnimation(0, n % 2 == 0 ? "jump" : "walk", true); });
        const Log stepped = step(1.0f / 60);
        heardNow.insert(heardNow.end(), stepped.begin(), stepped.end());
        for (const std::string& line : heardNow) ends += line == "state end walk" || line == "state end jump";
    }
    size_t chain = 0;
    for (TrackEntry* e = state->getCurrent(0); e->getMixingFrom() != nullptr; e = e->getMixingFrom()) {
        EXPECT_EQ(e->getMixingFrom()->getMixingTo(), e);
        ++chain;
    }
    EXPECT_EQ(chain, AnimationState::MaxMixingChain);
    // Of the 301 entries, the current one and the chain remain.
    EXPECT_EQ(ends, 300 - AnimationState::MaxMixingChain);
}

TEST_F(StateTest, QueuedEntryStartsAfterItsDelay) {
    TrackEntry* jump = set(0, "jump", false);
    TrackEntry* walk = add(0, "walk", true, 0);
    // Queued after jump's end (0.5) with no mix.
    EXPECT_FLOAT_EQ(walk->getDelay(), 0.5f);
    EXPECT_EQ(jump->getNext(), walk);
    EXPECT_EQ(step(0), (Log{"entry start jump", "state start jump"}));
    EXPECT_EQ(step(0.25f), Log{});
    EXPECT_EQ(step(0.25f),
              (Log{"entry event jump hit", "state event jump hit", "entry complete jump", "state complete jump"}));
    // jump has played to the delay: walk starts, 0.125 into itself; without
    // a mix, jump ends at the next update.
    EXPECT_EQ(step(0.125f),
              (Log{"entry interrupt jump", "state interrupt jump", "entry start walk", "state start walk"}));
    EXPECT_EQ(state->getCurrent(0), walk);
    EXPECT_FLOAT_EQ(walk->getTrackTime(), 0.125f);
    EXPECT_EQ(step(0.125f), (Log{"entry end jump", "state end jump", "entry dispose jump", "state dispose jump",
                                 "entry event walk footstep", "state event walk footstep"}));

    // A positive delay counts from the previous entry's start.
    TrackEntry* idle = add(0, "idle", false, 0.75f);
    EXPECT_FLOAT_EQ(idle->getDelay(), 0.75f);
    // On an empty track the entry starts at once, held back by its delay.
    TrackEntry* later = nullptr;
    EXPECT_EQ(heard([&] { later = add(1, "idle", false, 0.25f); }), Log{"state start idle"});
    EXPECT_EQ(state->getCurrent(1), later);
    step(0.125f);
    EXPECT_FLOAT_EQ(later->getTrackTime(), 0);
    EXPECT_FLOAT_EQ(later->getDelay(), 0.125f);
    step(0.25f);
    EXPECT_FLOAT_EQ(later->getTrackTime(), 0.125f);
    EXPECT_FLOAT_EQ(later->getDelay(), 0);
}

TEST_F(StateTest, ClearingATrackEndsItsEntriesAndDisposesTheQueued) {
    set(0, "walk", true);
    add(0, "jump", false, 2);
    step(0);
    EXPECT_EQ(heard([&] { state->clearTrack(0); }),
              (Log{"entry end walk", "state end walk", "entry dispose walk", "state dispose walk", "entry dispose jump",
                   "state dispose jump"}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
    EXPECT_EQ(heard([&] { state->clearTrack(0); }), Log{});

    // Entries mixing out end with the current one.
    stateData->setMix("walk", "jump", 1);
    set(0, "walk", true);
    step(0);
    set(0, "jump", false);
    step(0.125f);
    EXPECT_EQ(heard([&] { state->clearTracks(); }),
              (Log{"entry end jump", "state end jump", "entry dispose jump", "state dispose jump", "entry end walk",
                   "state end walk", "entry dispose walk", "state dispose walk"}));
    EXPECT_EQ(state->getTracks().size(), 0u);
}

// What a listener raises is delivered after what is being delivered, not
// from inside its own call.
TEST_F(StateTest, ListenerThatSetsAnAnimationIsHeardAfter) {
    set(0, "jump", false);
    step(0);
    g_stateHook = [&](AnimationState* s, EventType type, TrackEntry* entry) {
        if (type != EventType_Complete || entry->getAnimation()->getName() != "jump") return;
        EXPECT_NE(s->setAnimation(0, "idle", false), nullptr);
        log.push_back("set returned");
    };
    EXPECT_EQ(step(0.5f),
              (Log{"entry event jump hit", "state event jump hit", "entry complete jump", "state complete jump",
                   "set returned", "entry interrupt jump", "state interrupt jump", "state start idle"}));
    EXPECT_EQ(state->getCurrent(0)->getAnimation()->getName(), "idle");
}

TEST_F(StateTest, DisabledQueueHoldsEventsUntilEnabledAndTheNextOperation) {
    state->disableQueue();
    state->setAnimation(0, "walk", true);
    EXPECT_EQ(step(0), Log{});
    EXPECT_EQ(step(0.25f), Log{});
    EXPECT_EQ(heard([&] { state->enableQueue(); }), Log{});
    EXPECT_EQ(step(0), (Log{"state start walk", "state event walk footstep"}));

    // A listener that disables the queue holds back the rest of the delivery.
    g_stateHook = [&](AnimationState* s, EventType type, TrackEntry*) {
        if (type == EventType_Interrupt) s->disableQueue();
    };
    EXPECT_EQ(heard([&] { state->setAnimation(0, "idle", false); }), Log{"state interrupt walk"});
    g_stateHook = nullptr;
    state->enableQueue();
    EXPECT_EQ(step(0), Log{"state start idle"});
}

void disposeCounter(void* counter) { ++*static_cast<int*>(counter); }

// A disposed entry's memory serves the next entry, cleared of its listener
// and renderer object; nothing new is allocated for it.
TEST_F(StateTest, DisposedEntryIsReusedAtTheSameAddress) {
    int disposed = 0;
    TrackEntry* first = set(0, "walk", true);
    first->setRendererObject(&disposed, disposeCounter);
    first->setTrackTime(3);
    step(0);
    EXPECT_EQ(heard([&] { state->clearTrack(0); }),
              (Log{"entry end walk", "state end walk", "entry dispose walk", "state dispose walk"}));
    Animation* idle = data->findAnimation("idle");
    size_t allocations = extension.allocations;
    TrackEntry* second = state->setAnimation(0, idle, false);
    EXPECT_EQ(extension.allocations, allocations);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->getListener(), nullptr);
    EXPECT_EQ(second->getRendererObject(), nullptr);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(second->getAnimation(), idle);
    EXPECT_EQ(second->getTrackTime(), 0);
    EXPECT_FALSE(second->getLoop());
    EXPECT_EQ(second->getMixingFrom(), nullptr);
}

TEST_F(StateTest, EmptyAnimationsMixEveryTrackOut) {
    set(0, "walk", true);
    set(2, "idle", false);
    step(0);
    EXPECT_EQ(heard([&] { state->setEmptyAnimations(0.25f); }),
              (Log{"entry interrupt walk", "state interrupt walk", "state start <empty>", "entry interrupt idle",
                   "state interrupt idle", "state start <empty>"}));
    // The empty animation has no length: it is complete at once.
    EXPECT_EQ(step(0), (Log{"state complete <empty>", "state complete <empty>"}));
    EXPECT_EQ(state->getTracks().size(), 3u);
    EXPECT_EQ(state->getTracks()[1], nullptr);
    EXPECT_EQ(step(0.25f), Log{});
    // Mixed out: the old entries end, then the empty ones end at their track end.
    EXPECT_EQ(step(0.125f), (Log{"entry end walk", "state end walk", "entry dispose walk", "state dispose walk",
                                 "entry end idle", "state end idle", "entry dispose idle", "state dispose idle"}));
    EXPECT_EQ(step(0.125f),
              (Log{"state end <empty>", "state dispose <empty>", "state end <empty>", "state dispose <empty>"}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
    EXPECT_EQ(state->getCurrent(2), nullptr);
    EXPECT_FALSE(state->apply(*skeleton));
}

// Refused: track indices at or past the bound (a negative script number
// arrives as a huge index), null and unknown animations. Nothing changes.
TEST_F(StateTest, RefusesTracksPastTheBoundAndMissingAnimations) {
    Animation* walk = data->findAnimation("walk");
    for (size_t track : {AnimationState::MaxTracks, AnimationState::MaxTracks + 7, static_cast<size_t>(-1)}) {
        EXPECT_EQ(state->setAnimation(track, walk, true), nullptr);
        EXPECT_EQ(state->addAnimation(track, walk, true, 0), nullptr);
        EXPECT_EQ(state->setEmptyAnimation(track, 1), nullptr);
        EXPECT_EQ(state->addEmptyAnimation(track, 1, 0), nullptr);
        EXPECT_EQ(state->getCurrent(track), nullptr);
        state->clearTrack(track);
    }
    EXPECT_EQ(state->setAnimation(0, static_cast<Animation*>(nullptr), true), nullptr);
    EXPECT_EQ(state->addAnimation(0, static_cast<Animation*>(nullptr), true, 0), nullptr);
    EXPECT_EQ(state->setAnimation(0, "nope", true), nullptr);
    EXPECT_EQ(state->addAnimation(0, "nope", true, 0), nullptr);
    EXPECT_EQ(state->getTracks().size(), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_NE(state->setAnimation(AnimationState::MaxTracks - 1, walk, true), nullptr);
    EXPECT_EQ(state->getTracks().size(), AnimationState::MaxTracks);

    stateData->setMix("walk", "nope", 3);
    stateData->setMix(walk, nullptr, 3);
    EXPECT_EQ(stateData->getMix(walk, walk), 0);
    stateData->setDefaultMix(0.5f);
    stateData->setMix("walk", "jump", 0.125f);
    stateData->setMix("walk", "jump", 0.25f);
    EXPECT_EQ(stateData->getMix(walk, data->findAnimation("jump")), 0.25f);
    EXPECT_EQ(stateData->getMix(data->findAnimation("jump"), walk), 0.5f);
}

// A time step that is not finite (a script can pass an infinite one) moves nothing.
TEST_F(StateTest, NonFiniteTimeStepsAreZero) {
    TrackEntry* walk = set(0, "walk", true);
    step(0.25f);
    for (float delta : {INFINITY, -INFINITY, NAN}) {
        step(delta);
        EXPECT_EQ(walk->getTrackTime(), 0.25f);
    }
    state->setTimeScale(INFINITY);
    step(0.25f);
    EXPECT_EQ(walk->getTrackTime(), 0.25f);
    state->setTimeScale(1);
    walk->setTrackTime(INFINITY);
    step(0);
    skeleton->updateWorldTransform();
    for (Bone* bone : skeleton->getBones()) EXPECT_TRUE(std::isfinite(bone->getA()) && std::isfinite(bone->getC()));
}

// Attachment keys of an entry mixing out count only under its attachment
// threshold; a slot no counting entry keys goes back to its setup attachment.
TEST_F(StateTest, MixingOutAttachmentKeysCountUnderTheThreshold) {
    stateData->setMix("swap", "idle", 0.5f);
    Slot* slot = skeleton->findSlot("s");
    for (float threshold : {0.0f, 1.0f}) {
        SCOPED_TRACE(threshold);
        state->clearTracks();
        skeleton->setToSetupPose();
        TrackEntry* swap = state->setAnimation(0, "swap", false);
        swap->setAttachmentThreshold(threshold);
        step(0);
        EXPECT_EQ(spinetest::str(slot->getAttachment()->getName()), "two");
        state->setAnimation(0, "idle", false);
        step(0.125f);
        EXPECT_EQ(spinetest::str(slot->getAttachment()->getName()), threshold > 0 ? "two" : "one");
        step(0.5f);
        EXPECT_EQ(spinetest::str(slot->getAttachment()->getName()), "one");
    }
}

TEST_F(StateTest, TrackEntryTimesAndCompletion) {
    TrackEntry* walk = set(0, "walk", true);
    walk->setAnimationStart(0.25f);
    walk->setAnimationEnd(0.75f);
    walk->setTrackTime(1.125f);
    EXPECT_FLOAT_EQ(walk->getAnimationTime(), 0.375f);
    EXPECT_TRUE(walk->isComplete());
    walk->setLoop(false);
    EXPECT_FLOAT_EQ(walk->getAnimationTime(), 0.75f);
    walk->setAnimationEnd(0.25f);
    walk->setLoop(true);
    EXPECT_FLOAT_EQ(walk->getAnimationTime(), 0.25f);
    walk->setAnimationLast(0.5f);
    EXPECT_EQ(walk->getAnimationLast(), 0.5f);
    EXPECT_EQ(walk->getTrackIndex(), 0);
    EXPECT_EQ(walk->getMixBlend(), MixBlend_Replace);
    EXPECT_EQ(walk->getTrackEnd(), FLT_MAX);
}

// Deleting the state frees every entry, pooled or not, and says nothing.
TEST_F(StateTest, DeletingTheStateFreesEntriesSilently) {
    stateData->setMix("walk", "jump", 1);
    set(0, "walk", true);
    step(0);
    set(0, "jump", false);
    add(0, "idle", false, 0);
    set(1, "walk", true);
    step(0.125f);
    state->clearTrack(1);
    log.clear();
    state.reset();
    EXPECT_TRUE(log.empty());
}

} // namespace
