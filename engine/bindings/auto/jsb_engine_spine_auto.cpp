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

// Describes the Spine script classes as rows and installs them in one pass. A class row fixes the
// script name, parent and ownership of a class; the constructor, method and static rows then
// attach to it through the same class token. Where a row lists several lambdas, they are variants
// told apart by argument count and type and taken in the order written, so moving one can change
// what a script call reaches. register_all_engine_spine gets the "spine" object and installs the
// classes on it. The two converters let rows take a Color4B from a script and hand a Rect back.
JSB_ARG_CONVERTER(engine::Color4B, seval_to_Color4B)
JSB_RESULT_CONVERTER(engine::Rect, Rect_to_seval)

using spine::SkeletonAnimation;
using spine::SkeletonCacheAnimation;
using spine::SkeletonCacheMgr;
using spine::SkeletonRenderer;
using spine::VertexEffectDelegate;

// The order of the class rows below is a rule, since a class names its parent by C++ type and that
// parent must already be listed. ShearTimeline, for example, needs TranslateTimeline, which needs
// CurveTimeline, which needs Timeline, and all three stand above it. Put a new class anywhere
// after its parent. The last word of each row says who owns the native object: Counted for the
// displays, attach utilities and effect delegate, Script for the two managers, Runtime for the
// Spine runtime's own objects. Changing that word changes who may free the object, so it must
// match how the object is made.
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
JSB_HAND_MEMBER(engine_spine, SkeletonDataMgr, "setDestroyCallback", jsb::spine_adapters, setDestroyCallback)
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
        // The atlas flag is filled in as false here, so a script that passes only two flags leaves
        // the atlas with its present owner. The shorter skeleton forms follow the same rule: each
        // flag left out becomes false. A call with (skeleton, true) therefore reaches the native
        // constructor as (skeleton, true, false, false), and (skeleton, true, true) as (skeleton,
        // true, true, false). The two file forms with three arguments do not compete with this one
        // for a skeleton object in first place, as long as this variant stays ahead of them,
        // because text accepts any value.
        return new SkeletonRenderer(skeleton, ownsSkeleton, ownsData, false);
    },
    [](std::string file, spine::Atlas* atlas, float scale) { return new SkeletonRenderer(file, atlas, scale); },
    [](std::string file, std::string atlasFile, float scale) { return new SkeletonRenderer(file, atlasFile, scale); },
    [](spine::Skeleton* skeleton, bool ownsSkeleton, bool ownsData, bool ownsAtlas) {
        // The only variant with four arguments, and the only one through which a script can hand
        // over the atlas as well. The flags go on unchanged and in the same order: skeleton, data,
        // atlas. Among the shorter file variants above, the atlas object form stands before the
        // text form for both two and three arguments, so an atlas object is tried as an object
        // before it could be read as a file name. The init methods further down list text first,
        // so the same arguments can take a different path there; keep the two orders apart when
        // editing either.
        return new SkeletonRenderer(skeleton, ownsSkeleton, ownsData, ownsAtlas);
    })

JSB_MEMBER(engine_spine, SkeletonRenderer, setUseTint)
JSB_MEMBER(engine_spine, SkeletonRenderer, setTimeScale)
JSB_MEMBER(engine_spine, SkeletonRenderer, render)
JSB_MEMBER(engine_spine, SkeletonRenderer, initWithUUID)
JSB_MEMBER(engine_spine, SkeletonRenderer, setAttachUtil)
JSB_MEMBER(engine_spine, SkeletonRenderer, setOpacityModifyRGB)
JSB_MEMBER(engine_spine, SkeletonRenderer, paused)
JSB_METHOD(engine_spine, SkeletonRenderer, "setAttachment", setAttachment,
           [](SkeletonRenderer* r, std::string slot, std::string attachment) {
               // Both names are taken as std::string, which settles the native overload at compile
               // time, and the native result goes back to the script as the result of the row. The
               // parameters are by value, so the strings live until the native call has returned.
               // The cached display has a row of the same script name with two forms, one passing
               // the attachment name as a C string; this display has a single form, so there is no
               // choice by order to preserve here.
               return r->setAttachment(slot, attachment);
           })
