/*
 * Plays, queues and crossfades animations on numbered tracks and poses a skeleton with the result.
 * Each track holds a current entry, later ones wait in a list behind it (next), and replaced ones
 * hang beneath it in a chain (mixingFrom, with mixingTo pointing back) until they have mixed out.
 * A frame calls update, which moves times on and swaps entries, then apply, which poses the
 * skeleton and records how far each entry got for the following update. Listener events are
 * collected in one queue and delivered by drain after the tracks are consistent again. Entries are
 * pooled: an entry goes back for reuse once its end or dispose has been delivered.
 */
#include "engine/spine/runtime/AnimationState.h"

#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Event.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"

#include <cfloat>

namespace spine {

namespace {

// How an entry mixes each of its timelines, from the entries around it.
enum TimelineMode {
    // Another entry keyed the property first: mix from what it left.
    Subsequent = 0,
    // The first to key it: mix from the setup pose.
    First = 1,
    // Mixing out under an entry that holds previous values.
    HoldSubsequent = 2,
    // Mixing out, and the entry mixing in keys it too: hold the value so the
    // pose does not dip towards setup on the way.
    HoldFirst = 3,
    // As HoldFirst, fading as a later entry that does not key it mixes in.
    HoldMix = 4
};

// Attachment bookkeeping per slot and apply: keyed by an entry that counts,
// or touched and to be set back to setup.
const int SetupState = 1, CurrentState = 2;

} // namespace

// With the default mix of 0, a pair without a mix of its own switches at once instead of fading.
AnimationStateData::AnimationStateData(SkeletonData* skeletonData) : _skeletonData(skeletonData), _defaultMix(0) {}

// Names that resolve to no animation leave the table as it was, through the null check of the
// overload below.
void AnimationStateData::setMix(const String& fromName, const String& toName, float duration) {
    if (_skeletonData == nullptr) return;
    setMix(_skeletonData->findAnimation(fromName), _skeletonData->findAnimation(toName), duration);
}

// A pair that is already listed gets the new duration in place, so the table does not grow when a
// mix is set again.
void AnimationStateData::setMix(Animation* from, Animation* to, float duration) {
    if (from == nullptr || to == nullptr) return;
    Mix mix = {from, to, duration};
    int index = _mixes.indexOf(mix);
    if (index >= 0) {
        _mixes[static_cast<size_t>(index)].duration = duration;
    } else {
        _mixes.add(mix);
    }
}

// The pair is directional: a mix set from walk to run says nothing about run to walk, which falls
// back to the default.
float AnimationStateData::getMix(Animation* from, Animation* to) {
    for (size_t i = 0; i < _mixes.size(); ++i)
        if (_mixes[i].from == from && _mixes[i].to == to) return _mixes[i].duration;
    return _defaultMix;
}

TrackEntry::TrackEntry() { reset(); }

TrackEntry::~TrackEntry() = default;

// Serves both the constructor and reuse from the pool, so a field left out here would carry its
// value from one animation into the next.
void TrackEntry::reset() {
    _animation = nullptr;
    _next = _mixingFrom = _mixingTo = nullptr;
    // A reused entry forwards to nobody its former adapter knew.
    _listener = nullptr;
    setRendererObject(nullptr);
    _trackIndex = 0;
    _loop = _holdPrevious = false;
    _eventThreshold = _attachmentThreshold = _drawOrderThreshold = 0;
    _animationStart = _animationEnd = 0;
    // Starting at -1 rather than 0 lets a key at time 0 count as newly passed on the first apply,
    // and lets an animation of no length complete.
    _animationLast = _nextAnimationLast = -1;
    _delay = _trackTime = 0;
    // setAnimation reads -1 in the next track time as the sign that the entry has not been applied
    // yet.
    _trackLast = _nextTrackLast = -1;
    // In effect no end: the entry stays on its track until it is replaced or cleared.
    _trackEnd = FLT_MAX;
    _timeScale = 1;
    _alpha = 1;
    _mixTime = _mixDuration = 0;
    _interruptAlpha = 1;
    _totalAlpha = 0;
    _mixBlend = MixBlend_Replace;
    _timelineMode.clear();
    _timelineHoldMix.clear();
    // An empty list makes the next mixed apply see a size mismatch and treat the frame as the
    // first one for rotation directions.
    _timelinesRotation.clear();
}

// Maps track time into the animation's range. With start 0.5, end 2.5 and track time 3, a looping
// entry gives 3 mod 2 + 0.5 = 1.5, while one that does not loop stops at 2.5. A looping range of
// no length returns its start, avoiding a division by zero.
float TrackEntry::getAnimationTime() {
    if (_loop) {
        float duration = _animationEnd - _animationStart;
        if (duration == 0) return _animationStart;
        return MathUtil::fmod(_trackTime, duration) + _animationStart;
    }
    return MathUtil::min(_trackTime + _animationStart, _animationEnd);
}

AnimationState::AnimationState(AnimationStateData* data)
    : _data(data), _emptyAnimation(nullptr), _listener(nullptr), _timeScale(1), _unkeyedState(0),
      _animationsChanged(false), _draining(false), _queueDisabled(false), _holdQueue(false) {
    // An animation without timelines keys nothing, so mixing to it lets the entry before it fade
    // out. The empty animation calls compare and play this one object.
    Vector<Timeline*> none;
    _emptyAnimation = new (__FILE__, __LINE__) Animation("<empty>", none, 0);
}

AnimationState::~AnimationState() {
    // The entries list owns every entry made by newEntry; tracks, chains, queue and free list
    // merely point at them, so each is deleted once here.
    for (size_t i = 0; i < _entries.size(); ++i) delete _entries[i];
    delete _emptyAnimation;
}

// Takes an entry from the pool or makes one, and sets its mix duration from the table for the pair
// last and animation. Null for last means nothing to mix from, hence 0. The caller still has to
// put the entry on a track or behind another entry.
TrackEntry* AnimationState::newEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last) {
    TrackEntry* entry;
    if (_freeEntries.size() > 0) {
        entry = _freeEntries[_freeEntries.size() - 1];
        _freeEntries.setSize(_freeEntries.size() - 1, nullptr);
        entry->reset();
    } else {
        entry = new (__FILE__, __LINE__) TrackEntry();
        _entries.add(entry);
    }
    entry->_trackIndex = static_cast<int>(trackIndex);
    entry->_animation = animation;
    entry->_loop = loop;
    entry->_animationEnd = animation->getDuration();
    entry->_mixDuration = last == nullptr ? 0 : _data->getMix(last->_animation, animation);
    return entry;
}

