// Attachments: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/bindings/manual/jsb_spine_adapters.h"

#include <cstdint>

using jsb::SpineSize;
using jsb::spine_adapters::copyAttachment;
using spine::Attachment;
using spine::BoundingBoxAttachment;
using spine::ClippingAttachment;
using spine::MeshAttachment;
using spine::PathAttachment;
using spine::PointAttachment;
using spine::RegionAttachment;
using spine::VertexAttachment;

JSB_SHARED_CLASS_ROWS(engine_spine, Attachment, spine::Attachment)
JSB_SHARED_CLASS_ROWS(engine_spine, VertexAttachment, spine::VertexAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, BoundingBoxAttachment, spine::BoundingBoxAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, ClippingAttachment, spine::ClippingAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, MeshAttachment, spine::MeshAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, PathAttachment, spine::PathAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, PointAttachment, spine::PointAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, RegionAttachment, spine::RegionAttachment)

// Every "copy" is the runtime's virtual one: the copy wraps as its own class.
#define JSB_ATTACHMENT_COPY(Cls) JSB_METHOD(engine_spine, Cls, "copy", copy, &copyAttachment)

// ---- Attachment
JSB_METHOD(engine_spine, Attachment, "getRefCount", getRefCount, &Attachment::getRefCount)
JSB_METHOD(engine_spine, Attachment, "reference", reference, &Attachment::reference)
JSB_METHOD(engine_spine, Attachment, "getName", getName, &Attachment::getName)
JSB_METHOD(engine_spine, Attachment, "dereference", dereference, &Attachment::dereference)
JSB_ATTACHMENT_COPY(Attachment)

// ---- VertexAttachment: the world-vertices length is a size, read back as
// its low 32 bits; copyTo needs an attachment to write into.
JSB_METHOD(engine_spine, VertexAttachment, "getVertices", getVertices, &VertexAttachment::getVertices)
JSB_METHOD(engine_spine, VertexAttachment, "getDeformAttachment", getDeformAttachment,
           &VertexAttachment::getDeformAttachment)
JSB_METHOD(engine_spine, VertexAttachment, "getId", getId, &VertexAttachment::getId)
JSB_METHOD(engine_spine, VertexAttachment, "copyTo", copyTo,
           [](VertexAttachment* a, jsb::NotNull<VertexAttachment> other) { a->copyTo(other); })
JSB_METHOD(engine_spine, VertexAttachment, "setDeformAttachment", setDeformAttachment,
           &VertexAttachment::setDeformAttachment)
JSB_METHOD(engine_spine, VertexAttachment, "getWorldVerticesLength", getWorldVerticesLength,
           [](VertexAttachment* a) { return static_cast<uint32_t>(a->getWorldVerticesLength()); })
JSB_METHOD(engine_spine, VertexAttachment, "setWorldVerticesLength", setWorldVerticesLength,
           [](VertexAttachment* a, SpineSize length) { a->setWorldVerticesLength(length); })

// ---- BoundingBoxAttachment, ClippingAttachment
JSB_ATTACHMENT_COPY(BoundingBoxAttachment)
JSB_METHOD(engine_spine, ClippingAttachment, "setEndSlot", setEndSlot, &ClippingAttachment::setEndSlot)
JSB_ATTACHMENT_COPY(ClippingAttachment)
JSB_METHOD(engine_spine, ClippingAttachment, "getEndSlot", getEndSlot, &ClippingAttachment::getEndSlot)

// ---- MeshAttachment: its colour is a live view; a linked mesh is held like
// a copy; a new parent mesh gives it a vertex template that fits.
#define JSB_MESH_METHOD(name) JSB_METHOD(engine_spine, MeshAttachment, #name, name, &MeshAttachment::name)
JSB_MESH_METHOD(setRegionOriginalHeight)
JSB_MESH_METHOD(setRegionOffsetY)
JSB_MESH_METHOD(setRegionOffsetX)
JSB_ATTACHMENT_COPY(MeshAttachment)
JSB_MESH_METHOD(getRegionOriginalWidth)
JSB_MESH_METHOD(getWidth)
JSB_METHOD(engine_spine, MeshAttachment, "setParentMesh", setParentMesh, &spine::MeshAttachment::setParentMesh)
JSB_MESH_METHOD(setWidth)
JSB_MESH_METHOD(setRegionRotate)
JSB_MESH_METHOD(setRegionDegrees)
JSB_MESH_METHOD(getUVs)
JSB_MESH_METHOD(getRegionDegrees)
JSB_MESH_METHOD(getRegionHeight)
JSB_MESH_METHOD(getRegionU2)
JSB_MESH_METHOD(getHeight)
JSB_MESH_METHOD(getPath)
JSB_MESH_METHOD(setRegionV2)
JSB_MESH_METHOD(setRegionWidth)
JSB_MESH_METHOD(setRegionV)
JSB_MESH_METHOD(setPath)
JSB_MESH_METHOD(setRegionU)
JSB_MESH_METHOD(setHullLength)
JSB_METHOD(engine_spine, MeshAttachment, "getColor", getColor, [](MeshAttachment* m) { return &m->getColor(); })
JSB_MESH_METHOD(getRegionOriginalHeight)
JSB_MESH_METHOD(getEdges)
JSB_MESH_METHOD(getRegionUVs)
JSB_MESH_METHOD(getRegionV2)
JSB_MESH_METHOD(getRegionWidth)
JSB_MESH_METHOD(setHeight)
JSB_MESH_METHOD(setRegionOriginalWidth)
JSB_METHOD(engine_spine, MeshAttachment, "newLinkedMesh", newLinkedMesh, &jsb::spine_adapters::newLinkedMesh)
JSB_MESH_METHOD(updateUVs)
JSB_MESH_METHOD(setRegionU2)
JSB_MESH_METHOD(getHullLength)
JSB_MESH_METHOD(setRegionHeight)
JSB_MESH_METHOD(getTriangles)
JSB_MESH_METHOD(getRegionOffsetY)
JSB_MESH_METHOD(getRegionOffsetX)
JSB_MESH_METHOD(getRegionV)
JSB_MESH_METHOD(getRegionRotate)
JSB_MESH_METHOD(getParentMesh)
JSB_MESH_METHOD(getRegionU)
#undef JSB_MESH_METHOD

