// Constraints and their data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

JSB_SHARED_CLASS_ROWS(engine_spine, ConstraintData, spine::ConstraintData)
JSB_SHARED_CLASS_ROWS(engine_spine, IkConstraint, spine::IkConstraint)
JSB_SHARED_CLASS_ROWS(engine_spine, IkConstraintData, spine::IkConstraintData)
JSB_SHARED_CLASS_ROWS(engine_spine, TransformConstraint, spine::TransformConstraint)
JSB_SHARED_CLASS_ROWS(engine_spine, TransformConstraintData, spine::TransformConstraintData)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraint, spine::PathConstraint)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintData, spine::PathConstraintData)