// Returns the track's current entry, or null after growing the list; tracks skipped on the way are
// filled with null, which the loops over tracks pass over.
TrackEntry* AnimationState::expandToIndex(size_t index) {
    if (index < _tracks.size()) return _tracks[index];
    _tracks.setSize(index + 1, nullptr);
    return nullptr;
}

TrackEntry* AnimationState::getCurrent(size_t trackIndex) {
    return trackIndex < _tracks.size() ? _tracks[trackIndex] : nullptr;
}

// Advances all tracks by delta seconds. A delta that is not finite, before or after scaling,
// counts as 0, because one bad frame would otherwise stay in the accumulated times for good.
void AnimationState::update(float delta) {
    if (!MathUtil::isFinite(delta)) delta = 0;
    delta *= _timeScale;
    if (!MathUtil::isFinite(delta)) delta = 0;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (current == nullptr) continue;
        // What the last apply reached becomes the lower bound for the next one, so keys between
        // the two are the newly passed ones.
        current->_animationLast = current->_nextAnimationLast;
        current->_trackLast = current->_nextTrackLast;
        float currentDelta = delta * current->_timeScale;
        if (current->_delay > 0) {
            current->_delay -= currentDelta;
            if (current->_delay > 0) continue;
            // The time beyond the delay is played at once. With 0.1 of delay left and a step of
            // 0.25, the delay drops to -0.15 and the entry advances by 0.15.
            currentDelta = -current->_delay;
            current->_delay = 0;
        }
        TrackEntry* next = current->_next;
        if (next != nullptr) {
            // A queued entry starts once the current one has played up to its delay.
            float nextTime = current->_trackLast - next->_delay;
            if (nextTime >= 0) {
                next->_delay = 0;
                // Carries the overshoot into the new entry so timing does not depend on the frame
                // rate. If the current entry was last applied at 1.05, the next was due at 1.0 and
                // delta is 0.1, with all scales 1, it starts at 0.05 + 0.1 = 0.15. A current time
                // scale of 0 gives no overshoot and would divide by zero.
                next->_trackTime +=
                    current->_timeScale == 0 ? 0 : (nextTime / current->_timeScale + delta) * next->_timeScale;
                current->_trackTime += currentDelta;
                setCurrent(i, next, true);
                // setCurrent has just set the new mix time to 0, and updateMixingFrom is skipped
                // by the continue below, so this frame's delta is added to the mixes here.
                for (; next->_mixingFrom != nullptr; next = next->_mixingFrom) next->_mixTime += delta;
                continue;
            }
        } else if (current->_trackLast >= current->_trackEnd && current->_mixingFrom == nullptr) {
            // The track empties only when nothing is queued and nothing is still mixing out. The
            // test uses the last applied time, so the entry has been applied at or past its end
            // first.
            _tracks[i] = nullptr;
            enqueue(EventType_End, current);
            disposeNext(current);
            continue;
        }
        if (current->_mixingFrom != nullptr && updateMixingFrom(current, delta)) {
            // Every entry mixing out has finished: end them all.
            TrackEntry* from = current->_mixingFrom;
            // The links are cut before the ends are queued, so the current entry no longer refers
            // to entries that go back to the pool once their end is delivered.
            current->_mixingFrom = nullptr;
            if (from != nullptr) from->_mixingTo = nullptr;
            for (; from != nullptr; from = from->_mixingFrom) enqueue(EventType_End, from);
        }
        current->_trackTime += currentDelta;
    }
    // Delivered after the loop over the tracks, so a listener that sets or clears animations
    // cannot change the tracks while they are being walked.
    drain();
}

