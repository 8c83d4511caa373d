/*
 * Plays an armature's animations as a list of states, highest layer first. The play, goto and
 * fade-in calls fill one shared config and end in playConfig, which settles open values, fades out
 * the states being replaced, inserts a new state and starts the same animation in child armatures
 * that inherit it. advanceTime drops ended states and moves the others on by the scaled time.
 * States and config are pooled objects, marked held while in use here and unmarked before they go
 * back. init must come first: without an armature nothing plays.
 */
#include "engine/dragonbones/runtime/animation/Animation.h"

#include "engine/dragonbones/runtime/animation/AnimationState.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/AnimationConfig.h"
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

namespace {

// getLastAnimationName returns a reference, so its empty result needs storage that outlives the
// call.
const std::string kEmpty;

// Child armatures may nest; a chain this deep is taken as the end.
constexpr int kMaxInheritDepth = 64;

} // namespace

// Takes effect once: later calls are ignored until _onClear drops the armature.
void Animation::init(Armature* armature) {
    if (_armature != nullptr || armature == nullptr) return;
    _armature = armature;
    _animationConfig = BaseObject::borrowObject<AnimationConfig>();
    _animationConfig->_setHeld(true);
    if (armature->getArmatureData() != nullptr) setAnimations(armature->getArmatureData()->animations);
}

// Replaces the playable set and leaves states that are already running in the list.
void Animation::setAnimations(const std::map<std::string, AnimationData*>& value) {
    _animations = value;
    if (_armature != nullptr) {
        for (const auto& entry : _animations) _armature->_useData(entry.second);
    }
    _animationNames.clear();
    // The data's order first, then any other name.
    if (_armature != nullptr && _armature->getArmatureData() != nullptr) {
        for (const std::string& name : _armature->getArmatureData()->animationNames) {
            if (_animations.count(name) != 0) _animationNames.push_back(name);
        }
    }
    // With the data's order walk, idle and a set of idle, run, walk, the names become walk, idle,
    // run. The order matters because play falls back to the first name.
    for (const auto& entry : _animations) {
        if (std::find(_animationNames.begin(), _animationNames.end(), entry.first) == _animationNames.end()) {
            _animationNames.push_back(entry.first);
        }
    }
}

// Multiplies the time scales upward for as long as each armature inherits. With 0.5 here, 2 on the
// parent and 3 above it, the result is 1 if the parent does not inherit and 3 if it does.
float Animation::_inheritedTimeScale() const {
    float scale = timeScale;
    const Armature* armature = _armature;
    for (int depth = 0; depth < kMaxInheritDepth && armature != nullptr && armature->inheritAnimation; ++depth) {
        const Slot* parentSlot = armature->getParent();
        armature = parentSlot != nullptr ? parentSlot->getArmature() : nullptr;
        if (armature == nullptr || armature->getAnimation() == nullptr) break;
        scale *= armature->getAnimation()->timeScale;
    }
    return scale;
}

// Compacts the list in place and keeps its order, since the states must stay sorted by layer.
void Animation::_removeEnded() {
    DragonBones* dragonBones = _armature != nullptr ? _armature->getDragonBones() : nullptr;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _animationStates.size(); ++i) {
        AnimationState* state = _animationStates[i];
        if (!state->_isEnded()) {
            _animationStates[kept++] = state;
            continue;
        }
        // The state is about to be recycled, so play and getLastAnimationName must not reach it
        // any more.
        if (_lastAnimationState == state) _lastAnimationState = nullptr;
        state->_setHeld(false);
        // Events of this update may still name it: it goes back with them.
        if (dragonBones != nullptr) {
            dragonBones->bufferObject(state);
        } else {
            state->returnToPool();
        }
    }
    _animationStates.resize(kept);
}

void Animation::advanceTime(float passedTime) {
    if (_armature == nullptr) return;
    if (!std::isfinite(passedTime)) passedTime = 0.0f;
    if (passedTime < 0.0f) passedTime = -passedTime;
    // The sign is removed before scaling, so only the time scales can make time negative: -0.1 at
    // scale 2 becomes 0.2, and at scale -1 it becomes -0.1.
    passedTime *= _inheritedTimeScale();
    if (!std::isfinite(passedTime)) passedTime = 0.0f;
    _removeEnded();
    for (Bone* bone : _armature->getBones()) bone->_blendDirty = false;
    // States started by events or actions during the walk wait for the next update.
    const std::size_t count = _animationStates.size();
    for (std::size_t i = 0; i < count && i < _animationStates.size(); ++i) {
        _animationStates[i]->advanceTime(passedTime, 0.0f);
    }
}

