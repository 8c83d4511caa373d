// Constraints and their data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

#include <cstdint>

// Gives scripts access to the IK, transform and path constraints and to the data they are set up
// from. A constraint carries its own mixes and target, so setting one affects that skeleton's
// constraint, while the data holds the setup values that a return to the setup pose copies back.
// The getData rows hand out the address of the constraint's own data, not a copy. Transform
// constraint data has only getters here. The order of a ConstraintData is narrowed when read:
// where sizes have 64 bits, a stored 4294967301 reads back as 5.
JSB_SHARED_CLASS_ROWS(engine_spine, ConstraintData, spine::ConstraintData)
JSB_SHARED_CLASS_ROWS(engine_spine, IkConstraint, spine::IkConstraint)
JSB_SHARED_CLASS_ROWS(engine_spine, IkConstraintData, spine::IkConstraintData)
JSB_SHARED_CLASS_ROWS(engine_spine, TransformConstraint, spine::TransformConstraint)
JSB_SHARED_CLASS_ROWS(engine_spine, TransformConstraintData, spine::TransformConstraintData)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraint, spine::PathConstraint)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintData, spine::PathConstraintData)

// A path's modes cross as the unsigned numbers the files use, unchecked.
JSB_SPINE_ENUM(spine::PositionMode)
JSB_SPINE_ENUM(spine::SpacingMode)
JSB_SPINE_ENUM(spine::RotateMode)

using jsb::SpineSize;
using spine::ConstraintData;
using spine::IkConstraint;
using spine::IkConstraintData;
using spine::PathConstraint;
using spine::PathConstraintData;
using spine::TransformConstraint;
using spine::TransformConstraintData;

// A null target is taken: the runtime leaves a constraint without one out
// of the skeleton's updates, and its update changes nothing.

// ---- ConstraintData: the order is a size (numbers from 0), read back as its
// low 32 bits.
JSB_METHOD(engine_spine, ConstraintData, "setOrder", setOrder,
           [](ConstraintData* d, SpineSize order) { d->setOrder(order); })
JSB_METHOD(engine_spine, ConstraintData, "getName", getName, &ConstraintData::getName)
JSB_METHOD(engine_spine, ConstraintData, "setSkinRequired", setSkinRequired, &ConstraintData::setSkinRequired)
JSB_METHOD(engine_spine, ConstraintData, "getOrder", getOrder,
           [](ConstraintData* d) { return static_cast<uint32_t>(d->getOrder()); })
JSB_METHOD(engine_spine, ConstraintData, "isSkinRequired", isSkinRequired, &ConstraintData::isSkinRequired)

// ---- IkConstraint, IkConstraintData
JSB_MEMBER(engine_spine, IkConstraint, getMix)
JSB_MEMBER(engine_spine, IkConstraint, getStretch)
JSB_MEMBER(engine_spine, IkConstraint, getCompress)
JSB_MEMBER(engine_spine, IkConstraint, setStretch)
JSB_MEMBER(engine_spine, IkConstraint, getBones)
JSB_MEMBER(engine_spine, IkConstraint, setTarget)
JSB_MEMBER(engine_spine, IkConstraint, setBendDirection)
JSB_MEMBER(engine_spine, IkConstraint, update)
JSB_MEMBER(engine_spine, IkConstraint, getTarget)
JSB_MEMBER(engine_spine, IkConstraint, setCompress)
JSB_MEMBER(engine_spine, IkConstraint, getBendDirection)
JSB_MEMBER(engine_spine, IkConstraint, setActive)
JSB_MEMBER(engine_spine, IkConstraint, getOrder)
JSB_MEMBER(engine_spine, IkConstraint, getSoftness)
JSB_MEMBER(engine_spine, IkConstraint, setMix)
JSB_METHOD(engine_spine, IkConstraint, "getData", getData, [](IkConstraint* c) { return &c->getData(); })
JSB_MEMBER(engine_spine, IkConstraint, setSoftness)
JSB_MEMBER(engine_spine, IkConstraint, isActive)

JSB_MEMBER(engine_spine, IkConstraintData, getMix)
JSB_MEMBER(engine_spine, IkConstraintData, setUniform)
JSB_MEMBER(engine_spine, IkConstraintData, setStretch)
JSB_MEMBER(engine_spine, IkConstraintData, getUniform)
JSB_MEMBER(engine_spine, IkConstraintData, getBones)
JSB_MEMBER(engine_spine, IkConstraintData, setTarget)
JSB_MEMBER(engine_spine, IkConstraintData, getTarget)
JSB_MEMBER(engine_spine, IkConstraintData, setCompress)
JSB_MEMBER(engine_spine, IkConstraintData, getBendDirection)
JSB_MEMBER(engine_spine, IkConstraintData, setBendDirection)
JSB_MEMBER(engine_spine, IkConstraintData, getSoftness)
JSB_MEMBER(engine_spine, IkConstraintData, getStretch)
JSB_MEMBER(engine_spine, IkConstraintData, setMix)
JSB_MEMBER(engine_spine, IkConstraintData, getCompress)
JSB_MEMBER(engine_spine, IkConstraintData, setSoftness)

