// Event object and factory base: the rows of their "dragonBones" classes (the
// class list and registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/dragonbones/runtime/factory/BaseFactory.h"

using dragonBones::BaseFactory;
using dragonBones::EventObject;

// Ties script method names of two runtime classes to native callables, one row per name. Most rows
// pass a member pointer straight through. Where script may leave out trailing arguments, the
// pointer or lambda is wrapped with their defaults, so replaceSlotDisplay called without its last
// argument gets -1, and parseDragonBonesData with only the raw text gets an empty name and a scale
// of 1. Lambdas stand in where the native call has another shape: parseDragonBonesData holds the
// text in its own string and lends a char pointer for that call only, and changeSkin is
// replaceSkin with its third argument fixed to false.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EventObject, dragonBones::EventObject)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, BaseFactory, dragonBones::BaseFactory)

// ---- EventObject: fields in place and their getters. Action data have no
// script class, so "actionDataToInstance" refuses every value for them.
JSB_DRAGONBONES_FIELD(EventObject, type)
JSB_DRAGONBONES_FIELD(EventObject, name)
JSB_DRAGONBONES_FIELD(EventObject, armature)
JSB_DRAGONBONES_FIELD(EventObject, bone)
JSB_DRAGONBONES_FIELD(EventObject, slot)
JSB_DRAGONBONES_FIELD(EventObject, animationState)
JSB_METHOD(engine_dragonbones, EventObject, "getBone", getBone, &EventObject::getBone)
JSB_METHOD(engine_dragonbones, EventObject, "getData", getData, &EventObject::getData)
JSB_METHOD(engine_dragonbones, EventObject, "getAnimationState", getAnimationState, &EventObject::getAnimationState)
JSB_METHOD(engine_dragonbones, EventObject, "getArmature", getArmature, &EventObject::getArmature)
JSB_METHOD(engine_dragonbones, EventObject, "getSlot", getSlot, &EventObject::getSlot)
JSB_STATIC(engine_dragonbones, EventObject, "actionDataToInstance", actionDataToInstance,
           [](jsb::NotNull<const dragonBones::ActionData> data, jsb::NotNull<EventObject> instance,
              jsb::NotNull<dragonBones::Armature> armature) {
               // The three wrappers turn back into plain pointers here, so the order must stay
               // data, instance, armature. The action data are const while the instance and the
               // armature are not, so only those two can be changed through these arguments.
               // Nothing is returned: script gets no value from this static call and has to look
               // at the objects it passed in. There is no receiver either, as the row is a static
               // one and the instance is an ordinary argument.
               EventObject::actionDataToInstance(data, instance, armature);
           })

// ---- BaseFactory: parsing, lookups, building and replacing.
JSB_METHOD(engine_dragonbones, BaseFactory, "replaceSkin", replaceSkin, &BaseFactory::replaceSkin)
JSB_METHOD(engine_dragonbones, BaseFactory, "replaceAnimation", replaceAnimation,
           jsb::withDefaults(&BaseFactory::replaceAnimation, true))
JSB_METHOD(engine_dragonbones, BaseFactory, "getClock", getClock, &BaseFactory::getClock)
JSB_METHOD(engine_dragonbones, BaseFactory, "removeDragonBonesData", removeDragonBonesData,
           jsb::withDefaults(&BaseFactory::removeDragonBonesData, true))
JSB_METHOD(engine_dragonbones, BaseFactory, "removeTextureAtlasData", removeTextureAtlasData,
           jsb::withDefaults(&BaseFactory::removeTextureAtlasData, true))
JSB_METHOD(engine_dragonbones, BaseFactory, "parseDragonBonesData", parseDragonBonesData,
           jsb::withDefaults([](BaseFactory* f, std::string rawData, std::string name,
                                float scale) { return f->parseDragonBonesData(rawData.c_str(), name, scale); },
                             std::string(), 1.0f))
JSB_METHOD(engine_dragonbones, BaseFactory, "clear", clear, jsb::withDefaults(&BaseFactory::clear, true))
JSB_METHOD(engine_dragonbones, BaseFactory, "addDragonBonesData", addDragonBonesData,
           jsb::withDefaults(&BaseFactory::addDragonBonesData, std::string()))
JSB_METHOD(engine_dragonbones, BaseFactory, "buildArmature", buildArmature,
           jsb::withDefaults(&BaseFactory::buildArmature, std::string(), std::string(), std::string()))
JSB_METHOD(engine_dragonbones, BaseFactory, "addTextureAtlasData", addTextureAtlasData,
           jsb::withDefaults(&BaseFactory::addTextureAtlasData, std::string()))
JSB_METHOD(engine_dragonbones, BaseFactory, "getArmatureData", getArmatureData,
           jsb::withDefaults(&BaseFactory::getArmatureData, std::string()))
JSB_METHOD(engine_dragonbones, BaseFactory, "replaceSlotDisplay", replaceSlotDisplay,
           jsb::withDefaults(&BaseFactory::replaceSlotDisplay, -1))
JSB_METHOD(engine_dragonbones, BaseFactory, "changeSkin", changeSkin,
           [](BaseFactory* f, dragonBones::Armature* armature, dragonBones::SkinData* skin,
              std::vector<std::string> exclude) { return f->replaceSkin(armature, skin, false, exclude); })
JSB_METHOD(engine_dragonbones, BaseFactory, "replaceDisplay", replaceDisplay, &BaseFactory::replaceDisplay)
JSB_METHOD(engine_dragonbones, BaseFactory, "getDragonBonesData", getDragonBonesData, &BaseFactory::getDragonBonesData)