// Deepest mixing-out entry first. True once the whole chain under `to` has
// finished mixing.
bool AnimationState::updateMixingFrom(TrackEntry* to, float delta) {
    // The chain is copied into a shared scratch list to walk it from the far end without
    // recursion. Nothing in this loop calls a listener, so the list is not refilled midway.
    _chain.clear();
    for (TrackEntry* e = to; e != nullptr; e = e->_mixingFrom) _chain.add(e);
    bool finished = true;
    for (size_t j = _chain.size() - 1; j-- > 0;) {
        TrackEntry* into = _chain[j];
        TrackEntry* from = into->_mixingFrom;
        if (from == nullptr) {
            finished = true;
            continue;
        }
        from->_animationLast = from->_nextAnimationLast;
        from->_trackLast = from->_nextTrackLast;
        // The mix must have been applied once (mix time above 0) to end.
        if (into->_mixTime > 0 && into->_mixTime >= into->_mixDuration) {
            // Spliced out at once when it no longer shows, or for a mix of no duration.
            if (from->_totalAlpha == 0 || into->_mixDuration == 0) {
                // The entry below moves up one place, and with it the share it had reached when it
                // was interrupted, which was stored on the entry now leaving. Without that copy
                // its weight would jump.
                into->_mixingFrom = from->_mixingFrom;
                if (from->_mixingFrom != nullptr) from->_mixingFrom->_mixingTo = into;
                into->_interruptAlpha = from->_interruptAlpha;
                enqueue(EventType_End, from);
            }
            // The mix time is up but the entry still shows, as a held one may: it stays in the
            // chain, with its time standing still, until it no longer contributes or the whole
            // chain has finished.
            continue;
        }
        from->_trackTime += delta * from->_timeScale;
        into->_mixTime += delta;
        finished = false;
    }
    return finished;
}

// Poses the skeleton from track 0 upwards, each track over the result of those below. Returns
// whether any track had an entry whose delay was over. Call update between two applies: the last
// times move on there, and without it the same keys would count as newly passed again.
bool AnimationState::apply(Skeleton& skeleton) {
    // The modes depend on which entries are on which tracks, so they are worked out again only
    // after a start or an end was queued.
    if (_animationsChanged) computeMixingModes();
    bool applied = false;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (current == nullptr || current->_delay > 0) continue;
        applied = true;
        MixBlend blend = i == 0 ? MixBlend_First : current->_mixBlend;

        float mix = current->_alpha;
        if (current->_mixingFrom != nullptr) {
            // The outgoing entries are applied first, so that the current one mixes over the pose
            // they leave.
            mix *= applyMixingFrom(current, skeleton, blend);
        } else if (current->_trackTime >= current->_trackEnd && current->_next == nullptr) {
            // Ended: applied one last time, with nothing of it.
            mix = 0;
        }

        float animationLast = current->_animationLast, animationTime = current->getAnimationTime();
        if (!MathUtil::isFinite(animationTime)) animationTime = 0;
        Vector<Timeline*>& timelines = current->_animation->getTimelines();
        size_t count = timelines.size();
        // Track 0 at full strength, or an additive track, needs neither modes nor remembered
        // rotation directions: its timelines are applied straight with the track's blend.
        if ((i == 0 && mix == 1) || blend == MixBlend_Add) {
            for (size_t ii = 0; ii < count; ++ii) {
                Timeline* timeline = timelines[ii];
                if (AttachmentTimeline* attachments = dynamic_cast<AttachmentTimeline*>(timeline)) {
                    applyAttachmentTimeline(*attachments, skeleton, animationTime, blend, true);
                } else {
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, blend, MixDirection_In);
                }
            }
        } else {
            Vector<int>& modes = current->_timelineMode;
            bool firstFrame = current->_timelinesRotation.size() != count * 2;
            // Two numbers per timeline: the angle turned so far at ii * 2 and the last difference
            // right after it.
            if (firstFrame) current->_timelinesRotation.setSize(count * 2, 0);
            for (size_t ii = 0; ii < count; ++ii) {
                Timeline* timeline = timelines[ii];
                int mode = ii < modes.size() ? modes[ii] : First;
                MixBlend timelineBlend = mode == Subsequent ? blend : MixBlend_Setup;
                if (RotateTimeline* rotate = dynamic_cast<RotateTimeline*>(timeline)) {
                    applyRotateTimeline(*rotate, skeleton, animationTime, mix, timelineBlend,
                                        current->_timelinesRotation, ii * 2, firstFrame);
                } else if (AttachmentTimeline* attachments = dynamic_cast<AttachmentTimeline*>(timeline)) {
                    applyAttachmentTimeline(*attachments, skeleton, animationTime, blend, true);
                } else {
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, timelineBlend,
                                    MixDirection_In);
                }
            }
        }
        queueEvents(current, animationTime);
        // The event list is shared by all entries and is emptied after each, so that one entry's
        // events are not queued again under another.
        _events.clear();
        current->_nextAnimationLast = animationTime;
        current->_nextTrackLast = current->_trackTime;
    }

    // Slots that an attachment timeline touched but no counting entry keyed
    // go back to their setup attachment.
    int setupState = _unkeyedState + SetupState;
    Vector<Slot*>& slots = skeleton.getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot* slot = slots[i];
        if (slot->getAttachmentState() != setupState) continue;
        const String& name = slot->getData().getAttachmentName();
        // A slot whose setup names no attachment is cleared rather than looked up.
        slot->setAttachment(name.hasBuffer() ? skeleton.getAttachment(slot->getData().getIndex(), name) : nullptr);
    }
    // Stepping by 2 outdates all marks without touching the slots. With a state of 4, this apply
    // writes 5 for setup and 6 for keyed; the next one starts from 6, so both count as old.
    _unkeyedState += 2;
    // Listeners run after the whole pose is done, so they see it complete and may change tracks
    // freely.
    drain();
    return applied;
}

