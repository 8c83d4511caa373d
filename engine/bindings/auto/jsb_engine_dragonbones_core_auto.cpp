// Base object, geometry and atlas records: the rows of their "dragonBones"
// classes (the class list and registration are in
// jsb_engine_dragonbones_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"

using dragonBones::BaseObject;
using dragonBones::Rectangle;
using dragonBones::TextureAtlasData;
using dragonBones::TextureData;

JSB_SHARED_CLASS_ROWS(engine_dragonbones, BaseObject, dragonBones::BaseObject)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Matrix, dragonBones::Matrix)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, Transform, dragonBones::Transform)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, TextureAtlasData, dragonBones::TextureAtlasData)
JSB_SHARED_CLASS_ROWS(engine_dragonbones, TextureData, dragonBones::TextureData)

// ---- BaseObject: pool controls. A class type index is a whole number from 0.
JSB_METHOD(engine_dragonbones, BaseObject, "returnToPool", returnToPool, &BaseObject::returnToPool)
JSB_STATIC(engine_dragonbones, BaseObject, "clearPool", clearPool,
           jsb::withDefaults([](jsb::Index classTypeIndex) { BaseObject::clearPool(classTypeIndex); }, jsb::Index(0)))
JSB_STATIC(engine_dragonbones, BaseObject, "setMaxCount", setMaxCount,
           [](jsb::Index classTypeIndex, uint32_t maxCount) { BaseObject::setMaxCount(classTypeIndex, maxCount); })

// ---- Matrix and Transform: fields read and written in place.
JSB_DRAGONBONES_FIELD(Matrix, a)
JSB_DRAGONBONES_FIELD(Matrix, b)
JSB_DRAGONBONES_FIELD(Matrix, c)
JSB_DRAGONBONES_FIELD(Matrix, d)
JSB_DRAGONBONES_FIELD(Matrix, tx)
JSB_DRAGONBONES_FIELD(Matrix, ty)

JSB_DRAGONBONES_FIELD(Transform, x)
JSB_DRAGONBONES_FIELD(Transform, y)
JSB_DRAGONBONES_FIELD(Transform, skew)
JSB_DRAGONBONES_FIELD(Transform, rotation)
JSB_DRAGONBONES_FIELD(Transform, scaleX)
JSB_DRAGONBONES_FIELD(Transform, scaleY)
JSB_STATIC(engine_dragonbones, Transform, "normalizeRadian", normalizeRadian, &dragonBones::Transform::normalizeRadian)

// ---- TextureAtlasData. The runtime takes a texture record to own: a null one
// is refused like an argument that did not convert.
JSB_DRAGONBONES_FIELD(TextureAtlasData, name)
JSB_METHOD(engine_dragonbones, TextureAtlasData, "createTexture", createTexture, &TextureAtlasData::createTexture)
JSB_METHOD(engine_dragonbones, TextureAtlasData, "getTexture", getTexture,
           [](TextureAtlasData* atlas, std::string name) { return atlas->getTexture(name); })
JSB_METHOD(engine_dragonbones, TextureAtlasData, "addTexture", addTexture,
           [](TextureAtlasData* atlas, jsb::NotNull<TextureData> texture) { atlas->addTexture(texture); })

// ---- TextureData. Rectangles cross as plain {x, y, width, height} objects:
// results are copies, and setFrame gives the record a rectangle of its own.
JSB_METHOD(engine_dragonbones, TextureData, "getParent", getParent, &TextureData::getParent)
JSB_METHOD(engine_dragonbones, TextureData, "setFrame", setFrame,
           [](TextureData* texture, DragonBonesRectangleArg frame) {
               texture->setFrame(frame.present ? new Rectangle(frame.rect) : nullptr);
           })
JSB_METHOD(engine_dragonbones, TextureData, "getRegion", getRegion, &TextureData::getRegion)
JSB_METHOD(engine_dragonbones, TextureData, "getFrame", getFrame, &TextureData::getFrame)
JSB_METHOD(engine_dragonbones, TextureData, "setParent", setParent, &TextureData::setParent)
JSB_STATIC(engine_dragonbones, TextureData, "createRectangle", createRectangle, [] { return Rectangle(); })
