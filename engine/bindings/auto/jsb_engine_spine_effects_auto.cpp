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
#define JSB_JITTER_METHOD(name) JSB_METHOD(engine_spine, JitterVertexEffect, #name, name, &JitterVertexEffect::name)
JSB_JITTER_METHOD(setJitterX)
JSB_JITTER_METHOD(setJitterY)
JSB_JITTER_METHOD(getJitterX)
JSB_JITTER_METHOD(getJitterY)
#undef JSB_JITTER_METHOD

// ---- SwirlVertexEffect
#define JSB_SWIRL_METHOD(name) JSB_METHOD(engine_spine, SwirlVertexEffect, #name, name, &SwirlVertexEffect::name)
JSB_SWIRL_METHOD(setRadius)
JSB_SWIRL_METHOD(getAngle)
JSB_SWIRL_METHOD(getCenterY)
JSB_SWIRL_METHOD(getCenterX)
JSB_SWIRL_METHOD(setAngle)
JSB_SWIRL_METHOD(setWorldX)
JSB_SWIRL_METHOD(setWorldY)
JSB_SWIRL_METHOD(getWorldY)
JSB_SWIRL_METHOD(getWorldX)
JSB_SWIRL_METHOD(setCenterY)
JSB_SWIRL_METHOD(setCenterX)
JSB_SWIRL_METHOD(getRadius)
#undef JSB_SWIRL_METHOD
