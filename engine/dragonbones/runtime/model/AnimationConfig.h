#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dragonBones {

// How to start an animation state. After clear: fade-out mode All, every
// time and count -1 (unset), time scale -100 (unset), weight 1, the pause,
// reset, display and action flags on, additive blending off, no bone mask.
class AnimationConfig : public BaseObject {
    BIND_CLASS_TYPE(AnimationConfig)

public:
    bool pauseFadeOut = true;
    AnimationFadeOutMode fadeOutMode = AnimationFadeOutMode::All;
    TweenType fadeOutTweenType = TweenType::Line;
    float fadeOutTime = -1.0f;
    bool actionEnabled = true;
    // Stored; blending does not use it.
    bool additiveBlending = false;
    bool displayControl = true;
    bool pauseFadeIn = true;
    bool resetToPose = true;
    TweenType fadeInTweenType = TweenType::Line;
    int playTimes = -1;
    int layer = 0;
    float position = 0.0f;
    float duration = -1.0f;
    float timeScale = -100.0f;
    float weight = 1.0f;
    float fadeInTime = -1.0f;
    float autoFadeOutTime = -1.0f;
    std::string name;
    std::string animation;
    std::string group;
    std::vector<std::string> boneMask;

    void clear() { _onClear(); }
    void copyFrom(const AnimationConfig& value);
    // Whether the mask holds that name (an empty mask holds none).
    bool containsBoneMask(const std::string& boneName) const {
        return std::find(boneMask.begin(), boneMask.end(), boneName) != boneMask.end();
    }

protected:
    void _onClear() override;
};

} // namespace dragonBones
