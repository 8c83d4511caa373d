#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/geom/Transform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dragonBones {

class AnimationConfig;
class AnimationData;
class AnimationState;
class Armature;
class Bone;
class Constraint;
class DragonBonesData;
class Slot;
class TimelineData;

// Reads one timeline of an animation: which key frame holds at a time and
// how far its tween has gone.
class TimelineState : public BaseObject {
    BIND_CLASS_TYPE(TimelineState)

public:
    TimelineType type = TimelineType::Action;
    const TimelineData* timelineData = nullptr;
    Bone* bone = nullptr;
    Slot* slot = nullptr;
    Constraint* constraint = nullptr;
    unsigned int keyFrameCount = 0;
    int keyFrameIndex = -1;
    // Eased tween progress of the current key frame, 0 without tween.
    float progress = 0.0f;
    // The next key frame the current one tweens toward (-1 none).
    int nextKeyFrameIndex = -1;

    void init(TimelineType timelineType, const TimelineData* data, const AnimationData* animation,
              const DragonBonesData* dragonBonesData);
    // Samples at `time` (seconds in the animation); `finalPlay` holds the
    // last key frame without tween. True when the key frame changed.
    bool sample(float time, bool finalPlay);
    // Whether the timeline keeps its own time (scale or offset).
    bool hasOwnTime() const { return _scale != 1.0f || _offset != 0.0f; }
    float ownTime(float stateTime, float duration) const { return stateTime / _scale + _offset * duration; }
    unsigned int framePosition(unsigned int keyFrame) const;
    // The key frame's record in the frame array (entry 0 its position).
    const int16_t* frameRecord(unsigned int keyFrame) const;
    // The key frame's first value: floats (bone, deform) or ints (colour, IK).
    const float* floatValues(unsigned int keyFrame) const;
    const int16_t* intValues(unsigned int keyFrame) const;
    const DragonBonesData* dragonBonesData() const { return _data; }
    const AnimationData* animationData() const { return _animation; }

protected:
    void _onClear() override;

private:
    float _tweenProgress(unsigned int keyFrame, float frame, unsigned int length) const;

    const DragonBonesData* _data = nullptr;
    const AnimationData* _animation = nullptr;
    unsigned int _header = 0;
    unsigned int _valueCount = 0;
    unsigned int _valueOffset = 0;
    float _scale = 1.0f;
    float _offset = 0.0f;
};

// One playing animation of an armature: its playhead, fade, layer, group,
// weight and bone mask, and the timelines it applies.
class AnimationState : public BaseObject {
    BIND_CLASS_TYPE(AnimationState)

public:
    bool actionEnabled = true;
    // Stored; blending does not use it.
    bool additiveBlending = false;
    bool displayControl = true;
    bool resetToPose = true;
    unsigned int playTimes = 1;
    int layer = 0;
    float timeScale = 1.0f;
    float weight = 1.0f;
    float autoFadeOutTime = -1.0f;
    float fadeTotalTime = 0.0f;
    std::string name;
    std::string group;

    // Ignored when the state already has an armature; refuses null arguments.
    void init(Armature* armature, AnimationData* animationData, AnimationConfig* animationConfig);
    void advanceTime(float passedTime, float cacheFrameRate);
    void play() { _playheadState = 3; }
    void stop() { _playheadState &= 1; }
    // Fades out over fadeOutTime; ignored when already fading out with less left.
    void fadeOut(float fadeOutTime, bool pausePlayhead = true);
    // Adds the bone (and with recursive its descendants) to the mask; a name
    // the armature lacks changes nothing.
    void addBoneMask(const std::string& boneName, bool recursive = true);
    // Takes them out; on an empty mask with recursive, the mask becomes every
    // bone outside that bone's subtree.
    void removeBoneMask(const std::string& boneName, bool recursive = true);
    void removeAllBoneMask();
    // Whether the mask holds that name (false for any name while it is empty).
    bool containsBoneMask(const std::string& boneName) const;
    const std::vector<std::string>& getBoneMask() const { return _boneMask; }

    bool isFadeIn() const { return _fadeState < 0; }
    bool isFadeOut() const { return _fadeState > 0; }
    bool isFadeComplete() const { return _fadeState == 0; }
    bool isPlaying() const { return (_playheadState & 2) != 0 && !_completed; }
    bool isCompleted() const { return _completed; }
    unsigned int getCurrentPlayTimes() const { return _currentPlayTimes; }
    float getTotalTime() const { return _duration; }
    // The playhead within the animation (seconds).
    float getCurrentTime() const { return _currentTime; }
    void setCurrentTime(float value);
    const std::string& getName() const { return name; }
    AnimationData* getAnimationData() const { return _animationData; }
    Armature* getArmature() const { return _armature; }

    // Whether the state's timelines act on that bone (every bone for an empty mask).
    bool _isBoneIncluded(const std::string& boneName) const;
    // Fade-out finished: the animation drops the state.
    bool _isEnded() const { return _fadeState > 0 && _subFadeState > 0; }

    int _playheadState = 0;
    int _fadeState = -1;
    int _subFadeState = -1;
    float _fadeTime = 0.0f;
    float _fadeProgress = 0.0f;
    float _position = 0.0f;
    float _duration = 0.0f;
    float _time = 0.0f;

protected:
    void _onClear() override;

private:
    struct BoneEntry {
        Bone* bone;
        unsigned int first;
        unsigned int count;
        Transform result;
    };

    void _advanceFadeTime(float passedTime);
    void _updateTimelines();
    void _returnTimelines();
    void _updatePlayhead();
    void _crossKeyFrames(int from, int to);
    void _bufferFrameEvents(unsigned int keyFrame);
    void _bufferStateEvent(const char* type);
    void _applyBones(float blendWeight);
    void _applySlots();
    void _applyConstraints();
    void _addTimeline(std::vector<TimelineState*>& list, TimelineType type, const TimelineData* data);
    void _boneSubtree(const std::string& boneName, bool recursive, std::vector<std::string>& names) const;
    bool _slotControlled(const Slot* slot) const;
    bool _finalPlay() const;

    bool _completed = false;
    bool _started = false;
    bool _timelineDirty = true;
    bool _pauseFadeOut = true;
    unsigned int _currentPlayTimes = 0;
    float _currentTime = -1.0f;
    int _actionKeyFrame = -1;
    std::vector<std::string> _boneMask;
    std::vector<BoneEntry> _bones;
    std::vector<TimelineState*> _boneTimelines;
    std::vector<TimelineState*> _slotTimelines;
    std::vector<TimelineState*> _constraintTimelines;
    std::vector<Slot*> _poseSlots;
    TimelineState* _actionTimeline = nullptr;
    TimelineState* _zOrderTimeline = nullptr;
    AnimationData* _animationData = nullptr;
    Armature* _armature = nullptr;
};

} // namespace dragonBones
