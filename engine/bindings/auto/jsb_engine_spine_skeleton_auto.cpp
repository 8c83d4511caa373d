// The runtime skeleton and its data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

using spine::Skeleton;
using spine::SkeletonData;

// Gives scripts access to a skeleton and to the SkeletonData it is built from. One SkeletonData
// can serve several skeletons, so a change to it is seen by each of them, while a change to a
// Skeleton stays with that one. The update cache needs its own path because its entries are base
// pointers: the getUpdateCacheList row puts the list in an UpdateCache, whose ResultConverter goes
// through the entries, and wrapUpdatable finds the concrete class of each. In getAttachment and
// setSkin the order of the forms decides which one a value takes.
JSB_SHARED_CLASS_ROWS(engine_spine, Skeleton, spine::Skeleton)
JSB_SHARED_CLASS_ROWS(engine_spine, SkeletonData, spine::SkeletonData)

namespace {

// The update cache: bones and constraints, each wrapped at the address and
// in the class of its own type.
struct UpdateCache {
    // Holds pointers to the skeleton's bones and constraints, not the objects themselves. The
    // wrapper struct gives the list a type of its own, so that the converter below can be chosen
    // for it.
    spine::Vector<spine::Updatable*> entries;
};

// Reports two things apart: the return value says whether the entry is a T, and done says whether
// wrapping it worked. Without the split, a failed wrap would look like a wrong type and the search
// would go on.
template <typename T>
bool wrapAs(spine::Updatable* entry, se::Value* out, bool* done) {
    // The cast checks the real type at run time and also gives the address of the T object, which
    // need not be the address of its base part. A null entry casts to null and so matches no type.
    T* native = dynamic_cast<T*>(entry);
    // Not a T: done is left as it was, and the caller tries the next type.
    if (native == nullptr) return false;
    *done = native_ptr_to_rooted_seval(native, out);
    // True even if the wrap failed, because the type has been settled.
    return true;
}

// Tries each concrete type in turn until one matches. The four are siblings in the runtime, so
// their order does not affect the result. It returns false if the wrap fails or if the entry is
// none of them.
bool wrapUpdatable(spine::Updatable* entry, se::Value* out) {
    bool done = false;
    // The chain stops at the first match, so done belongs to that type's wrap alone.
    if (wrapAs<spine::Bone>(entry, out, &done) || wrapAs<spine::IkConstraint>(entry, out, &done) ||
        wrapAs<spine::TransformConstraint>(entry, out, &done) || wrapAs<spine::PathConstraint>(entry, out, &done))
        return done;
    // The caller reuses one value for all entries, so it is cleared here to keep the previous
    // entry from showing through.
    out->setUndefined();
    return false;
}

} // namespace

namespace jsb {
// The specialisation has to be declared before the getUpdateCacheList row, the place where a
// result of this type is first converted.
template <>
struct ResultConverter<UpdateCache> {
    // All or nothing: the script gets an array with each entry in cache order, or undefined and a
    // failed conversion. An empty cache gives an empty array and succeeds.
    static bool to(const UpdateCache& cache, se::Value* out) {
        // The array is held by a root while it is filled, since wrapping the entries can create
        // further script objects before anything else refers to it.
        se::ScopedObjectRoot arr(se::Object::createArrayObject(cache.entries.size()));
        se::Value element;
        for (uint32_t i = 0, n = static_cast<uint32_t>(cache.entries.size()); i < n; ++i) {
            // The wrap must come first, as the element is stored only when it holds a valid
            // object. Either failure ends the conversion.
            if (!wrapUpdatable(cache.entries[i], &element) || !arr->setArrayElement(i, element)) {
                // The partly filled array is given up, so a script does not see a list with
                // missing entries.
                out->setUndefined();
                return false;
            }
        }
        // Handed over only when complete, and while the root still holds the array.
        out->setObject(arr.get());
        return true;
    }
};
} // namespace jsb

// ---- Skeleton. Names are any value's text; getAttachment takes a slot
// index before a slot name (so a boolean is slot 0 or 1) and setSkin a skin
// object (or none) before a skin name.
JSB_MEMBER(engine_spine, Skeleton, setToSetupPose)
JSB_MEMBER(engine_spine, Skeleton, getSkin)
JSB_MEMBER(engine_spine, Skeleton, getX)
JSB_MEMBER(engine_spine, Skeleton, findTransformConstraint)
JSB_MEMBER(engine_spine, Skeleton, setAttachment)
JSB_MEMBER(engine_spine, Skeleton, findIkConstraint)
JSB_MEMBER(engine_spine, Skeleton, setBonesToSetupPose)
JSB_MEMBER(engine_spine, Skeleton, getScaleY)
JSB_MEMBER(engine_spine, Skeleton, getScaleX)
JSB_MEMBER(engine_spine, Skeleton, findBoneIndex)
JSB_MEMBER(engine_spine, Skeleton, setSlotsToSetupPose)
JSB_MEMBER(engine_spine, Skeleton, getDrawOrder)
JSB_MEMBER(engine_spine, Skeleton, getTime)
JSB_METHOD(engine_spine, Skeleton, "getColor", getColor, [](Skeleton* s) { return &s->getColor(); })
JSB_MEMBER(engine_spine, Skeleton, getIkConstraints)
JSB_MEMBER(engine_spine, Skeleton, getData)
JSB_METHOD(engine_spine, Skeleton, "getUpdateCacheList", getUpdateCacheList,
           [](Skeleton* s) { return UpdateCache{s->getUpdateCacheList()}; })