// The list is emptied before any state is returned, so nothing running meanwhile finds a recycled
// state in it. Unlike _removeEnded, this returns the states at once instead of buffering them.
void Animation::reset() {
    std::vector<AnimationState*> states;
    states.swap(_animationStates);
    for (AnimationState* state : states) {
        state->_setHeld(false);
        state->returnToPool();
    }
    _lastAnimationState = nullptr;
}

// Stopped states stay in the list, which lets play with an empty name resume the last one.
void Animation::stop(const std::string& animationName) {
    if (animationName.empty()) {
        for (AnimationState* state : _animationStates) state->stop();
        return;
    }
    if (AnimationState* state = getState(animationName)) state->stop();
}

// Fading states stay in the list until _removeEnded finds them ended. Modes without a case here,
// such as Single, fade nothing.
void Animation::_fadeOut(const AnimationConfig& config) {
    for (AnimationState* state : _animationStates) {
        bool fade = false;
        switch (config.fadeOutMode) {
            case AnimationFadeOutMode::SameLayer: fade = state->layer == config.layer; break;
            case AnimationFadeOutMode::SameGroup: fade = state->group == config.group; break;
            case AnimationFadeOutMode::SameLayerAndGroup:
                fade = state->layer == config.layer && state->group == config.group;
                break;
            case AnimationFadeOutMode::All: fade = true; break;
            default: break;
        }
        if (fade) state->fadeOut(config.fadeOutTime, config.pauseFadeOut);
    }
}

// The settled values are written into the caller's config, so a config used twice keeps them. An
// unknown animation returns null before anything is changed.
AnimationState* Animation::playConfig(AnimationConfig* animationConfig) {
    if (animationConfig == nullptr || _armature == nullptr) return nullptr;
    AnimationConfig& config = *animationConfig;
    const auto found = _animations.find(config.animation);
    if (found == _animations.end() || found->second == nullptr) return nullptr;
    AnimationData* animationData = found->second;

    // In Single mode a state already running this animation is returned as it is, and the rest of
    // the config is ignored.
    if (config.fadeOutMode == AnimationFadeOutMode::Single) {
        for (AnimationState* state : _animationStates) {
            if (state->getAnimationData() == animationData) return state;
        }
    }
    // A negative time asks for the data's own, or for none when no state is there to blend from.
    // The fade-out then copies the settled value, so this order matters: with -1 for both and 0.3
    // in the data, both become 0.3.
    if (config.fadeInTime < 0.0f || !std::isfinite(config.fadeInTime)) {
        config.fadeInTime = _animationStates.empty() ? 0.0f : animationData->fadeInTime;
    }
    if (config.fadeOutTime < 0.0f || !std::isfinite(config.fadeOutTime)) config.fadeOutTime = config.fadeInTime;
    // Values of -100 and below mean unset; -1 is kept. A data scale of 2 gives a time scale of
    // 0.5.
    if (config.timeScale <= -100.0f || !std::isfinite(config.timeScale)) {
        config.timeScale = animationData->scale > 0.0f ? 1.0f / animationData->scale : 1.0f;
    }
    const float duration = animationData->duration;
    if (animationData->frameCount > 1 && duration > 0.0f && std::isfinite(duration)) {
        if (!std::isfinite(config.position)) config.position = 0.0f;
        if (config.position < 0.0f) {
            // A time before the start counts back from the end.
            config.position = std::fmod(config.position, duration);
            // fmod keeps the sign: -4.5 in an animation of 2 seconds leaves -0.5, and adding the
            // duration gives 1.5.
            if (config.position < 0.0f) config.position += duration;
        } else if (config.position == duration) {
            // The exact end steps back a little, because wrapping it would show the start instead.
            config.position -= 0.000001f;
        } else if (config.position > duration) {
            config.position = std::fmod(config.position, duration);
        }
        // The segment may not run past the end: from 1.5 in an animation of 2 seconds, a duration
        // of 1 is cut to 0.5.
        if (config.duration > 0.0f && config.position + config.duration > duration) {
            config.duration = duration - config.position;
        }
        if (config.playTimes < 0) config.playTimes = int(animationData->playTimes);
    } else {
        // A single frame or an unusable duration leaves nothing to move through, so it plays once
        // from the start.
        config.playTimes = 1;
        config.position = 0.0f;
        if (config.duration > 0.0f) config.duration = 0.0f;
    }
    // A segment of zero length never reaches the new state; it gets -1 instead.
    if (config.duration == 0.0f) config.duration = -1.0f;

    // Must come before the insertion below, or the new state could match the mode and fade itself
    // out.
    _fadeOut(config);

    AnimationState* state = BaseObject::borrowObject<AnimationState>();
    state->init(_armature, animationData, &config);
    state->_setHeld(true);
    // Highest layer first; after the states already on the same layer.
    auto place = std::find_if(_animationStates.begin(), _animationStates.end(),
                              [&](const AnimationState* other) { return other->layer < state->layer; });
    // Layers 2, 1, 0 with a new 1 become 2, 1, 1, 0, the new state behind the older one.
    _animationStates.insert(place, state);

    for (Slot* slot : _armature->getSlots()) {
        Armature* child = slot->getChildArmature();
        if (child == nullptr || !child->inheritAnimation || child->getAnimation() == nullptr) continue;
        Animation* childAnimation = child->getAnimation();
        // A child already running the animation is left alone, so it does not restart with its
        // parent.
        if (childAnimation->hasAnimation(config.animation) && childAnimation->getState(config.animation) == nullptr) {
            childAnimation->fadeIn(config.animation);
        }
    }
    // Without a fade-in the new state has to take effect now, so the armature is advanced by no
    // time at all.
    if (config.fadeInTime <= 0.0f) _armature->advanceTime(0.0f);
    _lastAnimationState = state;
    return state;
}

