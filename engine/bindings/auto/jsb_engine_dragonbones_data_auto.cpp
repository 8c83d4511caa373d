// Skeleton data records: the rows of their "dragonBones" classes (the class list and
// registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

JSB_SHARED_CLASS_ROWS(engine_dragonbones, ArmatureData, dragonBones::ArmatureData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, BoneData, dragonBones::BoneData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, SlotData, dragonBones::SlotData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, DragonBonesData, dragonBones::DragonBonesData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, SkinData, dragonBones::SkinData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, AnimationData, dragonBones::AnimationData)
