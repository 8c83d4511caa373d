#include "engine/bindings/manual/jsb_opengl_manual.h"

#include "engine/bindings/manual/jsb_opengl_rules.h"
#include "engine/events/ScriptObjects.h"

#include <algorithm>

// The GL binding's rows: one binding per row of JSB_GL_FUNCTIONS, the table
// registration walks, and the WebGL classes. The rows' kinds, rules and calls
// are in jsb_opengl_rules, the queries' bodies in jsb_opengl_queries, the
// command buffer in jsb_opengl_command_buffer.

using namespace glbinding;

// ---------------------------------------------------------------------------
// The bindings: one per row, then those with bodies of their own.

#define JSB_GL_DEFINE_QUERY(script, binding, reports, kinds, check, call)                                              \
    static bool JSB_gl##binding(se::State& s) {                                                                        \
        return jsb::staticBodyReporting<reports>(s, {"JSB_gl" #binding, __FILE__, __LINE__},                           \
                                                 jsb::checked(check, glCall<JSB_GL_UNPAREN kinds>(call)));             \
    }                                                                                                                  \
    SE_BIND_FUNC(JSB_gl##binding)
#define JSB_GL_DEFINE_ROW(script, binding, kinds, check, call)                                                         \
    JSB_GL_DEFINE_QUERY(script, binding, GLReports, kinds, check, call)
#define JSB_GL_DEFINE_COMMAND(script, binding, opcode, rule, kinds, check, call)                                       \
    JSB_GL_DEFINE_QUERY(script, binding, GLReports, kinds, check, call)
#define JSB_GL_DEFINE_CUSTOM(script, binding)                                                                          \
    static bool JSB_gl##binding(se::State& s) { return binding(s, {"JSB_gl" #binding, __FILE__, __LINE__}); }          \
    SE_BIND_FUNC(JSB_gl##binding)
JSB_GL_FUNCTIONS(JSB_GL_DEFINE_ROW, JSB_GL_DEFINE_QUERY, JSB_GL_DEFINE_COMMAND, JSB_GL_DEFINE_CUSTOM)
#undef JSB_GL_DEFINE_ROW
#undef JSB_GL_DEFINE_QUERY
#undef JSB_GL_DEFINE_COMMAND
#undef JSB_GL_DEFINE_CUSTOM

#define JSB_GL_TABLE_ROW(script, binding, kinds, check, call) {#script, _SE(JSB_gl##binding), -1},
#define JSB_GL_TABLE_QUERY(script, binding, reports, kinds, check, call) {#script, _SE(JSB_gl##binding), -1},
#define JSB_GL_TABLE_COMMAND(script, binding, opcode, rule, kinds, check, call) {#script, _SE(JSB_gl##binding), opcode},
#define JSB_GL_TABLE_CUSTOM(script, binding) {#script, _SE(JSB_gl##binding), -1},
const JSBGLFunction JSB_glFunctions[] = {
    JSB_GL_FUNCTIONS(JSB_GL_TABLE_ROW, JSB_GL_TABLE_QUERY, JSB_GL_TABLE_COMMAND, JSB_GL_TABLE_CUSTOM)};
#undef JSB_GL_TABLE_ROW
#undef JSB_GL_TABLE_QUERY
#undef JSB_GL_TABLE_COMMAND
#undef JSB_GL_TABLE_CUSTOM
const size_t JSB_glFunctionCount = sizeof(JSB_glFunctions) / sizeof(JSB_glFunctions[0]);

// ---------------------------------------------------------------------------
// Registration: the WebGL classes, in the order scripts see them installed,
// then the functions of "__gl".

JSB_MODULE_ROWS()
JSB_CLASS(gl, WebGLObject, WebGLObject, "WebGLObject", void)
#define JSB_WEBGL_CLASS(Name)                                                                                          \
    JSB_CLASS(gl, Name, Name, #Name, WebGLObject)                                                                      \
    static bool JSB_##Name##_finalize(se::State& s) { return finalizeWebGLObject(s); }                                 \
    JSB_FINALIZER_BODY(gl, Name, JSB_##Name##_finalize)
JSB_WEBGL_CLASS(WebGLTexture)
JSB_WEBGL_CLASS(WebGLProgram)
JSB_WEBGL_CLASS(WebGLBuffer)
JSB_WEBGL_CLASS(WebGLRenderbuffer)
JSB_WEBGL_CLASS(WebGLFramebuffer)
JSB_WEBGL_CLASS(WebGLShader)
#undef JSB_WEBGL_CLASS
JSB_CLASS(gl, WebGLActiveInfo, WebGLActiveInfo, "WebGLActiveInfo", void)

bool JSB_register_opengl(se::Object* global) {
    // Whatever is bound now stands for the default frame buffer from here on.
    setDefaultFramebufferName(static_cast<uint32_t>(getInteger(GL_FRAMEBUFFER_BINDING)));
    maxVertexAttributes = getInteger(GL_MAX_VERTEX_ATTRIBS);
    const GLint uniformVectors =
        std::max(getInteger(GL_MAX_VERTEX_UNIFORM_VECTORS), getInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS));
    JSB_limit_array_values(static_cast<uint32_t>(std::max(uniformVectors, 4)) * 4);

    jsb_this_module().installClasses(global);

    // "__gl" comes from the global registration, which runs first.
    if (se::Object* glObject = engine::glObject()) {
        for (size_t i = 0; i < JSB_glFunctionCount; ++i)
            glObject->defineFunction(JSB_glFunctions[i].scriptName, JSB_glFunctions[i].callback);
    }

    return true;
}