JSB_MEMBER(engine_spine, SkeletonRenderer, setBonesToSetupPose)
JSB_METHOD(engine_spine, SkeletonRenderer, "onEnable", onEnable, [](SkeletonRenderer* r) { r->beginSchedule(); })
JSB_MEMBER(engine_spine, SkeletonRenderer, setEffect)
JSB_MEMBER(engine_spine, SkeletonRenderer, stopSchedule)
JSB_MEMBER(engine_spine, SkeletonRenderer, isOpacityModifyRGB)
JSB_MEMBER(engine_spine, SkeletonRenderer, setDebugSlotsEnabled)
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
JSB_MEMBER(engine_spine, SkeletonRenderer, setToSetupPose)
JSB_MEMBER(engine_spine, SkeletonRenderer, setSlotsToSetupPose)
JSB_SKELETON_FILE_METHOD(initWithBinaryFile)
#undef JSB_SKELETON_FILE_METHOD
JSB_METHOD(engine_spine, SkeletonRenderer, "initWithSkeleton", initWithSkeleton,
           [](SkeletonRenderer* r, spine::Skeleton* skeleton, bool ownsSkeleton, bool ownsData, bool ownsAtlas) {
               // Unlike the constructor, this row has no shorter forms, so a script must pass the
               // skeleton and all three flags; a call with the skeleton alone finds no variant
               // here although the constructor accepts it. The flags keep the constructor's order
               // of skeleton, data, atlas. All three are plain booleans, so swapping two of them
               // still compiles and would hand ownership of the wrong object to the display. For
               // example, (skeleton, false, true, false) gives it the data but neither the
               // skeleton nor the atlas. The lambda returns nothing, so a script learns of the
               // outcome only through the display itself.
               r->initWithSkeleton(skeleton, ownsSkeleton, ownsData, ownsAtlas);
           })
JSB_MEMBER(engine_spine, SkeletonRenderer, getBoundingBox)
JSB_METHOD(engine_spine, SkeletonRenderer, "getDebugData", getDebugData,
           [](SkeletonRenderer* r) { return jsb::ScriptObject(r->getDebugData()); })
JSB_MEMBER(engine_spine, SkeletonRenderer, findBone)
JSB_MEMBER(engine_spine, SkeletonRenderer, update)
JSB_MEMBER(engine_spine, SkeletonRenderer, getAttachment)
JSB_MEMBER(engine_spine, SkeletonRenderer, setDebugMeshEnabled)
JSB_MEMBER(engine_spine, SkeletonRenderer, beginSchedule)
JSB_MEMBER(engine_spine, SkeletonRenderer, initialize)
JSB_MEMBER(engine_spine, SkeletonRenderer, setDebugBonesEnabled)
JSB_MEMBER(engine_spine, SkeletonRenderer, getTimeScale)
JSB_MEMBER(engine_spine, SkeletonRenderer, setSlotsRange)
JSB_METHOD(engine_spine, SkeletonRenderer, "onDisable", onDisable, [](SkeletonRenderer* r) { r->stopSchedule(); })
JSB_MEMBER(engine_spine, SkeletonRenderer, setColor)
JSB_MEMBER(engine_spine, SkeletonRenderer, bindNodeProxy)
JSB_MEMBER(engine_spine, SkeletonRenderer, setBatchEnabled)
JSB_METHOD(engine_spine, SkeletonRenderer, "setSkin", setSkin,
           [](SkeletonRenderer* r, std::string name) { r->setSkin(name); })
JSB_MEMBER(engine_spine, SkeletonRenderer, findSlot)
JSB_MEMBER(engine_spine, SkeletonRenderer, updateWorldTransform)
JSB_MEMBER(engine_spine, SkeletonRenderer, getSkeleton)
JSB_MEMBER(engine_spine, SkeletonRenderer, setVertexEffectDelegate)

// ---- VertexEffectDelegate: counted, its script object owns one reference;
// the constructor takes no notice of its arguments.
JSB_REF_CONSTRUCTOR(engine_spine, spine, VertexEffectDelegate, VertexEffectDelegate)
JSB_MEMBER(engine_spine, VertexEffectDelegate, getEffectType)
JSB_MEMBER(engine_spine, VertexEffectDelegate, initSwirlWithPowOut)
JSB_MEMBER(engine_spine, VertexEffectDelegate, initSwirlWithPow)
JSB_MEMBER(engine_spine, VertexEffectDelegate, initJitter)
JSB_MEMBER(engine_spine, VertexEffectDelegate, getSwirlVertexEffect)
JSB_MEMBER(engine_spine, VertexEffectDelegate, getVertexEffect)
JSB_MEMBER(engine_spine, VertexEffectDelegate, getJitterVertexEffect)
JSB_MEMBER(engine_spine, VertexEffectDelegate, clear)

