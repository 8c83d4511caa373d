// The Spine classes of the "spine" namespace, listed once in registration
// order (see engine/bindings/manual/core/jsb_binding_shape.h for the shape
// every row gets), the rows of the displays, animation state, managers and
// attach utilities, and the module registration that installs them in that
// order. The runtime classes' rows live beside their families:
// jsb_engine_spine_<family>_auto.cpp. The functions the rows name for listeners, callbacks
// and managers are in engine/bindings/manual/jsb_spine_adapters.
#include "engine/bindings/auto/jsb_engine_spine_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/bindings/manual/jsb_spine_adapters.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/spine/AttachUtil.h"
#include "engine/spine/SkeletonAnimation.h"
#include "engine/spine/SkeletonCacheAnimation.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/SkeletonRenderer.h"
#include "engine/spine/VertexEffectDelegate.h"

using jsb::spine_adapters::keepCacheMgr;
using jsb::spine_adapters::newDataMgr;
using jsb::spine_adapters::sharedDataMgr;

JSB_ARG_CONVERTER(engine::Color4B, seval_to_Color4B)
JSB_RESULT_CONVERTER(engine::Rect, Rect_to_seval)

using spine::SkeletonAnimation;
using spine::SkeletonCacheAnimation;
using spine::SkeletonCacheMgr;
using spine::SkeletonRenderer;
using spine::VertexEffectDelegate;

JSB_MODULE_ROWS()

// ---- The class list, in registration order.
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Slot, spine::Slot, "Slot", void, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, AttachUtilBase, spine::AttachUtilBase, "AttachUtilBase", void, Counted)
JSB_CLASS_OWNED_BY(engine_spine, RealTimeAttachUtil, spine::RealTimeAttachUtil, "RealTimeAttachUtil",
                   spine::AttachUtilBase, Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, ConstraintData, spine::ConstraintData, "ConstraintData", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Polygon, spine::Polygon, "Polygon", void, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, SkeletonCacheAnimation, spine::SkeletonCacheAnimation, "SkeletonCacheAnimation", void,
                   Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Attachment, spine::Attachment, "Attachment", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, VertexAttachment, spine::VertexAttachment, "VertexAttachment",
                          spine::Attachment, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, SkeletonDataMgr, spine::SkeletonDataMgr, "SkeletonDataMgr", void, Script)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, VertexEffect, spine::VertexEffect, "VertexEffect", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, JitterVertexEffect, spine::JitterVertexEffect, "JitterVertexEffect",
                          spine::VertexEffect, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, SkeletonCacheMgr, spine::SkeletonCacheMgr, "SkeletonCacheMgr", void, Script)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Timeline, spine::Timeline, "Timeline", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, CurveTimeline, spine::CurveTimeline, "CurveTimeline", spine::Timeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, IkConstraintTimeline, spine::IkConstraintTimeline, "IkConstraintTimeline",
                          spine::CurveTimeline, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, SkeletonRenderer, spine::SkeletonRenderer, "Skeleton", void, Counted)
JSB_CLASS_OWNED_BY(engine_spine, Animation, spine::Animation, "Animation", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, MeshAttachment, spine::MeshAttachment, "MeshAttachment",
                          spine::VertexAttachment, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, TranslateTimeline, spine::TranslateTimeline, "TranslateTimeline",
                          spine::CurveTimeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, ShearTimeline, spine::ShearTimeline, "ShearTimeline", spine::TranslateTimeline,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, AttachmentTimeline, spine::AttachmentTimeline, "AttachmentTimeline",
                          spine::Timeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PathConstraintMixTimeline, spine::PathConstraintMixTimeline,
                          "PathConstraintMixTimeline", spine::CurveTimeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PathConstraintPositionTimeline, spine::PathConstraintPositionTimeline,
                          "PathConstraintPositionTimeline", spine::CurveTimeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PathConstraintSpacingTimeline, spine::PathConstraintSpacingTimeline,
                          "PathConstraintSpacingTimeline", spine::PathConstraintPositionTimeline, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, SkeletonAnimation, spine::SkeletonAnimation, "SkeletonAnimation",
                   spine::SkeletonRenderer, Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, IkConstraintData, spine::IkConstraintData, "IkConstraintData",
                          spine::ConstraintData, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, SwirlVertexEffect, spine::SwirlVertexEffect, "SwirlVertexEffect",
                          spine::VertexEffect, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, AnimationStateData, spine::AnimationStateData, "AnimationStateData", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PointAttachment, spine::PointAttachment, "PointAttachment", spine::Attachment,
                          Runtime)
