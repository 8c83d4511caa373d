// The engine's adapters: factory, displays, slot, atlas records, cache manager and attach utilities: the rows of their
// "dragonBones" classes (the class list and registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"

JSB_SHARED_CLASS_ROWS(engine_dragonbones, AttachUtilBase, dragonBones::AttachUtilBase)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, RealTimeAttachUtil, dragonBones::RealTimeAttachUtil)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineTextureData, dragonBones::EngineTextureData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineFactory, dragonBones::EngineFactory)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineArmatureDisplay, dragonBones::EngineArmatureDisplay)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineTextureAtlasData, dragonBones::EngineTextureAtlasData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineSlot, dragonBones::EngineSlot)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, CacheModeAttachUtil, dragonBones::CacheModeAttachUtil)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, ArmatureCacheMgr, dragonBones::ArmatureCacheMgr)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineArmatureCacheDisplay, dragonBones::EngineArmatureCacheDisplay)
