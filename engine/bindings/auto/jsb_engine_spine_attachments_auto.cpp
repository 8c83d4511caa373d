// Attachments: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

JSB_SHARED_CLASS_ROWS(engine_spine, Attachment, spine::Attachment)
JSB_SHARED_CLASS_ROWS(engine_spine, VertexAttachment, spine::VertexAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, BoundingBoxAttachment, spine::BoundingBoxAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, ClippingAttachment, spine::ClippingAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, MeshAttachment, spine::MeshAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, PathAttachment, spine::PathAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, PointAttachment, spine::PointAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, RegionAttachment, spine::RegionAttachment)
