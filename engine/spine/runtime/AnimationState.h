#pragma once

// Animations on tracks, mixed into a skeleton: each track plays one entry,
// with entries queued behind it and the entries it interrupted mixing out
// under it. Events go out through listeners after the operation that raised
// them has done its work: the entry's listener first, then the state's.
#include "engine/spine/runtime/HasRendererObject.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Timelines.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Animation;
class AnimationState;
class Event;
class Skeleton;
class SkeletonData;
class TrackEntry;

// Numbered as the listeners receive them.
enum EventType {
    EventType_Start = 0,
    EventType_Interrupt = 1,
    EventType_End = 2,
    EventType_Complete = 3,
    EventType_Dispose = 4,
    EventType_Event = 5
};

// A user event comes with its event; the others with null.
typedef void (*AnimationStateListener)(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

// Mix durations between pairs of animations, and the default for the rest.
class AnimationStateData : public SpineObject {
public:
    explicit AnimationStateData(SkeletonData* skeletonData);

    SkeletonData* getSkeletonData() { return _skeletonData; }
    float getDefaultMix() const { return _defaultMix; }
    void setDefaultMix(float v) { _defaultMix = v; }
    // Unknown names and null animations change nothing.
    void setMix(const String& fromName, const String& toName, float duration);
    void setMix(Animation* from, Animation* to, float duration);
    // The pair's duration, else the default.
    float getMix(Animation* from, Animation* to);

private:
    struct Mix {
        Animation* from;
        Animation* to;
        float duration;
        bool operator==(const Mix& other) const { return from == other.from && to == other.to; }
    };

    SkeletonData* _skeletonData;
    float _defaultMix;
    Vector<Mix> _mixes;
};

// One animation playing on a track. Entries belong to their state, which
// reuses an entry's memory after its dispose event.
class TrackEntry : public SpineObject, public HasRendererObject {
    friend class AnimationState;

public:
    TrackEntry();
    ~TrackEntry() override;

    int getTrackIndex() const { return _trackIndex; }
    Animation* getAnimation() { return _animation; }
    bool getLoop() const { return _loop; }
    void setLoop(bool v) { _loop = v; }
    // Holds the previous entries' keyed values while this one mixes in.
    bool getHoldPrevious() const { return _holdPrevious; }
    void setHoldPrevious(bool v) { _holdPrevious = v; }
    float getDelay() const { return _delay; }
    void setDelay(float v) { _delay = v; }
    float getTrackTime() const { return _trackTime; }
    void setTrackTime(float v) { _trackTime = v; }
    float getTrackEnd() const { return _trackEnd; }
    void setTrackEnd(float v) { _trackEnd = v; }
    float getAnimationStart() const { return _animationStart; }
    void setAnimationStart(float v) { _animationStart = v; }
    float getAnimationEnd() const { return _animationEnd; }
    void setAnimationEnd(float v) { _animationEnd = v; }
    float getAnimationLast() const { return _animationLast; }
    void setAnimationLast(float v) {
        _animationLast = v;
        _nextAnimationLast = v;
    }
    // The time within the animation: wrapped when looping, else held at its end.
    float getAnimationTime();
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float v) { _timeScale = v; }
    float getAlpha() const { return _alpha; }
    void setAlpha(float v) { _alpha = v; }
    // While mixing out, events, attachment keys and draw-order keys count
    // only under these mix amounts.
    float getEventThreshold() const { return _eventThreshold; }
    void setEventThreshold(float v) { _eventThreshold = v; }
    float getAttachmentThreshold() const { return _attachmentThreshold; }
    void setAttachmentThreshold(float v) { _attachmentThreshold = v; }
    float getDrawOrderThreshold() const { return _drawOrderThreshold; }
    void setDrawOrderThreshold(float v) { _drawOrderThreshold = v; }
    TrackEntry* getNext() { return _next; }
    bool isComplete() const { return _trackTime >= _animationEnd - _animationStart; }
    float getMixTime() const { return _mixTime; }
    void setMixTime(float v) { _mixTime = v; }
    float getMixDuration() const { return _mixDuration; }
    void setMixDuration(float v) { _mixDuration = v; }
    MixBlend getMixBlend() const { return _mixBlend; }
    void setMixBlend(MixBlend v) { _mixBlend = v; }
    TrackEntry* getMixingFrom() { return _mixingFrom; }
    TrackEntry* getMixingTo() { return _mixingTo; }
    // Forgets which way each rotation was turning while mixing.
    void resetRotationDirections() { _timelinesRotation.clear(); }

    AnimationStateListener getListener() const { return _listener; }
    void setListener(AnimationStateListener listener) { _listener = listener; }

private:
    void reset();

    Animation* _animation;
    TrackEntry* _next;
    TrackEntry* _mixingFrom;
    TrackEntry* _mixingTo;
    AnimationStateListener _listener;
    int _trackIndex;
    bool _loop, _holdPrevious;
    float _eventThreshold, _attachmentThreshold, _drawOrderThreshold;
    float _animationStart, _animationEnd, _animationLast, _nextAnimationLast;
    float _delay, _trackTime, _trackLast, _nextTrackLast, _trackEnd, _timeScale;
    float _alpha, _mixTime, _mixDuration, _interruptAlpha, _totalAlpha;
    MixBlend _mixBlend;
    Vector<int> _timelineMode;
    Vector<TrackEntry*> _timelineHoldMix;
    Vector<float> _timelinesRotation;
};

