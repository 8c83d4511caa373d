/*
 * Prepares a known GL state and a script engine carrying the GL bindings for each WebGL test, then
 * checks that shutting down leaves no object behind. Set-up resets the shared GL context first and
 * starts the engine last, with the test helpers registered after the bindings they build on. The
 * helpers in the "glt" object unwrap script objects to their GL names and call GL directly.
 * Tear-down stops the engine, drains the autorelease pool and only then inspects the name maps.
 */
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "tests/support/GLOpcodes.h"
#include "tests/support/GLTestContext.h"

#include <regex>

using namespace engine;

namespace webgltest {

namespace {

// Test-only shortcuts around the binding's source, status and log queries.
bool glt_shaderSource(se::State& s) {
    WebGLShader* shader = nullptr;
    if (s.args().size() != 2 || !seval_to_webgl_object(s.args()[0], &shader) || shader == nullptr) return false;
    // The local string owns the characters that source points to, so it has to live until the GL
    // call returns. The null length array makes GL read up to the terminating zero.
    std::string text = s.args()[1].toStringForce();
    const char* source = text.c_str();
    gl::ShaderSource(shader->glName, 1, &source, nullptr);
    return true;
}
SE_BIND_FUNC(glt_shaderSource)

template <bool Program>
bool infoLog(se::State& s) {
    WebGLObject* obj = nullptr;
    if (s.args().size() != 1 || !seval_to_webgl_object(s.args()[0], &obj) || obj == nullptr) return false;
    GLint length = 0;
    // A log is cut to 4095 characters plus the terminator. Zero filling makes the answer an empty
    // string when GL writes nothing.
    char text[4096] = {0};
    if (Program) {
        gl::GetProgramiv(obj->glName, GL_LINK_STATUS, &length);
        gl::GetProgramInfoLog(obj->glName, sizeof(text), nullptr, text);
    } else {
        gl::GetShaderInfoLog(obj->glName, sizeof(text), nullptr, text);
    }
    s.rval().setString(text);
    return true;
}
bool glt_programLog(se::State& s) { return infoLog<true>(s); }
SE_BIND_FUNC(glt_programLog)
bool glt_shaderLog(se::State& s) { return infoLog<false>(s); }
SE_BIND_FUNC(glt_shaderLog)

bool glt_status(se::State& s) {
    WebGLObject* obj = nullptr;
    if (s.args().size() != 1 || !seval_to_webgl_object(s.args()[0], &obj) || obj == nullptr) return false;
    GLint status = 0;
    // Only programs have a link status; an object of another kind is queried as a shader for its
    // compile status.
    if (obj->kind == WebGLObjectKind::PROGRAM) {
        gl::GetProgramiv(obj->glName, GL_LINK_STATUS, &status);
    } else {
        gl::GetShaderiv(obj->glName, GL_COMPILE_STATUS, &status);
    }
    s.rval().setBoolean(status != 0);
    return true;
}
SE_BIND_FUNC(glt_status)

// An object of a bound class that is not a WebGL class.
se::Class* foreignClass = nullptr;
// Only its address matters: it gives the foreign object non-null private data that is not a WebGL
// wrapper.
int foreignNative = 0;
bool glt_foreign(se::State& s) {
    se::Object* obj = se::Object::createObjectWithClass(foreignClass);
    s.rval().setObject(obj, true);
    obj->setPrivateData(&foreignNative);
    return true;
}
SE_BIND_FUNC(glt_foreign)

// After the real registrations: "gl" names "__gl", plus the test helpers.
bool registerTestHelpers(se::Object* global) {
    foreignClass = se::Class::create("NotWebGL", global, nullptr, nullptr);
    foreignClass->install();

    // The alias needs "__gl" to exist already, so this callback has to come after the one that
    // registers the GL functions.
    se::Value glObj;
    global->getProperty("__gl", &glObj);
    global->setProperty("gl", glObj);

    se::Object* helpers = se::Object::createPlainObject();
    helpers->defineFunction("shaderSource", _SE(glt_shaderSource));
    helpers->defineFunction("shaderLog", _SE(glt_shaderLog));
    helpers->defineFunction("programLog", _SE(glt_programLog));
    helpers->defineFunction("status", _SE(glt_status));
    helpers->defineFunction("foreign", _SE(glt_foreign));
    global->setProperty("glt", se::Value(helpers));
    // The global property keeps the helpers reachable, so the reference held since creation can be
    // given up.
    helpers->decRef();
    return true;
}

} // namespace

const char* const kCompileFunction = R"(
function compile(type, source) {
    var s = gl.createShader(type);
    glt.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}
)";

uint32_t hostFramebufferName() { return testsupport::hostFramebuffer().framebuffer(); }

std::string withoutLineNumbers(const std::string& text) {
    // For example "Line: 42" becomes "Line: #" and "jsb_opengl_manual:42" becomes
    // "jsb_opengl_manual:#". Other numbers in the text stay as they are.
    static const std::regex line("Line: [0-9]+");
    static const std::regex location("(jsb_opengl_manual):[0-9]+");
    return std::regex_replace(std::regex_replace(text, line, "Line: #"), location, "$1:#");
}

void WebGLTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    stopRecording();
    testsupport::hostFramebuffer().bind();
    gl::UseProgram(0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::Viewport(0, 0, 16, 16);
    // Earlier tests may leave any state behind.
    for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE}) gl::Disable(cap);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::BlendFunc(GL_ONE, GL_ZERO);
    gl::BlendEquation(GL_FUNC_ADD);
    // As an engine start does: every attribute array off, no buffers bound.
    renderer::GLStateCache::reset();
    // The error kept on the binding side is cleared apart from GL's own. GL may hold several error
    // flags and hands out one per call, hence the loop; a leftover would show up in a test's first
    // getError.
    pendingGLError = GL_NO_ERROR;
    while (gl::GetError() != GL_NO_ERROR) {
    }

    ASSERT_TRUE(startWebGL());
}

bool WebGLTest::startWebGL() {
    if (!startEngine({jsb_register_global_variables, JSB_register_opengl, registerTestHelpers}, true)) return false;
    // Script globals do not outlive an engine, so the opcode names are defined again after each
    // start.
    eval(testsupport::opcodeScript());
    return true;
}

void WebGLTest::TearDown() {
    stopRecording();
    {
        // Draining the pool after clean-up may still print.
        OutputCapture quiet;
        // Wrappers handed to the pool are released only when it drains, so the map checks below
        // would be too early without the second call.
        stopEngine();
        drainAutoreleasePool();
    }
    // Clean-up releases every wrapper, which empties the name maps.
    EXPECT_TRUE(glTextureObjectMap().empty());
    EXPECT_TRUE(glBufferObjectMap().empty());
    EXPECT_TRUE(glRenderbufferObjectMap().empty());
    EXPECT_TRUE(glFramebufferObjectMap().empty());
    EXPECT_TRUE(glProgramObjectMap().empty());
    EXPECT_TRUE(glShaderObjectMap().empty());
    EXPECT_TRUE(shaderScriptObjectMap().empty());
}

std::string WebGLTest::evalText(const std::string& script) {
    // The text lands behind a return, so it has to be an expression, not a list of statements:
    // "gl.getError()" gives "0" when no error is set. An undefined result comes back as the text
    // "undefined".
    se::Value result = eval("String((function(){ return " + script + "; })())");
    return result.isString() ? result.toString() : "<not a string>";
}

void WebGLTest::collectGarbage() { engine->garbageCollect(); }

void WebGLTest::drainAutoreleasePool() { AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }

} // namespace webgltest
