// Bones, slots, skins and colours: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

using jsb::NotNull;
using jsb::SpineSize;
using spine::Attachment;
using spine::Bone;
using spine::BoneData;
using spine::Skin;
using spine::Slot;
using spine::SlotData;

// Gives scripts access to bones, slots, skins, their setup data and colours. Where the runtime
// returns a reference, the row takes its address, so the script works on the object inside its
// owner and not on a copy. The two skin searches take a longer path: the script's array is read
// into an AppendedArray, appendFound runs the search on the native vector, and the new tail is
// written back onto the same script array. doneUnless then turns success or failure into the
// call's verdict. Storing an attachment in a skin checks the slot index before the runtime is
// called.
JSB_SHARED_CLASS_ROWS(engine_spine, Bone, spine::Bone)
JSB_SHARED_CLASS_ROWS(engine_spine, BoneData, spine::BoneData)
JSB_SHARED_CLASS_ROWS(engine_spine, Slot, spine::Slot)
JSB_SHARED_CLASS_ROWS(engine_spine, SlotData, spine::SlotData)
JSB_SHARED_CLASS_ROWS(engine_spine, Skin, spine::Skin)
JSB_SHARED_CLASS_ROWS(engine_spine, Color, spine::Color)

JSB_SPINE_ENUM(spine::TransformMode)
JSB_SPINE_ENUM(spine::BlendMode)

namespace {

// The array a script passes for the runtime to append to: read into a
// runtime vector (an array whose every element converts, else a failed
// conversion), and what the runtime appends goes onto the script's array too.
template <typename T>
struct AppendedArray {
    // The script's own array, which receives the results. It stays null until the whole argument
    // has converted. This is a plain pointer that holds no root, so it must not be kept beyond the
    // call whose argument it came from.
    se::Object* array = nullptr;
    // Native copy of the script array's elements, in the same order. The search appends behind
    // them, so an index at or past the starting size marks a new result.
    spine::Vector<T> items;
};

// A call whose result is undefined, refused (" : Error processing
// arguments") when `ok` is false.
jsb::Verdict<se::Value> doneUnless(bool ok) { return {se::Value(), ok ? 0u : 1u}; }

} // namespace

namespace jsb {
// Lets a row take an AppendedArray as a parameter. Element conversion is left to the converter of
// the plain runtime vector; this one adds the array check and remembers which script object the
// elements came from. It must stand before the skin rows that use it.
template <typename T>
struct ArgConverter<AppendedArray<T>> {
    // Succeeds only for a real array whose elements all convert. An array of two names gives two
    // items and a pointer to that same array; an empty array is accepted and gives no items; a
    // number or a plain object fails.
    static bool from(const se::Value& v, AppendedArray<T>* out) {
        // Cleared first, so that a failed conversion leaves null here even if the holder had been
        // used before.
        out->array = nullptr;
        // The order of the tests matters: toObject is reached only for an object, and the elements
        // are read only once the object is known to be an array.
        if (!v.isObject() || !v.toObject()->isArray() || !ArgConverter<spine::Vector<T>>::from(v, &out->items))
            return false;
        // Set last, so a non-null pointer means that the items were converted as well.
        out->array = v.toObject();
        return true;
    }
};
} // namespace jsb

namespace {

// Runs `find` on the runtime vector and puts what it appended after the
// script array's elements.
template <typename T, typename Find>
jsb::Verdict<se::Value> appendFound(AppendedArray<T>& found, Find&& find) {
    // Must be read before the search runs, as it is the border between the script's elements and
    // the new ones. With two elements passed in and three found, it is 2 and the loop below copies
    // items 2, 3 and 4.
    const size_t before = found.items.size();
    // The search works on the native vector alone; the script's array is not touched until it has
    // returned.
    find(found.items);
    uint32_t length = 0;
    // The write position comes from the script array itself. If its length can't be read, ok
    // becomes false, the loop is skipped and the call is refused.
    bool ok = found.array->getArrayLength(&length);
    se::Value element;
    // Two positions advance together: i through the native vector and length through the script
    // array. Only the new tail is visited, so the script's own elements are neither written again
    // nor doubled. If nothing was found, the loop does not run and the call still succeeds.
    for (size_t i = before; ok && i < found.items.size(); ++i, ++length)
        ok = jsb::ResultConverter<T>::to(found.items[i], &element) && found.array->setArrayElement(length, element);
    // A failure part way stops the loop and refuses the call, but the elements written before it
    // stay in the script's array. On success the result is undefined, so the script reads what was
    // found from the array it passed.
    return doneUnless(ok);
}

} // namespace

