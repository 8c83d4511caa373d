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
    se::Object* array = nullptr;
    spine::Vector<T> items;
};

// A call whose result is undefined, refused (" : Error processing
// arguments") when `ok` is false.
jsb::Verdict<se::Value> doneUnless(bool ok) { return {se::Value(), ok ? 0u : 1u}; }

} // namespace

namespace jsb {
template <typename T>
struct ArgConverter<AppendedArray<T>> {
    static bool from(const se::Value& v, AppendedArray<T>* out) {
        out->array = nullptr;
        if (!v.isObject() || !v.toObject()->isArray() || !ArgConverter<spine::Vector<T>>::from(v, &out->items))
            return false;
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
    const size_t before = found.items.size();
    find(found.items);
    uint32_t length = 0;
    bool ok = found.array->getArrayLength(&length);
    se::Value element;
    for (size_t i = before; ok && i < found.items.size(); ++i, ++length)
        ok = jsb::ResultConverter<T>::to(found.items[i], &element) && found.array->setArrayElement(length, element);
    return doneUnless(ok);
}

} // namespace

// ---- Bone: the local, applied and world values are plain fields; nothing
// recomputes on a set. The y-down flag is one process-wide value.
#define JSB_BONE_METHOD(name) JSB_METHOD(engine_spine, Bone, #name, name, &Bone::name)
JSB_BONE_METHOD(setD)
JSB_BONE_METHOD(setAppliedRotation)
JSB_BONE_METHOD(setAScaleY)
JSB_BONE_METHOD(setAScaleX)
JSB_BONE_METHOD(getB)
JSB_BONE_METHOD(getC)
JSB_BONE_METHOD(getD)
JSB_BONE_METHOD(getWorldScaleY)
JSB_BONE_METHOD(getX)
JSB_BONE_METHOD(getY)
JSB_BONE_METHOD(getChildren)
JSB_BONE_METHOD(setWorldX)
JSB_BONE_METHOD(setAppliedValid)
JSB_BONE_METHOD(getRotation)
JSB_BONE_METHOD(getAShearX)
JSB_BONE_METHOD(getAShearY)
JSB_BONE_METHOD(getWorldRotationY)
JSB_BONE_METHOD(isAppliedValid)
JSB_BONE_METHOD(getScaleY)
JSB_BONE_METHOD(getScaleX)
JSB_BONE_METHOD(setToSetupPose)
JSB_BONE_METHOD(getWorldToLocalRotationX)
JSB_BONE_METHOD(getWorldToLocalRotationY)
JSB_BONE_METHOD(getAScaleX)
JSB_BONE_METHOD(getA)
JSB_BONE_METHOD(setRotation)
JSB_BONE_METHOD(getAX)
JSB_METHOD(engine_spine, Bone, "getData", getData, [](Bone* b) { return &b->getData(); })
JSB_BONE_METHOD(setShearX)
JSB_BONE_METHOD(setShearY)
JSB_BONE_METHOD(setScaleY)
JSB_BONE_METHOD(setScaleX)
JSB_BONE_METHOD(setA)
JSB_BONE_METHOD(setB)
JSB_BONE_METHOD(getAScaleY)
JSB_BONE_METHOD(getWorldScaleX)
JSB_BONE_METHOD(getWorldRotationX)
JSB_BONE_METHOD(getShearX)
JSB_BONE_METHOD(update)
JSB_BONE_METHOD(getShearY)
JSB_BONE_METHOD(setAShearX)
JSB_BONE_METHOD(setAShearY)
JSB_BONE_METHOD(setActive)
JSB_BONE_METHOD(setC)
JSB_BONE_METHOD(setWorldY)
JSB_BONE_METHOD(setX)
JSB_BONE_METHOD(setY)
JSB_BONE_METHOD(setAX)
JSB_BONE_METHOD(setAY)
JSB_BONE_METHOD(isActive)
JSB_BONE_METHOD(getAY)
JSB_BONE_METHOD(rotateWorld)
JSB_BONE_METHOD(getParent)
JSB_BONE_METHOD(getAppliedRotation)
// By count only: seven arguments of which one does not convert take no form.
JSB_METHOD(
    engine_spine, Bone, "updateWorldTransform", updateWorldTransform, [](Bone* b) { b->updateWorldTransform(); },
    [](Bone* b, float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY) {
        b->updateWorldTransform(x, y, rotation, scaleX, scaleY, shearX, shearY);
    })
JSB_BONE_METHOD(getWorldY)
JSB_BONE_METHOD(getWorldX)
JSB_METHOD(engine_spine, Bone, "getSkeleton", getSkeleton, [](Bone* b) { return &b->getSkeleton(); })
JSB_STATIC(engine_spine, Bone, "isYDown", isYDown, &Bone::isYDown)
JSB_STATIC(engine_spine, Bone, "setYDown", setYDown, &Bone::setYDown)
#undef JSB_BONE_METHOD

// ---- BoneData.
#define JSB_BONE_DATA_METHOD(name) JSB_METHOD(engine_spine, BoneData, #name, name, &BoneData::name)
JSB_BONE_DATA_METHOD(getX)
JSB_BONE_DATA_METHOD(getY)
JSB_BONE_DATA_METHOD(getRotation)
JSB_BONE_DATA_METHOD(isSkinRequired)
JSB_BONE_DATA_METHOD(getIndex)
JSB_BONE_DATA_METHOD(getScaleY)
JSB_BONE_DATA_METHOD(getScaleX)
JSB_BONE_DATA_METHOD(getLength)
JSB_BONE_DATA_METHOD(getName)
JSB_BONE_DATA_METHOD(setLength)
JSB_BONE_DATA_METHOD(setRotation)
JSB_BONE_DATA_METHOD(setShearX)
JSB_BONE_DATA_METHOD(setShearY)
JSB_BONE_DATA_METHOD(setScaleY)
JSB_BONE_DATA_METHOD(setScaleX)
JSB_BONE_DATA_METHOD(getShearX)
JSB_BONE_DATA_METHOD(getShearY)
JSB_BONE_DATA_METHOD(setX)
JSB_BONE_DATA_METHOD(setY)
JSB_BONE_DATA_METHOD(setSkinRequired)
JSB_BONE_DATA_METHOD(getParent)
JSB_BONE_DATA_METHOD(getTransformMode)
JSB_BONE_DATA_METHOD(setTransformMode)
#undef JSB_BONE_DATA_METHOD

// ---- Slot: colours are the slot's own (one script object each, live).
#define JSB_SLOT_METHOD(name) JSB_METHOD(engine_spine, Slot, #name, name, &Slot::name)
JSB_METHOD(engine_spine, Slot, "getBone", getBone, [](Slot* s) { return &s->getBone(); })
JSB_SLOT_METHOD(setAttachmentTime)
JSB_METHOD(engine_spine, Slot, "getDarkColor", getDarkColor, [](Slot* s) { return &s->getDarkColor(); })
JSB_METHOD(engine_spine, Slot, "getColor", getColor, [](Slot* s) { return &s->getColor(); })
JSB_SLOT_METHOD(setToSetupPose)
JSB_SLOT_METHOD(getAttachment)
JSB_SLOT_METHOD(getAttachmentTime)
JSB_SLOT_METHOD(setAttachment)
JSB_SLOT_METHOD(hasDarkColor)
JSB_SLOT_METHOD(getDeform)
JSB_METHOD(engine_spine, Slot, "getSkeleton", getSkeleton, [](Slot* s) { return &s->getSkeleton(); })
JSB_METHOD(engine_spine, Slot, "getData", getData, [](Slot* s) { return &s->getData(); })
#undef JSB_SLOT_METHOD

// ---- SlotData.
#define JSB_SLOT_DATA_METHOD(name) JSB_METHOD(engine_spine, SlotData, #name, name, &SlotData::name)
JSB_SLOT_DATA_METHOD(getIndex)
JSB_METHOD(engine_spine, SlotData, "getDarkColor", getDarkColor, [](SlotData* d) { return &d->getDarkColor(); })
JSB_SLOT_DATA_METHOD(getAttachmentName)
JSB_METHOD(engine_spine, SlotData, "getColor", getColor, [](SlotData* d) { return &d->getColor(); })
JSB_SLOT_DATA_METHOD(getName)
JSB_SLOT_DATA_METHOD(setBlendMode)
JSB_SLOT_DATA_METHOD(getBlendMode)
JSB_SLOT_DATA_METHOD(hasDarkColor)
JSB_SLOT_DATA_METHOD(setHasDarkColor)
JSB_SLOT_DATA_METHOD(setAttachmentName)
JSB_METHOD(engine_spine, SlotData, "getBoneData", getBoneData, [](SlotData* d) { return &d->getBoneData(); })
#undef JSB_SLOT_DATA_METHOD

// ---- Skin. Slot indices are sizes (no negatives, no booleans); one that
// would grow the table past the data's slots is refused, the runtime would
// use a missing attachment or skin unchecked, and the found names and
// attachments go onto the script's own array.
JSB_METHOD(engine_spine, Skin, "findNamesForSlot", findNamesForSlot,
           [](Skin* s, SpineSize slot, AppendedArray<spine::String>& names) {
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
               if (slot >= s->getSlotLimit()) return doneUnless(false);
               s->setAttachment(slot, name, attachment);
               return doneUnless(true);
           })
JSB_METHOD(engine_spine, Skin, "copySkin", copySkin, [](Skin* s, NotNull<Skin> other) { s->copySkin(other); })
JSB_METHOD(engine_spine, Skin, "findAttachmentsForSlot", findAttachmentsForSlot,
           [](Skin* s, SpineSize slot, AppendedArray<Attachment*>& attachments) {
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
