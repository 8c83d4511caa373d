// Bones, slots, skins and colours: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

JSB_SHARED_CLASS_ROWS(engine_spine, Bone, spine::Bone)
JSB_SHARED_CLASS_ROWS(engine_spine, BoneData, spine::BoneData)
JSB_SHARED_CLASS_ROWS(engine_spine, Slot, spine::Slot)
JSB_SHARED_CLASS_ROWS(engine_spine, SlotData, spine::SlotData)
JSB_SHARED_CLASS_ROWS(engine_spine, Skin, spine::Skin)
JSB_SHARED_CLASS_ROWS(engine_spine, Color, spine::Color)