class AnimationState : public SpineObject, public HasRendererObject {
public:
    // Track indices from 0 to MaxTracks - 1; others are refused.
    static constexpr size_t MaxTracks = 1024;
    // The most entries mixing out under one track's current entry. A long mix
    // interrupted every frame would chain without end; the oldest entries,
    // whose weight is already negligible, end at once past this.
    static constexpr size_t MaxMixingChain = 64;

    explicit AnimationState(AnimationStateData* data);
    // Frees every entry without raising events.
    ~AnimationState() override;

    // Advances every track by delta (times the state's time scale): delays,
    // queued entries starting, ended entries, mixes. A delta that is not
    // finite is 0.
    void update(float delta);
    // Poses the skeleton from every track; false when no track applied.
    bool apply(Skeleton& skeleton);

    // The new entry, or null (nothing changed) for a null or unknown
    // animation or a refused track.
    TrackEntry* setAnimation(size_t trackIndex, const String& animationName, bool loop);
    TrackEntry* setAnimation(size_t trackIndex, Animation* animation, bool loop);
    // Queued after the track's last entry; a delay of 0 or less counts from
    // that entry's end, less the mix duration.
    TrackEntry* addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay);
    TrackEntry* addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay);
    // Mixes the track out to the setup pose over mixDuration.
    TrackEntry* setEmptyAnimation(size_t trackIndex, float mixDuration);
    TrackEntry* addEmptyAnimation(size_t trackIndex, float mixDuration, float delay);
    void setEmptyAnimations(float mixDuration);
    // Ends the track's entries (no mixing out): the pose stays as it is.
    void clearTrack(size_t trackIndex);
    void clearTracks();

    // Null for an empty track or one past the last.
    TrackEntry* getCurrent(size_t trackIndex);
    Vector<TrackEntry*>& getTracks() { return _tracks; }
    AnimationStateData* getData() { return _data; }
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float v) { _timeScale = v; }

    AnimationStateListener getListener() const { return _listener; }
    void setListener(AnimationStateListener listener) { _listener = listener; }

    // While disabled, events are held back; once enabled they go out at the
    // next operation that delivers events.
    void disableQueue() { _queueDisabled = true; }
    void enableQueue() { _queueDisabled = false; }
    // True while events go out to listeners: the state is inside one of its
    // own operations and must outlive it.
    bool isDraining() const { return _draining; }

private:
    struct QueueItem {
        EventType type;
        TrackEntry* entry;
        Event* event;
    };

    TrackEntry* newEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last);
    TrackEntry* expandToIndex(size_t index);
    void setCurrent(size_t index, TrackEntry* current, bool interrupt);
    // Ends the entries mixing out beyond MaxMixingChain under `current`.
    void trimMixingChain(TrackEntry* current);
    void disposeNext(TrackEntry* entry);
    bool updateMixingFrom(TrackEntry* to, float delta);
    float applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend);
    void applyRotateTimeline(RotateTimeline& timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend,
                             Vector<float>& timelinesRotation, size_t i, bool firstFrame);
    void applyAttachmentTimeline(AttachmentTimeline& timeline, Skeleton& skeleton, float time, MixBlend blend,
                                 bool attachments);
    void queueEvents(TrackEntry* entry, float animationTime);
    void computeMixingModes();
    void computeHold(TrackEntry* entry);
    bool claimProperty(int id);

    void enqueue(EventType type, TrackEntry* entry, Event* event = nullptr);
    void drain();

    AnimationStateData* _data;
    Animation* _emptyAnimation;
    Vector<TrackEntry*> _tracks;
    Vector<Event*> _events;
    Vector<QueueItem> _queue;
    Vector<int> _propertyIds;         // sorted
    Vector<TrackEntry*> _entries;     // every entry made, freed with the state
    Vector<TrackEntry*> _freeEntries; // disposed, ready for reuse
    Vector<TrackEntry*> _chain;       // scratch: a mixing-from chain
    AnimationStateListener _listener;
    float _timeScale;
    int _unkeyedState;
    bool _animationsChanged;
    bool _draining, _queueDisabled, _holdQueue;
};

} // namespace spine
