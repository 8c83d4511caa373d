#pragma once

// Script values and the DragonBones runtime's types. Runtime objects are
// pooled by the runtime (their class rows say so), so their script objects
// are rooted while bound (the recycle hook unbinds them when the object goes
// back to its pool). Results
// of a type no module gives a class to are null, except a rectangle, which
// scripts get as a fresh {x, y, width, height}. Interface results are brought
// to their object's own address first, so they give the object's one script
// object.
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/animation/AnimationState.h"
#include "engine/dragonbones/runtime/animation/IAnimatable.h"
#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Constraint.h"
#include "engine/dragonbones/runtime/armature/IArmatureProxy.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/armature/TransformObject.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/runtime/event/IEventDispatcher.h"
#include "engine/dragonbones/runtime/geom/ColorTransform.h"
#include "engine/dragonbones/runtime/geom/Matrix.h"
#include "engine/dragonbones/runtime/geom/Rectangle.h"
#include "engine/dragonbones/runtime/geom/Transform.h"
#include "engine/dragonbones/runtime/model/AnimationConfig.h"
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"
#include "engine/dragonbones/runtime/model/UserData.h"
#include "engine/foundation/math/Vec2.h"

#include <string>
#include <vector>

namespace dragonBones {
class ArmatureCache;
}

// A fresh plain object {x, y, width, height}.
bool dragonBones_Rectangle_to_seval(const dragonBones::Rectangle& v, se::Value* ret);

// A rectangle argument: null and undefined for none, or an object with
// numeric "x", "y", "width" and "height"; anything else fails.
struct DragonBonesRectangleArg {
    bool present = false;
    dragonBones::Rectangle rect;
};
bool seval_to_dragonBones_Rectangle(const se::Value& v, DragonBonesRectangleArg* ret);

// The script object of the object behind an interface pointer, or null when
// that object's class has no script class.
bool dragonBones_IAnimatable_to_seval(dragonBones::IAnimatable* v, se::Value* ret);
bool dragonBones_IEventDispatcher_to_seval(dragonBones::IEventDispatcher* v, se::Value* ret);