// An empty name means carry on. A last state that is neither playing nor completed resumes where
// it was; otherwise its animation starts again in a new state. With no last state, the data's
// default animation is used, then the first name, and null is returned if there is neither.
AnimationState* Animation::play(const std::string& animationName, int playTimes) {
    if (_animationConfig == nullptr) return nullptr;
    _animationConfig->clear();
    _animationConfig->resetToPose = true;
    _animationConfig->playTimes = playTimes;
    _animationConfig->fadeInTime = 0.0f;
    _animationConfig->animation = animationName;
    if (!animationName.empty()) return playConfig(_animationConfig);
    if (_lastAnimationState == nullptr) {
        const ArmatureData* data = _armature->getArmatureData();
        const AnimationData* defaultAnimation = data != nullptr ? data->defaultAnimation : nullptr;
        if (defaultAnimation != nullptr) {
            _animationConfig->animation = defaultAnimation->name;
        } else if (!_animationNames.empty()) {
            _animationConfig->animation = _animationNames.front();
        } else {
            return nullptr;
        }
        return playConfig(_animationConfig);
    }
    if (!_lastAnimationState->isPlaying() && !_lastAnimationState->isCompleted()) {
        _lastAnimationState->play();
        return _lastAnimationState;
    }
    _animationConfig->animation = _lastAnimationState->getAnimationData()->name;
    return playConfig(_animationConfig);
}

// Unlike play, this leaves resetToPose as clear set it, and a negative fadeInTime takes the data's
// value in playConfig.
AnimationState* Animation::fadeIn(const std::string& animationName, float fadeInTime, int playTimes, int layer,
                                  const std::string& group, int fadeOutMode) {
    if (_animationConfig == nullptr) return nullptr;
    _animationConfig->clear();
    _animationConfig->fadeOutMode = static_cast<AnimationFadeOutMode>(fadeOutMode);
    _animationConfig->playTimes = playTimes;
    _animationConfig->layer = layer;
    _animationConfig->fadeInTime = fadeInTime;
    _animationConfig->animation = animationName;
    _animationConfig->group = group;
    return playConfig(_animationConfig);
}