// ---- TransformConstraint, TransformConstraintData
JSB_MEMBER(engine_spine, TransformConstraint, setActive)
JSB_MEMBER(engine_spine, TransformConstraint, getScaleMix)
JSB_MEMBER(engine_spine, TransformConstraint, setRotateMix)
JSB_MEMBER(engine_spine, TransformConstraint, getRotateMix)
JSB_MEMBER(engine_spine, TransformConstraint, getBones)
JSB_MEMBER(engine_spine, TransformConstraint, setTarget)
JSB_MEMBER(engine_spine, TransformConstraint, getTranslateMix)
JSB_MEMBER(engine_spine, TransformConstraint, setShearMix)
JSB_MEMBER(engine_spine, TransformConstraint, update)
JSB_MEMBER(engine_spine, TransformConstraint, getTarget)
JSB_MEMBER(engine_spine, TransformConstraint, setScaleMix)
JSB_MEMBER(engine_spine, TransformConstraint, getOrder)
JSB_MEMBER(engine_spine, TransformConstraint, getShearMix)
JSB_METHOD(engine_spine, TransformConstraint, "apply", apply, [](TransformConstraint* c) { c->apply(); })
JSB_METHOD(engine_spine, TransformConstraint, "getData", getData, [](TransformConstraint* c) { return &c->getData(); })
JSB_MEMBER(engine_spine, TransformConstraint, isActive)
JSB_MEMBER(engine_spine, TransformConstraint, setTranslateMix)

JSB_MEMBER(engine_spine, TransformConstraintData, getOffsetRotation)
JSB_MEMBER(engine_spine, TransformConstraintData, getRotateMix)
JSB_MEMBER(engine_spine, TransformConstraintData, isLocal)
JSB_MEMBER(engine_spine, TransformConstraintData, getBones)
JSB_MEMBER(engine_spine, TransformConstraintData, isRelative)
JSB_MEMBER(engine_spine, TransformConstraintData, getTranslateMix)
JSB_MEMBER(engine_spine, TransformConstraintData, getTarget)
JSB_MEMBER(engine_spine, TransformConstraintData, getOffsetScaleX)
JSB_MEMBER(engine_spine, TransformConstraintData, getOffsetScaleY)
JSB_MEMBER(engine_spine, TransformConstraintData, getOffsetShearY)
JSB_MEMBER(engine_spine, TransformConstraintData, getOffsetY)
JSB_MEMBER(engine_spine, TransformConstraintData, getOffsetX)
JSB_MEMBER(engine_spine, TransformConstraintData, getShearMix)
JSB_MEMBER(engine_spine, TransformConstraintData, getScaleMix)

// ---- PathConstraint, PathConstraintData
JSB_MEMBER(engine_spine, PathConstraint, setSpacing)
JSB_MEMBER(engine_spine, PathConstraint, setRotateMix)
JSB_MEMBER(engine_spine, PathConstraint, getRotateMix)
JSB_MEMBER(engine_spine, PathConstraint, getBones)
JSB_MEMBER(engine_spine, PathConstraint, setTarget)
JSB_MEMBER(engine_spine, PathConstraint, getTranslateMix)
JSB_MEMBER(engine_spine, PathConstraint, update)
JSB_MEMBER(engine_spine, PathConstraint, getTarget)
JSB_MEMBER(engine_spine, PathConstraint, getSpacing)
JSB_MEMBER(engine_spine, PathConstraint, getOrder)
JSB_MEMBER(engine_spine, PathConstraint, isActive)
JSB_MEMBER(engine_spine, PathConstraint, setActive)
JSB_METHOD(engine_spine, PathConstraint, "apply", apply, [](PathConstraint* c) { c->apply(); })
JSB_MEMBER(engine_spine, PathConstraint, setPosition)
JSB_METHOD(engine_spine, PathConstraint, "getData", getData, [](PathConstraint* c) { return &c->getData(); })
JSB_MEMBER(engine_spine, PathConstraint, getPosition)
JSB_MEMBER(engine_spine, PathConstraint, setTranslateMix)

JSB_MEMBER(engine_spine, PathConstraintData, setOffsetRotation)
JSB_MEMBER(engine_spine, PathConstraintData, setSpacing)
JSB_MEMBER(engine_spine, PathConstraintData, getOffsetRotation)
JSB_MEMBER(engine_spine, PathConstraintData, setSpacingMode)
JSB_MEMBER(engine_spine, PathConstraintData, getRotateMix)
JSB_MEMBER(engine_spine, PathConstraintData, getPositionMode)
JSB_MEMBER(engine_spine, PathConstraintData, getBones)
JSB_MEMBER(engine_spine, PathConstraintData, setTarget)
JSB_MEMBER(engine_spine, PathConstraintData, getTranslateMix)
JSB_MEMBER(engine_spine, PathConstraintData, getSpacing)
JSB_MEMBER(engine_spine, PathConstraintData, getTarget)
JSB_MEMBER(engine_spine, PathConstraintData, getRotateMode)
JSB_MEMBER(engine_spine, PathConstraintData, setRotateMode)
JSB_MEMBER(engine_spine, PathConstraintData, getSpacingMode)
JSB_MEMBER(engine_spine, PathConstraintData, setRotateMix)
JSB_MEMBER(engine_spine, PathConstraintData, setPosition)
JSB_MEMBER(engine_spine, PathConstraintData, setPositionMode)
JSB_MEMBER(engine_spine, PathConstraintData, getPosition)
JSB_MEMBER(engine_spine, PathConstraintData, setTranslateMix)
