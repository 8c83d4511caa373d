// Animation and animation state: the rows of their "dragonBones" classes (the
// class list and registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

using dragonBones::Animation;
using dragonBones::AnimationState;

// Binds the playback side of the DragonBones runtime to script by pairing each script name with a
// native callable. Animation's rows start and steer playback for an armature, and calls such as
// getState hand out an AnimationState, which the second group of rows controls on its own. A plain
// member pointer forwards the call as it is. withDefaults lists values for the trailing
// parameters: fadeIn given only a name runs with -1.0f, -1, 0, an empty string and 3. Those values
// must keep the order and types of the native parameters, hence 0u for frame numbers. Lambdas with
// NotNull parameters stop null before the native call.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Animation, dragonBones::Animation)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, AnimationState, dragonBones::AnimationState)

// ---- Animation. A controller needs an armature to start from, and scripts
// hold no animation configuration: "init" refuses null and "playConfig"
// everything, like arguments that did not convert.
JSB_DRAGONBONES_FIELD(Animation, timeScale)
JSB_METHOD(engine_dragonbones, Animation, "init", init,
           [](Animation* a, jsb::NotNull<dragonBones::Armature> armature) { a->init(armature); })
JSB_METHOD(engine_dragonbones, Animation, "gotoAndPlayByTime", gotoAndPlayByTime,
           jsb::withDefaults(&Animation::gotoAndPlayByTime, 0.0f, -1))
JSB_METHOD(engine_dragonbones, Animation, "fadeIn", fadeIn,
           jsb::withDefaults(&Animation::fadeIn, -1.0f, -1, 0, std::string(), 3))
JSB_METHOD(engine_dragonbones, Animation, "playConfig", playConfig,
           [](Animation* a, jsb::NotNull<dragonBones::AnimationConfig> config) { return a->playConfig(config); })
JSB_METHOD(engine_dragonbones, Animation, "isCompleted", isCompleted, &Animation::isCompleted)
JSB_METHOD(engine_dragonbones, Animation, "play", play, jsb::withDefaults(&Animation::play, std::string(), -1))
JSB_METHOD(engine_dragonbones, Animation, "getState", getState, &Animation::getState)
JSB_METHOD(engine_dragonbones, Animation, "stop", stop, &Animation::stop)
JSB_METHOD(engine_dragonbones, Animation, "getLastAnimationName", getLastAnimationName,
           &Animation::getLastAnimationName)
JSB_METHOD(engine_dragonbones, Animation, "getLastAnimationState", getLastAnimationState,
           &Animation::getLastAnimationState)
JSB_METHOD(engine_dragonbones, Animation, "getAnimationNames", getAnimationNames, &Animation::getAnimationNames)
JSB_METHOD(engine_dragonbones, Animation, "advanceTime", advanceTime, &Animation::advanceTime)
JSB_METHOD(engine_dragonbones, Animation, "isPlaying", isPlaying, &Animation::isPlaying)
JSB_METHOD(engine_dragonbones, Animation, "gotoAndPlayByProgress", gotoAndPlayByProgress,
           jsb::withDefaults(&Animation::gotoAndPlayByProgress, 0.0f, -1))
JSB_METHOD(engine_dragonbones, Animation, "getAnimationConfig", getAnimationConfig, &Animation::getAnimationConfig)
JSB_METHOD(engine_dragonbones, Animation, "reset", reset, &Animation::reset)
JSB_METHOD(engine_dragonbones, Animation, "hasAnimation", hasAnimation, &Animation::hasAnimation)
JSB_METHOD(engine_dragonbones, Animation, "gotoAndStopByTime", gotoAndStopByTime,
           jsb::withDefaults(&Animation::gotoAndStopByTime, 0.0f))
JSB_METHOD(engine_dragonbones, Animation, "gotoAndStopByProgress", gotoAndStopByProgress,
           jsb::withDefaults(&Animation::gotoAndStopByProgress, 0.0f))
