// The middleware binding's hand-written pieces: a script function as a
// texture's parameter callback, the manager singleton's end, and the
// texture's lifetime.
#include "engine/bindings/manual/middleware/jsb_middleware_manual.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/middleware/MiddlewareManager.h"

using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

namespace {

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

} // namespace

bool jsb::middleware::seval_to_TexParams(const se::Value&, Texture2D::TexParams* out) {
    *out = Texture2D::TexParams();
    return false;
}

void jsb::middleware::setScriptCallback(Texture2D* texture, const ScriptFunction& arg) {
    se::Object* self = jsb::scriptObjectOf(texture);
    if (const ScriptTexParamCallback* old = scriptCallbackOf(texture)) old->detach();
    if (arg.fn == nullptr || self == nullptr) {
        texture->setTexParamCallback(nullptr);
        return;
    }
    texture->setTexParamCallback(ScriptTexParamCallback(jsb::AttachedFunction(self, arg.fn, kCallbackProperty)));
}

void jsb::middleware::destroyManagerInstance() {
    if (MiddlewareManager* instance = MiddlewareManager::peekInstance()) {
        jsb::unbindScriptObject(instance);
    }
    MiddlewareManager::destroyInstance();
}

bool js_engine_middleware_Texture2D_finalize(se::State& s) {
    auto* texture = static_cast<Texture2D*>(s.nativeThisObject());
    if (scriptCallbackOf(texture) != nullptr) texture->setTexParamCallback(nullptr);
    texture->release();
    return true;
}
bool js_engine_editor_support_Texture2D_constructor(se::State& s) { return ::jsb::constructRef<Texture2D>(s); }