// ---- Bone: the local, applied and world values are plain fields; nothing
// recomputes on a set. The y-down flag is one process-wide value.
JSB_MEMBER(engine_spine, Bone, setD)
JSB_MEMBER(engine_spine, Bone, setAppliedRotation)
JSB_MEMBER(engine_spine, Bone, setAScaleY)
JSB_MEMBER(engine_spine, Bone, setAScaleX)
JSB_MEMBER(engine_spine, Bone, getB)
JSB_MEMBER(engine_spine, Bone, getC)
JSB_MEMBER(engine_spine, Bone, getD)
JSB_MEMBER(engine_spine, Bone, getWorldScaleY)
JSB_MEMBER(engine_spine, Bone, getX)
JSB_MEMBER(engine_spine, Bone, getY)
JSB_MEMBER(engine_spine, Bone, getChildren)
JSB_MEMBER(engine_spine, Bone, setWorldX)
JSB_MEMBER(engine_spine, Bone, setAppliedValid)
JSB_MEMBER(engine_spine, Bone, getRotation)
JSB_MEMBER(engine_spine, Bone, getAShearX)
JSB_MEMBER(engine_spine, Bone, getAShearY)
JSB_MEMBER(engine_spine, Bone, getWorldRotationY)
JSB_MEMBER(engine_spine, Bone, isAppliedValid)
JSB_MEMBER(engine_spine, Bone, getScaleY)
JSB_MEMBER(engine_spine, Bone, getScaleX)
JSB_MEMBER(engine_spine, Bone, setToSetupPose)
JSB_MEMBER(engine_spine, Bone, getWorldToLocalRotationX)
JSB_MEMBER(engine_spine, Bone, getWorldToLocalRotationY)
JSB_MEMBER(engine_spine, Bone, getAScaleX)
JSB_MEMBER(engine_spine, Bone, getA)
JSB_MEMBER(engine_spine, Bone, setRotation)
JSB_MEMBER(engine_spine, Bone, getAX)
JSB_METHOD(engine_spine, Bone, "getData", getData, [](Bone* b) { return &b->getData(); })
JSB_MEMBER(engine_spine, Bone, setShearX)
JSB_MEMBER(engine_spine, Bone, setShearY)
JSB_MEMBER(engine_spine, Bone, setScaleY)
JSB_MEMBER(engine_spine, Bone, setScaleX)
JSB_MEMBER(engine_spine, Bone, setA)
JSB_MEMBER(engine_spine, Bone, setB)
JSB_MEMBER(engine_spine, Bone, getAScaleY)
JSB_MEMBER(engine_spine, Bone, getWorldScaleX)
JSB_MEMBER(engine_spine, Bone, getWorldRotationX)
JSB_MEMBER(engine_spine, Bone, getShearX)
JSB_MEMBER(engine_spine, Bone, update)
JSB_MEMBER(engine_spine, Bone, getShearY)
JSB_MEMBER(engine_spine, Bone, setAShearX)
JSB_MEMBER(engine_spine, Bone, setAShearY)
JSB_MEMBER(engine_spine, Bone, setActive)
JSB_MEMBER(engine_spine, Bone, setC)
JSB_MEMBER(engine_spine, Bone, setWorldY)
JSB_MEMBER(engine_spine, Bone, setX)
JSB_MEMBER(engine_spine, Bone, setY)
JSB_MEMBER(engine_spine, Bone, setAX)
JSB_MEMBER(engine_spine, Bone, setAY)
JSB_MEMBER(engine_spine, Bone, isActive)
JSB_MEMBER(engine_spine, Bone, getAY)
JSB_MEMBER(engine_spine, Bone, rotateWorld)
JSB_MEMBER(engine_spine, Bone, getParent)
JSB_MEMBER(engine_spine, Bone, getAppliedRotation)
// By count only: seven arguments of which one does not convert take no form.
JSB_METHOD(
    engine_spine, Bone, "updateWorldTransform", updateWorldTransform, [](Bone* b) { b->updateWorldTransform(); },
    [](Bone* b, float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY) {
        // The seven values take the place of the bone's local ones for this computation. The
        // runtime keeps them as the applied values and leaves the local ones alone, so a later
        // call without arguments goes back to the local pose.
        b->updateWorldTransform(x, y, rotation, scaleX, scaleY, shearX, shearY);
    })
