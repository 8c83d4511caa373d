// Skeleton data records: the rows of their "dragonBones" classes (the class list and
// registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

#include <map>
#include <string>

using dragonBones::AnimationData;
using dragonBones::ArmatureData;
using dragonBones::BaseObject;
using dragonBones::BoneData;
using dragonBones::DragonBonesData;
using dragonBones::SkinData;
using dragonBones::SlotData;

JSB_SHARED_CLASS_ROWS(engine_dragonbones, ArmatureData, dragonBones::ArmatureData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, BoneData, dragonBones::BoneData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, SlotData, dragonBones::SlotData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, DragonBonesData, dragonBones::DragonBonesData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, SkinData, dragonBones::SkinData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, AnimationData, dragonBones::AnimationData)

namespace {

template <typename T>
bool holds(const std::map<std::string, T*>& entries, const T* record) {
    for (const auto& entry : entries) {
        if (entry.second == record) return true;
    }
    return false;
}

// The live record holding `record` in its `entries`, or null; asked of the
// holders themselves, since scripts may change a record's parent field.
template <typename Holder, typename T>
const Holder* holderOf(const T* record, std::map<std::string, T*> Holder::*entries) {
    for (BaseObject* object : BaseObject::getAllObjects()) {
        const auto* holder = dynamic_cast<const Holder*>(object);
        if (holder != nullptr && !holder->isInPool() && holds(holder->*entries, record)) return holder;
    }
    return nullptr;
}

// A bone or slot data's parent: a bone data of the record's own armature, or
// none. The armature reads it when it is built, perhaps after another
// skeleton's records were freed.
template <typename T>
bool ownParent(const T* record, std::map<std::string, T*> ArmatureData::*entries, const BoneData* parent) {
    if (parent == nullptr) return true;
    const ArmatureData* armature = holderOf(record, entries);
    return armature != nullptr && holds(armature->bones, parent);
}

template <typename T>
bool setOwnParent(se::State& s, const jsb::Site& site, std::map<std::string, T*> ArmatureData::*entries) {
    T* self = jsb::selfOrReport<T>(s, site);
    if (self == nullptr) return false;
    BoneData* parent = nullptr;
    if (s.args().size() != 1 || !seval_to_native_ptr(s.args()[0], &parent) || !ownParent(self, entries, parent)) {
        jsb::reportPrecondition(site.file, site.line, site.name, "%s : Error processing new value", site.name);
        return false;
    }
    self->parent = parent;
    return true;
}

// Whether a live animation state plays the animation: its timeline states
// read the animation's timelines as long as they live.
bool played(const AnimationData* animation) {
    for (BaseObject* object : BaseObject::getAllObjects()) {
        const auto* state = dynamic_cast<const dragonBones::AnimationState*>(object);
        if (state != nullptr && !state->isInPool() && state->getAnimationData() == animation) return true;
    }
    return false;
}

// The call runs when `allowed`; otherwise it is refused like an argument
// that did not convert.
template <typename F>
jsb::Verdict<se::Value> onlyIf(bool allowed, F call) {
    if (!allowed) return {se::Value(), 1};
    call();
    return {};
}

} // namespace

