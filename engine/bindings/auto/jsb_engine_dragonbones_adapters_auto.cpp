// The engine's DragonBones adapters on "dragonBones", one row per binding
// (see engine/bindings/manual/core/jsb_binding_shape.h for the shape every row
// gets): atlas records, the engine slot, the armature display, the factory,
// the cache manager, the cached display and the attach utilities. The class
// list and its order are in jsb_engine_dragonbones_auto.cpp.
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/bindings/manual/jsb_dragonbones_manual.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/NodeProxy.h"

#include <string>

using dragonBones::ArmatureCacheMgr;
using dragonBones::AttachUtilBase;
using dragonBones::CacheModeAttachUtil;
using dragonBones::EngineArmatureCacheDisplay;
using dragonBones::EngineArmatureDisplay;
using dragonBones::EngineFactory;
using dragonBones::EngineSlot;
using dragonBones::EngineTextureAtlasData;
using dragonBones::EventObject;
using dragonbones_bindings::scriptEventFunction;
using dragonbones_bindings::ScriptFunction;

// Binds the native side of skeletal animation to scripts: the factory and cache manager that
// supply armatures, the two kinds of display that show them, and the helpers that attach nodes.
// Rows mostly forward to a native member; lambdas appear where a script function has to become a
// native callback or a result has to be handed back as a script object. Lifetime differs by class:
// displays and attach helpers are reference counted, a factory built by a script belongs to that
// script, and the shared instances are not owned by their wrappers. The rows only describe the
// classes; nothing in this code installs them.
JSB_ARG_CONVERTER(engine::Color4B, seval_to_Color4B)

// ---- EngineTextureAtlasData
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineTextureAtlasData, dragonBones::EngineTextureAtlasData)
JSB_METHOD(engine_dragonbones, EngineTextureAtlasData, "setRenderTexture", setRenderTexture,
           &EngineTextureAtlasData::setRenderTexture)
JSB_METHOD(engine_dragonbones, EngineTextureAtlasData, "getRenderTexture", getRenderTexture,
           &EngineTextureAtlasData::getRenderTexture)

// ---- EngineTextureData: no members of its own.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineTextureData, dragonBones::EngineTextureData)

// ---- EngineSlot
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineSlot, dragonBones::EngineSlot)
JSB_METHOD(engine_dragonbones, EngineSlot, "getTexture", getTexture, &EngineSlot::getTexture)
JSB_METHOD(engine_dragonbones, EngineSlot, "updateWorldMatrix", updateWorldMatrix, &EngineSlot::updateWorldMatrix)

// ---- EngineArmatureDisplay: the script object owns the reference the
// display is born with; one the factory built is wrapped with a reference of
// its own.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineArmatureDisplay, dragonBones::EngineArmatureDisplay)
JSB_REF_CONSTRUCTOR(engine_dragonbones, dragonBones, EngineArmatureDisplay, EngineArmatureDisplay)
#define DISPLAY_METHOD(name)                                                                                           \
    JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, #name, name, &EngineArmatureDisplay::name)
DISPLAY_METHOD(dbInit)
// The display keeps only the type; the function is attached all the same.
JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, "addDBEventListener", addDBEventListener,
           [](EngineArmatureDisplay* d, std::string type, ScriptFunction fn) {
               // The native display cannot take a script function directly, so scriptEventFunction
               // first turns it into something native, given the display and a property name. That
               // name is the same for every event type: listeners for "start" and "complete" both
               // pass "__dbEventListener". It differs from the name used by setDBEventCallback,
               // which keeps a listener and the general callback apart on one display. The type
               // travels separately, as the first argument of the native call.
               d->addDBEventListener(type, scriptEventFunction(d, fn, "__dbEventListener"));
           })
DISPLAY_METHOD(getRootDisplay)
DISPLAY_METHOD(setAttachUtil)
JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, "removeDBEventListener", removeDBEventListener,
           [](EngineArmatureDisplay* d, std::string type, ScriptFunction fn) {
               // Mirrors the add row and must use the same property name, since both refer to the
               // same place on the display. The script function is wrapped anew here; the wrapper
               // made when the listener was added is not looked up. What identifies the listener
               // to the native side is therefore the type, so a script has to pass the same type
               // string it used when adding. The wrapping is an argument of the native call and so
               // is finished before the display drops the type.
               d->removeDBEventListener(type, scriptEventFunction(d, fn, "__dbEventListener"));
           })
DISPLAY_METHOD(setEffect)
JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, "dispose", dispose,
           jsb::withDefaults([](EngineArmatureDisplay* d, bool disposeProxy) { d->dispose(disposeProxy); }, true))
DISPLAY_METHOD(setOpacityModifyRGB)
DISPLAY_METHOD(dbClear)
DISPLAY_METHOD(dispatchDBEvent)
JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, "getDebugData", getDebugData,
           [](EngineArmatureDisplay* d) { return jsb::ScriptObject(d->getDebugData()); })
