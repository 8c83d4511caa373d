// Timelines: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

JSB_SHARED_CLASS_ROWS(engine_spine, Timeline, spine::Timeline)
JSB_SHARED_CLASS_ROWS(engine_spine, CurveTimeline, spine::CurveTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, AttachmentTimeline, spine::AttachmentTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, ColorTimeline, spine::ColorTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, TwoColorTimeline, spine::TwoColorTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, DeformTimeline, spine::DeformTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, DrawOrderTimeline, spine::DrawOrderTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, EventTimeline, spine::EventTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, IkConstraintTimeline, spine::IkConstraintTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, TransformConstraintTimeline, spine::TransformConstraintTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintMixTimeline, spine::PathConstraintMixTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintPositionTimeline, spine::PathConstraintPositionTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintSpacingTimeline, spine::PathConstraintSpacingTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, RotateTimeline, spine::RotateTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, TranslateTimeline, spine::TranslateTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, ScaleTimeline, spine::ScaleTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, ShearTimeline, spine::ShearTimeline)
