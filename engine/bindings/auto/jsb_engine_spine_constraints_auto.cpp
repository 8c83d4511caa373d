// Constraints and their data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

#include <cstdint>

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
#define JSB_IK_METHOD(name) JSB_METHOD(engine_spine, IkConstraint, #name, name, &IkConstraint::name)
JSB_IK_METHOD(getMix)
JSB_IK_METHOD(getStretch)
JSB_IK_METHOD(getCompress)
JSB_IK_METHOD(setStretch)
JSB_IK_METHOD(getBones)
JSB_IK_METHOD(setTarget)
JSB_IK_METHOD(setBendDirection)
JSB_IK_METHOD(update)
JSB_IK_METHOD(getTarget)
JSB_IK_METHOD(setCompress)
JSB_IK_METHOD(getBendDirection)
JSB_IK_METHOD(setActive)
JSB_IK_METHOD(getOrder)
JSB_IK_METHOD(getSoftness)
JSB_IK_METHOD(setMix)
JSB_METHOD(engine_spine, IkConstraint, "getData", getData, [](IkConstraint* c) { return &c->getData(); })
JSB_IK_METHOD(setSoftness)
JSB_IK_METHOD(isActive)
#undef JSB_IK_METHOD

#define JSB_IK_DATA_METHOD(name) JSB_METHOD(engine_spine, IkConstraintData, #name, name, &IkConstraintData::name)
JSB_IK_DATA_METHOD(getMix)
JSB_IK_DATA_METHOD(setUniform)
JSB_IK_DATA_METHOD(setStretch)
JSB_IK_DATA_METHOD(getUniform)
JSB_IK_DATA_METHOD(getBones)
JSB_IK_DATA_METHOD(setTarget)
JSB_IK_DATA_METHOD(getTarget)
JSB_IK_DATA_METHOD(setCompress)
JSB_IK_DATA_METHOD(getBendDirection)
JSB_IK_DATA_METHOD(setBendDirection)
JSB_IK_DATA_METHOD(getSoftness)
JSB_IK_DATA_METHOD(getStretch)
JSB_IK_DATA_METHOD(setMix)
JSB_IK_DATA_METHOD(getCompress)
JSB_IK_DATA_METHOD(setSoftness)
#undef JSB_IK_DATA_METHOD

// ---- TransformConstraint, TransformConstraintData
#define JSB_TRANSFORM_METHOD(name)                                                                                     \
    JSB_METHOD(engine_spine, TransformConstraint, #name, name, &TransformConstraint::name)
JSB_TRANSFORM_METHOD(setActive)
JSB_TRANSFORM_METHOD(getScaleMix)
JSB_TRANSFORM_METHOD(setRotateMix)
JSB_TRANSFORM_METHOD(getRotateMix)
JSB_TRANSFORM_METHOD(getBones)
JSB_TRANSFORM_METHOD(setTarget)
JSB_TRANSFORM_METHOD(getTranslateMix)
JSB_TRANSFORM_METHOD(setShearMix)
JSB_TRANSFORM_METHOD(update)
JSB_TRANSFORM_METHOD(getTarget)
JSB_TRANSFORM_METHOD(setScaleMix)
JSB_TRANSFORM_METHOD(getOrder)
JSB_TRANSFORM_METHOD(getShearMix)
JSB_METHOD(engine_spine, TransformConstraint, "apply", apply, [](TransformConstraint* c) { c->apply(); })
JSB_METHOD(engine_spine, TransformConstraint, "getData", getData, [](TransformConstraint* c) { return &c->getData(); })
JSB_TRANSFORM_METHOD(isActive)
JSB_TRANSFORM_METHOD(setTranslateMix)
#undef JSB_TRANSFORM_METHOD

#define JSB_TRANSFORM_DATA_METHOD(name)                                                                                \
    JSB_METHOD(engine_spine, TransformConstraintData, #name, name, &TransformConstraintData::name)
JSB_TRANSFORM_DATA_METHOD(getOffsetRotation)
JSB_TRANSFORM_DATA_METHOD(getRotateMix)
JSB_TRANSFORM_DATA_METHOD(isLocal)
JSB_TRANSFORM_DATA_METHOD(getBones)
JSB_TRANSFORM_DATA_METHOD(isRelative)
JSB_TRANSFORM_DATA_METHOD(getTranslateMix)
JSB_TRANSFORM_DATA_METHOD(getTarget)
JSB_TRANSFORM_DATA_METHOD(getOffsetScaleX)
JSB_TRANSFORM_DATA_METHOD(getOffsetScaleY)
JSB_TRANSFORM_DATA_METHOD(getOffsetShearY)
JSB_TRANSFORM_DATA_METHOD(getOffsetY)
JSB_TRANSFORM_DATA_METHOD(getOffsetX)
JSB_TRANSFORM_DATA_METHOD(getShearMix)
JSB_TRANSFORM_DATA_METHOD(getScaleMix)
#undef JSB_TRANSFORM_DATA_METHOD

// ---- PathConstraint, PathConstraintData
#define JSB_PATH_METHOD(name) JSB_METHOD(engine_spine, PathConstraint, #name, name, &PathConstraint::name)
JSB_PATH_METHOD(setSpacing)
JSB_PATH_METHOD(setRotateMix)
JSB_PATH_METHOD(getRotateMix)
JSB_PATH_METHOD(getBones)
JSB_PATH_METHOD(setTarget)
JSB_PATH_METHOD(getTranslateMix)
JSB_PATH_METHOD(update)
JSB_PATH_METHOD(getTarget)
JSB_PATH_METHOD(getSpacing)
JSB_PATH_METHOD(getOrder)
JSB_PATH_METHOD(isActive)
JSB_PATH_METHOD(setActive)
JSB_METHOD(engine_spine, PathConstraint, "apply", apply, [](PathConstraint* c) { c->apply(); })
JSB_PATH_METHOD(setPosition)
JSB_METHOD(engine_spine, PathConstraint, "getData", getData, [](PathConstraint* c) { return &c->getData(); })
JSB_PATH_METHOD(getPosition)
JSB_PATH_METHOD(setTranslateMix)
#undef JSB_PATH_METHOD

#define JSB_PATH_DATA_METHOD(name) JSB_METHOD(engine_spine, PathConstraintData, #name, name, &PathConstraintData::name)
JSB_PATH_DATA_METHOD(setOffsetRotation)
JSB_PATH_DATA_METHOD(setSpacing)
JSB_PATH_DATA_METHOD(getOffsetRotation)
JSB_PATH_DATA_METHOD(setSpacingMode)
JSB_PATH_DATA_METHOD(getRotateMix)
JSB_PATH_DATA_METHOD(getPositionMode)
JSB_PATH_DATA_METHOD(getBones)
JSB_PATH_DATA_METHOD(setTarget)
JSB_PATH_DATA_METHOD(getTranslateMix)
JSB_PATH_DATA_METHOD(getSpacing)
JSB_PATH_DATA_METHOD(getTarget)
JSB_PATH_DATA_METHOD(getRotateMode)
JSB_PATH_DATA_METHOD(setRotateMode)
JSB_PATH_DATA_METHOD(getSpacingMode)
JSB_PATH_DATA_METHOD(setRotateMix)
JSB_PATH_DATA_METHOD(setPosition)
JSB_PATH_DATA_METHOD(setPositionMode)
JSB_PATH_DATA_METHOD(getPosition)
JSB_PATH_DATA_METHOD(setTranslateMix)
#undef JSB_PATH_DATA_METHOD