DISPLAY_METHOD(hasDBEventListener)
DISPLAY_METHOD(dbUpdate)
JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, "setDBEventCallback", setDBEventCallback,
           [](EngineArmatureDisplay* d, ScriptFunction fn) {
               // Takes no event type, unlike the listener rows: one function is set for the
               // display as a whole. The display calls it later, long after this binding call has
               // returned, so the function cannot simply be borrowed from the argument list.
               // Passing the display along with the name "__dbEventCallback" lets the helper tie
               // the function to that display's script object. Changing the name to the listener
               // one would make the two kinds of function share a place.
               d->setDBEventCallback(scriptEventFunction(d, fn, "__dbEventCallback"));
           })
DISPLAY_METHOD(setDebugBonesEnabled)
DISPLAY_METHOD(getAnimation)
DISPLAY_METHOD(setColor)
DISPLAY_METHOD(bindNodeProxy)
DISPLAY_METHOD(setBatchEnabled)
DISPLAY_METHOD(dbRender)
JSB_METHOD(engine_dragonbones, EngineArmatureDisplay, "armature", getArmature, &EngineArmatureDisplay::getArmature)
DISPLAY_METHOD(convertToRootSpace)
JSB_STATIC(engine_dragonbones, EngineArmatureDisplay, "create", create, [] { return EngineArmatureDisplay::create(); })
#undef DISPLAY_METHOD

// ---- EngineFactory: a script constructor makes a separate factory, which
// its finalizer deletes; getInstance gives the shared one, which none does.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineFactory, dragonBones::EngineFactory)
JSB_OWNED_CONSTRUCTOR(engine_dragonbones, dragonBones, EngineFactory, EngineFactory)
#define FACTORY_METHOD(name) JSB_METHOD(engine_dragonbones, EngineFactory, #name, name, &EngineFactory::name)
FACTORY_METHOD(setTimeScale)
FACTORY_METHOD(getSoundEventManager)
FACTORY_METHOD(render)
JSB_METHOD(engine_dragonbones, EngineFactory, "removeDragonBonesDataByUUID", removeDragonBonesDataByUUID,
           jsb::withDefaults(&EngineFactory::removeDragonBonesDataByUUID, true))
FACTORY_METHOD(update)
FACTORY_METHOD(remove)
FACTORY_METHOD(getTextureAtlasDataByIndex)
FACTORY_METHOD(getDragonBones)
JSB_METHOD(engine_dragonbones, EngineFactory, "parseDragonBonesDataByPath", parseDragonBonesDataByPath,
           jsb::withDefaults(&EngineFactory::parseDragonBonesDataByPath, std::string(), 1.0f))
FACTORY_METHOD(add)
JSB_METHOD(engine_dragonbones, EngineFactory, "buildArmatureDisplay", buildArmatureDisplay,
           jsb::withDefaults(&EngineFactory::buildArmatureDisplay, std::string(), std::string(), std::string()))
FACTORY_METHOD(stopSchedule)
FACTORY_METHOD(removeTextureAtlasDataByIndex)
FACTORY_METHOD(getTimeScale)
#undef FACTORY_METHOD
JSB_STATIC(engine_dragonbones, EngineFactory, "isInit", isInit, &EngineFactory::isInit)
JSB_STATIC(engine_dragonbones, EngineFactory, "destroyFactory", destroyFactory, &dragonbones_bindings::destroyFactory)
JSB_STATIC(engine_dragonbones, EngineFactory, "getClock", getClock, &EngineFactory::getClock)
JSB_STATIC(engine_dragonbones, EngineFactory, "getInstance", getFactory, &EngineFactory::getFactory)

// ---- ArmatureCacheMgr: the singleton, wrapped without ownership.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, ArmatureCacheMgr, dragonBones::ArmatureCacheMgr)
JSB_METHOD(engine_dragonbones, ArmatureCacheMgr, "removeArmatureCache", removeArmatureCache,
           &ArmatureCacheMgr::removeArmatureCache)
JSB_METHOD(engine_dragonbones, ArmatureCacheMgr, "buildArmatureCache", buildArmatureCache,
           &ArmatureCacheMgr::buildArmatureCache)
JSB_STATIC(engine_dragonbones, ArmatureCacheMgr, "destroyInstance", destroyInstance,
           &dragonbones_bindings::destroyCacheManager)
JSB_STATIC(engine_dragonbones, ArmatureCacheMgr, "getInstance", getInstance, &ArmatureCacheMgr::getInstance)