// ---- SkeletonAnimation: counted, its script object owns one reference;
// scripts derive from it ("ctor", "extend"). Listeners take any value: a
// function sets one, anything else clears it.
JSB_REF_CONSTRUCTOR(engine_spine, spine, SkeletonAnimation, SkeletonAnimation)
JSB_MEMBER(engine_spine, SkeletonAnimation, setAnimation)
JSB_MEMBER(engine_spine, SkeletonAnimation, findAnimation)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setTrackEventListener", jsb::spine_adapters, setTrackEventListener)
JSB_MEMBER(engine_spine, SkeletonAnimation, setMix)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setTrackStartListener", jsb::spine_adapters, setTrackStartListener)
JSB_METHOD(engine_spine, SkeletonAnimation, "addEmptyAnimation", addEmptyAnimation,
           jsb::withDefaults(&SkeletonAnimation::addEmptyAnimation, 0.0f))
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setDisposeListener", jsb::spine_adapters, setDisposeListener)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setTrackInterruptListener", jsb::spine_adapters,
                setTrackInterruptListener)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setTrackCompleteListenerNative", jsb::spine_adapters,
                setTrackCompleteListener)
JSB_MEMBER(engine_spine, SkeletonAnimation, setAnimationStateData)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setEndListener", jsb::spine_adapters, setEndListener)
JSB_MEMBER(engine_spine, SkeletonAnimation, getState)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setCompleteListenerNative", jsb::spine_adapters, setCompleteListener)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setTrackDisposeListener", jsb::spine_adapters,
                setTrackDisposeListener)
JSB_METHOD(engine_spine, SkeletonAnimation, "getCurrent", getCurrent,
           jsb::withDefaults(&SkeletonAnimation::getCurrent, 0))
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setEventListener", jsb::spine_adapters, setEventListener)
JSB_MEMBER(engine_spine, SkeletonAnimation, setEmptyAnimation)
JSB_METHOD(engine_spine, SkeletonAnimation, "clearTrack", clearTrack,
           jsb::withDefaults(&SkeletonAnimation::clearTrack, 0))
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setInterruptListener", jsb::spine_adapters, setInterruptListener)
JSB_METHOD(engine_spine, SkeletonAnimation, "addAnimation", addAnimation,
           jsb::withDefaults(&SkeletonAnimation::addAnimation, 0.0f))
JSB_MEMBER(engine_spine, SkeletonAnimation, setEmptyAnimations)
JSB_MEMBER(engine_spine, SkeletonAnimation, clearTracks)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setTrackEndListener", jsb::spine_adapters, setTrackEndListener)
JSB_HAND_MEMBER(engine_spine, SkeletonAnimation, "setStartListener", jsb::spine_adapters, setStartListener)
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
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setUseTint)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setTimeScale)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, findAnimation)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setAttachUtil)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, paused)
// Both native forms take any value as text: the first is always taken.
JSB_METHOD(
    engine_spine, SkeletonCacheAnimation, "setAttachment", setAttachment,
    [](SkeletonCacheAnimation* c, std::string slot, std::string name) { return c->setAttachment(slot, name.c_str()); },
    [](SkeletonCacheAnimation* c, std::string slot, std::string name) { return c->setAttachment(slot, name); })
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setAnimation)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setBonesToSetupPose)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, onEnable)
JSB_METHOD(engine_spine, SkeletonCacheAnimation, "setStartListener", setStartListener,
           &jsb::spine_adapters::setCacheStartListener)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setEffect)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, isOpacityModifyRGB)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setToSetupPose)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setOpacityModifyRGB)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setSlotsToSetupPose)
JSB_METHOD(engine_spine, SkeletonCacheAnimation, "setEndListener", setEndListener,
           &jsb::spine_adapters::setCacheEndListener)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, beginSchedule)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, updateAllAnimationCache)