AnimationState* Animation::gotoAndPlayByTime(const std::string& animationName, float time, int playTimes) {
    if (_animationConfig == nullptr) return nullptr;
    _animationConfig->clear();
    _animationConfig->resetToPose = true;
    _animationConfig->playTimes = playTimes;
    _animationConfig->position = time;
    _animationConfig->fadeInTime = 0.0f;
    _animationConfig->animation = animationName;
    return playConfig(_animationConfig);
}

AnimationState* Animation::gotoAndPlayByFrame(const std::string& animationName, unsigned int frame, int playTimes) {
    const auto found = _animations.find(animationName);
    if (found == _animations.end() || found->second == nullptr) return nullptr;
    const AnimationData* data = found->second;
    // Frame 15 of 30 in 2 seconds gives 1. Frames past the last are held to the duration, which
    // playConfig then steps back from.
    const float position = data->frameCount > 0
                               ? data->duration * float(std::min(frame, data->frameCount)) / float(data->frameCount)
                               : 0.0f;
    return gotoAndPlayByTime(animationName, position, playTimes);
}

AnimationState* Animation::gotoAndPlayByProgress(const std::string& animationName, float progress, int playTimes) {
    const auto found = _animations.find(animationName);
    if (found == _animations.end() || found->second == nullptr) return nullptr;
    // Written as a negated test so that NaN also becomes 0. Progress above 1 wraps in playConfig:
    // 1.25 of 2 seconds is 2.5, which becomes 0.5.
    if (!(progress > 0.0f)) progress = 0.0f;
    return gotoAndPlayByTime(animationName, found->second->duration * progress, playTimes);
}

// The zero fade-in makes playConfig advance the armature before it returns, so the pose is applied
// before the state stops.
AnimationState* Animation::gotoAndStopByTime(const std::string& animationName, float time) {
    AnimationState* state = gotoAndPlayByTime(animationName, time, 1);
    if (state != nullptr) state->stop();
    return state;
}

AnimationState* Animation::gotoAndStopByFrame(const std::string& animationName, unsigned int frame) {
    AnimationState* state = gotoAndPlayByFrame(animationName, frame, 1);
    if (state != nullptr) state->stop();
    return state;
}

AnimationState* Animation::gotoAndStopByProgress(const std::string& animationName, float progress) {
    AnimationState* state = gotoAndPlayByProgress(animationName, progress, 1);
    if (state != nullptr) state->stop();
    return state;
}

// Searches from the back, so of several states with one name it finds the lowest layer's, and the
// newest within that layer.
AnimationState* Animation::getState(const std::string& animationName) const {
    for (auto it = _animationStates.rbegin(); it != _animationStates.rend(); ++it) {
        if ((*it)->name == animationName) return *it;
    }
    return nullptr;
}

bool Animation::hasAnimation(const std::string& animationName) const { return _animations.count(animationName) != 0; }

bool Animation::isPlaying() const {
    for (const AnimationState* state : _animationStates) {
        if (state->isPlaying()) return true;
    }
    return false;
}

bool Animation::isCompleted() const {
    // Without this test an armature that never played would count as completed.
    if (_animationStates.empty()) return false;
    for (const AnimationState* state : _animationStates) {
        if (!state->isCompleted()) return false;
    }
    return true;
}

const std::string& Animation::getLastAnimationName() const {
    return _lastAnimationState != nullptr ? _lastAnimationState->name : kEmpty;
}

// This is the same object play and fadeIn clear and refill, so pass it to playConfig before
// calling either of them.
AnimationConfig* Animation::getAnimationConfig() {
    if (_animationConfig != nullptr) _animationConfig->clear();
    return _animationConfig;
}

// Only the map of animations is emptied, its data is not freed. With the armature null, init can
// run again.
void Animation::_onClear() {
    reset();
    if (_animationConfig != nullptr) {
        _animationConfig->_setHeld(false);
        _animationConfig->returnToPool();
    }
    timeScale = 1.0f;
    _animationNames.clear();
    _animations.clear();
    _armature = nullptr;
    _animationConfig = nullptr;
    _lastAnimationState = nullptr;
}

} // namespace dragonBones