JSB_MEMBER(engine_spine, Skeleton, setScaleY)
JSB_MEMBER(engine_spine, Skeleton, setScaleX)
JSB_MEMBER(engine_spine, Skeleton, getPathConstraints)
JSB_MEMBER(engine_spine, Skeleton, getSlots)
JSB_MEMBER(engine_spine, Skeleton, printUpdateCache)
JSB_MEMBER(engine_spine, Skeleton, update)
JSB_METHOD(
    engine_spine, Skeleton, "getAttachment", getAttachment,
    [](Skeleton* s, int32_t slot, spine::String name) { return s->getAttachment(slot, name); },
    [](Skeleton* s, spine::String slot, spine::String name) { return s->getAttachment(slot, name); })
JSB_MEMBER(engine_spine, Skeleton, setTime)
JSB_MEMBER(engine_spine, Skeleton, setPosition)
JSB_MEMBER(engine_spine, Skeleton, setX)
JSB_MEMBER(engine_spine, Skeleton, setY)
JSB_MEMBER(engine_spine, Skeleton, findBone)
JSB_MEMBER(engine_spine, Skeleton, getY)
JSB_MEMBER(engine_spine, Skeleton, getBones)
JSB_MEMBER(engine_spine, Skeleton, getRootBone)
JSB_MEMBER(engine_spine, Skeleton, updateCache)
JSB_MEMBER(engine_spine, Skeleton, findSlotIndex)
JSB_MEMBER(engine_spine, Skeleton, getTransformConstraints)
JSB_METHOD(
    engine_spine, Skeleton, "setSkin", setSkin, [](Skeleton* s, spine::Skin* skin) { s->setSkin(skin); },
    [](Skeleton* s, spine::String name) { s->setSkin(name); })
JSB_MEMBER(engine_spine, Skeleton, findSlot)
JSB_MEMBER(engine_spine, Skeleton, updateWorldTransform)
JSB_MEMBER(engine_spine, Skeleton, findPathConstraint)

// ---- SkeletonData: lookups by any value's text; lists are fresh arrays of
// the shared script objects.
JSB_MEMBER(engine_spine, SkeletonData, findEvent)
JSB_MEMBER(engine_spine, SkeletonData, findAnimation)
JSB_MEMBER(engine_spine, SkeletonData, getX)
JSB_MEMBER(engine_spine, SkeletonData, findTransformConstraint)
JSB_MEMBER(engine_spine, SkeletonData, setFps)
JSB_MEMBER(engine_spine, SkeletonData, findIkConstraint)
JSB_MEMBER(engine_spine, SkeletonData, getFps)
JSB_MEMBER(engine_spine, SkeletonData, getSkins)
JSB_MEMBER(engine_spine, SkeletonData, setWidth)
JSB_MEMBER(engine_spine, SkeletonData, setVersion)
JSB_MEMBER(engine_spine, SkeletonData, setHash)
JSB_MEMBER(engine_spine, SkeletonData, findBoneIndex)
JSB_MEMBER(engine_spine, SkeletonData, getDefaultSkin)
JSB_MEMBER(engine_spine, SkeletonData, getHeight)
JSB_MEMBER(engine_spine, SkeletonData, setDefaultSkin)
JSB_MEMBER(engine_spine, SkeletonData, getHash)
JSB_MEMBER(engine_spine, SkeletonData, getAnimations)
JSB_MEMBER(engine_spine, SkeletonData, setImagesPath)
JSB_MEMBER(engine_spine, SkeletonData, getIkConstraints)
JSB_MEMBER(engine_spine, SkeletonData, getImagesPath)
JSB_MEMBER(engine_spine, SkeletonData, getEvents)
JSB_MEMBER(engine_spine, SkeletonData, findBone)
JSB_MEMBER(engine_spine, SkeletonData, setName)
JSB_MEMBER(engine_spine, SkeletonData, getPathConstraints)
JSB_MEMBER(engine_spine, SkeletonData, getAudioPath)
JSB_MEMBER(engine_spine, SkeletonData, getVersion)
JSB_MEMBER(engine_spine, SkeletonData, setX)
JSB_MEMBER(engine_spine, SkeletonData, setY)
JSB_MEMBER(engine_spine, SkeletonData, setHeight)
JSB_MEMBER(engine_spine, SkeletonData, getWidth)
JSB_MEMBER(engine_spine, SkeletonData, getSlots)
JSB_MEMBER(engine_spine, SkeletonData, findSkin)
JSB_MEMBER(engine_spine, SkeletonData, getY)
JSB_MEMBER(engine_spine, SkeletonData, getBones)
JSB_MEMBER(engine_spine, SkeletonData, findPathConstraintIndex)
JSB_MEMBER(engine_spine, SkeletonData, findSlotIndex)
JSB_MEMBER(engine_spine, SkeletonData, getTransformConstraints)
JSB_MEMBER(engine_spine, SkeletonData, findSlot)
JSB_MEMBER(engine_spine, SkeletonData, setAudioPath)
JSB_MEMBER(engine_spine, SkeletonData, findPathConstraint)
JSB_MEMBER(engine_spine, SkeletonData, getName)
