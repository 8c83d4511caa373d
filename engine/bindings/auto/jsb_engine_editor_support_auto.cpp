// The middleware's script classes, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/middleware/jsb_middleware_manual.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/gfx/Texture2D.h"

using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

JSB_ARG_CONVERTER(Texture2D::TexParams, jsb::middleware::seval_to_TexParams)

// ---- MiddlewareManager: not reference counted; the finalizer deletes only
// managers that the script constructor made, never the singleton.
JSB_MODULE_ROWS()

JSB_CLASS(engine_editor_support, MiddlewareManager, MiddlewareManager, "MiddlewareManager", void)
JSB_OWNED_CONSTRUCTOR(engine_editor_support, engine_middleware, MiddlewareManager, MiddlewareManager)
JSB_METHOD(engine_editor_support, MiddlewareManager, "render", render, &MiddlewareManager::render)
JSB_METHOD(engine_editor_support, MiddlewareManager, "update", update, &MiddlewareManager::update)
JSB_STATIC(engine_editor_support, MiddlewareManager, "getInstance", getInstance, &MiddlewareManager::getInstance)
JSB_STATIC(engine_editor_support, MiddlewareManager, "destroyInstance", destroyInstance,
           jsb::middleware::destroyManagerInstance)
JSB_STATIC(engine_editor_support, MiddlewareManager, "generateModuleID", generateModuleID,
           &MiddlewareManager::generateModuleID)

// ---- Texture2D: the finalizer drops a script callback before releasing, since
// atlases may keep the native texture after its script object is gone.
JSB_CLASS(engine_editor_support, Texture2D, Texture2D, "Texture2D", void)
JSB_CUSTOM_CONSTRUCTOR(engine_editor_support, Texture2D, js_engine_editor_support_Texture2D_constructor,
                       js_engine_middleware_Texture2D_finalize)
JSB_METHOD(engine_editor_support, Texture2D, "getRealTextureIndex", getRealTextureIndex,
           &Texture2D::getRealTextureIndex)
JSB_METHOD(engine_editor_support, Texture2D, "setRealTextureIndex", setRealTextureIndex,
           &Texture2D::setRealTextureIndex)
JSB_METHOD(engine_editor_support, Texture2D, "getPixelsWide", getPixelsWide, &Texture2D::getPixelsWide)
JSB_METHOD(engine_editor_support, Texture2D, "setPixelsWide", setPixelsWide, &Texture2D::setPixelsWide)
JSB_METHOD(engine_editor_support, Texture2D, "getPixelsHigh", getPixelsHigh, &Texture2D::getPixelsHigh)
JSB_METHOD(engine_editor_support, Texture2D, "setPixelsHigh", setPixelsHigh, &Texture2D::setPixelsHigh)
JSB_METHOD(engine_editor_support, Texture2D, "getNativeTexture", getNativeTexture, &Texture2D::getNativeTexture)
JSB_METHOD(engine_editor_support, Texture2D, "setNativeTexture", setNativeTexture, &Texture2D::setNativeTexture)
JSB_METHOD(engine_editor_support, Texture2D, "setTexParamCallback", setTexParamCallback,
           jsb::middleware::setScriptCallback)
JSB_METHOD(engine_editor_support, Texture2D, "setTexParameters", setTexParameters, &Texture2D::setTexParameters)

// ---- registration: neither class has a parent
bool register_all_engine_editor_support(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "middleware", &holder));
    return true;
}