JSB_METHOD(engine_spine, SkeletonCacheAnimation, "addAnimation", addAnimation,
           jsb::withDefaults(&SkeletonCacheAnimation::addAnimation, 0.0f))
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, update)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, getAttachment)
JSB_METHOD(engine_spine, SkeletonCacheAnimation, "setCompleteListener", setCompleteListener,
           &jsb::spine_adapters::setCacheCompleteListener)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, updateAnimationCache)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, getTimeScale)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, findBone)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, onDisable)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setColor)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, bindNodeProxy)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, setBatchEnabled)
JSB_METHOD(
    engine_spine, SkeletonCacheAnimation, "setSkin", setSkin,
    [](SkeletonCacheAnimation* c, std::string name) { c->setSkin(name.c_str()); },
    [](SkeletonCacheAnimation* c, std::string name) { c->setSkin(name); })
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, findSlot)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, getSkeleton)
JSB_MEMBER(engine_spine, SkeletonCacheAnimation, stopSchedule)

// ---- SkeletonCacheMgr: the process-wide manager, never deleted by its
// script object; the cache it builds has no script class, so scripts get
// null.
JSB_FINALIZER_BODY(engine_spine, SkeletonCacheMgr, keepCacheMgr)
JSB_METHOD(engine_spine, SkeletonCacheMgr, "removeSkeletonCache", removeSkeletonCache,
           &SkeletonCacheMgr::removeSkeletonCache)
