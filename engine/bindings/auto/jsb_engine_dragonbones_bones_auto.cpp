// Bone, slot and world clock: the rows of their "dragonBones" classes (the
// class list and registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

using dragonBones::Bone;
using dragonBones::Slot;
using dragonBones::WorldClock;

namespace {

// What a clock may run: a clock as itself, or an armature's animatable part.
struct Animatable {
    // Points at the IAnimatable part of a clock or armature, which need not be where the object
    // itself starts. It is borrowed: nothing here deletes it, and it serves only for the length of
    // the call that converted the argument. It stays null until seval_to_Animatable has matched
    // one of its two types.
    dragonBones::IAnimatable* ptr = nullptr;
};

// Turns a script value into the IAnimatable pointer that WorldClock works with, by trying each
// accepted class in turn. It returns false when the value is neither a clock nor an armature, and
// then leaves out as it was. To accept a further kind of animatable, add another attempt before
// the final failure and assign through its typed pointer.
bool seval_to_Animatable(const se::Value& v, Animatable* out) {
    // A separate variable of the exact class is needed because seval_to_native_ptr picks the
    // expected type from the pointer it fills. Passing the address of out->ptr instead would ask
    // for an IAnimatable, not for a WorldClock.
    WorldClock* clock = nullptr;
    // A failure here is not yet an error, since the value may still be an armature. The conversion
    // therefore only chooses the branch, and the result of the second attempt decides the outcome.
    if (seval_to_native_ptr(v, &clock)) {
        // An implicit upcast from WorldClock to its IAnimatable base. If the conversion succeeded
        // with a null pointer, the upcast keeps it null and the function still reports success.
        out->ptr = clock;
        return true;
    }
    dragonBones::Armature* armature = nullptr;
    // This is the last accepted type, so a mismatch ends the conversion with false. Nothing has
    // been written to out at this point.
    if (!seval_to_native_ptr(v, &armature)) return false;
    // The assignment has to go through the typed Armature pointer, because the compiler then adds
    // the offset of the IAnimatable base. If that base lay 8 bytes into an armature at 0x1000, ptr
    // would become 0x1008. A cast through void* would keep 0x1000, and a clock comparing addresses
    // would not find the armature it runs.
    out->ptr = armature;
    return true;
}

} // namespace

// Lets a row's lambda take Animatable by value, with seval_to_Animatable doing the conversion. It
// sits outside the unnamed namespace and ahead of the WorldClock "contains" row, the one that has
// such a parameter, so the converter is known by the time that row is compiled.
JSB_ARG_CONVERTER(Animatable, seval_to_Animatable)

JSB_SHARED_CLASS_ROWS(engine_dragonbones, Bone, dragonBones::Bone)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Slot, dragonBones::Slot)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, WorldClock, dragonBones::WorldClock)

// ---- Bone. "init" needs both records.
JSB_METHOD(engine_dragonbones, Bone, "getOffsetMode", getOffsetMode, &Bone::getOffsetMode)
JSB_METHOD(engine_dragonbones, Bone, "getParent", getParent, &Bone::getParent)
JSB_METHOD(engine_dragonbones, Bone, "getName", getName, &Bone::getName)
JSB_METHOD(engine_dragonbones, Bone, "contains", contains, [](Bone* b, Bone* other) { return b->contains(other); })
JSB_METHOD(engine_dragonbones, Bone, "update", update, &Bone::update)
JSB_METHOD(engine_dragonbones, Bone, "updateByConstraint", updateByConstraint, &Bone::updateByConstraint)
JSB_METHOD(engine_dragonbones, Bone, "getVisible", getVisible, &Bone::getVisible)
JSB_METHOD(engine_dragonbones, Bone, "init", init,
           [](Bone* b, jsb::NotNull<dragonBones::BoneData> data, jsb::NotNull<dragonBones::Armature> armature) {
               // Both wrappers turn into plain pointers here, and the body is reached only once
               // both arguments have been accepted. The order is data first, then armature, as the
               // native init expects.
               b->init(data, armature);
           })
JSB_METHOD(engine_dragonbones, Bone, "invalidUpdate", invalidUpdate, &Bone::invalidUpdate)
JSB_METHOD(engine_dragonbones, Bone, "setOffsetMode", setOffsetMode, &Bone::setOffsetMode)
JSB_METHOD(engine_dragonbones, Bone, "setVisible", setVisible, &Bone::setVisible)
JSB_METHOD(engine_dragonbones, Bone, "getBoneData", getBoneData,
           [](Bone* b) { return const_cast<dragonBones::BoneData*>(b->getBoneData()); })