JSB_MEMBER(engine_spine, Bone, getWorldY)
JSB_MEMBER(engine_spine, Bone, getWorldX)
JSB_METHOD(engine_spine, Bone, "getSkeleton", getSkeleton, [](Bone* b) { return &b->getSkeleton(); })
JSB_STATIC(engine_spine, Bone, "isYDown", isYDown, &Bone::isYDown)
JSB_STATIC(engine_spine, Bone, "setYDown", setYDown, &Bone::setYDown)

// ---- BoneData.
JSB_MEMBER(engine_spine, BoneData, getX)
JSB_MEMBER(engine_spine, BoneData, getY)
JSB_MEMBER(engine_spine, BoneData, getRotation)
JSB_MEMBER(engine_spine, BoneData, isSkinRequired)
JSB_MEMBER(engine_spine, BoneData, getIndex)
JSB_MEMBER(engine_spine, BoneData, getScaleY)
JSB_MEMBER(engine_spine, BoneData, getScaleX)
JSB_MEMBER(engine_spine, BoneData, getLength)
JSB_MEMBER(engine_spine, BoneData, getName)
JSB_MEMBER(engine_spine, BoneData, setLength)
JSB_MEMBER(engine_spine, BoneData, setRotation)
JSB_MEMBER(engine_spine, BoneData, setShearX)
JSB_MEMBER(engine_spine, BoneData, setShearY)
JSB_MEMBER(engine_spine, BoneData, setScaleY)
JSB_MEMBER(engine_spine, BoneData, setScaleX)
JSB_MEMBER(engine_spine, BoneData, getShearX)
JSB_MEMBER(engine_spine, BoneData, getShearY)
JSB_MEMBER(engine_spine, BoneData, setX)
JSB_MEMBER(engine_spine, BoneData, setY)
JSB_MEMBER(engine_spine, BoneData, setSkinRequired)
JSB_MEMBER(engine_spine, BoneData, getParent)
JSB_MEMBER(engine_spine, BoneData, getTransformMode)
JSB_MEMBER(engine_spine, BoneData, setTransformMode)

// ---- Slot: colours are the slot's own (one script object each, live).
JSB_METHOD(engine_spine, Slot, "getBone", getBone, [](Slot* s) { return &s->getBone(); })
JSB_MEMBER(engine_spine, Slot, setAttachmentTime)
JSB_METHOD(engine_spine, Slot, "getDarkColor", getDarkColor, [](Slot* s) { return &s->getDarkColor(); })
JSB_METHOD(engine_spine, Slot, "getColor", getColor, [](Slot* s) { return &s->getColor(); })
JSB_MEMBER(engine_spine, Slot, setToSetupPose)
JSB_MEMBER(engine_spine, Slot, getAttachment)
JSB_MEMBER(engine_spine, Slot, getAttachmentTime)
JSB_MEMBER(engine_spine, Slot, setAttachment)
JSB_MEMBER(engine_spine, Slot, hasDarkColor)
JSB_MEMBER(engine_spine, Slot, getDeform)
JSB_METHOD(engine_spine, Slot, "getSkeleton", getSkeleton, [](Slot* s) { return &s->getSkeleton(); })
JSB_METHOD(engine_spine, Slot, "getData", getData, [](Slot* s) { return &s->getData(); })