// The property "parent" of Cls (a bone or slot data held in the armature's
// `entries`): read in place, written only with a bone data of its own
// armature (or null).
#define OWN_PARENT_PROPERTY(Cls, entries)                                                                              \
    static bool js_engine_dragonbones_##Cls##_get_parent(se::State& s) {                                               \
        return jsb::detail::getterBody<Cls>(s, JSB_DETAIL_SITE(engine_dragonbones, Cls, get_parent),                   \
                                            [](Cls* record) { return record->parent; });                               \
    }                                                                                                                  \
    static bool js_engine_dragonbones_##Cls##_set_parent(se::State& s) {                                               \
        return setOwnParent(s, JSB_DETAIL_SITE(engine_dragonbones, Cls, set_parent), &ArmatureData::entries);          \
    }                                                                                                                  \
    JSB_ACCESSOR_BODY(engine_dragonbones, Cls, "parent", js_engine_dragonbones_##Cls##_get_parent,                     \
                      js_engine_dragonbones_##Cls##_set_parent)

// The method "setParent" of Cls, with the same check as its "parent".
#define OWN_PARENT_SETTER(Cls, entries)                                                                                \
    JSB_METHOD(engine_dragonbones, Cls, "setParent", setParent, [](Cls* record, BoneData* parent) {                    \
        return onlyIf(ownParent(record, &ArmatureData::entries, parent), [&] { record->setParent(parent); });          \
    })

// ---- ArmatureData. A record pointing at another takes only records of its
// own: timelines and meshes hold offsets into their own skeleton's arrays,
// and records of another skeleton may be freed before this one. An armature
// data is held by one skeleton data, which returns it to its pool: "addArmature"
// takes none that another already holds (two owners would return it twice).
JSB_DRAGONBONES_FIELD(ArmatureData, frameRate)
JSB_DRAGONBONES_FIELD(ArmatureData, name)
JSB_METHOD(engine_dragonbones, ArmatureData, "getBone", getBone, &ArmatureData::getBone)
JSB_METHOD(engine_dragonbones, ArmatureData, "addAction", addAction, &ArmatureData::addAction)
JSB_METHOD(engine_dragonbones, ArmatureData, "setUserData", setUserData, &ArmatureData::setUserData)
JSB_METHOD(engine_dragonbones, ArmatureData, "getSlot", getSlot, &ArmatureData::getSlot)
JSB_METHOD(engine_dragonbones, ArmatureData, "getSkin", getSkin, &ArmatureData::getSkin)
JSB_METHOD(engine_dragonbones, ArmatureData, "setDefaultAnimation", setDefaultAnimation,
           [](ArmatureData* d, AnimationData* animation) {
               return onlyIf(animation == nullptr || holds(d->animations, animation),
                             [&] { d->setDefaultAnimation(animation); });
           })
JSB_METHOD(engine_dragonbones, ArmatureData, "setType", setType, &ArmatureData::setType)
JSB_METHOD(engine_dragonbones, ArmatureData, "setParent", setParent, [](ArmatureData* d, DragonBonesData* parent) {
    return onlyIf(parent == nullptr || holds(parent->armatures, d), [&] { d->setParent(parent); });
})
JSB_METHOD(engine_dragonbones, ArmatureData, "getDefaultSkin", getDefaultSkin, &ArmatureData::getDefaultSkin)
JSB_METHOD(engine_dragonbones, ArmatureData, "getMesh", getMesh, &ArmatureData::getMesh)
JSB_METHOD(engine_dragonbones, ArmatureData, "setDefaultSkin", setDefaultSkin, [](ArmatureData* d, SkinData* skin) {
    return onlyIf(skin == nullptr || holds(d->skins, skin), [&] { d->setDefaultSkin(skin); });
})
JSB_METHOD(engine_dragonbones, ArmatureData, "getAnimationNames", getAnimationNames, &ArmatureData::getAnimationNames)
JSB_METHOD(engine_dragonbones, ArmatureData, "getType", getType, &ArmatureData::getType)
JSB_METHOD(engine_dragonbones, ArmatureData, "addConstraint", addConstraint,
           [](ArmatureData* d, jsb::NotNull<dragonBones::ConstraintData> constraint) { d->addConstraint(constraint); })
JSB_METHOD(engine_dragonbones, ArmatureData, "getUserData", getUserData, &ArmatureData::getUserData)
JSB_METHOD(engine_dragonbones, ArmatureData, "getAABB", getAABB, &ArmatureData::getAABB)
JSB_METHOD(engine_dragonbones, ArmatureData, "getParent", getParent, &ArmatureData::getParent)
JSB_METHOD(engine_dragonbones, ArmatureData, "getDefaultAnimation", getDefaultAnimation,
           &ArmatureData::getDefaultAnimation)
JSB_METHOD(engine_dragonbones, ArmatureData, "getAnimation", getAnimation, &ArmatureData::getAnimation)
JSB_METHOD(engine_dragonbones, ArmatureData, "getConstraint", getConstraint, &ArmatureData::getConstraint)
JSB_METHOD(engine_dragonbones, ArmatureData, "sortBones", sortBones, [](ArmatureData* d) { d->sortBones(); })

// ---- BoneData. The runtime's member is spelt "getTransfrom"; its result is
// the record's own transform, released with the record.
JSB_DRAGONBONES_FIELD(BoneData, name)
OWN_PARENT_PROPERTY(BoneData, bones)
OWN_PARENT_SETTER(BoneData, bones)
JSB_METHOD(engine_dragonbones, BoneData, "getTransfrom", getTransfrom, &BoneData::getTransfrom)
JSB_METHOD(engine_dragonbones, BoneData, "setUserData", setUserData, &BoneData::setUserData)
JSB_METHOD(engine_dragonbones, BoneData, "getUserData", getUserData, &BoneData::getUserData)
JSB_METHOD(engine_dragonbones, BoneData, "getParent", getParent, &BoneData::getParent)

// ---- SlotData. Colour transforms have no script class: "createColor" makes
// none (nothing would own it), and both colour statics give null.
JSB_DRAGONBONES_FIELD(SlotData, name)
OWN_PARENT_PROPERTY(SlotData, slots)
JSB_METHOD(engine_dragonbones, SlotData, "setUserData", setUserData, &SlotData::setUserData)
JSB_METHOD(engine_dragonbones, SlotData, "setColor", setColor, &SlotData::setColor)
JSB_METHOD(engine_dragonbones, SlotData, "getUserData", getUserData, &SlotData::getUserData)
JSB_METHOD(engine_dragonbones, SlotData, "getColor", getColor, &SlotData::getColor)
JSB_METHOD(engine_dragonbones, SlotData, "setBlendMode", setBlendMode, &SlotData::setBlendMode)
JSB_METHOD(engine_dragonbones, SlotData, "getBlendMode", getBlendMode, &SlotData::getBlendMode)
OWN_PARENT_SETTER(SlotData, slots)
JSB_METHOD(engine_dragonbones, SlotData, "getParent", getParent, &SlotData::getParent)
JSB_STATIC(engine_dragonbones, SlotData, "createColor", createColor,
           [] { return static_cast<dragonBones::ColorTransform*>(nullptr); })
JSB_STATIC(engine_dragonbones, SlotData, "getDefaultColor", getDefaultColor, &SlotData::getDefaultColor)

// ---- DragonBonesData.
JSB_DRAGONBONES_FIELD(DragonBonesData, name)
JSB_METHOD(engine_dragonbones, DragonBonesData, "setUserData", setUserData, &DragonBonesData::setUserData)
JSB_METHOD(engine_dragonbones, DragonBonesData, "getUserData", getUserData, &DragonBonesData::getUserData)
JSB_METHOD(engine_dragonbones, DragonBonesData, "getFrameIndices", getFrameIndices, &DragonBonesData::getFrameIndices)
JSB_METHOD(engine_dragonbones, DragonBonesData, "getArmature", getArmature, &DragonBonesData::getArmature)
JSB_METHOD(engine_dragonbones, DragonBonesData, "getArmatureNames", getArmatureNames,
           &DragonBonesData::getArmatureNames)
JSB_METHOD(engine_dragonbones, DragonBonesData, "addArmature", addArmature,
           [](DragonBonesData* d, jsb::NotNull<ArmatureData> armature) {
               return onlyIf(holderOf(armature.ptr, &DragonBonesData::armatures) == nullptr,
                             [&] { d->addArmature(armature); });
           })

// ---- SkinData. Display data have no script class: a null one keeps a place.
JSB_DRAGONBONES_FIELD(SkinData, name)
JSB_METHOD(engine_dragonbones, SkinData, "addDisplay", addDisplay, &SkinData::addDisplay)
JSB_METHOD(engine_dragonbones, SkinData, "getDisplay", getDisplay, &SkinData::getDisplay)

// ---- AnimationData. Its parent is the armature data holding it, or none.
// A timeline given back goes to its pool (and may be freed there), so none is
// given back while a state plays the animation.
JSB_DRAGONBONES_FIELD(AnimationData, frameCount)
JSB_DRAGONBONES_FIELD(AnimationData, playTimes)
JSB_DRAGONBONES_FIELD(AnimationData, duration)
JSB_DRAGONBONES_FIELD(AnimationData, fadeInTime)
JSB_DRAGONBONES_FIELD(AnimationData, name)
JSB_METHOD(engine_dragonbones, AnimationData, "getActionTimeline", getActionTimeline, &AnimationData::getActionTimeline)
JSB_METHOD(engine_dragonbones, AnimationData, "setParent", setParent, [](AnimationData* a, ArmatureData* parent) {
    return onlyIf(parent == nullptr || holds(parent->animations, a), [&] { a->setParent(parent); });
})
JSB_METHOD(engine_dragonbones, AnimationData, "setActionTimeline", setActionTimeline,
           [](AnimationData* a, dragonBones::TimelineData* timeline) {
               return onlyIf(!played(a), [&] { a->setActionTimeline(timeline); });
           })
JSB_METHOD(engine_dragonbones, AnimationData, "getSlotCachedFrameIndices", getSlotCachedFrameIndices,
           &AnimationData::getSlotCachedFrameIndices)
JSB_METHOD(engine_dragonbones, AnimationData, "addConstraintTimeline", addConstraintTimeline,
           [](AnimationData* a, jsb::NotNull<const dragonBones::ConstraintData> constraint,
              dragonBones::TimelineData* timeline) { a->addConstraintTimeline(constraint, timeline); })
JSB_METHOD(engine_dragonbones, AnimationData, "getBoneCachedFrameIndices", getBoneCachedFrameIndices,
           &AnimationData::getBoneCachedFrameIndices)
JSB_METHOD(engine_dragonbones, AnimationData, "getZOrderTimeline", getZOrderTimeline, &AnimationData::getZOrderTimeline)
JSB_METHOD(engine_dragonbones, AnimationData, "setZOrderTimeline", setZOrderTimeline,
           [](AnimationData* a, dragonBones::TimelineData* timeline) {
               return onlyIf(!played(a), [&] { a->setZOrderTimeline(timeline); });
           })
JSB_METHOD(engine_dragonbones, AnimationData, "getParent", getParent, &AnimationData::getParent)
