// The middleware's script classes, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <new>

using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

namespace {

// The parameter record has no script form: from scripts the call always
// fails; native callers (texture loaders) use it directly.
bool seval_to_TexParams(const se::Value&, Texture2D::TexParams* out) {
    *out = Texture2D::TexParams();
    return false;
}

// Any value: a function, or anything else, which clears the callback.
struct ScriptFunction {
    se::Object* fn = nullptr;
};

bool seval_to_ScriptFunction(const se::Value& v, ScriptFunction* out) {
    out->fn = v.isObject() && v.toObject()->isFunction() ? v.toObject() : nullptr;
    return true;
}

// Where the function lives when the game gives no "jsb.registerNativeRef".
const char* const kCallbackProperty = "__texParamCallback";

// The native callback a script function becomes: the function is kept for
// the texture's script object (see AttachedFunction), whose finalizer clears
// this callback.
class ScriptTexParamCallback {
public:
    explicit ScriptTexParamCallback(const jsb::AttachedFunction& fn) : _fn(fn) {}

    void operator()(int32_t index, uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT) const {
        jsb::callScriptFunction(_fn.function(), _fn.owner(), [&](se::ValueArray* args) {
            args->resize(5);
            int32_to_seval(index, &(*args)[0]);
            uint32_to_seval(minFilter, &(*args)[1]);
            uint32_to_seval(magFilter, &(*args)[2]);
            uint32_to_seval(wrapS, &(*args)[3]);
            uint32_to_seval(wrapT, &(*args)[4]);
        });
    }

    // Undoes what installing the function did to the texture's script object.
    void detach() const { _fn.detach(); }

private:
    jsb::AttachedFunction _fn;
};

const ScriptTexParamCallback* scriptCallbackOf(Texture2D* texture) {
    return texture->getTexParamCallback().target<ScriptTexParamCallback>();
}

void setScriptCallback(Texture2D* texture, const ScriptFunction& arg) {
    auto bound = se::NativePtrToObjectMap::find(texture);
    se::Object* self = bound != se::NativePtrToObjectMap::end() ? bound->second : nullptr;
    if (const ScriptTexParamCallback* old = scriptCallbackOf(texture)) old->detach();
    if (arg.fn == nullptr || self == nullptr) {
        texture->setTexParamCallback(nullptr);
        return;
    }
    texture->setTexParamCallback(ScriptTexParamCallback(jsb::AttachedFunction(self, arg.fn, kCallbackProperty)));
}

// The singleton's script object must not reach a deleted manager: it loses
// its native pointer (later calls report it) and the map's reference.
void destroyManagerInstance() {
    if (MiddlewareManager* instance = MiddlewareManager::peekInstance()) {
        auto bound = se::NativePtrToObjectMap::find(instance);
        if (bound != se::NativePtrToObjectMap::end()) {
            se::Object* stale = bound->second;
            stale->clearPrivateData();
            stale->decRef();
        }
    }
    MiddlewareManager::destroyInstance();
}

} // namespace

JSB_ARG_CONVERTER(Texture2D::TexParams, seval_to_TexParams)
JSB_ARG_CONVERTER(ScriptFunction, seval_to_ScriptFunction)

// ---- MiddlewareManager: not reference counted; the finalizer deletes only
// managers that the script constructor made, never the singleton.
JSB_MODULE_ROWS()

JSB_CLASS(engine_editor_support, MiddlewareManager, MiddlewareManager, "MiddlewareManager", void)
JSB_OWNED_CONSTRUCTOR(engine_editor_support, engine_middleware, MiddlewareManager, MiddlewareManager)
JSB_METHOD(engine_editor_support, MiddlewareManager, "render", render, &MiddlewareManager::render)
JSB_METHOD(engine_editor_support, MiddlewareManager, "update", update, &MiddlewareManager::update)
JSB_STATIC(engine_editor_support, MiddlewareManager, "getInstance", getInstance, &MiddlewareManager::getInstance)
JSB_STATIC(engine_editor_support, MiddlewareManager, "destroyInstance", destroyInstance, destroyManagerInstance)
JSB_STATIC(engine_editor_support, MiddlewareManager, "generateModuleID", generateModuleID,
           &MiddlewareManager::generateModuleID)

// ---- Texture2D: the finalizer drops a script callback before releasing, since
// atlases may keep the native texture after its script object is gone.
JSB_CLASS(engine_editor_support, Texture2D, Texture2D, "Texture2D", void)
static bool js_engine_middleware_Texture2D_finalize(se::State& s) {
    auto* texture = static_cast<Texture2D*>(s.nativeThisObject());
    if (scriptCallbackOf(texture) != nullptr) texture->setTexParamCallback(nullptr);
    texture->release();
    return true;
}
static bool js_engine_editor_support_Texture2D_constructor(se::State& s) { return ::jsb::constructRef<Texture2D>(s); }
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
JSB_METHOD(engine_editor_support, Texture2D, "setTexParamCallback", setTexParamCallback, setScriptCallback)
JSB_METHOD(engine_editor_support, Texture2D, "setTexParameters", setTexParameters, &Texture2D::setTexParameters)

// ---- registration: neither class has a parent
bool register_all_engine_editor_support(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "middleware", &holder));
    return true;
}
