// The DragonBones classes of the "dragonBones" namespace, listed once in
// registration order (see engine/bindings/manual/core/jsb_binding_shape.h for the
// shape every row gets), and the module registration that installs them.
// The rows live beside their families: jsb_engine_dragonbones_<family>_auto.cpp.
#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/factory/BaseFactory.h"

JSB_MODULE_ROWS()

// ---- The class list, in registration order. "Slot" and "AnimationData"
// have no parent class although their native types derive from one.
JSB_SHARED_CLASS(engine_dragonbones, Slot, dragonBones::Slot, "Slot", void)
JSB_SHARED_CLASS(engine_dragonbones, AttachUtilBase, dragonBones::AttachUtilBase, "AttachUtilBase", void)
JSB_SHARED_CLASS(engine_dragonbones, RealTimeAttachUtil, dragonBones::RealTimeAttachUtil, "RealTimeAttachUtil",
                 dragonBones::AttachUtilBase)
JSB_SHARED_CLASS(engine_dragonbones, Matrix, dragonBones::Matrix, "Matrix", void)
JSB_SHARED_CLASS(engine_dragonbones, Transform, dragonBones::Transform, "Transform", void)
JSB_SHARED_CLASS(engine_dragonbones, BaseObject, dragonBones::BaseObject, "BaseObject", void)
JSB_SHARED_CLASS(engine_dragonbones, Animation, dragonBones::Animation, "Animation", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, TextureData, dragonBones::TextureData, "TextureData", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, EngineTextureData, dragonBones::EngineTextureData, "EngineTextureData",
                 dragonBones::TextureData)
JSB_SHARED_CLASS(engine_dragonbones, BaseFactory, dragonBones::BaseFactory, "BaseFactory", void)
JSB_SHARED_CLASS(engine_dragonbones, EngineFactory, dragonBones::EngineFactory, "EngineFactory",
                 dragonBones::BaseFactory)
JSB_SHARED_CLASS(engine_dragonbones, WorldClock, dragonBones::WorldClock, "WorldClock", void)
JSB_SHARED_CLASS(engine_dragonbones, TextureAtlasData, dragonBones::TextureAtlasData, "TextureAtlasData",
                 dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, EngineArmatureDisplay, dragonBones::EngineArmatureDisplay, "EngineArmatureDisplay",
                 void)
JSB_SHARED_CLASS(engine_dragonbones, AnimationState, dragonBones::AnimationState, "AnimationState",
                 dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, BoneData, dragonBones::BoneData, "BoneData", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, ArmatureData, dragonBones::ArmatureData, "ArmatureData", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, EngineTextureAtlasData, dragonBones::EngineTextureAtlasData,
                 "EngineTextureAtlasData", dragonBones::TextureAtlasData)
JSB_SHARED_CLASS(engine_dragonbones, TransformObject, dragonBones::TransformObject, "TransformObject",
                 dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, EngineSlot, dragonBones::EngineSlot, "EngineSlot", dragonBones::Slot)
JSB_SHARED_CLASS(engine_dragonbones, Armature, dragonBones::Armature, "Armature", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, Bone, dragonBones::Bone, "Bone", dragonBones::TransformObject)
JSB_SHARED_CLASS(engine_dragonbones, CacheModeAttachUtil, dragonBones::CacheModeAttachUtil, "CacheModeAttachUtil",
                 dragonBones::AttachUtilBase)
JSB_SHARED_CLASS(engine_dragonbones, ArmatureCacheMgr, dragonBones::ArmatureCacheMgr, "ArmatureCacheMgr", void)
JSB_SHARED_CLASS(engine_dragonbones, SkinData, dragonBones::SkinData, "SkinData", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, EventObject, dragonBones::EventObject, "EventObject", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, SlotData, dragonBones::SlotData, "SlotData", dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, DragonBonesData, dragonBones::DragonBonesData, "DragonBonesData",
                 dragonBones::BaseObject)
JSB_SHARED_CLASS(engine_dragonbones, AnimationData, dragonBones::AnimationData, "AnimationData", void)
JSB_SHARED_CLASS(engine_dragonbones, EngineArmatureCacheDisplay, dragonBones::EngineArmatureCacheDisplay,
                 "EngineArmatureCacheDisplay", void)

