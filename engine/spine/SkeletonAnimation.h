#pragma once

// The animated display: a skeleton renderer that owns an animation state,
// advances and applies it once a frame, and hands the state's events to
// listeners, first the entry's own, then those of the whole animation.
#include "engine/spine/SkeletonRenderer.h"
#include "engine/spine/runtime/AnimationState.h"

#include <functional>
#include <string>

namespace spine {

class Animation;
class Event;

class SkeletonAnimation : public SkeletonRenderer {
public:
    using EntryListener = std::function<void(TrackEntry*)>;
    using EventListener = std::function<void(TrackEntry*, Event*)>;

    // New displays, autoreleased; the file forms are returned whether or not
    // the files could be read.
    static SkeletonAnimation* create();
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas, float scale = 1);
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, const std::string& atlasFile,
                                                 float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                   float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile, const std::string& atlasFile,
                                                   float scale = 1);
    // One factor on every skeleton animation's and cached display's step.
    static void setGlobalTimeScale(float scale);
    static float getGlobalTimeScale();

    SkeletonAnimation();
    ~SkeletonAnimation() override;

    void update(float dt) override;
    // The renderer's, then a new state over the skeleton's data; a state an
    // earlier initialisation made is released first.
    void initialize() override;
    virtual void dispatchStateEvent(TrackEntry* entry, EventType type, Event* event);
    virtual void dispatchTrackEntryEvent(TrackEntry* entry, EventType type, Event* event);

    // Negative tracks are refused (null, nothing changes). A missing
    // animation is logged and gives null.
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    TrackEntry* setEmptyAnimation(int trackIndex, float mixDuration);
    void setEmptyAnimations(float mixDuration);
    TrackEntry* addEmptyAnimation(int trackIndex, float mixDuration, float delay = 0);
    TrackEntry* getCurrent(int trackIndex = 0);
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    Animation* findAnimation(const std::string& name) const;
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);

    AnimationState* getState() const { return _state; }
    // A new state over the given data, which stays its maker's (another
    // display's is held while this display uses it); null is refused. The
    // old state's entries get no events.
    void setAnimationStateData(AnimationStateData* stateData);
    // Whether `animation` (null allowed) belongs to skeleton data that lives
    // as long as `state`: its state data's, or its display's.
    static bool keepsAnimation(AnimationState* state, Animation* animation);
    // Clears the listeners of every display and of every entry of their
    // states: for when the functions behind them are about to go.
    static void detachEveryListener();

    // Listeners of the whole animation; an empty function clears one.
    void setStartListener(const EntryListener& listener) { _listeners.start = listener; }
    void setInterruptListener(const EntryListener& listener) { _listeners.interrupt = listener; }
    void setEndListener(const EntryListener& listener) { _listeners.end = listener; }
    void setDisposeListener(const EntryListener& listener) { _listeners.dispose = listener; }
    void setCompleteListener(const EntryListener& listener) { _listeners.complete = listener; }
    void setEventListener(const EventListener& listener) { _listeners.event = listener; }

    // Listeners of one entry, kept with the entry until its dispose event; a
    // null entry is ignored.
    void setTrackStartListener(TrackEntry* entry, const EntryListener& listener);
    void setTrackInterruptListener(TrackEntry* entry, const EntryListener& listener);
    void setTrackEndListener(TrackEntry* entry, const EntryListener& listener);
    void setTrackDisposeListener(TrackEntry* entry, const EntryListener& listener);
    void setTrackCompleteListener(TrackEntry* entry, const EntryListener& listener);
    void setTrackEventListener(TrackEntry* entry, const EventListener& listener);

protected:
    // One listener per event type: the whole animation's, or one entry's.
    struct TrackListenerSet {
        EntryListener start, interrupt, end, dispose, complete;
        EventListener event;
    };
    static TrackListenerSet* ensureTrackListeners(TrackEntry* entry);
    // Calls the set's listener of that type, if any, on a copy: a listener
    // may replace itself or its whole set.
    static void deliver(const TrackListenerSet& listeners, EventType type, TrackEntry* entry, Event* event);

    void wireState();
    // Detaches the state from this display and deletes it (letting go of its
    // data); a state still delivering events goes once it is done.
    void releaseState();

    AnimationState* _state = nullptr;
    // Retained keepers of the state's data, null for data its caller keeps,
    // and of its skeleton data when that is not the display's.
    engine::Ref* _stateDataKeeper = nullptr;
    engine::Ref* _stateSkeletonDataKeeper = nullptr;

private:
    static void forwardStateEvent(AnimationState* state, EventType type, TrackEntry* entry, Event* event);
    static void forwardTrackEntryEvent(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

    TrackListenerSet _listeners;
};

} // namespace spine