JSB_METHOD(engine_spine, SkeletonCacheMgr, "buildSkeletonCache", buildSkeletonCache,
           [](SkeletonCacheMgr* mgr, std::string uuid) {
               // Called for its effect on the manager alone: the cache is built under the given
               // uuid and whatever the call gives back is dropped on this side. A script goes on
               // working with the uuid, not with a cache object, for instance by making a
               // SkeletonCacheAnimation from a uuid and a share flag. The lambda exists for this
               // reason; binding the method directly, as the removeSkeletonCache row does, would
               // ask the binding to convert a result type that scripts have no class for.
               mgr->buildSkeletonCache(uuid);
               // An explicit null value makes the result definite instead of leaving it unset, and
               // it makes the lambda return a se::Value, which is already in script form and needs
               // no converter for the cache type. The value is the same after every call, so a
               // script must not read it as a sign of failure or test it to see whether the cache
               // exists. If the cache ever gets a script class, this line and the dropped result
               // above have to change together.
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

// The Animation rows bind member functions directly, so their argument and result types follow the
// runtime's own signatures and change with them. The short class names work from here on because
// of the using lines just above; the class list has to spell out spine:: in full. None of the four
// classes in this group has a constructor row here, so scripts obtain the objects from others,
// such as a state from getState on the display. setDuration changes the animation object itself,
// which every state playing it shares, so the effect reaches beyond the display a script found it
// through.
JSB_METHOD(engine_spine, Animation, "getTimelines", getTimelines, &Animation::getTimelines)
JSB_METHOD(engine_spine, Animation, "hasTimeline", hasTimeline, &Animation::hasTimeline)
JSB_METHOD(engine_spine, Animation, "getName", getName, &Animation::getName)
JSB_METHOD(engine_spine, Animation, "getDuration", getDuration, &Animation::getDuration)
JSB_METHOD(engine_spine, Animation, "setDuration", setDuration, &Animation::setDuration)

JSB_MEMBER(engine_spine, AnimationState, getData)
JSB_METHOD(
    engine_spine, AnimationState, "addAnimation", addAnimation,
    [](AnimationState* s, SpineSize track, Animation* animation, bool loop, float delay) {
        // The check comes first, and the runtime is called only if it accepts this animation for
        // this state; otherwise the queue is left as it was and the result is a null entry. By
        // then the object variant has already been chosen, so a refused animation does not fall
        // through to the name variant below. Scripts that chain on the result, for instance to set
        // a mix duration on the new entry, must allow for null. The check needs both the state and
        // the animation, so it cannot move into the conversion of the animation argument alone.
        return jsb::spine_adapters::playable(s, animation) ? s->addAnimation(track, animation, loop, delay) : nullptr;
    },
    [](AnimationState* s, SpineSize track, spine::String name, bool loop, float delay) {
        // A name needs no such check against the state, because the runtime looks it up in the
        // skeleton data that the state itself was made from, so an animation found this way
        // belongs there. The object variant has to stay above this one, so that an animation
        // object is tried as an object before anything tries to read it as text. Both variants
        // take four arguments, and the delay has no default here: a script that leaves it out
        // matches neither, while addAnimation on SkeletonAnimation fills in 0 when it is missing.
        return s->addAnimation(track, name, loop, delay);
    })
JSB_MEMBER(engine_spine, AnimationState, setEmptyAnimations)
JSB_METHOD(engine_spine, AnimationState, "getCurrent", getCurrent,
           [](AnimationState* s, SpineSize track) { return s->getCurrent(track); })
JSB_MEMBER(engine_spine, AnimationState, enableQueue)
JSB_MEMBER(engine_spine, AnimationState, clearTracks)
JSB_MEMBER(engine_spine, AnimationState, update)
JSB_MEMBER(engine_spine, AnimationState, disableQueue)
JSB_METHOD(engine_spine, AnimationState, "setEmptyAnimation", setEmptyAnimation,
           [](AnimationState* s, SpineSize track, float mix) { return s->setEmptyAnimation(track, mix); })
JSB_MEMBER(engine_spine, AnimationState, setTimeScale)
JSB_MEMBER(engine_spine, AnimationState, getTracks)
JSB_METHOD(engine_spine, AnimationState, "clearTrack", clearTrack,
           [](AnimationState* s, SpineSize track) { s->clearTrack(track); })
JSB_METHOD(
    engine_spine, AnimationState, "setAnimation", setAnimation,
    [](AnimationState* s, SpineSize track, Animation* animation, bool loop) {
        // Follows the same rule as addAnimation, and it matters more here because setAnimation
        // replaces what the track is playing instead of queueing behind it. When the animation is
        // refused, the runtime is not called, so the entry now on the track goes on playing and
        // the script gets null. With a refused animation on track 0, for example, a later
        // getCurrent(0) still gives the old entry. Keep the check and the call in one expression
        // so that no path reaches the runtime with an animation that was not accepted.
        return jsb::spine_adapters::playable(s, animation) ? s->setAnimation(track, animation, loop) : nullptr;
    },
    [](AnimationState* s, SpineSize track, spine::String name, bool loop) {
        // The counterpart for names, resolved by the runtime through the state's own data. It
        // takes three arguments, as there is no delay when an animation starts at once; passing
        // (0, "walk", true) replaces track 0 with a looping walk. The entry returned is the
        // runtime's own object and not a copy, so settings made on it through the TrackEntry rows,
        // such as setTimeScale or setAlpha, act on the playing track. The runtime recycles entries
        // once they are disposed of, so a script should not hold on to one beyond that point.
        return s->setAnimation(track, name, loop);
    })
JSB_METHOD(engine_spine, AnimationState, "addEmptyAnimation", addEmptyAnimation,
           [](AnimationState* s, SpineSize track, float mix, float delay) {
               // The two numbers are both floats, so a swap would go unnoticed by the compiler:
               // mix comes first, delay second. A call with (0, 0.2, 1) queues an empty animation
               // on track 0 with a mix of 0.2 seconds and a delay of 1. An empty animation has no
               // keys, so mixing to it fades out what the track was applying. The delay must be
               // given here, while addEmptyAnimation on SkeletonAnimation fills in 0 for a missing
               // one. setEmptyAnimation, which acts at once, has only the mix.
               return s->addEmptyAnimation(track, mix, delay);
           })
JSB_MEMBER(engine_spine, AnimationState, getTimeScale)

JSB_METHOD(engine_spine, AnimationStateData, "getMix", getMix, &AnimationStateData::getMix)
JSB_METHOD(engine_spine, AnimationStateData, "getDefaultMix", getDefaultMix, &AnimationStateData::getDefaultMix)
JSB_METHOD(
    engine_spine, AnimationStateData, "setMix", setMix,
    [](AnimationStateData* d, Animation* from, Animation* to, float duration) { d->setMix(from, to, duration); },
    [](AnimationStateData* d, spine::String from, spine::String to, float duration) { d->setMix(from, to, duration); })
JSB_METHOD(engine_spine, AnimationStateData, "setDefaultMix", setDefaultMix, &AnimationStateData::setDefaultMix)
JSB_METHOD(engine_spine, AnimationStateData, "getSkeletonData", getSkeletonData, &AnimationStateData::getSkeletonData)

JSB_MEMBER(engine_spine, TrackEntry, getNext)
JSB_MEMBER(engine_spine, TrackEntry, getAttachmentThreshold)
JSB_MEMBER(engine_spine, TrackEntry, setTimeScale)
JSB_MEMBER(engine_spine, TrackEntry, getMixDuration)
JSB_MEMBER(engine_spine, TrackEntry, setAnimationEnd)
JSB_MEMBER(engine_spine, TrackEntry, setEventThreshold)
JSB_MEMBER(engine_spine, TrackEntry, getMixingTo)
JSB_MEMBER(engine_spine, TrackEntry, setTrackEnd)
JSB_MEMBER(engine_spine, TrackEntry, getMixBlend)
JSB_MEMBER(engine_spine, TrackEntry, getTrackEnd)
JSB_MEMBER(engine_spine, TrackEntry, setDelay)
JSB_MEMBER(engine_spine, TrackEntry, getAnimationEnd)
JSB_MEMBER(engine_spine, TrackEntry, setAttachmentThreshold)
JSB_MEMBER(engine_spine, TrackEntry, setMixTime)
JSB_MEMBER(engine_spine, TrackEntry, isComplete)
JSB_MEMBER(engine_spine, TrackEntry, getMixingFrom)
JSB_MEMBER(engine_spine, TrackEntry, setAlpha)
JSB_MEMBER(engine_spine, TrackEntry, getDrawOrderThreshold)
JSB_MEMBER(engine_spine, TrackEntry, getMixTime)
JSB_MEMBER(engine_spine, TrackEntry, setTrackTime)
JSB_MEMBER(engine_spine, TrackEntry, setMixDuration)
JSB_MEMBER(engine_spine, TrackEntry, resetRotationDirections)
JSB_MEMBER(engine_spine, TrackEntry, setHoldPrevious)
JSB_MEMBER(engine_spine, TrackEntry, getLoop)
JSB_MEMBER(engine_spine, TrackEntry, getTrackTime)
JSB_MEMBER(engine_spine, TrackEntry, getAnimationStart)
JSB_MEMBER(engine_spine, TrackEntry, getAnimationLast)
JSB_MEMBER(engine_spine, TrackEntry, setAnimationStart)
JSB_MEMBER(engine_spine, TrackEntry, setLoop)
JSB_MEMBER(engine_spine, TrackEntry, getTrackIndex)
JSB_MEMBER(engine_spine, TrackEntry, getTimeScale)
JSB_MEMBER(engine_spine, TrackEntry, getDelay)
JSB_MEMBER(engine_spine, TrackEntry, getAnimation)
JSB_MEMBER(engine_spine, TrackEntry, getHoldPrevious)
JSB_MEMBER(engine_spine, TrackEntry, getAnimationTime)
JSB_MEMBER(engine_spine, TrackEntry, getEventThreshold)
JSB_MEMBER(engine_spine, TrackEntry, setDrawOrderThreshold)
JSB_MEMBER(engine_spine, TrackEntry, setAnimationLast)
JSB_MEMBER(engine_spine, TrackEntry, getAlpha)
JSB_MEMBER(engine_spine, TrackEntry, setMixBlend)

bool register_all_engine_spine(se::Object* obj) {
    // Filled by namespaceObject through the pointer in the next statement. It is a local of the
    // whole function and not a temporary inside that call, so whatever it holds stays held until
    // installClasses has finished with the object. Moving it into a narrower scope, or dropping
    // it, would let that hold end while classes are still being attached.
    se::Value holder;
    // The argument is evaluated first, so the "spine" object exists before the first class is
    // attached to it. Classes then go on in list order, which settles the name used twice:
    // SkeletonRenderer is listed first as "Skeleton", SkeletonAnimation follows with it as parent,
    // and spine::Skeleton comes later under the same name and ends up holding it. The parent link
    // survives because the class row names its parent by C++ type and not by script name. Moving
    // spine::Skeleton above SkeletonRenderer would leave the display under that name and hide the
    // runtime's skeleton class from scripts.
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "spine", &holder));
    return true;
}