JSB_CLASS_OWNED_BY(engine_spine, AnimationState, spine::AnimationState, "AnimationState", void, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, TrackEntry, spine::TrackEntry, "TrackEntry", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, BoneData, spine::BoneData, "BoneData", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, ScaleTimeline, spine::ScaleTimeline, "ScaleTimeline", spine::TranslateTimeline,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, SkeletonData, spine::SkeletonData, "SkeletonData", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PathAttachment, spine::PathAttachment, "PathAttachment",
                          spine::VertexAttachment, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, TransformConstraint, spine::TransformConstraint, "TransformConstraint", void,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, BoundingBoxAttachment, spine::BoundingBoxAttachment, "BoundingBoxAttachment",
                          spine::VertexAttachment, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, ClippingAttachment, spine::ClippingAttachment, "ClippingAttachment",
                          spine::VertexAttachment, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, DeformTimeline, spine::DeformTimeline, "DeformTimeline", spine::CurveTimeline,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, SkeletonBounds, spine::SkeletonBounds, "SkeletonBounds", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, TransformConstraintData, spine::TransformConstraintData,
                          "TransformConstraintData", spine::ConstraintData, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, ColorTimeline, spine::ColorTimeline, "ColorTimeline", spine::CurveTimeline,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PathConstraint, spine::PathConstraint, "PathConstraint", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, TransformConstraintTimeline, spine::TransformConstraintTimeline,
                          "TransformConstraintTimeline", spine::CurveTimeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Bone, spine::Bone, "Bone", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, EventTimeline, spine::EventTimeline, "EventTimeline", spine::Timeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Skeleton, spine::Skeleton, "Skeleton", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, TwoColorTimeline, spine::TwoColorTimeline, "TwoColorTimeline",
                          spine::CurveTimeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Color, spine::Color, "Color", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, DrawOrderTimeline, spine::DrawOrderTimeline, "DrawOrderTimeline",
                          spine::Timeline, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, RegionAttachment, spine::RegionAttachment, "RegionAttachment",
                          spine::Attachment, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, IkConstraint, spine::IkConstraint, "IkConstraint", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, RotateTimeline, spine::RotateTimeline, "RotateTimeline", spine::CurveTimeline,
                          Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, SlotData, spine::SlotData, "SlotData", void, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, CacheModeAttachUtil, spine::CacheModeAttachUtil, "CacheModeAttachUtil",
                   spine::AttachUtilBase, Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Skin, spine::Skin, "Skin", void, Runtime)
JSB_CLASS_OWNED_BY(engine_spine, VertexEffectDelegate, spine::VertexEffectDelegate, "VertexEffectDelegate", void,
                   Counted)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, EventData, spine::EventData, "EventData", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, Event, spine::Event, "Event", void, Runtime)
JSB_SHARED_CLASS_OWNED_BY(engine_spine, PathConstraintData, spine::PathConstraintData, "PathConstraintData",
                          spine::ConstraintData, Runtime)

// ---- SkeletonDataMgr: a script constructor makes a separate, empty manager;
// getInstance gives the shared one, which no finalizer deletes.
JSB_POSITIONAL_CONSTRUCTOR(engine_spine, spine, SkeletonDataMgr, &newDataMgr)
JSB_METHOD(engine_spine, SkeletonDataMgr, "setDestroyCallback", setDestroyCallback,
           &jsb::spine_adapters::setDestroyCallback)