// Applies the chain of entries mixing out under `to`, deepest first, and
// returns how far `to` has mixed in.
float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend trackBlend) {
    _chain.clear();
    for (TrackEntry* e = to; e != nullptr; e = e->_mixingFrom) _chain.add(e);
    float mix = 1;
    for (size_t j = _chain.size() - 1; j-- > 0;) {
        TrackEntry* into = _chain[j];
        TrackEntry* from = _chain[j + 1];
        MixBlend blend = trackBlend;
        if (into->_mixDuration == 0) {
            // A mix of no duration: one frame that undoes what the entry did.
            mix = 1;
            if (blend == MixBlend_First) blend = MixBlend_Setup;
        } else {
            mix = into->_mixTime / into->_mixDuration;
            // Written as a negation so that a value that is not a number also ends as a full mix.
            if (!(mix < 1)) mix = 1;
            if (blend != MixBlend_First) blend = from->_mixBlend;
        }

        // Each threshold is compared with how far the mix has got. At 0.5, events of the outgoing
        // entry are collected during the first half of the mix; at the default 0 none are, since
        // mix is not below 0.
        Vector<Event*>* events = mix < from->_eventThreshold ? &_events : nullptr;
        bool attachments = mix < from->_attachmentThreshold, drawOrder = mix < from->_drawOrderThreshold;
        float animationLast = from->_animationLast, animationTime = from->getAnimationTime();
        if (!MathUtil::isFinite(animationTime)) animationTime = 0;
        Vector<Timeline*>& timelines = from->_animation->getTimelines();
        size_t count = timelines.size();
        // The hold strength ignores the progress of the mix, the mix strength fades with it. With
        // alpha 1, an interrupt alpha of 0.25 and a mix at 0.4, they are 0.25 and 0.25 * 0.6 =
        // 0.15.
        float alphaHold = from->_alpha * into->_interruptAlpha, alphaMix = alphaHold * (1 - mix);

        if (blend == MixBlend_Add) {
            for (size_t i = 0; i < count; ++i)
                timelines[i]->apply(skeleton, animationLast, animationTime, events, alphaMix, blend, MixDirection_Out);
        } else {
            Vector<int>& modes = from->_timelineMode;
            Vector<TrackEntry*>& holdMix = from->_timelineHoldMix;
            bool firstFrame = from->_timelinesRotation.size() != count * 2;
            if (firstFrame) from->_timelinesRotation.setSize(count * 2, 0);
            // Summed anew on each apply; at 0 once the mix time is up, it tells updateMixingFrom
            // that the entry can leave the chain. Held timelines keep it above 0, so their entry
            // stays on.
            from->_totalAlpha = 0;
            for (size_t i = 0; i < count; ++i) {
                Timeline* timeline = timelines[i];
                MixDirection direction = MixDirection_Out;
                MixBlend timelineBlend;
                float alpha;
                int mode = i < modes.size() ? modes[i] : First;
                switch (mode) {
                    case Subsequent:
                        // Past the threshold the order left by the earlier entry stands.
                        if (!drawOrder && dynamic_cast<DrawOrderTimeline*>(timeline) != nullptr) continue;
                        timelineBlend = blend;
                        alpha = alphaMix;
                        break;
                    case First:
                        timelineBlend = MixBlend_Setup;
                        alpha = alphaMix;
                        break;
                    case HoldSubsequent:
                        timelineBlend = blend;
                        alpha = alphaHold;
                        break;
                    case HoldFirst:
                        timelineBlend = MixBlend_Setup;
                        alpha = alphaHold;
                        break;
                    default: {
                        timelineBlend = MixBlend_Setup;
                        TrackEntry* hold = i < holdMix.size() ? holdMix[i] : nullptr;
                        float held = 0;
                        // Fades by the progress of the later entry, not of this mix. If that one
                        // is at 0.3 of 0.4, a quarter of the value is still held; past its
                        // duration the max keeps it at 0.
                        if (hold != nullptr && hold->_mixDuration > 0)
                            held = MathUtil::max(0.0f, 1 - hold->_mixTime / hold->_mixDuration);
                        alpha = alphaHold * held;
                        break;
                    }
                }
                from->_totalAlpha += alpha;
                if (RotateTimeline* rotate = dynamic_cast<RotateTimeline*>(timeline)) {
                    applyRotateTimeline(*rotate, skeleton, animationTime, alpha, timelineBlend,
                                        from->_timelinesRotation, i * 2, firstFrame);
                } else if (AttachmentTimeline* keys = dynamic_cast<AttachmentTimeline*>(timeline)) {
                    applyAttachmentTimeline(*keys, skeleton, animationTime, timelineBlend, attachments);
                } else {
                    // Draw order under its threshold replaces the order as keyed.
                    if (drawOrder && timelineBlend == MixBlend_Setup &&
                        dynamic_cast<DrawOrderTimeline*>(timeline) != nullptr)
                        direction = MixDirection_In;
                    timeline->apply(skeleton, animationLast, animationTime, events, alpha, timelineBlend, direction);
                }
            }
        }

        // A mix of no duration queues neither events nor a complete for the entry it undoes;
        // whatever was collected is simply dropped.
        if (into->_mixDuration > 0) queueEvents(from, animationTime);
        _events.clear();
        from->_nextAnimationLast = animationTime;
        from->_nextTrackLast = from->_trackTime;
    }
    // The loop ends with the entry directly under to, so this is the progress of to itself and not
    // that of a deeper mix.
    return mix;
}

