// Base object, geometry and atlas records: the rows of their "dragonBones" classes (the class list and
// registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

JSB_SHARED_CLASS_ROWS(engine_dragonbones, BaseObject, dragonBones::BaseObject)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Matrix, dragonBones::Matrix)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Transform, dragonBones::Transform)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, TextureAtlasData, dragonBones::TextureAtlasData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, TextureData, dragonBones::TextureData)