JSB_STATIC(engine_spine, SkeletonDataMgr, "getInstance", getInstance, &sharedDataMgr)

// ---- Skeleton (the display): the script object owns the reference the
// display is born with. Bound objects of the wrong class are refused, so a
// skeleton data object takes the data variants.
JSB_CONSTRUCTOR(
    engine_spine, spine, SkeletonRenderer, [] { return new SkeletonRenderer(); },
    [](spine::Skeleton* skeleton) { return new SkeletonRenderer(skeleton, false, false, false); },
    [](spine::SkeletonData* data) { return new SkeletonRenderer(data, false); },
    [](spine::Skeleton* skeleton, bool owns) { return new SkeletonRenderer(skeleton, owns, false, false); },
    [](spine::SkeletonData* data, bool owns) { return new SkeletonRenderer(data, owns); },
    [](std::string file, spine::Atlas* atlas) { return new SkeletonRenderer(file, atlas, 1); },
    [](std::string file, std::string atlasFile) { return new SkeletonRenderer(file, atlasFile, 1); },
    [](spine::Skeleton* skeleton, bool ownsSkeleton, bool ownsData) {
        return new SkeletonRenderer(skeleton, ownsSkeleton, ownsData, false);
    },
    [](std::string file, spine::Atlas* atlas, float scale) { return new SkeletonRenderer(file, atlas, scale); },
    [](std::string file, std::string atlasFile, float scale) { return new SkeletonRenderer(file, atlasFile, scale); },
    [](spine::Skeleton* skeleton, bool ownsSkeleton, bool ownsData, bool ownsAtlas) {
        return new SkeletonRenderer(skeleton, ownsSkeleton, ownsData, ownsAtlas);
    })

#define JSB_SKELETON_METHOD(name) JSB_METHOD(engine_spine, SkeletonRenderer, #name, name, &SkeletonRenderer::name)
JSB_SKELETON_METHOD(setUseTint)
JSB_SKELETON_METHOD(setTimeScale)
JSB_SKELETON_METHOD(render)
JSB_SKELETON_METHOD(initWithUUID)
JSB_SKELETON_METHOD(setAttachUtil)
JSB_SKELETON_METHOD(setOpacityModifyRGB)
JSB_SKELETON_METHOD(paused)
JSB_METHOD(engine_spine, SkeletonRenderer, "setAttachment", setAttachment,
           [](SkeletonRenderer* r, std::string slot, std::string attachment) {
               return r->setAttachment(slot, attachment);
           })
JSB_SKELETON_METHOD(setBonesToSetupPose)
JSB_METHOD(engine_spine, SkeletonRenderer, "onEnable", onEnable, [](SkeletonRenderer* r) { r->beginSchedule(); })
JSB_SKELETON_METHOD(setEffect)
JSB_SKELETON_METHOD(stopSchedule)
JSB_SKELETON_METHOD(isOpacityModifyRGB)
JSB_SKELETON_METHOD(setDebugSlotsEnabled)
// The text variant of each count comes first and takes any value, as the
// display's script side has always had it.
#define JSB_SKELETON_FILE_METHOD(name)                                                                                 \
    JSB_METHOD(                                                                                                        \
        engine_spine, SkeletonRenderer, #name, name,                                                                   \
        [](SkeletonRenderer* r, std::string file, std::string atlasFile, float scale) {                                \
            r->name(file, atlasFile, scale);                                                                           \
        },                                                                                                             \
        [](SkeletonRenderer* r, std::string file, spine::Atlas* atlas, float scale) { r->name(file, atlas, scale); },  \
        [](SkeletonRenderer* r, std::string file, std::string atlasFile) { r->name(file, atlasFile, 1); },             \
        [](SkeletonRenderer* r, std::string file, spine::Atlas* atlas) { r->name(file, atlas, 1); })