// ---- EngineArmatureCacheDisplay: counted; its constructor takes four
// arguments by position.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, EngineArmatureCacheDisplay, dragonBones::EngineArmatureCacheDisplay)
JSB_REF_FINALIZER(engine_dragonbones, dragonBones, EngineArmatureCacheDisplay)
static bool js_engine_dragonbones_EngineArmatureCacheDisplay_constructor(se::State& s) {
    // The work is in the shared helper, which receives the whole call state because it has to read
    // the arguments itself and set up the new object. The Site is built here and not in the
    // helper, so that a reported failure names this constructor, this source file and this line.
    // The function name in it is a plain string: renaming the function means changing the string
    // as well. The helper's result goes back unchanged, so a failed construction is reported to
    // the script engine as a failure.
    return dragonbones_bindings::constructCacheDisplay(
        s, jsb::Site{"js_engine_dragonbones_EngineArmatureCacheDisplay_constructor", __FILE__, __LINE__});
}
// Pairs the hand-written constructor with the generated finalizer. The other counted classes that
// scripts can construct get both from JSB_REF_CONSTRUCTOR; here the two are given separately
// because the constructor takes arguments. The finalizer's name is put together from the arguments
// of JSB_REF_FINALIZER: dragonBones and EngineArmatureCacheDisplay give
// js_dragonBones_EngineArmatureCacheDisplay_finalize, while the constructor carries the module
// prefix engine_dragonbones. Both functions have to be defined before this row, so it must stay
// below them.
JSB_LIFETIME(engine_dragonbones, EngineArmatureCacheDisplay,
             js_engine_dragonbones_EngineArmatureCacheDisplay_constructor,
             js_dragonBones_EngineArmatureCacheDisplay_finalize)
#define CACHE_DISPLAY_METHOD(name)                                                                                     \
    JSB_METHOD(engine_dragonbones, EngineArmatureCacheDisplay, #name, name, &EngineArmatureCacheDisplay::name)
CACHE_DISPLAY_METHOD(setTimeScale)
CACHE_DISPLAY_METHOD(render)
CACHE_DISPLAY_METHOD(addDBEventListener)
CACHE_DISPLAY_METHOD(setAttachUtil)
CACHE_DISPLAY_METHOD(removeDBEventListener)
CACHE_DISPLAY_METHOD(onEnable)
CACHE_DISPLAY_METHOD(setEffect)
CACHE_DISPLAY_METHOD(dispose)
CACHE_DISPLAY_METHOD(setOpacityModifyRGB)
CACHE_DISPLAY_METHOD(dispatchDBEvent)
CACHE_DISPLAY_METHOD(beginSchedule)
CACHE_DISPLAY_METHOD(updateAllAnimationCache)
CACHE_DISPLAY_METHOD(update)
CACHE_DISPLAY_METHOD(playAnimation)
JSB_METHOD(engine_dragonbones, EngineArmatureCacheDisplay, "setDBEventCallback", setDBEventCallback,
           [](EngineArmatureCacheDisplay* d, ScriptFunction fn) {
               // Uses the same property name as the other display class. The two do not collide,
               // because the function is tied to the particular display passed in, not to the
               // class. This is the one row of the cached display written as a lambda: its add and
               // remove listener rows forward straight to the native members, whereas the
               // real-time display wraps a function in those as well. A script therefore receives
               // events from a cached display through the function set here.
               d->setDBEventCallback(scriptEventFunction(d, fn, "__dbEventCallback"));
           })
CACHE_DISPLAY_METHOD(updateAnimationCache)
CACHE_DISPLAY_METHOD(getTimeScale)
CACHE_DISPLAY_METHOD(getAnimation)
CACHE_DISPLAY_METHOD(onDisable)
CACHE_DISPLAY_METHOD(setColor)
CACHE_DISPLAY_METHOD(bindNodeProxy)
CACHE_DISPLAY_METHOD(setBatchEnabled)
JSB_METHOD(engine_dragonbones, EngineArmatureCacheDisplay, "armature", getArmature,
           &EngineArmatureCacheDisplay::getArmature)
CACHE_DISPLAY_METHOD(stopSchedule)
#undef CACHE_DISPLAY_METHOD

// ---- The attach utilities: counted, made empty by their constructors.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, AttachUtilBase, dragonBones::AttachUtilBase)
JSB_METHOD(engine_dragonbones, AttachUtilBase, "associateAttachedNode", associateAttachedNode,
           &AttachUtilBase::associateAttachedNode)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, RealTimeAttachUtil, dragonBones::RealTimeAttachUtil)
JSB_REF_CONSTRUCTOR(engine_dragonbones, dragonBones, RealTimeAttachUtil, dragonBones::RealTimeAttachUtil)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, CacheModeAttachUtil, dragonBones::CacheModeAttachUtil)
JSB_REF_CONSTRUCTOR(engine_dragonbones, dragonBones, CacheModeAttachUtil, dragonBones::CacheModeAttachUtil)
