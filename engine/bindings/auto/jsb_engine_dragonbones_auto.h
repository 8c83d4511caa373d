#pragma once

// The DragonBones classes in the script namespace "dragonBones": the
// runtime's own classes and the engine's adapters over it, one registration
// per class, called by register_all_engine_dragonbones in the module's fixed
// order (every parent before its children).
#include "engine/bindings/jswrapper/SeApi.h"

// Creates "dragonBones" on the global object when absent and registers its 30
// classes on it.
bool register_all_engine_dragonbones(se::Object* obj);

bool js_register_engine_dragonbones_Slot(se::Object* ns);
bool js_register_engine_dragonbones_AttachUtilBase(se::Object* ns);
bool js_register_engine_dragonbones_RealTimeAttachUtil(se::Object* ns);
bool js_register_engine_dragonbones_Matrix(se::Object* ns);
bool js_register_engine_dragonbones_Transform(se::Object* ns);
bool js_register_engine_dragonbones_BaseObject(se::Object* ns);
bool js_register_engine_dragonbones_Animation(se::Object* ns);
bool js_register_engine_dragonbones_TextureData(se::Object* ns);
bool js_register_engine_dragonbones_EngineTextureData(se::Object* ns);
bool js_register_engine_dragonbones_BaseFactory(se::Object* ns);
bool js_register_engine_dragonbones_EngineFactory(se::Object* ns);
bool js_register_engine_dragonbones_WorldClock(se::Object* ns);
bool js_register_engine_dragonbones_TextureAtlasData(se::Object* ns);
bool js_register_engine_dragonbones_EngineArmatureDisplay(se::Object* ns);
bool js_register_engine_dragonbones_AnimationState(se::Object* ns);
bool js_register_engine_dragonbones_BoneData(se::Object* ns);
bool js_register_engine_dragonbones_ArmatureData(se::Object* ns);
bool js_register_engine_dragonbones_EngineTextureAtlasData(se::Object* ns);
bool js_register_engine_dragonbones_TransformObject(se::Object* ns);
bool js_register_engine_dragonbones_EngineSlot(se::Object* ns);
bool js_register_engine_dragonbones_Armature(se::Object* ns);
bool js_register_engine_dragonbones_Bone(se::Object* ns);
bool js_register_engine_dragonbones_CacheModeAttachUtil(se::Object* ns);
bool js_register_engine_dragonbones_ArmatureCacheMgr(se::Object* ns);
bool js_register_engine_dragonbones_SkinData(se::Object* ns);
bool js_register_engine_dragonbones_EventObject(se::Object* ns);
bool js_register_engine_dragonbones_SlotData(se::Object* ns);
bool js_register_engine_dragonbones_DragonBonesData(se::Object* ns);
bool js_register_engine_dragonbones_AnimationData(se::Object* ns);
bool js_register_engine_dragonbones_EngineArmatureCacheDisplay(se::Object* ns);