JSB_SKELETON_FILE_METHOD(initWithJsonFile)
JSB_SKELETON_METHOD(setToSetupPose)
JSB_SKELETON_METHOD(setSlotsToSetupPose)
JSB_SKELETON_FILE_METHOD(initWithBinaryFile)
#undef JSB_SKELETON_FILE_METHOD
JSB_METHOD(engine_spine, SkeletonRenderer, "initWithSkeleton", initWithSkeleton,
           [](SkeletonRenderer* r, spine::Skeleton* skeleton, bool ownsSkeleton, bool ownsData, bool ownsAtlas) {
               r->initWithSkeleton(skeleton, ownsSkeleton, ownsData, ownsAtlas);
           })
JSB_SKELETON_METHOD(getBoundingBox)
JSB_METHOD(engine_spine, SkeletonRenderer, "getDebugData", getDebugData,
           [](SkeletonRenderer* r) { return jsb::ScriptObject(r->getDebugData()); })
JSB_SKELETON_METHOD(findBone)
JSB_SKELETON_METHOD(update)
JSB_SKELETON_METHOD(getAttachment)
JSB_SKELETON_METHOD(setDebugMeshEnabled)
JSB_SKELETON_METHOD(beginSchedule)
JSB_SKELETON_METHOD(initialize)
JSB_SKELETON_METHOD(setDebugBonesEnabled)
JSB_SKELETON_METHOD(getTimeScale)
JSB_SKELETON_METHOD(setSlotsRange)
JSB_METHOD(engine_spine, SkeletonRenderer, "onDisable", onDisable, [](SkeletonRenderer* r) { r->stopSchedule(); })
JSB_SKELETON_METHOD(setColor)
JSB_SKELETON_METHOD(bindNodeProxy)
JSB_SKELETON_METHOD(setBatchEnabled)
JSB_METHOD(engine_spine, SkeletonRenderer, "setSkin", setSkin,
           [](SkeletonRenderer* r, std::string name) { r->setSkin(name); })
JSB_SKELETON_METHOD(findSlot)
JSB_SKELETON_METHOD(updateWorldTransform)
JSB_SKELETON_METHOD(getSkeleton)
JSB_SKELETON_METHOD(setVertexEffectDelegate)
#undef JSB_SKELETON_METHOD