JSB_METHOD(engine_dragonbones, Animation, "gotoAndPlayByFrame", gotoAndPlayByFrame,
           jsb::withDefaults(&Animation::gotoAndPlayByFrame, 0u, -1))
JSB_METHOD(engine_dragonbones, Animation, "gotoAndStopByFrame", gotoAndStopByFrame,
           jsb::withDefaults(&Animation::gotoAndStopByFrame, 0u))

// ---- AnimationState. Scripts hold no animation configuration, so "init"
// refuses every value for it, as it does null records.
JSB_DRAGONBONES_FIELD(AnimationState, additiveBlending)
JSB_DRAGONBONES_FIELD(AnimationState, displayControl)
JSB_DRAGONBONES_FIELD(AnimationState, playTimes)
JSB_DRAGONBONES_FIELD(AnimationState, timeScale)
JSB_DRAGONBONES_FIELD(AnimationState, weight)
JSB_DRAGONBONES_FIELD(AnimationState, autoFadeOutTime)
JSB_DRAGONBONES_FIELD(AnimationState, fadeTotalTime)
JSB_DRAGONBONES_FIELD(AnimationState, name)
JSB_METHOD(engine_dragonbones, AnimationState, "isCompleted", isCompleted, &AnimationState::isCompleted)
JSB_METHOD(engine_dragonbones, AnimationState, "play", play, &AnimationState::play)
JSB_METHOD(engine_dragonbones, AnimationState, "fadeOut", fadeOut, jsb::withDefaults(&AnimationState::fadeOut, true))
JSB_METHOD(engine_dragonbones, AnimationState, "getName", getName, &AnimationState::getName)
JSB_METHOD(engine_dragonbones, AnimationState, "stop", stop, &AnimationState::stop)
JSB_METHOD(engine_dragonbones, AnimationState, "setCurrentTime", setCurrentTime, &AnimationState::setCurrentTime)
JSB_METHOD(engine_dragonbones, AnimationState, "getCurrentTime", getCurrentTime, &AnimationState::getCurrentTime)
JSB_METHOD(engine_dragonbones, AnimationState, "getTotalTime", getTotalTime, &AnimationState::getTotalTime)
JSB_METHOD(engine_dragonbones, AnimationState, "init", init,
           [](AnimationState* state, jsb::NotNull<dragonBones::Armature> armature,
              jsb::NotNull<dragonBones::AnimationData> data,
              jsb::NotNull<dragonBones::AnimationConfig> config) { state->init(armature, data, config); })
JSB_METHOD(engine_dragonbones, AnimationState, "isFadeIn", isFadeIn, &AnimationState::isFadeIn)
JSB_METHOD(engine_dragonbones, AnimationState, "addBoneMask", addBoneMask,
           jsb::withDefaults(&AnimationState::addBoneMask, true))
JSB_METHOD(engine_dragonbones, AnimationState, "containsBoneMask", containsBoneMask, &AnimationState::containsBoneMask)
JSB_METHOD(engine_dragonbones, AnimationState, "removeAllBoneMask", removeAllBoneMask,
           &AnimationState::removeAllBoneMask)
JSB_METHOD(engine_dragonbones, AnimationState, "getAnimationData", getAnimationData, &AnimationState::getAnimationData)
JSB_METHOD(engine_dragonbones, AnimationState, "isFadeComplete", isFadeComplete, &AnimationState::isFadeComplete)
JSB_METHOD(engine_dragonbones, AnimationState, "advanceTime", advanceTime, &AnimationState::advanceTime)
JSB_METHOD(engine_dragonbones, AnimationState, "isPlaying", isPlaying, &AnimationState::isPlaying)
JSB_METHOD(engine_dragonbones, AnimationState, "removeBoneMask", removeBoneMask,
           jsb::withDefaults(&AnimationState::removeBoneMask, true))
JSB_METHOD(engine_dragonbones, AnimationState, "getCurrentPlayTimes", getCurrentPlayTimes,
           &AnimationState::getCurrentPlayTimes)
JSB_METHOD(engine_dragonbones, AnimationState, "isFadeOut", isFadeOut, &AnimationState::isFadeOut)
