/*
 * Plays one animation on an armature by turning elapsed time into key-frame samples and writing
 * them to bones, slots and IK constraints. A TimelineState is a reader over one timeline of the
 * shared binary arrays; an AnimationState borrows such readers from the object pool, points them
 * at their targets and samples them. One advance runs in a fixed order: fade, playhead time,
 * rebuilding of stale timelines, events, then bones, slots and constraints. States that play
 * together meet in the blend fields of the bones, so they have to be advanced from the highest
 * layer down. A state must be initialised before it is advanced, and cleared before it can be
 * initialised again.
 */
#include "engine/dragonbones/runtime/animation/AnimationState.h"

#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Constraint.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/runtime/model/AnimationConfig.h"
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/UserData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dragonBones {

namespace {

// Reaches a key frame that lies exactly at the end of the last play.
constexpr float kPastEnd = 0.000001f;

// Reads a 16-bit value as unsigned, for offsets above 32767 that sit in signed arrays: -1 gives
// 65535, because the unsigned addition wraps around.
unsigned int offset16(int16_t value) { return value < 0 ? unsigned(value) + 65536u : unsigned(value); }

// Gives 0 when there is no armature data or no positive rate. TimelineState::sample then places
// every time on frame 0, and _bufferFrameEvents tests for it before dividing.
float frameRateOf(const AnimationData* animation) {
    const ArmatureData* armature = animation != nullptr ? animation->parent : nullptr;
    return armature != nullptr && armature->frameRate > 0 ? float(armature->frameRate) : 0.0f;
}

// Progress is not limited here, so callers pass a value from 0 to 1.
float lerp(float from, float to, float progress) { return from + (to - from) * progress; }

// The slot's colour moved toward `target` by `fade` (all the way at 1).
void fadeColor(Slot& slot, const ColorTransform& target, float fade) {
    // The start is the slot's present colour, not a remembered one, so repeated calls close in on
    // the target: alpha 1 toward 0 at 0.25 gives 0.75, and the next call starts from 0.75.
    const ColorTransform& now = slot.getColorTransform();
    ColorTransform color;
    color.alphaMultiplier = lerp(now.alphaMultiplier, target.alphaMultiplier, fade);
    color.redMultiplier = lerp(now.redMultiplier, target.redMultiplier, fade);
    color.greenMultiplier = lerp(now.greenMultiplier, target.greenMultiplier, fade);
    color.blueMultiplier = lerp(now.blueMultiplier, target.blueMultiplier, fade);
    // The cast drops the fraction: from 0 toward 10 at 0.25 the offset becomes 2, not 2.5. At 1
    // the target is reached exactly.
    color.alphaOffset = int(lerp(float(now.alphaOffset), float(target.alphaOffset), fade));
    color.redOffset = int(lerp(float(now.redOffset), float(target.redOffset), fade));
    color.greenOffset = int(lerp(float(now.greenOffset), float(target.greenOffset), fade));
    color.blueOffset = int(lerp(float(now.blueOffset), float(target.blueOffset), fade));
    slot._setColor(color);
}

} // namespace

// ---------------------------------------------------------------------------
// TimelineState

void TimelineState::init(TimelineType timelineType, const TimelineData* data, const AnimationData* animation,
                         const DragonBonesData* dragonBonesData) {
    type = timelineType;
    timelineData = data;
    _animation = animation;
    _data = dragonBonesData;
    // With -1 the first sample counts as a change, so a fresh timeline applies its key frame even
    // when that is number 0.
    keyFrameIndex = -1;
    // The header has to fit in the array before it is read. On failure keyFrameCount is 0, sample
    // returns at once and keyFrameIndex stays -1, which is what callers test before they use a
    // value.
    if (data == nullptr || dragonBonesData == nullptr || dragonBonesData->timelineArray == nullptr ||
        data->offset + BinaryOffset::TimelineFrameOffset > dragonBonesData->timelineArrayLength) {
        keyFrameCount = 0;
        return;
    }
    const uint16_t* header = dragonBonesData->timelineArray + data->offset;
    _header = data->offset;
    keyFrameCount = header[BinaryOffset::TimelineKeyFrameCount];
    // Key-frame offsets past the array are not read.
    if (_header + BinaryOffset::TimelineFrameOffset + keyFrameCount > dragonBonesData->timelineArrayLength) {
        keyFrameCount = 0;
    }
    _valueCount = header[BinaryOffset::TimelineFrameValueCount];
    _valueOffset = header[BinaryOffset::TimelineFrameValueOffset];
    // Scale and offset are stored in hundredths, so 150 means 1.5. A stored scale of 0 becomes 1,
    // so the timeline's own time does not stand still.
    const float scale = float(header[BinaryOffset::TimelineScale]) / 100.0f;
    _scale = scale > 0.0f ? scale : 1.0f;
    _offset = float(header[BinaryOffset::TimelineOffset]) / 100.0f;
}

// Finds the record in two steps: the timeline lists an index per key frame, and that index counts
// from the animation's own start in the frame array. The key frame must be below keyFrameCount,
// which init has checked against the array. The bound here covers the first element of the record;
// readers of longer lists, such as _bufferFrameEvents, check the end of the list themselves.
const int16_t* TimelineState::frameRecord(unsigned int keyFrame) const {
    const unsigned int index = _data->timelineArray[_header + BinaryOffset::TimelineFrameOffset + keyFrame];
    const std::size_t at = std::size_t(_animation->frameOffset) + index;
    return at < _data->frameArrayLength ? _data->frameArray + at : nullptr;
}

// In frames from the start of the animation. A missing record or a negative position counts as 0,
// so the result can be used in unsigned arithmetic.
unsigned int TimelineState::framePosition(unsigned int keyFrame) const {
    const int16_t* record = frameRecord(keyFrame);
    return record != nullptr ? unsigned(std::max<int16_t>(record[BinaryOffset::FramePosition], 0)) : 0;
}

// Key frames lie side by side with _valueCount floats each: with 2 values per key frame, key frame
// 3 starts 6 floats after the timeline's first. Null unless the whole group fits in the array.
const float* TimelineState::floatValues(unsigned int keyFrame) const {
    const std::size_t at =
        std::size_t(_animation->frameFloatOffset) + _valueOffset + std::size_t(keyFrame) * _valueCount;
    return at + _valueCount <= _data->frameFloatArrayLength ? _data->frameFloatArray + at : nullptr;
}

// Same layout as floatValues, but in the integer array and from the animation's integer offset.
const int16_t* TimelineState::intValues(unsigned int keyFrame) const {
    const std::size_t at = std::size_t(_animation->frameIntOffset) + _valueOffset + std::size_t(keyFrame) * _valueCount;
    return at + _valueCount <= _data->frameIntArrayLength ? _data->frameIntArray + at : nullptr;
}

// Turns the place between two key frames into an eased progress. `length` is the distance to the
// next key frame in frames; 0 would divide by zero and gives 0.
float TimelineState::_tweenProgress(unsigned int keyFrame, float frame, unsigned int length) const {
    const int16_t* record = frameRecord(keyFrame);
    if (record == nullptr || length == 0) return 0.0f;
    const auto tween = static_cast<TweenType>(record[BinaryOffset::FrameTweenType]);
    // Without a tween the value is held until the next key frame takes over.
    if (tween == TweenType::None) return 0.0f;
    float progress = (frame - float(record[BinaryOffset::FramePosition])) / float(length);
    progress = std::max(0.0f, std::min(1.0f, progress));
    // For the quad tweens this field is a strength in hundredths, where 0 leaves the progress
    // linear and 1 applies the full easing. For a curve the same field is the number of samples.
    const float strength = float(record[BinaryOffset::FrameTweenEasingOrCurveSampleCount]) / 100.0f;
    switch (tween) {
        // The easing is mixed in by strength: progress 0.5 gives 0.25 at strength 1 and 0.375 at
        // strength 0.5.
        case TweenType::QuadIn: return progress + (progress * progress - progress) * strength;
        case TweenType::QuadOut: return progress + (1.0f - (1.0f - progress) * (1.0f - progress) - progress) * strength;
        case TweenType::QuadInOut:
            return progress + ((1.0f - std::cos(Transform::PI * progress)) / 2.0f - progress) * strength;
        case TweenType::Curve: {
            // Linear through 0, the samples and 1.
            const int count = std::max<int16_t>(record[BinaryOffset::FrameTweenEasingOrCurveSampleCount], 0);
            // The samples follow the record directly, so their place in the whole array is worked
            // out to make sure the last one still lies inside it. Otherwise the tween falls back
            // to linear.
            const std::size_t first = std::size_t(record - _data->frameArray) + BinaryOffset::FrameCurveSamples;
            if (count == 0 || first + std::size_t(count) > _data->frameArrayLength) return progress;
            // The samples cut the range into count + 1 equal segments. With 3 samples, progress
            // 0.6 gives 2.4: segment 2, 40 percent of the way from the second sample to the third.
            const float at = progress * float(count + 1);
            // At progress 1 the product is count + 1, one segment too far. Held at the last
            // segment, the remainder becomes 1 and the result is the end value 1.
            const int segment = std::min(int(at), count);
            const auto sample = [&](int i) {
                if (i <= 0) return 0.0f;
                if (i > count) return 1.0f;
                // Samples are stored in ten-thousandths, so 2500 is 0.25.
                return float(record[BinaryOffset::FrameCurveSamples + i - 1]) / 10000.0f;
            };
            return lerp(sample(segment), sample(segment + 1), at - float(segment));
        }
        default: return progress;
    }
}

// Moves the timeline to a time in seconds: sets the current key frame, the one it tweens toward
// (-1 for none) and the progress between them. Returns whether the key frame differs from the
// previous call, which display and z-order use to act once per key frame. `finalPlay` stops the
// last key frame from tweening back to the first.
bool TimelineState::sample(float time, bool finalPlay) {
    if (keyFrameCount == 0) return false;
    const unsigned int frameCount = _animation->frameCount;
    const float frameRate = frameRateOf(_animation);
    const float frame = std::isfinite(time) ? std::max(0.0f, time * frameRate) : 0.0f;
    unsigned int index = 0;
    // The table holds a key-frame number per whole frame, so no search is needed. A negative
    // offset means there is no table, and key frame 0 stays in use.
    if (timelineData->frameIndicesOffset >= 0 && frameCount > 0) {
        const unsigned int at = std::min(unsigned(frame), frameCount);
        const std::size_t entry = std::size_t(timelineData->frameIndicesOffset) + at;
        const auto& indices = _data->frameIndices;
        // The number from the table is held inside the timeline's own range before it is used as
        // an index.
        if (entry < indices.size()) index = std::min(indices[entry], keyFrameCount - 1);
    }
    const bool changed = int(index) != keyFrameIndex;
    keyFrameIndex = int(index);
    nextKeyFrameIndex = -1;
    progress = 0.0f;
    if (!isTweenedTimeline(type)) return changed;
    const unsigned int position = framePosition(index);
    // The last key frame spans the rest of the animation. With key frames at 0 and 6 of 10 frames,
    // frame 8 on a loop is (8 - 6) / (10 - 6) = 0.5 of the way back to the first.
    unsigned int nextPosition = frameCount;
    if (index + 1 < keyFrameCount) {
        nextKeyFrameIndex = int(index + 1);
        nextPosition = framePosition(index + 1);
    } else if (!finalPlay && keyFrameCount > 1) {
        // The last key frame leads back into the first on a loop.
        nextKeyFrameIndex = 0;
    }
    // A next key frame that is not later leaves no span to tween over, and the unsigned
    // subtraction below would wrap. The current value is held instead.
    if (nextKeyFrameIndex < 0 || nextPosition <= position) {
        nextKeyFrameIndex = -1;
        return changed;
    }
    progress = _tweenProgress(index, frame, nextPosition - position);
    return changed;
}

// Makes a pooled timeline blank again. init does not touch bone, slot or constraint, so without
// this a reused timeline would keep its former target.
void TimelineState::_onClear() {
    type = TimelineType::Action;
    timelineData = nullptr;
    bone = nullptr;
    slot = nullptr;
    constraint = nullptr;
    keyFrameCount = 0;
    keyFrameIndex = -1;
    progress = 0.0f;
    nextKeyFrameIndex = -1;
    _data = nullptr;
    _animation = nullptr;
    _header = 0;
    _valueCount = 0;
    _valueOffset = 0;
    _scale = 1.0f;
    _offset = 0.0f;
}

// ---------------------------------------------------------------------------
// AnimationState

void AnimationState::init(Armature* armature, AnimationData* animationData, AnimationConfig* animationConfig) {
    // A second init is ignored while an armature is set; _onClear drops it and so makes the state
    // usable again.
    if (_armature != nullptr || armature == nullptr || animationData == nullptr || animationConfig == nullptr) return;
    const AnimationConfig& config = *animationConfig;
    _armature = armature;
    _animationData = animationData;
    name = config.name.empty() ? config.animation : config.name;
    actionEnabled = config.actionEnabled;
    additiveBlending = config.additiveBlending;
    displayControl = config.displayControl;
    resetToPose = config.resetToPose;
    // Zero stands for endless play, so negative counts become 0 as well.
    playTimes = config.playTimes > 0 ? unsigned(config.playTimes) : 0u;
    layer = config.layer;
    timeScale = std::isfinite(config.timeScale) && config.timeScale > -100.0f ? config.timeScale : 1.0f;
    weight = std::isfinite(config.weight) ? config.weight : 1.0f;
    autoFadeOutTime = config.autoFadeOutTime;
    fadeTotalTime = std::isfinite(config.fadeInTime) && config.fadeInTime > 0.0f ? config.fadeInTime : 0.0f;
    group = config.group;
    _pauseFadeOut = config.pauseFadeOut;
    _boneMask = config.boneMask;
    _position = std::isfinite(config.position) ? config.position : 0.0f;
    const float whole = std::isfinite(animationData->duration) ? animationData->duration : 0.0f;
    // Without a duration of its own the state plays from its start position to the end: 2 seconds
    // from position 0.5 leave 1.5.
    _duration = config.duration > 0.0f ? config.duration : whole - _position;
    // A start position at or past the end leaves nothing, and then the full length is used. The
    // negated test also catches a duration that is not a number.
    if (!(_duration > 0.0f)) _duration = std::max(whole, 0.0f);
    // Two bits: 2 is the play switch, 1 is the fade's permission, and time runs only at 3. With
    // pauseFadeIn the state starts at 2 and gets the other bit when the fade-in completes.
    _playheadState = config.pauseFadeIn ? 2 : 3;
    // _fadeState is -1 while fading in, 0 when steady and 1 while fading out. _subFadeState is -1
    // before the fade's first step, 0 while it runs and 1 when it is done.
    _fadeState = -1;
    _subFadeState = -1;
    _fadeTime = 0.0f;
    _fadeProgress = 0.0f;
    // The sign of _time selects the direction in _updatePlayhead. Starting just below zero makes a
    // backward play begin at the end of its range, where plain 0 would be read as the forward
    // start.
    _time = timeScale < 0.0f ? -kPastEnd : 0.0f;
    _timelineDirty = true;
}

// The bone entries are index ranges into _boneTimelines, so both have to be emptied together. The
// single pointers are set to null, which makes a repeated call harmless.
void AnimationState::_returnTimelines() {
    for (TimelineState* timeline : _boneTimelines) timeline->returnToPool();
    for (TimelineState* timeline : _slotTimelines) timeline->returnToPool();
    for (TimelineState* timeline : _constraintTimelines) timeline->returnToPool();
    _boneTimelines.clear();
    _slotTimelines.clear();
    _constraintTimelines.clear();
    _bones.clear();
    _poseSlots.clear();
    if (_actionTimeline != nullptr) _actionTimeline->returnToPool();
    if (_zOrderTimeline != nullptr) _zOrderTimeline->returnToPool();
    _actionTimeline = nullptr;
    _zOrderTimeline = nullptr;
}

// Appends the timeline without a target; the caller sets the bone, slot or constraint on the last
// list element right after.
void AnimationState::_addTimeline(std::vector<TimelineState*>& list, TimelineType type, const TimelineData* data) {
    const ArmatureData* armatureData = _animationData->parent;
    const DragonBonesData* dragonBonesData = armatureData != nullptr ? armatureData->parent : nullptr;
    auto* timeline = BaseObject::borrowObject<TimelineState>();
    timeline->init(type, data, _animationData, dragonBonesData);
    list.push_back(timeline);
}

// Rebuilds the lists from the animation data, on the first advance and after a change of the bone
// mask. The new timelines have no current key frame, so displays and z-order are applied again.
// _actionKeyFrame belongs to the state and survives, so key-frame events already sent are not
// repeated.
void AnimationState::_updateTimelines() {
    _returnTimelines();
    const ArmatureData* armatureData = _animationData->parent;
    const DragonBonesData* dragonBonesData = armatureData != nullptr ? armatureData->parent : nullptr;
    if (dragonBonesData == nullptr) return;
    if (const TimelineData* data = _animationData->actionTimeline) {
        _actionTimeline = BaseObject::borrowObject<TimelineState>();
        _actionTimeline->init(TimelineType::Action, data, _animationData, dragonBonesData);
    }
    if (const TimelineData* data = _animationData->zOrderTimeline) {
        _zOrderTimeline = BaseObject::borrowObject<TimelineState>();
        _zOrderTimeline->init(TimelineType::ZOrder, data, _animationData, dragonBonesData);
    }
    for (Bone* bone : _armature->getBones()) {
        if (!_isBoneIncluded(bone->getName())) continue;
        const std::vector<TimelineData*>* timelines = _animationData->getBoneTimelines(bone->getName());
        // The timelines of one bone end up next to each other, so a start and a count describe
        // them. Indices stay valid while the vector grows.
        const auto first = unsigned(_boneTimelines.size());
        if (timelines != nullptr) {
            for (const TimelineData* data : *timelines) {
                _addTimeline(_boneTimelines, data->type, data);
                _boneTimelines.back()->bone = bone;
            }
        }
        const auto count = unsigned(_boneTimelines.size()) - first;
        // A bone without timelines returns to its setup pose while fading in.
        if (count > 0 || resetToPose) _bones.push_back(BoneEntry{bone, first, count, Transform()});
    }
    for (Slot* slot : _armature->getSlots()) {
        const Bone* parent = slot->getParent();
        // A slot follows the mask of its parent bone; one without a parent is not masked.
        if (parent != nullptr && !_isBoneIncluded(parent->getName())) continue;
        const std::vector<TimelineData*>* timelines = _animationData->getSlotTimelines(slot->getName());
        if (timelines == nullptr || timelines->empty()) {
            // These slots go back to their setup look during the fade-in, as the bones without
            // timelines do.
            if (resetToPose) _poseSlots.push_back(slot);
            continue;
        }
        for (const TimelineData* data : *timelines) {
            _addTimeline(_slotTimelines, data->type, data);
            _slotTimelines.back()->slot = slot;
        }
    }
    // Constraints are matched by the name in their data, and the bone mask does not apply to them.
    for (Constraint* constraint : _armature->getConstraints()) {
        const ConstraintData* data = constraint->getConstraintData();
        if (data == nullptr) continue;
        const std::vector<TimelineData*>* timelines = _animationData->getConstraintTimelines(data->name);
        if (timelines == nullptr) continue;
        for (const TimelineData* timeline : *timelines) {
            _addTimeline(_constraintTimelines, timeline->type, timeline);
            _constraintTimelines.back()->constraint = constraint;
        }
    }
}

// Skips creating an event when nobody listens for its type. Otherwise the event goes into the
// armature's buffer, which keeps its order relative to the key-frame events.
void AnimationState::_bufferStateEvent(const char* type) {
    if (!_armature->_hasEventListener(type)) return;
    auto* event = BaseObject::borrowObject<EventObject>();
    event->type = type;
    event->armature = _armature;
    event->animationState = this;
    _armature->_bufferEvent(event);
}

void AnimationState::_advanceFadeTime(float passedTime) {
    const bool fadingOut = _fadeState > 0;
    // The start event belongs to the first step of a fade, so a fade of zero length still reports
    // its start before its end.
    if (_subFadeState < 0) {
        _subFadeState = 0;
        _bufferStateEvent(fadingOut ? EventObject::FADE_OUT : EventObject::FADE_IN);
    }
    _fadeTime += passedTime;
    // Written as a negation so that a total time of 0 completes at once and the division below is
    // not reached. With a total of 0.4, time 0.1 gives progress 0.25 on the way in and 0.75 on the
    // way out.
    if (!(_fadeTime < fadeTotalTime)) {
        _subFadeState = 1;
        _fadeProgress = fadingOut ? 0.0f : 1.0f;
    } else if (_fadeTime > 0.0f) {
        const float part = _fadeTime / fadeTotalTime;
        _fadeProgress = fadingOut ? 1.0f - part : part;
    } else {
        _fadeProgress = fadingOut ? 1.0f : 0.0f;
    }
    if (_subFadeState > 0) {
        _bufferStateEvent(fadingOut ? EventObject::FADE_OUT_COMPLETE : EventObject::FADE_IN_COMPLETE);
        // A finished fade-in sets both fade states to 0, so advanceTime stops calling this method.
        // A finished fade-out keeps both at 1 with progress 0, which leaves the bones alone.
        if (!fadingOut) {
            _playheadState |= 1;
            _fadeState = 0;
            _subFadeState = 0;
        }
    }
}

// Starts a fade-out or shortens a running one. A negative or non-finite time means at once, which
// takes effect on the next advance.
void AnimationState::fadeOut(float fadeOutTime, bool pausePlayhead) {
    if (!std::isfinite(fadeOutTime) || fadeOutTime < 0.0f) fadeOutTime = 0.0f;
    // Takes away the fade's permission bit and keeps the play switch, so time stands still during
    // the fade.
    if (pausePlayhead) _playheadState &= 2;
    if (_fadeState > 0) {
        // Already fading out: a longer fade than what is left changes nothing.
        if (fadeOutTime > fadeTotalTime - _fadeTime) return;
    } else {
        _fadeState = 1;
        _subFadeState = -1;
        // Marks a fade with nothing to show or no time to run. The tiny value makes the total
        // below 0, so there is no division by zero and the next step completes the fade.
        if (fadeOutTime <= 0.0f || _fadeProgress <= 0.0f) _fadeProgress = 0.000001f;
    }
    // From here on advanceTime leaves slots and z-order alone, so they are free for the states
    // that take over.
    displayControl = false;
    // A fade can start from a partial progress, so the total is stretched until the rest lasts
    // fadeOutTime. From progress 0.5 with 1 second: total 2, elapsed 1, so 1 second remains and
    // the progress goes on from 0.5 without a jump.
    fadeTotalTime = _fadeProgress > 0.000001f ? fadeOutTime / _fadeProgress : 0.0f;
    _fadeTime = fadeTotalTime * (1.0f - _fadeProgress);
}

// True during the last play and after it: with playTimes 2, once one play has been counted.
// Endless play gives false, so its last key frame keeps tweening into the first.
bool AnimationState::_finalPlay() const { return _completed || (playTimes > 0 && _currentPlayTimes + 1 >= playTimes); }

// Queues the actions of one key frame. Element 1 of the record is their number, and their indices
// into the armature's action list follow from element 2.
void AnimationState::_bufferFrameEvents(unsigned int keyFrame) {
    const int16_t* record = _actionTimeline->frameRecord(keyFrame);
    const ArmatureData* armatureData = _animationData->parent;
    if (record == nullptr || armatureData == nullptr) return;
    const DragonBonesData* data = _actionTimeline->dragonBonesData();
    const std::size_t at = std::size_t(record - data->frameArray);
    const int count = std::max<int16_t>(record[1], 0);
    if (at + 2 + std::size_t(count) > data->frameArrayLength) return;
    const float frameRate = frameRateOf(_animationData);
    // Events carry the time of their key frame, not of the playhead, so a long step that crosses
    // several still reports where each lies.
    const float time = frameRate > 0.0f ? float(record[BinaryOffset::FramePosition]) / frameRate : 0.0f;
    for (int i = 0; i < count; ++i) {
        const int index = record[2 + i];
        if (index < 0 || std::size_t(index) >= armatureData->actions.size()) continue;
        const ActionData* action = armatureData->actions[std::size_t(index)];
        // Play actions go to the armature's action queue, whether or not anyone listens, and not
        // to the event buffer.
        if (action->type == ActionType::Play) {
            auto* queued = BaseObject::borrowObject<EventObject>();
            EventObject::actionDataToInstance(action, queued, _armature);
            queued->type.clear();
            queued->time = time;
            queued->animationState = this;
            _armature->_bufferAction(queued, true);
            continue;
        }
        const char* type = action->type == ActionType::Sound ? EventObject::SOUND_EVENT : EventObject::FRAME_EVENT;
        // Sound events are made whether or not anyone listens.
        if (action->type != ActionType::Sound && !_armature->_hasEventListener(type)) continue;
        auto* event = BaseObject::borrowObject<EventObject>();
        EventObject::actionDataToInstance(action, event, _armature);
        event->time = time;
        event->animationState = this;
        _armature->_bufferEvent(event);
    }
}

// Both ends are included. The range is cut to the existing key frames, so callers may pass -1 or
// an empty range and nothing happens.
void AnimationState::_crossKeyFrames(int from, int to) {
    if (_actionTimeline == nullptr || !actionEnabled) return;
    const int last = int(_actionTimeline->keyFrameCount) - 1;
    for (int keyFrame = std::max(from, 0); keyFrame <= std::min(to, last); ++keyFrame) {
        _bufferFrameEvents(unsigned(keyFrame));
    }
}

// Derives the play count, the completion flag and the local time from _time alone, then compares
// them with the previous values to find the events. A jump by setCurrentTime therefore needs no
// other bookkeeping.
void AnimationState::_updatePlayhead() {
    const unsigned int previousPlayTimes = _currentPlayTimes;
    const bool wasCompleted = _completed;
    const bool firstUpdate = !_started;
    const float duration = _duration;
    if (!(duration > 0.0f) || !std::isfinite(duration)) {
        // Nothing to play through: done at once.
        _completed = playTimes > 0;
        _currentPlayTimes = playTimes;
        _currentTime = _position;
    } else if (playTimes > 0 && std::fabs(_time) >= float(playTimes) * duration) {
        _completed = true;
        _currentPlayTimes = playTimes;
        _currentTime = _position + (_time >= 0.0f ? duration + kPastEnd : 0.0f);
    } else {
        // Cleared again in case the time was set back after completion.
        _completed = false;
        const float elapsed = std::fabs(_time);
        // A huge or infinite time saturates: past the range the cast is undefined.
        const float plays = elapsed / duration;
        _currentPlayTimes = plays >= 4294967295.0f ? std::numeric_limits<unsigned>::max()
                            : plays > 0.0f         ? unsigned(plays)
                                                   : 0u;
        // The remainder is the place in the current play, mirrored for backward play. With a
        // duration of 2, time 4.5 gives 2 finished plays and 0.5, while -4.5 gives 1.5.
        float local = std::fmod(elapsed, duration);
        if (_time < 0.0f) local = duration - local;
        _currentTime = _position + local;
    }
    if (firstUpdate) {
        _started = true;
        _bufferStateEvent(EventObject::START);
    }
    int keyFrame = -1;
    if (_actionTimeline != nullptr) {
        // Just the key-frame number is needed here, not a tween, so the play counts as final.
        _actionTimeline->sample(_currentTime, true);
        keyFrame = _actionTimeline->keyFrameIndex;
    }
    const bool looped = _currentPlayTimes != previousPlayTimes && !_completed;
    const bool completedNow = _completed && !wasCompleted;
    const int previousKeyFrame = _actionKeyFrame;
    _actionKeyFrame = keyFrame;
    const bool forward = _time >= 0.0f;
    // The first update also sends the key frames before the start time, from number 0 up to the
    // current one, right after the start event.
    if (firstUpdate) {
        _crossKeyFrames(0, keyFrame);
    } else if (looped && forward) {
        // A loop first finishes the old play and then begins the new one. With key frames 0 to 4,
        // going from 3 to 1 sends 4, 0, the loop event and 1. With a single key frame the loop
        // event comes before it. A step over several plays is reported as one loop.
        const int last = _actionTimeline != nullptr ? int(_actionTimeline->keyFrameCount) - 1 : -1;
        _crossKeyFrames(previousKeyFrame + 1, last);
        if (last == 0) {
            _bufferStateEvent(EventObject::LOOP_COMPLETE);
            _crossKeyFrames(0, 0);
        } else {
            _crossKeyFrames(0, 0);
            _bufferStateEvent(EventObject::LOOP_COMPLETE);
        }
        _crossKeyFrames(1, keyFrame);
    } else if (forward && keyFrame > previousKeyFrame) {
        _crossKeyFrames(previousKeyFrame + 1, keyFrame);
    }
    if (looped && !forward) _bufferStateEvent(EventObject::LOOP_COMPLETE);
    // The last play reports its loop first and then the completion, both after its remaining key
    // frames.
    if (completedNow) {
        if (!firstUpdate || _currentPlayTimes != previousPlayTimes) _bufferStateEvent(EventObject::LOOP_COMPLETE);
        _bufferStateEvent(EventObject::COMPLETE);
    }
}

void AnimationState::advanceTime(float passedTime, float cacheFrameRate) {
    (void)cacheFrameRate;
    if (_armature == nullptr || _animationData == nullptr) return;
    // Time handed in does not run backward; backward play comes from a negative timeScale.
    if (!std::isfinite(passedTime) || passedTime < 0.0f) passedTime = 0.0f;
    // The fade uses unscaled time. It goes first because a fade-in that completes here can release
    // the playhead for this same step.
    if (_fadeState != 0 || _subFadeState != 0) _advanceFadeTime(passedTime);
    if (_playheadState == 3) {
        const float step = passedTime * timeScale;
        // A step that would overflow is dropped and the last good time is kept.
        if (std::isfinite(step) && std::isfinite(_time + step)) _time += step;
    }
    // Mask changes merely set the flag, so several in a row cost one rebuild. It has to precede
    // _updatePlayhead, which samples the action timeline.
    if (_timelineDirty) {
        _timelineDirty = false;
        _updateTimelines();
    }
    _updatePlayhead();
    const float blendWeight = weight * _fadeProgress;
    // At weight 0 the bones are not touched at all, so this state does not claim them as their
    // first writer and lower states blend as if it were absent.
    if (blendWeight != 0.0f && std::isfinite(blendWeight)) _applyBones(blendWeight);
    if (displayControl) _applySlots();
    _applyConstraints();
    // Pose timelines end with the fade-in.
    if (_fadeState == 0) {
        _poseSlots.clear();
        _bones.erase(
            std::remove_if(_bones.begin(), _bones.end(), [](const BoneEntry& entry) { return entry.count == 0; }),
            _bones.end());
    }
    // Comes last, so the final pose is still applied in this step. The fade-out changes
    // _fadeState, which keeps this from starting it again.
    if (_completed && autoFadeOutTime >= 0.0f && _fadeState == 0) fadeOut(autoFadeOutTime);
}

// Builds one transform per bone from its timelines, then mixes it into the bone's animation pose
// with the weight that higher layers left over.
void AnimationState::_applyBones(float blendWeight) {
    const float scale = _animationData->parent != nullptr ? _animationData->parent->scale : 1.0f;
    const bool finalPlay = _finalPlay();
    for (BoneEntry& entry : _bones) {
        Transform& result = entry.result;
        // A channel without a timeline stays neutral, so it adds nothing when the transform is
        // blended.
        result.identity();
        for (unsigned int i = entry.first; i < entry.first + entry.count; ++i) {
            TimelineState& timeline = *_boneTimelines[i];
            float time = _currentTime;
            // Such a timeline maps the state's running time through its own scale and offset, and
            // the result is wrapped into the animation's length.
            if (timeline.hasOwnTime() && _animationData->duration > 0.0f) {
                time = std::fmod(std::max(timeline.ownTime(_time, _animationData->duration), 0.0f),
                                 _animationData->duration);
            }
            timeline.sample(time, finalPlay);
            if (timeline.keyFrameIndex < 0) continue;
            const float* value = timeline.floatValues(unsigned(timeline.keyFrameIndex));
            if (value == nullptr) continue;
            // If the next values cannot be read, the current ones are held.
            const float* next =
                timeline.nextKeyFrameIndex >= 0 ? timeline.floatValues(unsigned(timeline.nextKeyFrameIndex)) : nullptr;
            const float progress = next != nullptr ? timeline.progress : 0.0f;
            const auto at = [&](int k) { return next != nullptr ? lerp(value[k], next[k], progress) : value[k]; };
            // Rotation differences into the first key frame take the short way.
            const bool wraps = timeline.nextKeyFrameIndex == 0;
            const auto angle = [&](int k) {
                if (next == nullptr) return value[k];
                // From 3.0 to -3.0 radians the plain difference is -6.0, almost a full turn, while
                // the short way is about 0.28. Between other key frames the difference is kept as
                // stored, so a bone can turn more than once.
                const float difference = wraps ? Transform::normalizeRadian(next[k] - value[k]) : next[k] - value[k];
                return value[k] + difference * progress;
            };
            switch (timeline.type) {
                case TimelineType::BoneTranslate:
                    // Positions are multiplied by the armature's scale; angles and scale factors
                    // do not depend on it.
                    result.x = at(0) * scale;
                    result.y = at(1) * scale;
                    break;
                case TimelineType::BoneRotate:
                    result.rotation = angle(0);
                    result.skew = angle(1);
                    break;
                case TimelineType::BoneScale:
                    result.scaleX = at(0);
                    result.scaleY = at(1);
                    break;
                // One key frame holds x, y, rotation, skew, scaleX and scaleY, in that order.
                case TimelineType::BoneAll:
                    result.x = at(0) * scale;
                    result.y = at(1) * scale;
                    result.rotation = angle(2);
                    result.skew = angle(3);
                    result.scaleX = at(4);
                    result.scaleY = at(5);
                    break;
                default: break;
            }
        }
        Bone& bone = *entry.bone;
        Transform& pose = bone.animationPose;
        float w = blendWeight;
        // The first state to reach the bone replaces its pose and records its layer and weight;
        // the states after it add to that pose. The flag is set here and has to be cleared before
        // the next round, or old poses would pile up.
        if (!bone._blendDirty) {
            bone._blendDirty = true;
            bone._blendLayer = layer;
            bone._blendLeftWeight = 1.0f;
            bone._blendLayerWeight = w;
            if (w == 1.0f) {
                pose.copyFrom(result);
            } else {
                pose.x = result.x * w;
                pose.y = result.y * w;
                pose.rotation = result.rotation * w;
                pose.skew = result.skew * w;
                // Scale is blended as a distance from 1, so a scale of 3 at weight 0.5 gives 2,
                // and weight 0 would give 1 and not 0.
                pose.scaleX = (result.scaleX - 1.0f) * w + 1.0f;
                pose.scaleY = (result.scaleY - 1.0f) * w + 1.0f;
            }
        } else {
            if (layer != bone._blendLayer) {
                // A lower layer gets what the higher ones left.
                if (bone._blendLayerWeight >= bone._blendLeftWeight) continue;
                bone._blendLeftWeight -= bone._blendLayerWeight;
                bone._blendLayerWeight = 0.0f;
                bone._blendLayer = layer;
            }
            w *= bone._blendLeftWeight;
            bone._blendLayerWeight += w;
            pose.x += result.x * w;
            pose.y += result.y * w;
            pose.rotation += result.rotation * w;
            pose.skew += result.skew * w;
            pose.scaleX += (result.scaleX - 1.0f) * w;
            pose.scaleY += (result.scaleY - 1.0f) * w;
        }
        bone._transformDirty = true;
    }
}

// An empty controller name leaves the slot open to any state; otherwise it must match this state's
// name or its non-empty group.
bool AnimationState::_slotControlled(const Slot* slot) const {
    return slot->displayController.empty() || slot->displayController == name ||
           (!group.empty() && slot->displayController == group);
}

void AnimationState::_applySlots() {
    const bool finalPlay = _finalPlay();
    // While fading, colours and deforms move toward their values by the
    // square of the fade.
    const float fade = _fadeState == 0 ? 1.0f : _fadeProgress * _fadeProgress;
    for (TimelineState* timeline : _slotTimelines) {
        Slot* slot = timeline->slot;
        if (slot == nullptr || !_slotControlled(slot)) continue;
        const bool changed = timeline->sample(_currentTime, finalPlay);
        if (timeline->keyFrameIndex < 0) continue;
        const auto keyFrame = unsigned(timeline->keyFrameIndex);
        const DragonBonesData* data = timeline->dragonBonesData();
        switch (timeline->type) {
            case TimelineType::SlotDisplay: {
                const int16_t* record = timeline->frameRecord(keyFrame);
                // Set on a change of key frame only, so a display chosen elsewhere stays until the
                // next key frame.
                if (changed && record != nullptr &&
                    std::size_t(record - data->frameArray) + 1 < data->frameArrayLength) {
                    slot->setDisplayIndex(record[1]);
                }
                break;
            }
            case TimelineType::SlotColor: {
                // A key frame stores a single offset into the shared integer array, where eight
                // numbers lie: four multipliers in percent, then four offsets. They are read as
                // floats so that two key frames can be mixed before rounding. False when the
                // offset or its eight numbers cannot be read.
                const auto colorAt = [&](int k, float out[8]) {
                    const int16_t* value = timeline->intValues(unsigned(k));
                    if (value == nullptr) return false;
                    const std::size_t record = offset16(value[0]);
                    if (record + 8 > data->intArrayLength) return false;
                    const int16_t* c = data->intArray + record;
                    for (int i = 0; i < 8; ++i) out[i] = float(c[i]);
                    return true;
                };
                float current[8];
                float next[8];
                if (!colorAt(int(keyFrame), current)) break;
                if (timeline->nextKeyFrameIndex >= 0 && colorAt(timeline->nextKeyFrameIndex, next)) {
                    for (int i = 0; i < 8; ++i) current[i] = lerp(current[i], next[i], timeline->progress);
                }
                ColorTransform target;
                target.alphaMultiplier = current[0] / 100.0f;
                target.redMultiplier = current[1] / 100.0f;
                target.greenMultiplier = current[2] / 100.0f;
                target.blueMultiplier = current[3] / 100.0f;
                target.alphaOffset = int(current[4]);
                target.redOffset = int(current[5]);
                target.greenOffset = int(current[6]);
                target.blueOffset = int(current[7]);
                fadeColor(*slot, target, fade);
                break;
            }
            case TimelineType::SlotDeform: {
                DeformVertices* deform = slot->getDeformVertices();
                if (deform == nullptr || deform->verticesData == nullptr) break;
                const TimelineData* timelineData = timeline->timelineData;
                // A deform timeline uses two header fields differently from the others: the value
                // count is the place of a deform header in the integer array, and the value offset
                // is the start of its floats. Both reads are in range, because a header that does
                // not fit leaves no key frame.
                const std::size_t headerAt =
                    std::size_t(_animationData->frameIntOffset) +
                    data->timelineArray[timelineData->offset + BinaryOffset::TimelineFrameValueCount];
                // Five header fields are read below.
                if (headerAt + 5 > data->frameIntArrayLength) break;
                const int16_t* header = data->frameIntArray + headerAt;
                // Only while the slot shows the mesh the timeline was made for.
                if (offset16(header[BinaryOffset::DeformMeshOffset]) != deform->verticesData->offset ||
                    deform->verticesData->data != data) {
                    break;
                }
                const auto count = std::size_t(std::max<int16_t>(header[BinaryOffset::DeformCount], 0));
                const auto valueCount = std::size_t(std::max<int16_t>(header[BinaryOffset::DeformValueCount], 0));
                const auto valueOffset = std::size_t(std::max<int16_t>(header[BinaryOffset::DeformValueOffset], 0));
                const std::size_t constants =
                    std::size_t(_animationData->frameFloatOffset) + offset16(header[BinaryOffset::DeformFloatOffset]);
                const std::size_t valueBase =
                    std::size_t(_animationData->frameFloatOffset) +
                    data->timelineArray[timelineData->offset + BinaryOffset::TimelineFrameValueOffset];
                // Here a key frame holds as many floats as the deform header says, so
                // TimelineState::floatValues cannot be used.
                const auto valuesOf = [&](int k) -> const float* {
                    const std::size_t at = valueBase + std::size_t(k) * valueCount;
                    return at + valueCount <= data->frameFloatArrayLength ? data->frameFloatArray + at : nullptr;
                };
                const float* current = valuesOf(int(keyFrame));
                const float* next = timeline->nextKeyFrameIndex >= 0 ? valuesOf(timeline->nextKeyFrameIndex) : nullptr;
                // The loop is held to the smaller of the two lengths, so it cannot write past the
                // slot's vertices.
                const std::size_t total = std::min(count, deform->vertices.size());
                for (std::size_t i = 0; i < total; ++i) {
                    float value = 0.0f;
                    // Key frames carry just the part of the mesh that moves. With 8 coordinates,
                    // value offset 2 and value count 4, coordinates 2 to 5 come from the key
                    // frames and the others do not vary between them.
                    if (i >= valueOffset && i - valueOffset < valueCount) {
                        if (current == nullptr) continue;
                        value = current[i - valueOffset];
                        if (next != nullptr) value = lerp(value, next[i - valueOffset], timeline->progress);
                    } else if (constants + i < data->frameFloatArrayLength) {
                        value = data->frameFloatArray[constants + i];
                    }
                    deform->vertices[i] = lerp(deform->vertices[i], value, fade);
                }
                deform->verticesDirty = true;
                break;
            }
            default: break;
        }
    }
    // Slots without timelines go back to their setup display at once, while their colour and
    // vertices move there with the fade. advanceTime empties this list when the fade-in is over.
    for (Slot* slot : _poseSlots) {
        if (!_slotControlled(slot)) continue;
        const SlotData* data = slot->getSlotData();
        if (data == nullptr) continue;
        slot->setDisplayIndex(data->displayIndex);
        fadeColor(*slot, data->color != nullptr ? *data->color : SlotData::DEFAULT_COLOR, fade);
        if (DeformVertices* deform = slot->getDeformVertices()) {
            for (float& value : deform->vertices) value = lerp(value, 0.0f, fade);
            deform->verticesDirty = true;
        }
    }
    // The order is sorted anew only when the key frame changes. This sits behind displayControl
    // with the slots, but a slot's controller name does not affect it.
    if (_zOrderTimeline != nullptr && _zOrderTimeline->sample(_currentTime, true) &&
        _zOrderTimeline->keyFrameIndex >= 0) {
        const int16_t* record = _zOrderTimeline->frameRecord(unsigned(_zOrderTimeline->keyFrameIndex));
        const DragonBonesData* data = _zOrderTimeline->dragonBonesData();
        if (record != nullptr) {
            const std::size_t at = std::size_t(record - data->frameArray);
            const auto count = unsigned(std::max<int16_t>(record[1], 0));
            // An empty list is passed on as null with a count of 0.
            if (at + 2 + count <= data->frameArrayLength)
                _armature->_sortZOrder(count > 0 ? record + 2 : nullptr, count);
        }
    }
}

// The values are set directly, so neither the state's weight nor its fade softens them, and the
// state advanced last wins. Constraints of other kinds than IK are skipped.
void AnimationState::_applyConstraints() {
    const bool finalPlay = _finalPlay();
    for (TimelineState* timeline : _constraintTimelines) {
        auto* constraint = dynamic_cast<IKConstraint*>(timeline->constraint);
        if (constraint == nullptr) continue;
        timeline->sample(_currentTime, finalPlay);
        if (timeline->keyFrameIndex < 0) continue;
        const int16_t* value = timeline->intValues(unsigned(timeline->keyFrameIndex));
        if (value == nullptr) continue;
        const int16_t* next =
            timeline->nextKeyFrameIndex >= 0 ? timeline->intValues(unsigned(timeline->nextKeyFrameIndex)) : nullptr;
        // The weight is in percent and tweens, so 80 gives 0.8. The bend direction is a switch and
        // comes from the current key frame alone.
        float ikWeight = float(value[1]) / 100.0f;
        if (next != nullptr) ikWeight = lerp(ikWeight, float(next[1]) / 100.0f, timeline->progress);
        constraint->bendPositive = value[0] != 0;
        constraint->weight = ikWeight;
        constraint->invalidUpdate();
    }
}

void AnimationState::setCurrentTime(float value) {
    if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
    // The playhead counts from the state's start position.
    _time = value - _position;
    if (_time < 0.0f) _time = 0.0f;
}

// An empty mask admits every bone, unlike containsBoneMask, which then finds none.
bool AnimationState::_isBoneIncluded(const std::string& boneName) const {
    return _boneMask.empty() || std::find(_boneMask.begin(), _boneMask.end(), boneName) != _boneMask.end();
}

bool AnimationState::containsBoneMask(const std::string& boneName) const {
    return std::find(_boneMask.begin(), _boneMask.end(), boneName) != _boneMask.end();
}

// Collects the bone's name and, if asked, those of the bones below it. The list stays empty for an
// unknown bone or without an armature, and callers take that as nothing to do.
void AnimationState::_boneSubtree(const std::string& boneName, bool recursive, std::vector<std::string>& names) const {
    const Bone* root = _armature != nullptr ? _armature->getBone(boneName) : nullptr;
    if (root == nullptr) return;
    names.push_back(boneName);
    if (!recursive) return;
    for (const Bone* bone : _armature->getBones()) {
        if (root->contains(bone)) names.push_back(bone->getName());
    }
}

// The first addition to an empty mask narrows the state from all bones to the added ones. Names
// already present are not added twice.
void AnimationState::addBoneMask(const std::string& boneName, bool recursive) {
    std::vector<std::string> names;
    _boneSubtree(boneName, recursive, names);
    for (const std::string& added : names) {
        if (!containsBoneMask(added)) _boneMask.push_back(added);
    }
    if (!names.empty()) _timelineDirty = true;
}

void AnimationState::removeBoneMask(const std::string& boneName, bool recursive) {
    std::vector<std::string> names;
    _boneSubtree(boneName, recursive, names);
    if (names.empty()) return;
    // An empty mask has no entries to remove, so the exclusion is written as a list of the others:
    // of a, b and c with c below b, removing b leaves a. Without `recursive` an empty mask stays
    // as it is.
    if (_boneMask.empty() && recursive) {
        // Every bone but that subtree.
        for (const Bone* bone : _armature->getBones()) {
            if (std::find(names.begin(), names.end(), bone->getName()) == names.end()) {
                _boneMask.push_back(bone->getName());
            }
        }
    } else {
        for (const std::string& removed : names) {
            _boneMask.erase(std::remove(_boneMask.begin(), _boneMask.end(), removed), _boneMask.end());
        }
    }
    _timelineDirty = true;
}

void AnimationState::removeAllBoneMask() {
    _boneMask.clear();
    _timelineDirty = true;
}

// Returns the timelines and restores the defaults. init does not set _started, _completed,
// _currentPlayTimes or _actionKeyFrame, so a reused state relies on this to send its start and
// key-frame events again.
void AnimationState::_onClear() {
    _returnTimelines();
    actionEnabled = true;
    additiveBlending = false;
    displayControl = true;
    resetToPose = true;
    playTimes = 1;
    layer = 0;
    timeScale = 1.0f;
    weight = 1.0f;
    autoFadeOutTime = -1.0f;
    fadeTotalTime = 0.0f;
    name.clear();
    group.clear();
    _playheadState = 0;
    _fadeState = -1;
    _subFadeState = -1;
    _fadeTime = 0.0f;
    _fadeProgress = 0.0f;
    _position = 0.0f;
    _duration = 0.0f;
    _time = 0.0f;
    _completed = false;
    _started = false;
    _timelineDirty = true;
    _pauseFadeOut = true;
    _currentPlayTimes = 0;
    _currentTime = -1.0f;
    _actionKeyFrame = -1;
    _boneMask.clear();
    _animationData = nullptr;
    _armature = nullptr;
}

} // namespace dragonBones
