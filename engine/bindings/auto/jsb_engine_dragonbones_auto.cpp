// The DragonBones classes of the "dragonBones" namespace, listed once in
// registration order (see engine/bindings/manual/core/jsb_binding_shape.h for the
// shape every row gets), and the module registration that installs them in
// that order.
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

// Opens the module's table of classes and, at the end, installs that table in a script namespace.
// Each entry ties a native type to its script name, its script parent (void for none) and an
// owner: Runtime, Counted or Script. The family files attach their methods and fields to the same
// module and class names, so a new class needs an entry here as well as its rows there. Position
// matters: AttachUtilBase must stay above RealTimeAttachUtil and CacheModeAttachUtil, and
// TransformObject above Bone, because a child refers to a parent that is already installed. The
// owner must match how the native object is really released.
JSB_MODULE_ROWS()

// ---- The class list, in registration order, each class with the owner of
// its native objects. "Slot" and "AnimationData" have no parent class
// although their native types derive from one.
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, Slot, dragonBones::Slot, "Slot", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, AttachUtilBase, dragonBones::AttachUtilBase, "AttachUtilBase", void,
                          Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, RealTimeAttachUtil, dragonBones::RealTimeAttachUtil, "RealTimeAttachUtil",
                          dragonBones::AttachUtilBase, Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, Matrix, dragonBones::Matrix, "Matrix", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, Transform, dragonBones::Transform, "Transform", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, BaseObject, dragonBones::BaseObject, "BaseObject", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, Animation, dragonBones::Animation, "Animation", dragonBones::BaseObject,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, TextureData, dragonBones::TextureData, "TextureData",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EngineTextureData, dragonBones::EngineTextureData, "EngineTextureData",
                          dragonBones::TextureData, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, BaseFactory, dragonBones::BaseFactory, "BaseFactory", void, Script)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EngineFactory, dragonBones::EngineFactory, "EngineFactory",
                          dragonBones::BaseFactory, Script)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, WorldClock, dragonBones::WorldClock, "WorldClock", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, TextureAtlasData, dragonBones::TextureAtlasData, "TextureAtlasData",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EngineArmatureDisplay, dragonBones::EngineArmatureDisplay,
                          "EngineArmatureDisplay", void, Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, AnimationState, dragonBones::AnimationState, "AnimationState",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, BoneData, dragonBones::BoneData, "BoneData", dragonBones::BaseObject,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, ArmatureData, dragonBones::ArmatureData, "ArmatureData",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EngineTextureAtlasData, dragonBones::EngineTextureAtlasData,
                          "EngineTextureAtlasData", dragonBones::TextureAtlasData, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, TransformObject, dragonBones::TransformObject, "TransformObject",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EngineSlot, dragonBones::EngineSlot, "EngineSlot", dragonBones::Slot,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, Armature, dragonBones::Armature, "Armature", dragonBones::BaseObject,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, Bone, dragonBones::Bone, "Bone", dragonBones::TransformObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, CacheModeAttachUtil, dragonBones::CacheModeAttachUtil,
                          "CacheModeAttachUtil", dragonBones::AttachUtilBase, Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, ArmatureCacheMgr, dragonBones::ArmatureCacheMgr, "ArmatureCacheMgr", void,
                          Script)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, SkinData, dragonBones::SkinData, "SkinData", dragonBones::BaseObject,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EventObject, dragonBones::EventObject, "EventObject",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, SlotData, dragonBones::SlotData, "SlotData", dragonBones::BaseObject,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, DragonBonesData, dragonBones::DragonBonesData, "DragonBonesData",
                          dragonBones::BaseObject, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, AnimationData, dragonBones::AnimationData, "AnimationData", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_dragonbones, EngineArmatureCacheDisplay, dragonBones::EngineArmatureCacheDisplay,
                          "EngineArmatureCacheDisplay", void, Counted)

bool register_all_engine_dragonbones(se::Object* obj) {
    // Declared as a local of its own, not as a temporary inside the next statement, because
    // namespaceObject receives its address. It lasts until the function returns, so whatever it
    // holds for the namespace object is still held while the classes are being installed.
    se::Value holder;
    // The namespace object is found or made first, as an argument, and only then does
    // installClasses walk the table, so each class lands under "dragonBones" and not directly on
    // obj. The table itself comes from jsb_this_module, which is why this function names no class
    // and needs no change when an entry is added above.
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "dragonBones", &holder));
    return true;
}