// A rotation mixed in with alpha below 1 turns the short way on its first
// frame and keeps that direction after, even when the shortest way flips.
void AnimationState::applyRotateTimeline(RotateTimeline& timeline, Skeleton& skeleton, float time, float alpha,
                                         MixBlend blend, Vector<float>& timelinesRotation, size_t i, bool firstFrame) {
    if (firstFrame) timelinesRotation[i] = 0;
    // At full alpha the target angle is reached whichever way round, so the timeline sets it
    // directly and no direction has to be remembered.
    if (alpha == 1) {
        timeline.apply(skeleton, 0, time, nullptr, 1, blend, MixDirection_In);
        return;
    }
    Vector<float>& frames = timeline.getFrames();
    if (frames.size() < RotateTimeline::ENTRIES) return;
    int boneIndex = timeline.getBoneIndex();
    if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= skeleton.getBones().size()) return;
    Bone* bone = skeleton.getBones()[static_cast<size_t>(boneIndex)];
    if (!bone->isActive()) return;
    float setup = bone->getData().getRotation();
    float r1, r2;
    if (!(time >= frames[0])) {
        // Before the first key only the first blend mixes, towards setup.
        if (blend == MixBlend_Setup) bone->setRotation(setup);
        if (blend != MixBlend_First) return;
        // Past this point r1 is the angle mixed from and r2 the one mixed to; here the rotation
        // eases from where it stands back to setup.
        r1 = bone->getRotation();
        r2 = setup;
    } else {
        r1 = blend == MixBlend_Setup ? setup : bone->getRotation();
        size_t last = frames.size() - RotateTimeline::ENTRIES;
        if (time >= frames[last]) {
            r2 = setup + frames[last + RotateTimeline::ROTATION];
        } else {
            size_t next = Animation::search(frames, time, RotateTimeline::ENTRIES);
            size_t at = (next - 1) * RotateTimeline::ENTRIES, to = next * RotateTimeline::ENTRIES;
            float previous = frames[at + RotateTimeline::ROTATION];
            float percent = timeline.getCurvePercent(next - 1, (time - frames[at]) / (frames[to] - frames[at]));
            // Interpolates the short way between two keys. From 170 to -160 the raw difference of
            // -330 wraps to 30, so at 0.2 of the way the angle is 176, before setup is added.
            r2 = MathUtil::wrapDegrees(frames[to + RotateTimeline::ROTATION] - previous);
            r2 = MathUtil::wrapDegrees(previous + r2 * percent + setup);
        }
    }

    float total, diff = MathUtil::wrapDegrees(r2 - r1);
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i]; // the angle mixed so far, whole turns included
            lastDiff = timelinesRotation[i + 1];
        }
        // current is the side the short way points to now, dir the side turned towards so far. If
        // they differ without a crossing of 0, the long way is kept. With a total of 170 and a
        // difference that grows from 170 to 190, wrapped to -170, the sum below gives -170, and
        // 360 is added for 190: the bone goes on instead of flipping over.
        bool current = diff > 0, dir = lastTotal >= 0;
        // The difference crossed 0 (not 180): follow the new side; after a
        // whole turn the direction goes on past it.
        if (MathUtil::sign(lastDiff) != MathUtil::sign(diff) && MathUtil::abs(lastDiff) <= 90) {
            // Example: a total of 350 with a last difference of -10 and a new one of 10. The total
            // is raised to 710, and the sum below gives 10 + 710 - 350 = 370, so the turn carries
            // on past 360 rather than falling back to 10.
            if (MathUtil::abs(lastTotal) > 180) lastTotal += 360 * MathUtil::sign(lastTotal);
            dir = current;
        }
        total = diff + lastTotal - MathUtil::fmod(lastTotal, 360);
        if (dir != current) total += 360 * MathUtil::sign(lastTotal);
        timelinesRotation[i] = total;
    }
    // Stored even when it is 0, since the next frame compares signs with it to notice a crossing.
    timelinesRotation[i + 1] = diff;
    float rotation = r1 + total * alpha;
    // A result that is not finite leaves the bone as it was, so it cannot spread into the world
    // transforms.
    if (MathUtil::isFinite(rotation)) bone->setRotation(MathUtil::wrapDegrees(rotation));
}

