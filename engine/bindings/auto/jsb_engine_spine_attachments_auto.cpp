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

// Fills eight attachment classes with script methods. Rows sit with the class that declares the
// member, so the vertex calls appear once, under VertexAttachment, and meshes or paths do not
// repeat them. Seven classes share one copy function. Lambdas appear where a member pointer would
// not do: getColor returns an address, so script edits the attachment's own colour and not a copy,
// and the world-vertices length is narrowed to 32 bits on reading. Linked meshes go through a
// handwritten function. Script can also change an attachment's reference count itself, so its
// reference and dereference calls must balance.
JSB_SHARED_CLASS_ROWS(engine_spine, Attachment, spine::Attachment)
JSB_SHARED_CLASS_ROWS(engine_spine, VertexAttachment, spine::VertexAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, BoundingBoxAttachment, spine::BoundingBoxAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, ClippingAttachment, spine::ClippingAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, MeshAttachment, spine::MeshAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, PathAttachment, spine::PathAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, PointAttachment, spine::PointAttachment)
JSB_SHARED_CLASS_ROWS(engine_spine, RegionAttachment, spine::RegionAttachment)

// Every "copy" is the runtime's virtual one: the copy wraps as its own class.

// ---- Attachment
JSB_METHOD(engine_spine, Attachment, "getRefCount", getRefCount, &Attachment::getRefCount)
JSB_METHOD(engine_spine, Attachment, "reference", reference, &Attachment::reference)
JSB_METHOD(engine_spine, Attachment, "getName", getName, &Attachment::getName)
JSB_METHOD(engine_spine, Attachment, "dereference", dereference, &Attachment::dereference)
JSB_METHOD(engine_spine, Attachment, "copy", copy, &copyAttachment)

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
JSB_METHOD(engine_spine, BoundingBoxAttachment, "copy", copy, &copyAttachment)
JSB_METHOD(engine_spine, ClippingAttachment, "setEndSlot", setEndSlot, &ClippingAttachment::setEndSlot)
JSB_METHOD(engine_spine, ClippingAttachment, "copy", copy, &copyAttachment)
JSB_METHOD(engine_spine, ClippingAttachment, "getEndSlot", getEndSlot, &ClippingAttachment::getEndSlot)

// ---- MeshAttachment: its colour is a live view; a linked mesh is held like
// a copy; a new parent mesh gives it a vertex template that fits.
JSB_MEMBER(engine_spine, MeshAttachment, setRegionOriginalHeight)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionOffsetY)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionOffsetX)
JSB_METHOD(engine_spine, MeshAttachment, "copy", copy, &copyAttachment)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionOriginalWidth)
JSB_MEMBER(engine_spine, MeshAttachment, getWidth)
JSB_METHOD(engine_spine, MeshAttachment, "setParentMesh", setParentMesh, &spine::MeshAttachment::setParentMesh)
JSB_MEMBER(engine_spine, MeshAttachment, setWidth)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionRotate)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionDegrees)
JSB_MEMBER(engine_spine, MeshAttachment, getUVs)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionDegrees)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionHeight)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionU2)
JSB_MEMBER(engine_spine, MeshAttachment, getHeight)
JSB_MEMBER(engine_spine, MeshAttachment, getPath)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionV2)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionWidth)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionV)
JSB_MEMBER(engine_spine, MeshAttachment, setPath)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionU)
JSB_MEMBER(engine_spine, MeshAttachment, setHullLength)
JSB_METHOD(engine_spine, MeshAttachment, "getColor", getColor, [](MeshAttachment* m) { return &m->getColor(); })
JSB_MEMBER(engine_spine, MeshAttachment, getRegionOriginalHeight)
JSB_MEMBER(engine_spine, MeshAttachment, getEdges)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionUVs)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionV2)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionWidth)
JSB_MEMBER(engine_spine, MeshAttachment, setHeight)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionOriginalWidth)
JSB_HAND_MEMBER(engine_spine, MeshAttachment, "newLinkedMesh", jsb::spine_adapters, newLinkedMesh)
JSB_MEMBER(engine_spine, MeshAttachment, updateUVs)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionU2)
JSB_MEMBER(engine_spine, MeshAttachment, getHullLength)
JSB_MEMBER(engine_spine, MeshAttachment, setRegionHeight)
JSB_MEMBER(engine_spine, MeshAttachment, getTriangles)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionOffsetY)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionOffsetX)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionV)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionRotate)
JSB_MEMBER(engine_spine, MeshAttachment, getParentMesh)
JSB_MEMBER(engine_spine, MeshAttachment, getRegionU)