namespace jsb {

// Results of these types have no script class: null.
template <typename T>
struct NullResult {
    static bool to(const T&, se::Value* out) {
        out->setNull();
        return true;
    }
};

template <>
struct ResultConverter<dragonBones::ColorTransform*> : NullResult<dragonBones::ColorTransform*> {};
template <>
struct ResultConverter<dragonBones::UserData*> : NullResult<dragonBones::UserData*> {};
template <>
struct ResultConverter<dragonBones::ConstraintData*> : NullResult<dragonBones::ConstraintData*> {};
template <>
struct ResultConverter<dragonBones::DisplayData*> : NullResult<dragonBones::DisplayData*> {};
template <>
struct ResultConverter<dragonBones::MeshDisplayData*> : NullResult<dragonBones::MeshDisplayData*> {};
template <>
struct ResultConverter<dragonBones::BoundingBoxData*> : NullResult<dragonBones::BoundingBoxData*> {};
template <>
struct ResultConverter<dragonBones::TimelineData*> : NullResult<dragonBones::TimelineData*> {};
template <>
struct ResultConverter<dragonBones::AnimationConfig*> : NullResult<dragonBones::AnimationConfig*> {};
template <>
struct ResultConverter<dragonBones::DragonBones*> : NullResult<dragonBones::DragonBones*> {};
template <>
struct ResultConverter<dragonBones::ArmatureCache*> : NullResult<dragonBones::ArmatureCache*> {};
template <>
struct ResultConverter<std::vector<unsigned int>*> : NullResult<std::vector<unsigned int>*> {};
template <>
struct ResultConverter<std::vector<int>*> : NullResult<std::vector<int>*> {};

template <>
struct ResultConverter<dragonBones::Rectangle*> {
    static bool to(const dragonBones::Rectangle* v, se::Value* out) {
        if (v == nullptr) {
            out->setNull();
            return true;
        }
        return dragonBones_Rectangle_to_seval(*v, out);
    }
};

template <>
struct ResultConverter<dragonBones::IAnimatable*> {
    static bool to(dragonBones::IAnimatable* v, se::Value* out) { return dragonBones_IAnimatable_to_seval(v, out); }
};

template <>
struct ResultConverter<dragonBones::IEventDispatcher*> {
    static bool to(dragonBones::IEventDispatcher* v, se::Value* out) {
        return dragonBones_IEventDispatcher_to_seval(v, out);
    }
};

template <>
struct ResultConverter<dragonBones::IArmatureProxy*> {
    static bool to(dragonBones::IArmatureProxy* v, se::Value* out) {
        return dragonBones_IEventDispatcher_to_seval(v, out);
    }
};

// Pointers to types no script class is bound to: no script object can stand
// for one, so null and undefined pass (as none) and any other value fails.
template <typename T>
struct NoScriptObject {
    static bool from(const se::Value& v, T** out) {
        *out = nullptr;
        return v.isNullOrUndefined();
    }
};

template <>
struct ArgConverter<dragonBones::Constraint*> : NoScriptObject<dragonBones::Constraint> {};
template <>
struct ArgConverter<dragonBones::AnimationConfig*> : NoScriptObject<dragonBones::AnimationConfig> {};
// Where the runtime needs one, nothing a script holds will do.
template <typename T>
struct NoneWillDo {
    static bool from(const se::Value&, NotNull<T>*) { return false; }
};
template <>
struct ArgConverter<NotNull<dragonBones::Constraint>> : NoneWillDo<dragonBones::Constraint> {};
template <>
struct ArgConverter<NotNull<dragonBones::AnimationConfig>> : NoneWillDo<dragonBones::AnimationConfig> {};
template <>
struct ArgConverter<NotNull<dragonBones::DisplayData>> : NoneWillDo<dragonBones::DisplayData> {};
template <>
struct ArgConverter<dragonBones::DisplayData*> : NoScriptObject<dragonBones::DisplayData> {};
template <>
struct ArgConverter<NotNull<const dragonBones::ActionData>> : NoneWillDo<const dragonBones::ActionData> {};
template <>
struct ArgConverter<NotNull<const std::vector<dragonBones::DisplayData*>>>
    : NoneWillDo<const std::vector<dragonBones::DisplayData*>> {};
template <>
struct ArgConverter<dragonBones::Point*> : NoScriptObject<dragonBones::Point> {};
template <>
struct ArgConverter<dragonBones::ActionData*> : NoScriptObject<dragonBones::ActionData> {};
template <>
struct ArgConverter<dragonBones::UserData*> : NoScriptObject<dragonBones::UserData> {};
template <>
struct ArgConverter<dragonBones::ColorTransform*> : NoScriptObject<dragonBones::ColorTransform> {};
template <>
struct ArgConverter<dragonBones::TimelineData*> : NoScriptObject<dragonBones::TimelineData> {};
template <>
struct ArgConverter<NotNull<dragonBones::ConstraintData>> : NoneWillDo<dragonBones::ConstraintData> {};
template <>
struct ArgConverter<NotNull<const dragonBones::ConstraintData>> : NoneWillDo<const dragonBones::ConstraintData> {};

} // namespace jsb

JSB_ARG_CONVERTER(DragonBonesRectangleArg, seval_to_dragonBones_Rectangle)
JSB_ARG_CONVERTER(std::vector<std::string>, seval_to_std_vector_string)
JSB_RESULT_CONVERTER(std::vector<std::string>, std_vector_string_to_seval)
JSB_ARG_CONVERTER(engine::Vec2, seval_to_Vec2)
JSB_RESULT_CONVERTER(engine::Vec2, Vec2_to_seval)
JSB_RESULT_CONVERTER(dragonBones::Rectangle, dragonBones_Rectangle_to_seval)

// The property `field` of the class Cls of the "dragonBones" rows, read and
// written in place on the native object's public field of that name.
#define JSB_DRAGONBONES_FIELD(Cls, field)                                                                              \
    JSB_PROPERTY(                                                                                                      \
        engine_dragonbones, Cls, #field, get_##field,                                                                  \
        [](jsb_detail_native_engine_dragonbones_##Cls* o) { return o->field; }, set_##field,                           \
        [](jsb_detail_native_engine_dragonbones_##Cls* o, std::decay_t<decltype(o->field)> v) { o->field = v; })