// Attachments cannot be blended, so the name keyed at this time is set outright. The attachments
// flag says whether the entry counts: without it the slot is still set, but it returns to setup at
// the end of apply unless another entry keys it in the same apply.
void AnimationState::applyAttachmentTimeline(AttachmentTimeline& timeline, Skeleton& skeleton, float time,
                                             MixBlend blend, bool attachments) {
    Vector<float>& frames = timeline.getFrames();
    size_t count = frames.size();
    if (count == 0 || timeline.getSlotIndex() >= skeleton.getSlots().size()) return;
    Slot* slot = skeleton.getSlots()[timeline.getSlotIndex()];
    if (!slot->getBone().isActive()) return;
    const String* name = nullptr;
    if (!(time >= frames[0])) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) name = &slot->getData().getAttachmentName();
    } else {
        // Steps back from the key after time to the one in force; from the last key on, that last
        // one holds.
        size_t key = time >= frames[count - 1] ? count - 1 : Animation::search(frames, time) - 1;
        name = &timeline.getAttachmentNames()[key];
    }
    if (name != nullptr) {
        slot->setAttachment(name->hasBuffer() ? skeleton.getAttachment(slot->getData().getIndex(), *name) : nullptr);
        if (attachments) slot->setAttachmentState(_unkeyedState + CurrentState);
    }
    // Touched but not keyed by an entry that counts: setup again after all tracks.
    if (slot->getAttachmentState() <= _unkeyedState) slot->setAttachmentState(_unkeyedState + SetupState);
}

// Turns the events gathered from one entry's timelines into queue items and adds the complete in
// its right place among them.
void AnimationState::queueEvents(TrackEntry* entry, float animationTime) {
    float animationStart = entry->_animationStart, animationEnd = entry->_animationEnd;
    float duration = animationEnd - animationStart;
    float trackLastWrapped = MathUtil::fmod(entry->_trackLast, duration);

    // Events of the loop that ended, then complete, then events of the next loop.
    size_t i = 0, n = _events.size();
    // For a loop of length 1 played from 0.9 to 1.1, an event at 0.95 is sent here; one at 0.05
    // lies below 0.9 and stops the loop, so it follows the complete.
    for (; i < n; ++i) {
        Event* event = _events[i];
        if (event->getTime() < trackLastWrapped) break;
        if (event->getTime() > animationEnd) continue;
        enqueue(EventType_Event, entry, event);
    }
    bool complete;
    if (entry->_loop) {
        // A wrapped time that became smaller means the end was passed: in that same step 0.9 is
        // greater than 0.1.
        complete = duration == 0 || trackLastWrapped > MathUtil::fmod(entry->_trackTime, duration);
    } else {
        // True just for the step that reaches the end, as the last time is still short of it then.
        complete = animationTime >= animationEnd && entry->_animationLast < animationEnd;
    }
    if (complete) enqueue(EventType_Complete, entry);
    for (; i < n; ++i) {
        Event* event = _events[i];
        if (event->getTime() < animationStart) continue;
        enqueue(EventType_Event, entry, event);
    }
}

// Puts an entry on the track and hangs the former one beneath it to mix out, instead of ending it.
// It queues events without delivering them, so callers drain when their own changes are done.
void AnimationState::setCurrent(size_t index, TrackEntry* current, bool interrupt) {
    TrackEntry* from = expandToIndex(index);
    _tracks[index] = current;
    if (from != nullptr) {
        if (interrupt) enqueue(EventType_Interrupt, from);
        current->_mixingFrom = from;
        from->_mixingTo = current;
        current->_mixTime = 0;
        // Interrupting a mix keeps how far it had got.
        if (from->_mixingFrom != nullptr && from->_mixDuration > 0)
            current->_interruptAlpha *= MathUtil::min(1.0f, from->_mixTime / from->_mixDuration);
        // Rotation directions start afresh for mixing out.
        from->_timelinesRotation.clear();
        trimMixingChain(current);
    }
    enqueue(EventType_Start, current);
}

// Limits how many outgoing entries a track carries when animations are replaced faster than they
// mix out. The newest MaxMixingChain entries stay and the older ones end at once, cut off as a
// whole before their ends are queued.
void AnimationState::trimMixingChain(TrackEntry* current) {
    TrackEntry* last = current;
    for (size_t n = 0; n < MaxMixingChain && last->_mixingFrom != nullptr; ++n) last = last->_mixingFrom;
    TrackEntry* from = last->_mixingFrom;
    if (from == nullptr) return;
    last->_mixingFrom = nullptr;
    from->_mixingTo = nullptr;
    for (; from != nullptr; from = from->_mixingFrom) enqueue(EventType_End, from);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, const String& animationName, bool loop) {
    SkeletonData* skeletonData = _data->getSkeletonData();
    return setAnimation(trackIndex, skeletonData != nullptr ? skeletonData->findAnimation(animationName) : nullptr,
                        loop);
}

