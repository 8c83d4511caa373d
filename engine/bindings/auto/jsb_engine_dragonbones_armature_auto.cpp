// Armature and transform object: the rows of their "dragonBones" classes (the class list and
// registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

JSB_SHARED_CLASS_ROWS(engine_dragonbones, Armature, dragonBones::Armature)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, TransformObject, dragonBones::TransformObject)
