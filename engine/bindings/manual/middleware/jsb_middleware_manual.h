#pragma once

// The middleware binding's hand-written pieces; the rows of
// jsb_engine_editor_support_auto.cpp bind them.
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/middleware/Texture2D.h"

namespace jsb::middleware {

// The parameter record has no script form: from scripts the call always
// fails; native callers (texture loaders) use it directly.
bool seval_to_TexParams(const se::Value& v, engine::middleware::Texture2D::TexParams* out);

// "setTexParamCallback": a ScriptFunction that is no function clears the
// callback; a function is kept for the texture's script object, whose
// finalizer clears the callback.
void setScriptCallback(engine::middleware::Texture2D* texture, const ScriptFunction& arg);

// The singleton's script object must not reach a deleted manager: it loses
// its native pointer (later calls report it) and the map's reference.
void destroyManagerInstance();

} // namespace jsb::middleware

// The texture's finalizer drops a script callback before releasing, since
// atlases may keep the native texture after its script object is gone.
bool js_engine_middleware_Texture2D_finalize(se::State& s);
bool js_engine_editor_support_Texture2D_constructor(se::State& s);
