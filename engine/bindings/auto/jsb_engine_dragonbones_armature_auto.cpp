// Armature and transform object: the rows of their "dragonBones" classes (the
// class list and registration are in jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

using dragonBones::Armature;
using dragonBones::TransformObject;

// Exposes an armature and the transform base beneath its parts to script, so that a script can
// look up a bone or slot by name, drive updates and walk back through getArmature. Bone is
// registered as a child of TransformObject and so gains these transform rows, while Slot is
// registered without a parent. Defaults fill trailing arguments: invalidUpdate("arm") runs as
// ("arm", false), and without arguments the name is empty. The null defaults of intersectsSegment
// are cast because a bare nullptr has its own type, not Point*. The lambda for getOrigin removes
// const so the result has the plain Transform pointer type.
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Armature, dragonBones::Armature)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, TransformObject, dragonBones::TransformObject)

// ---- Armature. Interface results (animatable, proxy, dispatcher) come back
// as their object's one script object. A constraint has no script class, so
// "_addConstraint" takes nothing; "intersectsSegment" takes no point objects
// (null and undefined stand for none).
JSB_METHOD(engine_dragonbones, Armature, "getBone", getBone,
           [](Armature* a, std::string name) { return a->getBone(name); })
JSB_METHOD(engine_dragonbones, Armature, "getClock", getClock, &Armature::getClock)
JSB_METHOD(engine_dragonbones, Armature, "render", render, &Armature::render)
JSB_METHOD(engine_dragonbones, Armature, "getSlot", getSlot,
           [](Armature* a, std::string name) { return a->getSlot(name); })
JSB_METHOD(engine_dragonbones, Armature, "setClock", setClock, &Armature::setClock)
JSB_METHOD(engine_dragonbones, Armature, "_bufferAction", _bufferAction, &Armature::_bufferAction)
JSB_METHOD(engine_dragonbones, Armature, "_addBone", _addBone, &Armature::_addBone)
JSB_METHOD(engine_dragonbones, Armature, "getAnimatable", getAnimatable, &Armature::getAnimatable)
JSB_METHOD(engine_dragonbones, Armature, "getName", getName, &Armature::getName)
JSB_METHOD(engine_dragonbones, Armature, "dispose", dispose, &Armature::dispose)
JSB_METHOD(engine_dragonbones, Armature, "invalidUpdate", invalidUpdate,
           jsb::withDefaults([](Armature* a, std::string boneName,
                                bool updateSlot) { a->invalidUpdate(boneName, updateSlot); },
                             std::string(), false))
JSB_METHOD(engine_dragonbones, Armature, "getCacheFrameRate", getCacheFrameRate, &Armature::getCacheFrameRate)
JSB_METHOD(engine_dragonbones, Armature, "getFlipY", getFlipY, &Armature::getFlipY)
JSB_METHOD(engine_dragonbones, Armature, "getFlipX", getFlipX, &Armature::getFlipX)
JSB_METHOD(engine_dragonbones, Armature, "intersectsSegment", intersectsSegment,
           jsb::withDefaults(&Armature::intersectsSegment, static_cast<dragonBones::Point*>(nullptr),
                             static_cast<dragonBones::Point*>(nullptr), static_cast<dragonBones::Point*>(nullptr)))
JSB_METHOD(engine_dragonbones, Armature, "setCacheFrameRate", setCacheFrameRate, &Armature::setCacheFrameRate)
JSB_METHOD(engine_dragonbones, Armature, "_addConstraint", _addConstraint,
           [](Armature* a, jsb::NotNull<dragonBones::Constraint> constraint) { a->_addConstraint(constraint); })
JSB_METHOD(engine_dragonbones, Armature, "setFlipY", setFlipY, &Armature::setFlipY)
JSB_METHOD(engine_dragonbones, Armature, "setFlipX", setFlipX, &Armature::setFlipX)
JSB_METHOD(engine_dragonbones, Armature, "_addSlot", _addSlot, &Armature::_addSlot)
JSB_METHOD(engine_dragonbones, Armature, "advanceTime", advanceTime, &Armature::advanceTime)
JSB_METHOD(engine_dragonbones, Armature, "getAnimation", getAnimation, &Armature::getAnimation)
JSB_METHOD(engine_dragonbones, Armature, "getParent", getParent, &Armature::getParent)
JSB_METHOD(engine_dragonbones, Armature, "getArmatureData", getArmatureData, &Armature::getArmatureData)
JSB_METHOD(engine_dragonbones, Armature, "getEventDispatcher", getEventDispatcher, &Armature::getEventDispatcher)
JSB_METHOD(engine_dragonbones, Armature, "containsPoint", containsPoint, &Armature::containsPoint)
JSB_METHOD(engine_dragonbones, Armature, "getProxy", getProxy, &Armature::getProxy)

// ---- TransformObject: the transforms and matrix are members of the object,
// handed out in place.
JSB_METHOD(engine_dragonbones, TransformObject, "getOffset", getOffset, &TransformObject::getOffset)
JSB_METHOD(engine_dragonbones, TransformObject, "getGlobal", getGlobal, &TransformObject::getGlobal)
JSB_METHOD(engine_dragonbones, TransformObject, "getOrigin", getOrigin,
           [](TransformObject* o) { return const_cast<dragonBones::Transform*>(o->getOrigin()); })
JSB_METHOD(engine_dragonbones, TransformObject, "getGlobalTransformMatrix", getGlobalTransformMatrix,
           &TransformObject::getGlobalTransformMatrix)
JSB_METHOD(engine_dragonbones, TransformObject, "getArmature", getArmature, &TransformObject::getArmature)
JSB_METHOD(engine_dragonbones, TransformObject, "updateGlobalTransform", updateGlobalTransform,
           &TransformObject::updateGlobalTransform)
