// Animation and animation state: the rows of their "dragonBones" classes (the class list and
// registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

JSB_SHARED_CLASS_ROWS(engine_dragonbones, Animation, dragonBones::Animation)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, AnimationState, dragonBones::AnimationState)