// ---- One registration per class.
JSB_CLASS_REGISTRATION(engine_dragonbones, Slot, Slot)
JSB_CLASS_REGISTRATION(engine_dragonbones, AttachUtilBase, AttachUtilBase)
JSB_CLASS_REGISTRATION(engine_dragonbones, RealTimeAttachUtil, RealTimeAttachUtil)
JSB_CLASS_REGISTRATION(engine_dragonbones, Matrix, Matrix)
JSB_CLASS_REGISTRATION(engine_dragonbones, Transform, Transform)
JSB_CLASS_REGISTRATION(engine_dragonbones, BaseObject, BaseObject)
JSB_CLASS_REGISTRATION(engine_dragonbones, Animation, Animation)
JSB_CLASS_REGISTRATION(engine_dragonbones, TextureData, TextureData)
JSB_CLASS_REGISTRATION(engine_dragonbones, EngineTextureData, EngineTextureData)
JSB_CLASS_REGISTRATION(engine_dragonbones, BaseFactory, BaseFactory)
JSB_CLASS_REGISTRATION(engine_dragonbones, EngineFactory, EngineFactory)
JSB_CLASS_REGISTRATION(engine_dragonbones, WorldClock, WorldClock)
JSB_CLASS_REGISTRATION(engine_dragonbones, TextureAtlasData, TextureAtlasData)
JSB_CLASS_REGISTRATION(engine_dragonbones, EngineArmatureDisplay, EngineArmatureDisplay)
JSB_CLASS_REGISTRATION(engine_dragonbones, AnimationState, AnimationState)
JSB_CLASS_REGISTRATION(engine_dragonbones, BoneData, BoneData)
JSB_CLASS_REGISTRATION(engine_dragonbones, ArmatureData, ArmatureData)
JSB_CLASS_REGISTRATION(engine_dragonbones, EngineTextureAtlasData, EngineTextureAtlasData)
JSB_CLASS_REGISTRATION(engine_dragonbones, TransformObject, TransformObject)
JSB_CLASS_REGISTRATION(engine_dragonbones, EngineSlot, EngineSlot)
JSB_CLASS_REGISTRATION(engine_dragonbones, Armature, Armature)
JSB_CLASS_REGISTRATION(engine_dragonbones, Bone, Bone)
JSB_CLASS_REGISTRATION(engine_dragonbones, CacheModeAttachUtil, CacheModeAttachUtil)
JSB_CLASS_REGISTRATION(engine_dragonbones, ArmatureCacheMgr, ArmatureCacheMgr)
JSB_CLASS_REGISTRATION(engine_dragonbones, SkinData, SkinData)
JSB_CLASS_REGISTRATION(engine_dragonbones, EventObject, EventObject)
JSB_CLASS_REGISTRATION(engine_dragonbones, SlotData, SlotData)
JSB_CLASS_REGISTRATION(engine_dragonbones, DragonBonesData, DragonBonesData)
JSB_CLASS_REGISTRATION(engine_dragonbones, AnimationData, AnimationData)
JSB_CLASS_REGISTRATION(engine_dragonbones, EngineArmatureCacheDisplay, EngineArmatureCacheDisplay)

bool register_all_engine_dragonbones(se::Object* obj) {
    using RegisterClass = bool (*)(se::Object*);
    const RegisterClass classes[] = {
        js_register_engine_dragonbones_Slot,
        js_register_engine_dragonbones_AttachUtilBase,
        js_register_engine_dragonbones_RealTimeAttachUtil,
        js_register_engine_dragonbones_Matrix,
        js_register_engine_dragonbones_Transform,
        js_register_engine_dragonbones_BaseObject,
        js_register_engine_dragonbones_Animation,
        js_register_engine_dragonbones_TextureData,
        js_register_engine_dragonbones_EngineTextureData,
        js_register_engine_dragonbones_BaseFactory,
        js_register_engine_dragonbones_EngineFactory,
        js_register_engine_dragonbones_WorldClock,
        js_register_engine_dragonbones_TextureAtlasData,
        js_register_engine_dragonbones_EngineArmatureDisplay,
        js_register_engine_dragonbones_AnimationState,
        js_register_engine_dragonbones_BoneData,
        js_register_engine_dragonbones_ArmatureData,
        js_register_engine_dragonbones_EngineTextureAtlasData,
        js_register_engine_dragonbones_TransformObject,
        js_register_engine_dragonbones_EngineSlot,
        js_register_engine_dragonbones_Armature,
        js_register_engine_dragonbones_Bone,
        js_register_engine_dragonbones_CacheModeAttachUtil,
        js_register_engine_dragonbones_ArmatureCacheMgr,
        js_register_engine_dragonbones_SkinData,
        js_register_engine_dragonbones_EventObject,
        js_register_engine_dragonbones_SlotData,
        js_register_engine_dragonbones_DragonBonesData,
        js_register_engine_dragonbones_AnimationData,
        js_register_engine_dragonbones_EngineArmatureCacheDisplay,
    };
    se::Value holder;
    se::Object* ns = jsb::namespaceObject(obj, "dragonBones", &holder);
    for (RegisterClass registerClass : classes) registerClass(ns);
    return true;
}