// ---- VertexEffectDelegate: counted, its script object owns one reference;
// the constructor takes no notice of its arguments.
JSB_REF_CONSTRUCTOR(engine_spine, spine, VertexEffectDelegate, VertexEffectDelegate)
#define JSB_DELEGATE_METHOD(name)                                                                                      \
    JSB_METHOD(engine_spine, VertexEffectDelegate, #name, name, &VertexEffectDelegate::name)
JSB_DELEGATE_METHOD(getEffectType)
JSB_DELEGATE_METHOD(initSwirlWithPowOut)
JSB_DELEGATE_METHOD(initSwirlWithPow)
JSB_DELEGATE_METHOD(initJitter)
JSB_DELEGATE_METHOD(getSwirlVertexEffect)
JSB_DELEGATE_METHOD(getVertexEffect)
JSB_DELEGATE_METHOD(getJitterVertexEffect)
JSB_DELEGATE_METHOD(clear)
#undef JSB_DELEGATE_METHOD

// ---- SkeletonAnimation: counted, its script object owns one reference;
// scripts derive from it ("ctor", "extend"). Listeners take any value: a
// function sets one, anything else clears it.
JSB_REF_CONSTRUCTOR(engine_spine, spine, SkeletonAnimation, SkeletonAnimation)
#define JSB_ANIMATION_METHOD(name) JSB_METHOD(engine_spine, SkeletonAnimation, #name, name, &SkeletonAnimation::name)
#define JSB_ANIMATION_LISTENER(scriptName, name)                                                                       \
    JSB_METHOD(engine_spine, SkeletonAnimation, scriptName, name, &jsb::spine_adapters::name)
JSB_ANIMATION_METHOD(setAnimation)
JSB_ANIMATION_METHOD(findAnimation)
JSB_ANIMATION_LISTENER("setTrackEventListener", setTrackEventListener)
JSB_ANIMATION_METHOD(setMix)
JSB_ANIMATION_LISTENER("setTrackStartListener", setTrackStartListener)
JSB_METHOD(engine_spine, SkeletonAnimation, "addEmptyAnimation", addEmptyAnimation,
           jsb::withDefaults(&SkeletonAnimation::addEmptyAnimation, 0.0f))
JSB_ANIMATION_LISTENER("setDisposeListener", setDisposeListener)
JSB_ANIMATION_LISTENER("setTrackInterruptListener", setTrackInterruptListener)
JSB_ANIMATION_LISTENER("setTrackCompleteListenerNative", setTrackCompleteListener)
JSB_ANIMATION_METHOD(setAnimationStateData)
JSB_ANIMATION_LISTENER("setEndListener", setEndListener)
JSB_ANIMATION_METHOD(getState)
JSB_ANIMATION_LISTENER("setCompleteListenerNative", setCompleteListener)
JSB_ANIMATION_LISTENER("setTrackDisposeListener", setTrackDisposeListener)
JSB_METHOD(engine_spine, SkeletonAnimation, "getCurrent", getCurrent,
           jsb::withDefaults(&SkeletonAnimation::getCurrent, 0))
JSB_ANIMATION_LISTENER("setEventListener", setEventListener)
JSB_ANIMATION_METHOD(setEmptyAnimation)
JSB_METHOD(engine_spine, SkeletonAnimation, "clearTrack", clearTrack,
           jsb::withDefaults(&SkeletonAnimation::clearTrack, 0))
JSB_ANIMATION_LISTENER("setInterruptListener", setInterruptListener)
JSB_METHOD(engine_spine, SkeletonAnimation, "addAnimation", addAnimation,
           jsb::withDefaults(&SkeletonAnimation::addAnimation, 0.0f))
JSB_ANIMATION_METHOD(setEmptyAnimations)
JSB_ANIMATION_METHOD(clearTracks)
JSB_ANIMATION_LISTENER("setTrackEndListener", setTrackEndListener)
JSB_ANIMATION_LISTENER("setStartListener", setStartListener)
#undef JSB_ANIMATION_LISTENER
#undef JSB_ANIMATION_METHOD
JSB_CTOR_METHOD(engine_spine, SkeletonAnimation, js_engine_spine_SkeletonAnimation_constructor,
                js_spine_SkeletonAnimation_finalize)
// The text variants come first and take any value, so an atlas object in
// second place is read as a file name unless the scale fails to convert.
#define JSB_ANIMATION_FACTORY(name)                                                                                    \
    JSB_STATIC(                                                                                                        \
        engine_spine, SkeletonAnimation, #name, name,                                                                  \
        [](std::string file, std::string atlasFile) { return SkeletonAnimation::name(file, atlasFile, 1); },           \
        [](std::string file, std::string atlasFile, float scale) {                                                     \
            return SkeletonAnimation::name(file, atlasFile, scale);                                                    \
        },                                                                                                             \
        [](std::string file, spine::Atlas* atlas, float scale) {                                                       \
            return SkeletonAnimation::name(file, atlas, scale);                                                        \
        },                                                                                                             \
        [](std::string file, spine::Atlas* atlas) { return SkeletonAnimation::name(file, atlas, 1); })
JSB_ANIMATION_FACTORY(createWithBinaryFile)
JSB_STATIC(engine_spine, SkeletonAnimation, "create", create, [] { return SkeletonAnimation::create(); })
JSB_ANIMATION_FACTORY(createWithJsonFile)
#undef JSB_ANIMATION_FACTORY
JSB_STATIC(engine_spine, SkeletonAnimation, "setGlobalTimeScale", setGlobalTimeScale,
           &SkeletonAnimation::setGlobalTimeScale)
JSB_EXTEND(engine_spine, SkeletonAnimation, &jsb::spine_adapters::extendSkeletonAnimation)

// ---- Attach utilities: the script object owns the reference its utility
// is born with.
JSB_METHOD(engine_spine, AttachUtilBase, "associateAttachedNode", associateAttachedNode,
           &spine::AttachUtilBase::associateAttachedNode)
JSB_REF_CONSTRUCTOR(engine_spine, spine, RealTimeAttachUtil, spine::RealTimeAttachUtil)
JSB_REF_CONSTRUCTOR(engine_spine, spine, CacheModeAttachUtil, spine::CacheModeAttachUtil)

// ---- SkeletonCacheAnimation: made from a data uuid and a share flag, its
// script object owns the reference it is born with.
JSB_CONSTRUCTOR(engine_spine, spine, SkeletonCacheAnimation,
                [](std::string uuid, bool isShare) { return new (std::nothrow) SkeletonCacheAnimation(uuid, isShare); })
#define JSB_CACHED_METHOD(name)                                                                                        \
    JSB_METHOD(engine_spine, SkeletonCacheAnimation, #name, name, &SkeletonCacheAnimation::name)
#define JSB_CACHED_LISTENER(name, adapter)                                                                             \
    JSB_METHOD(engine_spine, SkeletonCacheAnimation, #name, name, &jsb::spine_adapters::adapter)
JSB_CACHED_METHOD(setUseTint)
JSB_CACHED_METHOD(setTimeScale)
JSB_CACHED_METHOD(findAnimation)
JSB_CACHED_METHOD(setAttachUtil)
JSB_CACHED_METHOD(paused)
// Both native forms take any value as text: the first is always taken.
JSB_METHOD(
    engine_spine, SkeletonCacheAnimation, "setAttachment", setAttachment,
    [](SkeletonCacheAnimation* c, std::string slot, std::string name) { return c->setAttachment(slot, name.c_str()); },
    [](SkeletonCacheAnimation* c, std::string slot, std::string name) { return c->setAttachment(slot, name); })
JSB_CACHED_METHOD(setAnimation)
JSB_CACHED_METHOD(setBonesToSetupPose)
JSB_CACHED_METHOD(onEnable)
JSB_CACHED_LISTENER(setStartListener, setCacheStartListener)
JSB_CACHED_METHOD(setEffect)
JSB_CACHED_METHOD(isOpacityModifyRGB)
JSB_CACHED_METHOD(setToSetupPose)
JSB_CACHED_METHOD(setOpacityModifyRGB)
JSB_CACHED_METHOD(setSlotsToSetupPose)
JSB_CACHED_LISTENER(setEndListener, setCacheEndListener)
JSB_CACHED_METHOD(beginSchedule)
JSB_CACHED_METHOD(updateAllAnimationCache)
JSB_METHOD(engine_spine, SkeletonCacheAnimation, "addAnimation", addAnimation,
           jsb::withDefaults(&SkeletonCacheAnimation::addAnimation, 0.0f))
JSB_CACHED_METHOD(update)
JSB_CACHED_METHOD(getAttachment)
JSB_CACHED_LISTENER(setCompleteListener, setCacheCompleteListener)
JSB_CACHED_METHOD(updateAnimationCache)
JSB_CACHED_METHOD(getTimeScale)
JSB_CACHED_METHOD(findBone)
JSB_CACHED_METHOD(onDisable)
JSB_CACHED_METHOD(setColor)
JSB_CACHED_METHOD(bindNodeProxy)
JSB_CACHED_METHOD(setBatchEnabled)
JSB_METHOD(
    engine_spine, SkeletonCacheAnimation, "setSkin", setSkin,
    [](SkeletonCacheAnimation* c, std::string name) { c->setSkin(name.c_str()); },
    [](SkeletonCacheAnimation* c, std::string name) { c->setSkin(name); })
JSB_CACHED_METHOD(findSlot)
JSB_CACHED_METHOD(getSkeleton)
JSB_CACHED_METHOD(stopSchedule)
#undef JSB_CACHED_LISTENER
#undef JSB_CACHED_METHOD

// ---- SkeletonCacheMgr: the process-wide manager, never deleted by its
// script object; the cache it builds has no script class, so scripts get
// null.
JSB_FINALIZER_BODY(engine_spine, SkeletonCacheMgr, keepCacheMgr)
JSB_METHOD(engine_spine, SkeletonCacheMgr, "removeSkeletonCache", removeSkeletonCache,
           &SkeletonCacheMgr::removeSkeletonCache)
JSB_METHOD(engine_spine, SkeletonCacheMgr, "buildSkeletonCache", buildSkeletonCache,
           [](SkeletonCacheMgr* mgr, std::string uuid) {
               mgr->buildSkeletonCache(uuid);
               return se::Value::Null;
           })
JSB_STATIC(engine_spine, SkeletonCacheMgr, "destroyInstance", destroyInstance, &jsb::spine_adapters::destroyCacheMgr)
JSB_STATIC(engine_spine, SkeletonCacheMgr, "getInstance", getInstance, &SkeletonCacheMgr::getInstance)

// ---- Animation, AnimationState, AnimationStateData, TrackEntry: runtime
// objects, wrapped once each. Track indices are the runtime's sizes: numbers
// from 0 only.
using jsb::SpineSize;
using spine::Animation;
using spine::AnimationState;
using spine::AnimationStateData;
using spine::TrackEntry;

JSB_METHOD(engine_spine, Animation, "getTimelines", getTimelines, &Animation::getTimelines)
JSB_METHOD(engine_spine, Animation, "hasTimeline", hasTimeline, &Animation::hasTimeline)
JSB_METHOD(engine_spine, Animation, "getName", getName, &Animation::getName)
JSB_METHOD(engine_spine, Animation, "getDuration", getDuration, &Animation::getDuration)
JSB_METHOD(engine_spine, Animation, "setDuration", setDuration, &Animation::setDuration)

#define JSB_STATE_METHOD(name) JSB_METHOD(engine_spine, AnimationState, #name, name, &AnimationState::name)
JSB_STATE_METHOD(getData)
JSB_METHOD(
    engine_spine, AnimationState, "addAnimation", addAnimation,
    [](AnimationState* s, SpineSize track, Animation* animation, bool loop, float delay) {
        return jsb::spine_adapters::playable(s, animation) ? s->addAnimation(track, animation, loop, delay) : nullptr;
    },
    [](AnimationState* s, SpineSize track, spine::String name, bool loop, float delay) {
        return s->addAnimation(track, name, loop, delay);
    })
JSB_STATE_METHOD(setEmptyAnimations)
JSB_METHOD(engine_spine, AnimationState, "getCurrent", getCurrent,
           [](AnimationState* s, SpineSize track) { return s->getCurrent(track); })
JSB_STATE_METHOD(enableQueue)
JSB_STATE_METHOD(clearTracks)
JSB_STATE_METHOD(update)
JSB_STATE_METHOD(disableQueue)
JSB_METHOD(engine_spine, AnimationState, "setEmptyAnimation", setEmptyAnimation,
           [](AnimationState* s, SpineSize track, float mix) { return s->setEmptyAnimation(track, mix); })
JSB_STATE_METHOD(setTimeScale)
JSB_STATE_METHOD(getTracks)
JSB_METHOD(engine_spine, AnimationState, "clearTrack", clearTrack,
           [](AnimationState* s, SpineSize track) { s->clearTrack(track); })
JSB_METHOD(
    engine_spine, AnimationState, "setAnimation", setAnimation,
    [](AnimationState* s, SpineSize track, Animation* animation, bool loop) {
        return jsb::spine_adapters::playable(s, animation) ? s->setAnimation(track, animation, loop) : nullptr;
    },
    [](AnimationState* s, SpineSize track, spine::String name, bool loop) {
        return s->setAnimation(track, name, loop);
    })
JSB_METHOD(engine_spine, AnimationState, "addEmptyAnimation", addEmptyAnimation,
           [](AnimationState* s, SpineSize track, float mix, float delay) {
               return s->addEmptyAnimation(track, mix, delay);
           })
JSB_STATE_METHOD(getTimeScale)
#undef JSB_STATE_METHOD

JSB_METHOD(engine_spine, AnimationStateData, "getMix", getMix, &AnimationStateData::getMix)
JSB_METHOD(engine_spine, AnimationStateData, "getDefaultMix", getDefaultMix, &AnimationStateData::getDefaultMix)
JSB_METHOD(
    engine_spine, AnimationStateData, "setMix", setMix,
    [](AnimationStateData* d, Animation* from, Animation* to, float duration) { d->setMix(from, to, duration); },
    [](AnimationStateData* d, spine::String from, spine::String to, float duration) { d->setMix(from, to, duration); })
JSB_METHOD(engine_spine, AnimationStateData, "setDefaultMix", setDefaultMix, &AnimationStateData::setDefaultMix)
JSB_METHOD(engine_spine, AnimationStateData, "getSkeletonData", getSkeletonData, &AnimationStateData::getSkeletonData)

#define JSB_ENTRY_METHOD(name) JSB_METHOD(engine_spine, TrackEntry, #name, name, &TrackEntry::name)
JSB_ENTRY_METHOD(getNext)
JSB_ENTRY_METHOD(getAttachmentThreshold)
JSB_ENTRY_METHOD(setTimeScale)
JSB_ENTRY_METHOD(getMixDuration)
JSB_ENTRY_METHOD(setAnimationEnd)
JSB_ENTRY_METHOD(setEventThreshold)
JSB_ENTRY_METHOD(getMixingTo)
JSB_ENTRY_METHOD(setTrackEnd)
JSB_ENTRY_METHOD(getMixBlend)
JSB_ENTRY_METHOD(getTrackEnd)
JSB_ENTRY_METHOD(setDelay)
JSB_ENTRY_METHOD(getAnimationEnd)
JSB_ENTRY_METHOD(setAttachmentThreshold)
JSB_ENTRY_METHOD(setMixTime)
JSB_ENTRY_METHOD(isComplete)
JSB_ENTRY_METHOD(getMixingFrom)
JSB_ENTRY_METHOD(setAlpha)
JSB_ENTRY_METHOD(getDrawOrderThreshold)
JSB_ENTRY_METHOD(getMixTime)
JSB_ENTRY_METHOD(setTrackTime)
JSB_ENTRY_METHOD(setMixDuration)
JSB_ENTRY_METHOD(resetRotationDirections)
JSB_ENTRY_METHOD(setHoldPrevious)
JSB_ENTRY_METHOD(getLoop)
JSB_ENTRY_METHOD(getTrackTime)
JSB_ENTRY_METHOD(getAnimationStart)
JSB_ENTRY_METHOD(getAnimationLast)
JSB_ENTRY_METHOD(setAnimationStart)
JSB_ENTRY_METHOD(setLoop)
JSB_ENTRY_METHOD(getTrackIndex)
JSB_ENTRY_METHOD(getTimeScale)
JSB_ENTRY_METHOD(getDelay)
JSB_ENTRY_METHOD(getAnimation)
JSB_ENTRY_METHOD(getHoldPrevious)
JSB_ENTRY_METHOD(getAnimationTime)
JSB_ENTRY_METHOD(getEventThreshold)
JSB_ENTRY_METHOD(setDrawOrderThreshold)
JSB_ENTRY_METHOD(setAnimationLast)
JSB_ENTRY_METHOD(getAlpha)
JSB_ENTRY_METHOD(setMixBlend)
#undef JSB_ENTRY_METHOD

bool register_all_engine_spine(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "spine", &holder));
    return true;
}