// ---- PathAttachment
JSB_METHOD(engine_spine, PathAttachment, "isConstantSpeed", isConstantSpeed, &PathAttachment::isConstantSpeed)
JSB_METHOD(engine_spine, PathAttachment, "isClosed", isClosed, &PathAttachment::isClosed)
JSB_METHOD(engine_spine, PathAttachment, "setConstantSpeed", setConstantSpeed, &PathAttachment::setConstantSpeed)
JSB_METHOD(engine_spine, PathAttachment, "setClosed", setClosed, &PathAttachment::setClosed)
JSB_METHOD(engine_spine, PathAttachment, "getLengths", getLengths, &PathAttachment::getLengths)
JSB_ATTACHMENT_COPY(PathAttachment)

// ---- PointAttachment
JSB_METHOD(engine_spine, PointAttachment, "getX", getX, &PointAttachment::getX)
JSB_METHOD(engine_spine, PointAttachment, "getY", getY, &PointAttachment::getY)
JSB_METHOD(engine_spine, PointAttachment, "getRotation", getRotation, &PointAttachment::getRotation)
JSB_METHOD(engine_spine, PointAttachment, "setRotation", setRotation, &PointAttachment::setRotation)
JSB_ATTACHMENT_COPY(PointAttachment)
JSB_METHOD(engine_spine, PointAttachment, "setX", setX, &PointAttachment::setX)
JSB_METHOD(engine_spine, PointAttachment, "setY", setY, &PointAttachment::setY)

// ---- RegionAttachment: its colour is a live view.
#define JSB_REGION_METHOD(name) JSB_METHOD(engine_spine, RegionAttachment, #name, name, &RegionAttachment::name)
JSB_REGION_METHOD(setRegionOriginalHeight)
JSB_REGION_METHOD(setRegionOffsetY)
JSB_REGION_METHOD(setRegionOffsetX)
JSB_REGION_METHOD(getRegionOriginalWidth)
JSB_REGION_METHOD(setUVs)
JSB_REGION_METHOD(getWidth)
JSB_REGION_METHOD(getY)
JSB_REGION_METHOD(getRotation)
JSB_REGION_METHOD(setWidth)
JSB_REGION_METHOD(setRegionWidth)
JSB_REGION_METHOD(getUVs)
JSB_REGION_METHOD(getRegionHeight)
JSB_REGION_METHOD(getScaleY)
JSB_REGION_METHOD(getScaleX)
JSB_REGION_METHOD(getHeight)
JSB_REGION_METHOD(getPath)
JSB_REGION_METHOD(setRotation)
JSB_REGION_METHOD(setPath)
JSB_REGION_METHOD(getRegionWidth)
JSB_REGION_METHOD(setScaleY)
JSB_REGION_METHOD(setScaleX)
JSB_REGION_METHOD(setRegionOriginalWidth)
JSB_METHOD(engine_spine, RegionAttachment, "getColor", getColor, [](RegionAttachment* r) { return &r->getColor(); })
JSB_ATTACHMENT_COPY(RegionAttachment)
JSB_REGION_METHOD(setX)
JSB_REGION_METHOD(setY)
JSB_REGION_METHOD(setHeight)
JSB_REGION_METHOD(getX)
JSB_REGION_METHOD(getOffset)
JSB_REGION_METHOD(setRegionHeight)
JSB_REGION_METHOD(updateOffset)
JSB_REGION_METHOD(getRegionOriginalHeight)
JSB_REGION_METHOD(getRegionOffsetY)
JSB_REGION_METHOD(getRegionOffsetX)
#undef JSB_REGION_METHOD
#undef JSB_ATTACHMENT_COPY
