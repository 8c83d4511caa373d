// Vertex effects: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

JSB_SHARED_CLASS_ROWS(engine_spine, VertexEffect, spine::VertexEffect)
JSB_SHARED_CLASS_ROWS(engine_spine, JitterVertexEffect, spine::JitterVertexEffect)
JSB_SHARED_CLASS_ROWS(engine_spine, SwirlVertexEffect, spine::SwirlVertexEffect)