// Replaces the track's animation at once and drops what was queued behind it. Returns null,
// changing nothing, for a null animation or a track index of MaxTracks or more.
TrackEntry* AnimationState::setAnimation(size_t trackIndex, Animation* animation, bool loop) {
    if (animation == nullptr || trackIndex >= MaxTracks) return nullptr;
    bool interrupt = true;
    TrackEntry* current = expandToIndex(trackIndex);
    if (current != nullptr) {
        if (current->_nextTrackLast == -1) {
            // Never applied: nothing of it shows, so nothing mixes from it.
            _tracks[trackIndex] = current->_mixingFrom;
            enqueue(EventType_Interrupt, current);
            enqueue(EventType_End, current);
            disposeNext(current);
            // The new entry mixes from what really shows. If run replaces walk and jump replaces
            // run before an apply, run ends unseen and jump mixes from walk, with the mix time of
            // that pair. Run's interrupt is queued above, hence no second one from setCurrent.
            current = current->_mixingFrom;
            interrupt = false;
        } else {
            disposeNext(current);
        }
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay) {
    SkeletonData* skeletonData = _data->getSkeletonData();
    return addAnimation(trackIndex, skeletonData != nullptr ? skeletonData->findAnimation(animationName) : nullptr,
                        loop, delay);
}

// Queues behind the last entry of the track, or starts at once on an empty one. A positive delay
// is the track time of the entry before at which this one takes over; 0 or less is counted from
// that entry's end.
TrackEntry* AnimationState::addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay) {
    if (animation == nullptr || trackIndex >= MaxTracks) return nullptr;
    TrackEntry* last = expandToIndex(trackIndex);
    if (last != nullptr)
        while (last->_next != nullptr) last = last->_next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop, last);
    if (last == nullptr) {
        setCurrent(trackIndex, entry, true);
        drain();
    } else {
        last->_next = entry;
        if (delay <= 0) {
            float duration = last->_animationEnd - last->_animationStart;
            if (duration != 0) {
                if (last->_loop) {
                    // Aims at the end of the loop now playing. With a duration of 2, a track time
                    // of 5, a delay of 0 and a mix of 0.5, this gives 2 * (1 + 2) = 6, and less
                    // the mix 5.5, so the fade finishes as the loop does.
                    delay += duration * (1 + static_cast<float>(std::floor(last->_trackTime / duration)));
                } else {
                    delay += MathUtil::max(duration, last->_trackTime);
                }
                delay -= _data->getMix(last->_animation, animation);
            } else {
                delay = last->_trackTime;
            }
        }
    }
    // On an empty track the entry is already current; a positive delay then makes update and apply
    // hold it back.
    entry->_delay = delay;
    return entry;
}

TrackEntry* AnimationState::setEmptyAnimation(size_t trackIndex, float mixDuration) {
    TrackEntry* entry = setAnimation(trackIndex, _emptyAnimation, false);
    if (entry == nullptr) return nullptr;
    entry->_mixDuration = mixDuration;
    // Once the mix has played and nothing is left mixing out, update ends the entry and the track
    // is empty.
    entry->_trackEnd = mixDuration;
    return entry;
}

TrackEntry* AnimationState::addEmptyAnimation(size_t trackIndex, float mixDuration, float delay) {
    // Starts the fade early enough to finish with the animation before it. After one of duration 2
    // that does not loop, a delay of 0, a mix of 0.3 and no mix set for the pair give 2 - 0.3 =
    // 1.7.
    if (delay <= 0) delay -= mixDuration;
    TrackEntry* entry = addAnimation(trackIndex, _emptyAnimation, false, delay);
    if (entry == nullptr) return nullptr;
    entry->_mixDuration = mixDuration;
    entry->_trackEnd = mixDuration;
    return entry;
}

void AnimationState::setEmptyAnimations(float mixDuration) {
    bool hold = _holdQueue;
    // Holds delivery until all tracks are changed, so no listener sees half of them. The former
    // value is put back, so that a hold already in force outside survives.
    _holdQueue = true;
    for (size_t i = 0; i < _tracks.size(); ++i)
        if (_tracks[i] != nullptr) setEmptyAnimation(i, mixDuration);
    _holdQueue = hold;
    drain();
}

// Ends everything on the track at once without mixing. The pose stays as it is, since the skeleton
// is not touched.
void AnimationState::clearTrack(size_t trackIndex) {
    if (trackIndex >= _tracks.size()) return;
    TrackEntry* current = _tracks[trackIndex];
    if (current == nullptr) return;
    enqueue(EventType_End, current);
    disposeNext(current);
    for (TrackEntry* entry = current; entry->_mixingFrom != nullptr;) {
        TrackEntry* from = entry->_mixingFrom;
        enqueue(EventType_End, from);
        entry->_mixingFrom = nullptr;
        entry->_mixingTo = nullptr;
        entry = from;
    }
    _tracks[trackIndex] = nullptr;
    drain();
}

void AnimationState::clearTracks() {
    bool hold = _holdQueue;
    // Without the hold, a listener could start an animation on a track already passed, and the
    // clear below would drop its entry with no end event.
    _holdQueue = true;
    for (size_t i = 0; i < _tracks.size(); ++i) clearTrack(i);
    _tracks.clear();
    _holdQueue = hold;
    drain();
}

// Entries that were waiting have not started, so they get a dispose without an end. They keep
// their own next links, which this walk relies on.
void AnimationState::disposeNext(TrackEntry* entry) {
    for (TrackEntry* next = entry->_next; next != nullptr; next = next->_next) enqueue(EventType_Dispose, next);
    entry->_next = nullptr;
}

