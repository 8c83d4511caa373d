#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class AnimationConfig;
class AnimationData;
class AnimationState;
class Armature;

// An armature's animation controller: starts, fades and stops animation
// states and advances them, highest layer first.
class Animation : public BaseObject {
    BIND_CLASS_TYPE(Animation)

public:
    float timeScale = 1.0f;

    // Ignored when the controller already has an armature.
    void init(Armature* armature);
    void advanceTime(float passedTime);
    // Every state back to the pool; nothing plays.
    void reset();
    // Pauses the named state, or every state for "".
    void stop(const std::string& animationName = "");
    // Starts a state as the configuration says; null for an unknown
    // animation or a null configuration.
    AnimationState* playConfig(AnimationConfig* animationConfig);
    AnimationState* play(const std::string& animationName = "", int playTimes = -1);
    AnimationState* fadeIn(const std::string& animationName, float fadeInTime = -1.0f, int playTimes = -1,
                           int layer = 0, const std::string& group = "", int fadeOutMode = 3);
    AnimationState* gotoAndPlayByTime(const std::string& animationName, float time = 0.0f, int playTimes = -1);
    AnimationState* gotoAndPlayByFrame(const std::string& animationName, unsigned int frame = 0, int playTimes = -1);
    AnimationState* gotoAndPlayByProgress(const std::string& animationName, float progress = 0.0f, int playTimes = -1);
    AnimationState* gotoAndStopByTime(const std::string& animationName, float time = 0.0f);
    AnimationState* gotoAndStopByFrame(const std::string& animationName, unsigned int frame = 0);
    AnimationState* gotoAndStopByProgress(const std::string& animationName, float progress = 0.0f);

    AnimationState* getState(const std::string& animationName) const;
    bool hasAnimation(const std::string& animationName) const;
    const std::vector<AnimationState*>& getStates() const { return _animationStates; }
    // Whether a state plays.
    bool isPlaying() const;
    // Every state completed, and there is at least one.
    bool isCompleted() const;
    const std::string& getLastAnimationName() const;
    AnimationState* getLastAnimationState() const { return _lastAnimationState; }
    const std::vector<std::string>& getAnimationNames() const { return _animationNames; }
    const std::map<std::string, AnimationData*>& getAnimations() const { return _animations; }
    void setAnimations(const std::map<std::string, AnimationData*>& value);
    // Resets the controller's configuration and hands it out.
    AnimationConfig* getAnimationConfig();

    // The time scale of the controller and of the parent armatures it inherits from.
    float _inheritedTimeScale() const;

protected:
    void _onClear() override;

private:
    void _fadeOut(const AnimationConfig& config);
    void _removeEnded();

    std::vector<std::string> _animationNames;
    std::vector<AnimationState*> _animationStates;
    std::map<std::string, AnimationData*> _animations;
    Armature* _armature = nullptr;
    AnimationConfig* _animationConfig = nullptr;
    AnimationState* _lastAnimationState = nullptr;
};

} // namespace dragonBones
