/*
 * Converts DragonBones rectangles both ways and turns interface pointers into script objects.
 * Rectangles are copied field by field, while interface pointers are first cast to a concrete
 * class, whose own converter then supplies the script object.
 */
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

#include "engine/dragonbones/EngineArmatureDisplay.h"

bool dragonBones_Rectangle_to_seval(const dragonBones::Rectangle& v, se::Value* ret) {
    // The scoped root holds the new object while its properties are set; `ret` must take it before
    // the scope ends.
    se::ScopedObjectRoot obj(se::Object::createPlainObject());
    obj->setProperty("x", se::Value(v.x));
    obj->setProperty("y", se::Value(v.y));
    obj->setProperty("width", se::Value(v.width));
    obj->setProperty("height", se::Value(v.height));
    ret->setObject(obj.get());
    return true;
}

bool seval_to_dragonBones_Rectangle(const se::Value& v, DragonBonesRectangleArg* ret) {
    // Reset first, so null, undefined and failures all leave no rectangle behind.
    ret->present = false;
    ret->rect.clear();
    if (v.isNullOrUndefined()) return true;
    if (!v.isObject()) return false;
    // The two arrays run in parallel, so their order must match.
    float* const fields[] = {&ret->rect.x, &ret->rect.y, &ret->rect.width, &ret->rect.height};
    const char* const names[] = {"x", "y", "width", "height"};
    se::Value field;
    for (size_t i = 0; i < 4; ++i) {
        if (!v.toObject()->getProperty(names[i], &field) || !seval_to_float(field, fields[i])) {
            // Earlier fields may already be written: {x: 1, y: 2, width: "a"} fails at width with
            // x and y set.
            ret->rect.clear();
            return false;
        }
    }
    ret->present = true;
    return true;
}

// An interface pointer is not the address its object's script object is
// bound to: the object itself is found first, and its own kind of wrapping
// used (armature and clock rooted, display counted).
bool dragonBones_IAnimatable_to_seval(dragonBones::IAnimatable* v, se::Value* ret) {
    if (v == nullptr) {
        ret->setNull();
        return true;
    }
    // A static cast could not tell the classes apart; the dynamic cast also adjusts the address.
    if (auto* armature = dynamic_cast<dragonBones::Armature*>(v))
        return jsb::ResultConverter<dragonBones::Armature*>::to(armature, ret);
    if (auto* clock = dynamic_cast<dragonBones::WorldClock*>(v))
        return jsb::ResultConverter<dragonBones::WorldClock*>::to(clock, ret);
    ret->setNull();
    return true;
}

bool dragonBones_IEventDispatcher_to_seval(dragonBones::IEventDispatcher* v, se::Value* ret) {
    if (v == nullptr) {
        ret->setNull();
        return true;
    }
    if (auto* display = dynamic_cast<dragonBones::EngineArmatureDisplay*>(v)) return native_ptr_to_seval(display, ret);
    ret->setNull();
    return true;
}