void AnimationState::computeMixingModes() {
    _animationsChanged = false;
    // Claims are made from track 0 upwards and, within a track, from the oldest outgoing entry to
    // the current one. This is the order of apply, so the first to claim a property is the first
    // to pose it.
    _propertyIds.clear();
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* entry = _tracks[i];
        if (entry == nullptr) continue;
        while (entry->_mixingFrom != nullptr) entry = entry->_mixingFrom;
        for (; entry != nullptr; entry = entry->_mixingTo)
            // An additive entry mixing out claims nothing.
            if (entry->_mixingTo == nullptr || entry->_mixBlend != MixBlend_Add) computeHold(entry);
    }
}

// Returns true for the first claim of an id since the list was cleared. The list is kept sorted
// for the binary search: claiming 7 in 2, 5, 9 finds place 2, grows the list by one, moves 9 up
// and writes 7 there.
bool AnimationState::claimProperty(int id) {
    size_t low = 0, high = _propertyIds.size();
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (_propertyIds[mid] < id) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low < _propertyIds.size() && _propertyIds[low] == id) return false;
    _propertyIds.add(id);
    for (size_t i = _propertyIds.size() - 1; i > low; --i) _propertyIds[i] = _propertyIds[i - 1];
    _propertyIds[low] = id;
    return true;
}

// Sets a mode for each timeline of one entry. The entries applied before it must have made their
// claims already, as the result depends on what is taken.
void AnimationState::computeHold(TrackEntry* entry) {
    TrackEntry* to = entry->_mixingTo;
    Vector<Timeline*>& timelines = entry->_animation->getTimelines();
    size_t count = timelines.size();
    entry->_timelineMode.setSize(count, First);
    entry->_timelineHoldMix.setSize(count, nullptr);
    if (to != nullptr && to->_holdPrevious) {
        for (size_t i = 0; i < count; ++i)
            entry->_timelineMode[i] = claimProperty(timelines[i]->getPropertyId()) ? HoldFirst : HoldSubsequent;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        Timeline* timeline = timelines[i];
        int id = timeline->getPropertyId();
        entry->_timelineHoldMix[i] = nullptr;
        if (!claimProperty(id)) {
            entry->_timelineMode[i] = Subsequent;
        } else if (to == nullptr || dynamic_cast<AttachmentTimeline*>(timeline) != nullptr ||
                   dynamic_cast<DrawOrderTimeline*>(timeline) != nullptr ||
                   dynamic_cast<EventTimeline*>(timeline) != nullptr || !to->_animation->hasTimeline(id)) {
            entry->_timelineMode[i] = First;
        } else {
            // Held; fading as the first later entry that does not key it
            // mixes in, when that entry mixes over some time.
            entry->_timelineMode[i] = HoldFirst;
            for (TrackEntry* next = to->_mixingTo; next != nullptr; next = next->_mixingTo) {
                if (next->_animation->hasTimeline(id)) continue;
                if (next->_mixDuration > 0) {
                    entry->_timelineMode[i] = HoldMix;
                    entry->_timelineHoldMix[i] = next;
                }
                break;
            }
        }
    }
}

// Only records the event. A start or an end also changes who keys what, so it asks for new mixing
// modes at the next apply.
void AnimationState::enqueue(EventType type, TrackEntry* entry, Event* event) {
    _queue.add({type, entry, event});
    if (type == EventType_Start || type == EventType_End) _animationsChanged = true;
}

// Delivers the queued events in order. Listeners may call back into the
// state: what they raise is queued behind and delivered by this same loop,
// never by a nested one.
void AnimationState::drain() {
    if (_draining || _queueDisabled || _holdQueue) return;
    _draining = true;
    size_t delivered = 0;
    for (; delivered < _queue.size() && !_queueDisabled; ++delivered) {
        // Copied, because a listener may queue more events and the queue may move in memory as it
        // grows.
        QueueItem item = _queue[delivered];
        TrackEntry* entry = item.entry;
        EventType type = item.type;
        if (entry->_listener != nullptr) entry->_listener(this, type, entry, item.event);
        if (_listener != nullptr) _listener(this, type, entry, item.event);
        if (type == EventType_End) {
            // An end is followed at once by the entry's dispose.
            if (entry->_listener != nullptr) entry->_listener(this, EventType_Dispose, entry, nullptr);
            if (_listener != nullptr) _listener(this, EventType_Dispose, entry, nullptr);
        }
        // Freed after the listeners have heard of it. From here newEntry may hand the entry out
        // again for another animation, so a pointer kept beyond the dispose event no longer means
        // the same playback.
        if (type == EventType_End || type == EventType_Dispose) _freeEntries.add(entry);
    }
    if (delivered == _queue.size()) {
        _queue.clear();
    } else {
        // Disabled by a listener: keep the rest for later.
        size_t remaining = _queue.size() - delivered;
        for (size_t i = 0; i < remaining; ++i) _queue[i] = _queue[delivered + i];
        _queue.setSize(remaining, QueueItem());
    }
    _draining = false;
}

} // namespace spine
