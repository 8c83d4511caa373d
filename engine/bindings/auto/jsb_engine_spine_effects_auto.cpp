// Vertex effects: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

using spine::JitterVertexEffect;
using spine::SwirlVertexEffect;

JSB_SHARED_CLASS_ROWS(engine_spine, VertexEffect, spine::VertexEffect)
JSB_SHARED_CLASS_ROWS(engine_spine, JitterVertexEffect, spine::JitterVertexEffect)
JSB_SHARED_CLASS_ROWS(engine_spine, SwirlVertexEffect, spine::SwirlVertexEffect)

// ---- VertexEffect has no rows: it is the parent of the two below.

// ---- JitterVertexEffect
JSB_MEMBER(engine_spine, JitterVertexEffect, setJitterX)
JSB_MEMBER(engine_spine, JitterVertexEffect, setJitterY)
JSB_MEMBER(engine_spine, JitterVertexEffect, getJitterX)
JSB_MEMBER(engine_spine, JitterVertexEffect, getJitterY)

// ---- SwirlVertexEffect
JSB_MEMBER(engine_spine, SwirlVertexEffect, setRadius)
JSB_MEMBER(engine_spine, SwirlVertexEffect, getAngle)
JSB_MEMBER(engine_spine, SwirlVertexEffect, getCenterY)
JSB_MEMBER(engine_spine, SwirlVertexEffect, getCenterX)
JSB_MEMBER(engine_spine, SwirlVertexEffect, setAngle)
JSB_MEMBER(engine_spine, SwirlVertexEffect, setWorldX)
JSB_MEMBER(engine_spine, SwirlVertexEffect, setWorldY)
JSB_MEMBER(engine_spine, SwirlVertexEffect, getWorldY)
JSB_MEMBER(engine_spine, SwirlVertexEffect, getWorldX)
JSB_MEMBER(engine_spine, SwirlVertexEffect, setCenterY)
JSB_MEMBER(engine_spine, SwirlVertexEffect, setCenterX)
JSB_MEMBER(engine_spine, SwirlVertexEffect, getRadius)