// ---- SlotData.
JSB_MEMBER(engine_spine, SlotData, getIndex)
JSB_METHOD(engine_spine, SlotData, "getDarkColor", getDarkColor, [](SlotData* d) { return &d->getDarkColor(); })
JSB_MEMBER(engine_spine, SlotData, getAttachmentName)
JSB_METHOD(engine_spine, SlotData, "getColor", getColor, [](SlotData* d) { return &d->getColor(); })
JSB_MEMBER(engine_spine, SlotData, getName)
JSB_MEMBER(engine_spine, SlotData, setBlendMode)
JSB_MEMBER(engine_spine, SlotData, getBlendMode)
JSB_MEMBER(engine_spine, SlotData, hasDarkColor)
JSB_MEMBER(engine_spine, SlotData, setHasDarkColor)
JSB_MEMBER(engine_spine, SlotData, setAttachmentName)
JSB_METHOD(engine_spine, SlotData, "getBoneData", getBoneData, [](SlotData* d) { return &d->getBoneData(); })

// ---- Skin. Slot indices are sizes (no negatives, no booleans); one that
// would grow the table past the data's slots is refused, the runtime would
// use a missing attachment or skin unchecked, and the found names and
// attachments go onto the script's own array.
JSB_METHOD(engine_spine, Skin, "findNamesForSlot", findNamesForSlot,
           [](Skin* s, SpineSize slot, AppendedArray<spine::String>& names) {
               // The lambda captures the slot and the skin by reference, which holds because
               // appendFound calls it before returning and does not store it. A script array with
               // one name and a slot with two attachments ends up with three names.
               return appendFound(names, [&](spine::Vector<spine::String>& v) { s->findNamesForSlot(slot, v); });
           })
JSB_METHOD(engine_spine, Skin, "getConstraints", getConstraints, &Skin::getConstraints)
JSB_METHOD(engine_spine, Skin, "removeAttachment", removeAttachment,
           [](Skin* s, SpineSize slot, spine::String name) { s->removeAttachment(slot, name); })
JSB_METHOD(engine_spine, Skin, "getBones", getBones, &Skin::getBones)
JSB_METHOD(engine_spine, Skin, "getName", getName, &Skin::getName)
JSB_METHOD(engine_spine, Skin, "getAttachment", getAttachment,
           [](Skin* s, SpineSize slot, spine::String name) { return s->getAttachment(slot, name); })
JSB_METHOD(engine_spine, Skin, "addSkin", addSkin, [](Skin* s, NotNull<Skin> other) { s->addSkin(other); })
JSB_METHOD(engine_spine, Skin, "setAttachment", setAttachment,
           [](Skin* s, SpineSize slot, spine::String name, NotNull<Attachment> attachment) {
               // The limit itself is already out of range: with a limit of 4, slots 0 to 3 pass
               // and 4 is refused. The test comes before the runtime call, so a refused call
               // leaves the skin unchanged.
               if (slot >= s->getSlotLimit()) return doneUnless(false);
               // By now the slot is below the limit and NotNull has ruled out a missing
               // attachment.
               s->setAttachment(slot, name, attachment);
               // Both ways out must return the same verdict type, since the lambda's return type
               // is deduced from them; a bare return would not compile here.
               return doneUnless(true);
           })
JSB_METHOD(engine_spine, Skin, "copySkin", copySkin, [](Skin* s, NotNull<Skin> other) { s->copySkin(other); })
JSB_METHOD(engine_spine, Skin, "findAttachmentsForSlot", findAttachmentsForSlot,
           [](Skin* s, SpineSize slot, AppendedArray<Attachment*>& attachments) {
               // Works as the name search does, but with attachment pointers. What the script's
               // array already holds must therefore convert to attachments too, or the call fails
               // before the search starts.
               return appendFound(attachments,
                                  [&](spine::Vector<Attachment*>& v) { s->findAttachmentsForSlot(slot, v); });
           })

// ---- Color: a live view of the colour inside its owner.
#define JSB_COLOR_COMPONENT(c)                                                                                         \
    JSB_PROPERTY(                                                                                                      \
        engine_spine, Color, #c, get_##c, [](spine::Color* color) { return color->c; }, set_##c,                       \
        [](spine::Color* color, float v) { color->c = v; })
JSB_COLOR_COMPONENT(r)
JSB_COLOR_COMPONENT(g)
JSB_COLOR_COMPONENT(b)
JSB_COLOR_COMPONENT(a)
#undef JSB_COLOR_COMPONENT
JSB_METHOD(engine_spine, Color, "clamp", clamp, [](spine::Color* c) { return &c->clamp(); })
