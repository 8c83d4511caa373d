// The runtime skeleton and its data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

using spine::Skeleton;
using spine::SkeletonData;

JSB_SHARED_CLASS_ROWS(engine_spine, Skeleton, spine::Skeleton)
JSB_SHARED_CLASS_ROWS(engine_spine, SkeletonData, spine::SkeletonData)

namespace {

// The update cache: bones and constraints, each wrapped at the address and
// in the class of its own type.
struct UpdateCache {
    spine::Vector<spine::Updatable*> entries;
};

template <typename T>
bool wrapAs(spine::Updatable* entry, se::Value* out, bool* done) {
    T* native = dynamic_cast<T*>(entry);
    if (native == nullptr) return false;
    *done = native_ptr_to_rooted_seval(native, out);
    return true;
}

bool wrapUpdatable(spine::Updatable* entry, se::Value* out) {
    bool done = false;
    if (wrapAs<spine::Bone>(entry, out, &done) || wrapAs<spine::IkConstraint>(entry, out, &done) ||
        wrapAs<spine::TransformConstraint>(entry, out, &done) || wrapAs<spine::PathConstraint>(entry, out, &done))
        return done;
    out->setUndefined();
    return false;
}

} // namespace

namespace jsb {
template <>
struct ResultConverter<UpdateCache> {
    static bool to(const UpdateCache& cache, se::Value* out) {
        se::ScopedObjectRoot arr(se::Object::createArrayObject(cache.entries.size()));
        se::Value element;
        for (uint32_t i = 0, n = static_cast<uint32_t>(cache.entries.size()); i < n; ++i) {
            if (!wrapUpdatable(cache.entries[i], &element) || !arr->setArrayElement(i, element)) {
                out->setUndefined();
                return false;
            }
        }
        out->setObject(arr.get());
        return true;
    }
};
} // namespace jsb

// ---- Skeleton. Names are any value's text; getAttachment takes a slot
// index before a slot name (so a boolean is slot 0 or 1) and setSkin a skin
// object (or none) before a skin name.
#define JSB_SKELETON_METHOD(name) JSB_METHOD(engine_spine, Skeleton, #name, name, &Skeleton::name)
JSB_SKELETON_METHOD(setToSetupPose)
JSB_SKELETON_METHOD(getSkin)
JSB_SKELETON_METHOD(getX)
JSB_SKELETON_METHOD(findTransformConstraint)
JSB_SKELETON_METHOD(setAttachment)
JSB_SKELETON_METHOD(findIkConstraint)
JSB_SKELETON_METHOD(setBonesToSetupPose)
JSB_SKELETON_METHOD(getScaleY)
JSB_SKELETON_METHOD(getScaleX)
JSB_SKELETON_METHOD(findBoneIndex)
JSB_SKELETON_METHOD(setSlotsToSetupPose)
JSB_SKELETON_METHOD(getDrawOrder)
JSB_SKELETON_METHOD(getTime)
JSB_METHOD(engine_spine, Skeleton, "getColor", getColor, [](Skeleton* s) { return &s->getColor(); })
JSB_SKELETON_METHOD(getIkConstraints)
JSB_SKELETON_METHOD(getData)
JSB_METHOD(engine_spine, Skeleton, "getUpdateCacheList", getUpdateCacheList,
           [](Skeleton* s) { return UpdateCache{s->getUpdateCacheList()}; })
JSB_SKELETON_METHOD(setScaleY)
JSB_SKELETON_METHOD(setScaleX)
JSB_SKELETON_METHOD(getPathConstraints)
JSB_SKELETON_METHOD(getSlots)
JSB_SKELETON_METHOD(printUpdateCache)
JSB_SKELETON_METHOD(update)
JSB_METHOD(
    engine_spine, Skeleton, "getAttachment", getAttachment,
    [](Skeleton* s, int32_t slot, spine::String name) { return s->getAttachment(slot, name); },
    [](Skeleton* s, spine::String slot, spine::String name) { return s->getAttachment(slot, name); })
JSB_SKELETON_METHOD(setTime)
JSB_SKELETON_METHOD(setPosition)
JSB_SKELETON_METHOD(setX)
JSB_SKELETON_METHOD(setY)
JSB_SKELETON_METHOD(findBone)
JSB_SKELETON_METHOD(getY)
JSB_SKELETON_METHOD(getBones)
JSB_SKELETON_METHOD(getRootBone)
JSB_SKELETON_METHOD(updateCache)
JSB_SKELETON_METHOD(findSlotIndex)
JSB_SKELETON_METHOD(getTransformConstraints)
JSB_METHOD(
    engine_spine, Skeleton, "setSkin", setSkin, [](Skeleton* s, spine::Skin* skin) { s->setSkin(skin); },
    [](Skeleton* s, spine::String name) { s->setSkin(name); })
JSB_SKELETON_METHOD(findSlot)
JSB_SKELETON_METHOD(updateWorldTransform)
JSB_SKELETON_METHOD(findPathConstraint)
#undef JSB_SKELETON_METHOD

// ---- SkeletonData: lookups by any value's text; lists are fresh arrays of
// the shared script objects.
#define JSB_DATA_METHOD(name) JSB_METHOD(engine_spine, SkeletonData, #name, name, &SkeletonData::name)
JSB_DATA_METHOD(findEvent)
JSB_DATA_METHOD(findAnimation)
JSB_DATA_METHOD(getX)
JSB_DATA_METHOD(findTransformConstraint)
JSB_DATA_METHOD(setFps)
JSB_DATA_METHOD(findIkConstraint)
JSB_DATA_METHOD(getFps)
JSB_DATA_METHOD(getSkins)
JSB_DATA_METHOD(setWidth)
JSB_DATA_METHOD(setVersion)
JSB_DATA_METHOD(setHash)
JSB_DATA_METHOD(findBoneIndex)
JSB_DATA_METHOD(getDefaultSkin)
JSB_DATA_METHOD(getHeight)
JSB_DATA_METHOD(setDefaultSkin)
JSB_DATA_METHOD(getHash)
JSB_DATA_METHOD(getAnimations)
JSB_DATA_METHOD(setImagesPath)
JSB_DATA_METHOD(getIkConstraints)
JSB_DATA_METHOD(getImagesPath)
JSB_DATA_METHOD(getEvents)
JSB_DATA_METHOD(findBone)
JSB_DATA_METHOD(setName)
JSB_DATA_METHOD(getPathConstraints)
JSB_DATA_METHOD(getAudioPath)
JSB_DATA_METHOD(getVersion)
JSB_DATA_METHOD(setX)
JSB_DATA_METHOD(setY)
JSB_DATA_METHOD(setHeight)
JSB_DATA_METHOD(getWidth)
JSB_DATA_METHOD(getSlots)
JSB_DATA_METHOD(findSkin)
JSB_DATA_METHOD(getY)
JSB_DATA_METHOD(getBones)
JSB_DATA_METHOD(findPathConstraintIndex)
JSB_DATA_METHOD(findSlotIndex)
JSB_DATA_METHOD(getTransformConstraints)
JSB_DATA_METHOD(findSlot)
JSB_DATA_METHOD(setAudioPath)
JSB_DATA_METHOD(findPathConstraint)
JSB_DATA_METHOD(getName)
#undef JSB_DATA_METHOD