// ---- PathAttachment
JSB_METHOD(engine_spine, PathAttachment, "isConstantSpeed", isConstantSpeed, &PathAttachment::isConstantSpeed)
JSB_METHOD(engine_spine, PathAttachment, "isClosed", isClosed, &PathAttachment::isClosed)
JSB_METHOD(engine_spine, PathAttachment, "setConstantSpeed", setConstantSpeed, &PathAttachment::setConstantSpeed)
JSB_METHOD(engine_spine, PathAttachment, "setClosed", setClosed, &PathAttachment::setClosed)
JSB_METHOD(engine_spine, PathAttachment, "getLengths", getLengths, &PathAttachment::getLengths)
JSB_METHOD(engine_spine, PathAttachment, "copy", copy, &copyAttachment)

// ---- PointAttachment
JSB_METHOD(engine_spine, PointAttachment, "getX", getX, &PointAttachment::getX)
JSB_METHOD(engine_spine, PointAttachment, "getY", getY, &PointAttachment::getY)
JSB_METHOD(engine_spine, PointAttachment, "getRotation", getRotation, &PointAttachment::getRotation)
JSB_METHOD(engine_spine, PointAttachment, "setRotation", setRotation, &PointAttachment::setRotation)
JSB_METHOD(engine_spine, PointAttachment, "copy", copy, &copyAttachment)
JSB_METHOD(engine_spine, PointAttachment, "setX", setX, &PointAttachment::setX)
JSB_METHOD(engine_spine, PointAttachment, "setY", setY, &PointAttachment::setY)

// ---- RegionAttachment: its colour is a live view.
JSB_MEMBER(engine_spine, RegionAttachment, setRegionOriginalHeight)
JSB_MEMBER(engine_spine, RegionAttachment, setRegionOffsetY)
JSB_MEMBER(engine_spine, RegionAttachment, setRegionOffsetX)
JSB_MEMBER(engine_spine, RegionAttachment, getRegionOriginalWidth)
JSB_MEMBER(engine_spine, RegionAttachment, setUVs)
JSB_MEMBER(engine_spine, RegionAttachment, getWidth)
JSB_MEMBER(engine_spine, RegionAttachment, getY)
JSB_MEMBER(engine_spine, RegionAttachment, getRotation)
JSB_MEMBER(engine_spine, RegionAttachment, setWidth)
JSB_MEMBER(engine_spine, RegionAttachment, setRegionWidth)
JSB_MEMBER(engine_spine, RegionAttachment, getUVs)
JSB_MEMBER(engine_spine, RegionAttachment, getRegionHeight)
JSB_MEMBER(engine_spine, RegionAttachment, getScaleY)
JSB_MEMBER(engine_spine, RegionAttachment, getScaleX)
JSB_MEMBER(engine_spine, RegionAttachment, getHeight)
JSB_MEMBER(engine_spine, RegionAttachment, getPath)
JSB_MEMBER(engine_spine, RegionAttachment, setRotation)
JSB_MEMBER(engine_spine, RegionAttachment, setPath)
JSB_MEMBER(engine_spine, RegionAttachment, getRegionWidth)
JSB_MEMBER(engine_spine, RegionAttachment, setScaleY)
JSB_MEMBER(engine_spine, RegionAttachment, setScaleX)
JSB_MEMBER(engine_spine, RegionAttachment, setRegionOriginalWidth)
JSB_METHOD(engine_spine, RegionAttachment, "getColor", getColor, [](RegionAttachment* r) { return &r->getColor(); })
JSB_METHOD(engine_spine, RegionAttachment, "copy", copy, &copyAttachment)
JSB_MEMBER(engine_spine, RegionAttachment, setX)
JSB_MEMBER(engine_spine, RegionAttachment, setY)
JSB_MEMBER(engine_spine, RegionAttachment, setHeight)
JSB_MEMBER(engine_spine, RegionAttachment, getX)
JSB_MEMBER(engine_spine, RegionAttachment, getOffset)
JSB_MEMBER(engine_spine, RegionAttachment, setRegionHeight)
JSB_MEMBER(engine_spine, RegionAttachment, updateOffset)
JSB_MEMBER(engine_spine, RegionAttachment, getRegionOriginalHeight)
JSB_MEMBER(engine_spine, RegionAttachment, getRegionOffsetY)
JSB_MEMBER(engine_spine, RegionAttachment, getRegionOffsetX)
