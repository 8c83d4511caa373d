/*
 * Plays animations on a skeleton and routes their events to listeners. Each update advances the
 * state, applies it to the skeleton and recomputes the bones' world transforms. The state's
 * renderer object points back to its display, and an entry's renderer object holds that entry's
 * listener set; the static forwarders follow these two pointers to find whom to call. Listeners
 * run in the middle of runtime calls and may replace the state or skeleton, so members are read
 * again after such calls, and a state still delivering events is parked in a shared list until a
 * later update can delete it.
 */
#include "engine/spine/SkeletonAnimation.h"

#include "engine/foundation/Log.h"
#include "engine/spine/RuntimeKeepers.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/Timelines.h"

#include <unordered_set>
#include <vector>

namespace spine {

namespace {

float globalTimeScale = 1.0f;

// A state with the retained keepers of its data and of that data's skeleton data.
struct RetiredState {
    AnimationState* state;
    engine::Ref* stateDataKeeper;
    engine::Ref* skeletonDataKeeper;
};

// States released while they were still delivering events: the runtime is
// inside them until that delivery returns.
std::vector<RetiredState>& retiredStates() {
    static std::vector<RetiredState> states;
    return states;
}

// Goes from user to used: the state refers to its data, and that data to the skeleton data, so
// each is let go only after whatever points to it.
void deleteState(RetiredState& retired) {
    delete retired.state;
    holdKeeper(&retired.stateDataKeeper, nullptr);
    holdKeeper(&retired.skeletonDataKeeper, nullptr);
}

std::unordered_set<SkeletonAnimation*>& liveAnimations() {
    // Never deleted, so a display destroyed while the process exits can still take itself out.
    static auto* displays = new std::unordered_set<SkeletonAnimation*>();
    return *displays;
}

bool hasAnimation(SkeletonData* data, Animation* animation) {
    return data != nullptr && data->getAnimations().contains(animation);
}

void deleteFinishedStates() {
    std::vector<RetiredState>& states = retiredStates();
    for (size_t i = 0; i < states.size();) {
        if (states[i].state->isDraining()) {
            ++i;
            continue;
        }
        // Copied and erased before the deletion, so the list no longer names this state if
        // deleting it leads back here or retires another. The index stays: with A draining and B
        // and C finished, erasing B at 1 moves C to 1, which is looked at next.
        RetiredState retired = states[i];
        states.erase(states.begin() + static_cast<std::ptrdiff_t>(i));
        deleteState(retired);
    }
}

// A new display, initialised by `init` and autoreleased.
template <typename Init>
SkeletonAnimation* createWith(Init init) {
    auto* display = new SkeletonAnimation();
    init(*display);
    display->autorelease();
    return display;
}

} // namespace

SkeletonAnimation* SkeletonAnimation::create() {
    return createWith([](SkeletonAnimation&) {});
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas,
                                                         float scale) {
    return createWith([&](SkeletonAnimation& d) { d.initWithJsonFile(skeletonJsonFile, atlas, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile,
                                                         const std::string& atlasFile, float scale) {
    return createWith([&](SkeletonAnimation& d) { d.initWithJsonFile(skeletonJsonFile, atlasFile, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                           float scale) {
    return createWith([&](SkeletonAnimation& d) { d.initWithBinaryFile(skeletonBinaryFile, atlas, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                           const std::string& atlasFile, float scale) {
    return createWith([&](SkeletonAnimation& d) { d.initWithBinaryFile(skeletonBinaryFile, atlasFile, scale); });
}

void SkeletonAnimation::setGlobalTimeScale(float scale) { globalTimeScale = scale; }

float SkeletonAnimation::getGlobalTimeScale() { return globalTimeScale; }

// Listed so that detachEveryListener can reach every display.
SkeletonAnimation::SkeletonAnimation() { liveAnimations().insert(this); }

SkeletonAnimation::~SkeletonAnimation() {
    // Taken out first, so a detachEveryListener called from a listener below does not meet a
    // display that is being destroyed.
    liveAnimations().erase(this);
    // Cleared before the tracks, so the events that clearing raises reach no listener of the whole
    // animation.
    _listeners = TrackListenerSet();
    // Entries still on the tracks end: their own end and dispose listeners run.
    if (_state != nullptr) _state->clearTracks();
    // If the display is being destroyed from within one of its state's events, the state is
    // retired here and outlives it.
    releaseState();
}

void SkeletonAnimation::update(float dt) {
    // Comes before the early return, so even a paused or empty display clears away finished
    // states, whichever display they came from.
    deleteFinishedStates();
    if (_skeleton == nullptr || _paused) return;
    // The factors multiply: a display at 0.5 under a global scale of 0.5 turns a dt of 0.04 into a
    // step of 0.01.
    const float step = _timeScale * globalTimeScale * dt;
    // A borrowed skeleton's own time is left to its owner; advancing it here too would count the
    // frame twice.
    if (_ownsSkeleton) _skeleton->update(step);
    // A listener may replace the state or the skeleton: read them afresh.
    if (_state != nullptr) _state->update(step);
    if (_state != nullptr && _skeleton != nullptr) _state->apply(*_skeleton);
    // Comes last, since applying the state changes the local poses from which the world transforms
    // are computed.
    if (_skeleton != nullptr) _skeleton->updateWorldTransform();
}

void SkeletonAnimation::initialize() {
    SkeletonRenderer::initialize();
    releaseState();
    // No skeleton, no state: every animation operation then does nothing.
    if (_skeleton == nullptr) return;
    // keepObject gives the new data's single reference to `_stateDataKeeper`, and deleteState
    // drops it after the state is gone. `_stateSkeletonDataKeeper` stays null, as releaseState
    // left it.
    auto* data = new (__FILE__, __LINE__) AnimationStateData(_skeleton->getData());
    // Its skeleton data is the display's.
    _stateDataKeeper = keepObject(data);
    _state = new (__FILE__, __LINE__) AnimationState(data);
    wireState();
}

void SkeletonAnimation::setAnimationStateData(AnimationStateData* stateData) {
    if (stateData == nullptr) return;
    // Held before the old state lets go: it may be that state's own data.
    engine::Ref* keeper = nullptr;
    engine::Ref* skeletonDataKeeper = nullptr;
    holdKeeper(&keeper, keeperOf(stateData));
    // The data may be built on another display's skeleton data, which must then outlive that
    // display. Data that nobody registered has no keeper, and its caller has to keep it alive.
    holdKeeper(&skeletonDataKeeper, keeperOf(stateData->getSkeletonData()));
    releaseState();
    // The references taken above move into the members without another retain; a later
    // releaseState passes them on.
    _stateDataKeeper = keeper;
    _stateSkeletonDataKeeper = skeletonDataKeeper;
    _state = new (__FILE__, __LINE__) AnimationState(stateData);
    wireState();
}

// `state` must not be null. A released state has no display any more, so for it only the skeleton
// data of its state data counts.
bool SkeletonAnimation::keepsAnimation(AnimationState* state, Animation* animation) {
    if (animation == nullptr || hasAnimation(state->getData()->getSkeletonData(), animation)) return true;
    auto* display = static_cast<SkeletonAnimation*>(state->getRendererObject());
    return display != nullptr && display->_skeleton != nullptr &&
           hasAnimation(display->_skeleton->getData(), animation);
}

void SkeletonAnimation::detachEveryListener() {
    // Dropped only after the walk: dropping a function may end its display.
    std::vector<TrackListenerSet> detached;
    auto detachEntries = [&detached](AnimationState& state) {
        Vector<TrackEntry*>& tracks = state.getTracks();
        for (size_t i = 0; i < tracks.size(); ++i) {
            // An empty track ends the loop at once. The outer chain covers entries still being
            // mixed out, and the inner one the entries queued behind each of them.
            for (TrackEntry* entry = tracks[i]; entry != nullptr; entry = entry->getMixingFrom()) {
                for (TrackEntry* e = entry; e != nullptr; e = e->getNext()) {
                    auto* listeners = static_cast<TrackListenerSet*>(e->getRendererObject());
                    if (listeners == nullptr) continue;
                    // Moving keeps the functions alive in `detached`, so nothing they captured is
                    // destroyed during the walk. A moved-from std::function has an unspecified
                    // value, hence the fresh set assigned next.
                    detached.push_back(std::move(*listeners));
                    *listeners = TrackListenerSet();
                }
            }
        }
    };
    for (SkeletonAnimation* display : liveAnimations()) {
        detached.push_back(std::move(display->_listeners));
        display->_listeners = TrackListenerSet();
        if (display->_state != nullptr) detachEntries(*display->_state);
    }
    // Retired states have no display but still deliver to their entries' own sets, so these need
    // clearing as well.
    for (RetiredState& retired : retiredStates()) detachEntries(*retired.state);
    detached.clear();
}

void SkeletonAnimation::wireState() {
    // A plain pointer that retains nothing; releaseState clears it before the display can go away.
    _state->setRendererObject(this);
    _state->setListener(&SkeletonAnimation::forwardStateEvent);
}

void SkeletonAnimation::releaseState() {
    // The members are emptied before anything is deleted, so a call that comes back to this
    // display finds no state to release a second time.
    RetiredState retired{_state, _stateDataKeeper, _stateSkeletonDataKeeper};
    _state = nullptr;
    _stateDataKeeper = nullptr;
    _stateSkeletonDataKeeper = nullptr;
    AnimationState* state = retired.state;
    // The keepers are only set together with a state, so without one there is nothing to let go.
    if (state == nullptr) return;
    // Whatever the state still delivers reaches only its entries' own listeners.
    state->setListener(nullptr);
    state->setRendererObject(nullptr);
    if (state->isDraining()) {
        // The runtime is still inside its animations.
        if (retired.skeletonDataKeeper == nullptr) {
            // A null keeper means that the skeleton data is the display's or its caller's. The
            // display may drop its hold before the state has finished, so the retired record takes
            // its own where a keeper is registered.
            holdKeeper(&retired.skeletonDataKeeper, keeperOf(state->getData()->getSkeletonData()));
        }
        retiredStates().push_back(retired);
    } else {
        deleteState(retired);
    }
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop) {
    // Negative tracks must be stopped before the cast, which would turn -1 into the largest
    // size_t.
    if (_skeleton == nullptr || _state == nullptr || trackIndex < 0) return nullptr;
    Animation* animation = findAnimation(name);
    if (animation == nullptr) {
        engine::log("Spine: Animation not found: %s", name.c_str());
        return nullptr;
    }
    // This may call listeners that replace the state or the skeleton, so both are checked again
    // before the pose is applied.
    TrackEntry* entry = _state->setAnimation(static_cast<size_t>(trackIndex), animation, loop);
    // The new pose shows before the next update.
    if (_state != nullptr && _skeleton != nullptr) _state->apply(*_skeleton);
    return entry;
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    if (_skeleton == nullptr || _state == nullptr || trackIndex < 0) return nullptr;
    Animation* animation = findAnimation(name);
    if (animation == nullptr) {
        engine::log("Spine: Animation not found: %s", name.c_str());
        return nullptr;
    }
    // The entry is only queued, so unlike in setAnimation no pose is applied here.
    return _state->addAnimation(static_cast<size_t>(trackIndex), animation, loop, delay);
}

// Needs no skeleton, as no animation is looked up by name.
TrackEntry* SkeletonAnimation::setEmptyAnimation(int trackIndex, float mixDuration) {
    if (_state == nullptr || trackIndex < 0) return nullptr;
    return _state->setEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration);
}

void SkeletonAnimation::setEmptyAnimations(float mixDuration) {
    if (_state != nullptr) _state->setEmptyAnimations(mixDuration);
}

TrackEntry* SkeletonAnimation::addEmptyAnimation(int trackIndex, float mixDuration, float delay) {
    if (_state == nullptr || trackIndex < 0) return nullptr;
    return _state->addEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration, delay);
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) {
    if (_state == nullptr || trackIndex < 0) return nullptr;
    return _state->getCurrent(static_cast<size_t>(trackIndex));
}

void SkeletonAnimation::clearTracks() {
    if (_state != nullptr) _state->clearTracks();
}

void SkeletonAnimation::clearTrack(int trackIndex) {
    if (_state != nullptr && trackIndex >= 0) _state->clearTrack(static_cast<size_t>(trackIndex));
}

// Searches the display's own skeleton data, even when setAnimationStateData has given the state
// data built on another.
Animation* SkeletonAnimation::findAnimation(const std::string& name) const {
    if (_skeleton == nullptr) return nullptr;
    return _skeleton->getData()->findAnimation(String(name.c_str()));
}

void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    if (_state != nullptr) {
        // The mix is stored in the state data, so every other state that uses the same data gets
        // it too.
        _state->getData()->setMix(String(fromAnimation.c_str()), String(toAnimation.c_str()), duration);
    }
}

void SkeletonAnimation::dispatchStateEvent(TrackEntry* entry, EventType type, Event* event) {
    deliver(_listeners, type, entry, event);
}

void SkeletonAnimation::dispatchTrackEntryEvent(TrackEntry* entry, EventType type, Event* event) {
    auto* listeners = static_cast<TrackListenerSet*>(entry->getRendererObject());
    if (listeners != nullptr) deliver(*listeners, type, entry, event);
}

void SkeletonAnimation::deliver(const TrackListenerSet& listeners, EventType type, TrackEntry* entry, Event* event) {
    // Handled apart because its listener also takes the Event; the other types share one
    // signature.
    if (type == EventType_Event) {
        if (!listeners.event) return;
        EventListener listener = listeners.event;
        listener(entry, event);
        return;
    }
    const EntryListener* chosen = nullptr;
    switch (type) {
        case EventType_Start: chosen = &listeners.start; break;
        case EventType_Interrupt: chosen = &listeners.interrupt; break;
        case EventType_End: chosen = &listeners.end; break;
        case EventType_Complete: chosen = &listeners.complete; break;
        case EventType_Dispose: chosen = &listeners.dispose; break;
        // Leaves before `chosen`, still null for an unknown type, is dereferenced.
        default: return;
    }
    if (!*chosen) return;
    EntryListener listener = *chosen;
    listener(entry);
}

void SkeletonAnimation::forwardStateEvent(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    auto* display = static_cast<SkeletonAnimation*>(state->getRendererObject());
    // The call is virtual, so a derived display can handle the event itself. Once releaseState has
    // cleared the pointer, the event is dropped.
    if (display != nullptr) display->dispatchStateEvent(entry, type, event);
}

void SkeletonAnimation::forwardTrackEntryEvent(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    auto* display = static_cast<SkeletonAnimation*>(state->getRendererObject());
    if (display != nullptr) {
        display->dispatchTrackEntryEvent(entry, type, event);
    } else if (auto* listeners = static_cast<TrackListenerSet*>(entry->getRendererObject())) {
        // A released state's entries keep their own listeners.
        deliver(*listeners, type, entry, event);
    }
    // The set goes with its entry's dispose (its dispose function frees it).
    if (type == EventType_Dispose) entry->setRendererObject(nullptr);
}

// The entry's renderer object is reserved for this set: any other pointer stored there would be
// cast to a TrackListenerSet. The entry owns the set, which is made on the first request and then
// reused.
SkeletonAnimation::TrackListenerSet* SkeletonAnimation::ensureTrackListeners(TrackEntry* entry) {
    auto* listeners = static_cast<TrackListenerSet*>(entry->getRendererObject());
    if (listeners != nullptr) return listeners;
    listeners = new TrackListenerSet();
    // Freed also when the runtime reuses or deletes the entry without a dispose event.
    entry->setRendererObject(listeners, [](void* p) { delete static_cast<TrackListenerSet*>(p); });
    // Takes the entry's one runtime listener, replacing an earlier one; the set then tells the
    // event types apart.
    entry->setListener(&SkeletonAnimation::forwardTrackEntryEvent);
    return listeners;
}

// As in the five setters below, an empty function turns that one type off, since deliver skips it,
// and leaves the entry's other listeners in place.
void SkeletonAnimation::setTrackStartListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry != nullptr) ensureTrackListeners(entry)->start = listener;
}

void SkeletonAnimation::setTrackInterruptListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry != nullptr) ensureTrackListeners(entry)->interrupt = listener;
}

void SkeletonAnimation::setTrackEndListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry != nullptr) ensureTrackListeners(entry)->end = listener;
}

// Still runs for the dispose event itself, because forwardTrackEntryEvent frees the set only after
// delivering it.
void SkeletonAnimation::setTrackDisposeListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry != nullptr) ensureTrackListeners(entry)->dispose = listener;
}

void SkeletonAnimation::setTrackCompleteListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry != nullptr) ensureTrackListeners(entry)->complete = listener;
}

void SkeletonAnimation::setTrackEventListener(TrackEntry* entry, const EventListener& listener) {
    if (entry != nullptr) ensureTrackListeners(entry)->event = listener;
}

} // namespace spine
