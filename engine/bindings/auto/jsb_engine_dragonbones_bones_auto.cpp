// Bone, slot and world clock: the rows of their "dragonBones" classes (the class list and
// registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

JSB_SHARED_CLASS_ROWS(engine_dragonbones, Bone, dragonBones::Bone)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Slot, dragonBones::Slot)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, WorldClock, dragonBones::WorldClock)