// ---- Slot. Display data have no script class: the two rows that take them
// refuse every value.
JSB_DRAGONBONES_FIELD(Slot, displayController)
JSB_DRAGONBONES_FIELD(Slot, _zOrder)
JSB_METHOD(engine_dragonbones, Slot, "_updateColor", _updateColor, [](Slot* s) { s->_updateColor(); })
JSB_METHOD(engine_dragonbones, Slot, "setRawDisplayDatas", setRawDisplayDatas,
           [](Slot* s, jsb::NotNull<const std::vector<dragonBones::DisplayData*>> list) {
               // The wrapper yields a pointer to a constant vector, the form in which the native
               // method takes its list. The row keeps the method's name and parameter type in the
               // binding even though no script value converts to such a list.
               s->setRawDisplayDatas(list);
           })
JSB_METHOD(engine_dragonbones, Slot, "getVisible", getVisible, &Slot::getVisible)
JSB_METHOD(engine_dragonbones, Slot, "getSlotData", getSlotData,
           [](Slot* s) { return const_cast<dragonBones::SlotData*>(s->getSlotData()); })
JSB_METHOD(engine_dragonbones, Slot, "getName", getName, &Slot::getName)
// True when the order changed.
JSB_METHOD(engine_dragonbones, Slot, "_setZorder", _setZorder, [](Slot* s, int32_t z) {
    // Compared before the setter runs, because the setter is expected to store z in this same
    // field. Done afterwards, the test would see the new value on both sides and report no change.
    // With _zOrder at 2, a z of 5 gives true and a z of 2 gives false.
    const bool changed = s->_zOrder != z;
    // Called even when the order is equal, so whatever else the native setter does still happens
    // on each script call. Only the returned flag depends on the comparison, so moving this call
    // under a condition would alter more than the result.
    s->_setZorder(z);
    // The answer comes from the saved comparison, not from the native call, so it speaks only of
    // the value passed in: setting 5 twice from a start of 2 returns true and then false.
    return changed;
})
JSB_METHOD(engine_dragonbones, Slot, "invalidUpdate", invalidUpdate, &Slot::invalidUpdate)
JSB_METHOD(engine_dragonbones, Slot, "getChildArmature", getChildArmature, &Slot::getChildArmature)
JSB_METHOD(engine_dragonbones, Slot, "intersectsSegment", intersectsSegment,
           jsb::withDefaults(&Slot::intersectsSegment, static_cast<dragonBones::Point*>(nullptr),
                             static_cast<dragonBones::Point*>(nullptr), static_cast<dragonBones::Point*>(nullptr)))
JSB_METHOD(engine_dragonbones, Slot, "update", update, &Slot::update)
JSB_METHOD(engine_dragonbones, Slot, "updateTransformAndMatrix", updateTransformAndMatrix,
           &Slot::updateTransformAndMatrix)
JSB_METHOD(engine_dragonbones, Slot, "getParent", getParent, &Slot::getParent)
JSB_METHOD(engine_dragonbones, Slot, "getBoundingBoxData", getBoundingBoxData, &Slot::getBoundingBoxData)
JSB_METHOD(engine_dragonbones, Slot, "setChildArmature", setChildArmature, &Slot::setChildArmature)
JSB_METHOD(engine_dragonbones, Slot, "replaceDisplayData", replaceDisplayData,
           [](Slot* s, jsb::NotNull<dragonBones::DisplayData> data, int32_t index) {
               // The index is signed and is handed on exactly as given. This row lists no
               // defaults, unlike those built with withDefaults, so a script has to supply the
               // index along with the data.
               s->replaceDisplayData(data, index);
           })
JSB_METHOD(engine_dragonbones, Slot, "containsPoint", containsPoint, &Slot::containsPoint)
JSB_METHOD(engine_dragonbones, Slot, "setVisible", setVisible, &Slot::setVisible)

// ---- WorldClock. "contains" takes a clock as itself, or an armature and asks
// about its animatable part (the armature's own address is not that part's).
JSB_METHOD(engine_dragonbones, WorldClock, "render", render, &WorldClock::render)
JSB_METHOD(engine_dragonbones, WorldClock, "clear", clear, &WorldClock::clear)
JSB_METHOD(engine_dragonbones, WorldClock, "contains", contains,
           [](WorldClock* c, Animatable value) { return c->contains(value.ptr); })
JSB_METHOD(engine_dragonbones, WorldClock, "getClock", getClock, &WorldClock::getClock)
JSB_METHOD(engine_dragonbones, WorldClock, "advanceTime", advanceTime, &WorldClock::advanceTime)
JSB_METHOD(engine_dragonbones, WorldClock, "setClock", setClock, &WorldClock::setClock)
JSB_STATIC(engine_dragonbones, WorldClock, "getStaticClock", getStaticClock, &WorldClock::getStaticClock)
