/*
 * Copies and resets the settings of one animation request. Both methods go through the same set of
 * fields, so a field added to one belongs in the other too; otherwise a copy would miss it or a
 * cleared object would keep its old value.
 */
#include "engine/dragonbones/runtime/model/AnimationConfig.h"

namespace dragonBones {

void AnimationConfig::copyFrom(const AnimationConfig& value) {
    // Copying onto itself is a no-op.
    if (&value == this) return;
    pauseFadeOut = value.pauseFadeOut;
    fadeOutMode = value.fadeOutMode;
    fadeOutTweenType = value.fadeOutTweenType;
    fadeOutTime = value.fadeOutTime;
    actionEnabled = value.actionEnabled;
    additiveBlending = value.additiveBlending;
    displayControl = value.displayControl;
    pauseFadeIn = value.pauseFadeIn;
    resetToPose = value.resetToPose;
    fadeInTweenType = value.fadeInTweenType;
    playTimes = value.playTimes;
    layer = value.layer;
    position = value.position;
    duration = value.duration;
    timeScale = value.timeScale;
    weight = value.weight;
    fadeInTime = value.fadeInTime;
    autoFadeOutTime = value.autoFadeOutTime;
    name = value.name;
    animation = value.animation;
    group = value.group;
    boneMask = value.boneMask;
}

// Puts back the starting values, several of them negative (times, playTimes, timeScale); copyFrom
// passes these on unchanged, without resolving them.
void AnimationConfig::_onClear() {
    pauseFadeOut = true;
    fadeOutMode = AnimationFadeOutMode::All;
    fadeOutTweenType = TweenType::Line;
    fadeOutTime = -1.0f;
    actionEnabled = true;
    additiveBlending = false;
    displayControl = true;
    pauseFadeIn = true;
    resetToPose = true;
    fadeInTweenType = TweenType::Line;
    playTimes = -1;
    layer = 0;
    position = 0.0f;
    duration = -1.0f;
    timeScale = -100.0f;
    weight = 1.0f;
    fadeInTime = -1.0f;
    autoFadeOutTime = -1.0f;
    // The names and the bone mask are emptied as well, so nothing from the previous use carries
    // over.
    name.clear();
    animation.clear();
    group.clear();
    boneMask.clear();
}

} // namespace dragonBones
