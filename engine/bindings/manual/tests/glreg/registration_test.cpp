// JSB_register_opengl: what "__gl" and the global object carry after a start,
// and what a restart renews.
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/platform/gl/GLDispatch.h"

#include <string>

using namespace webgltest;

// The names themselves, and their order, are pinned by the script-surface
// golden (app/tests/host/golden/script-surface.txt).
TEST_F(WebGLTest, GlCarriesEveryListedFunctionInRegistrationOrder) {
    // Each name is followed by a comma, the last one included, so the script side appends one more
    // ',' after join(). Two functions a and b give "a,b," on both sides.
    std::string expected;
    for (size_t i = 0; i < JSB_glFunctionCount; ++i) expected += std::string(JSB_glFunctions[i].scriptName) + ",";
    // Own properties keep their definition order; each is a function.
    EXPECT_EQ(expected, evalText("Object.getOwnPropertyNames(__gl).filter(function (k) {"
                                 " return typeof __gl[k] === 'function'; }).join(',') + ','"));
    EXPECT_EQ("true", evalText("__gl instanceof WebGLRenderingContext && gl === __gl"));
}

TEST_F(WebGLTest, ClassesAreGlobalsAndFunctionsAreNot) {
    // typeof on an undeclared name yields 'undefined' instead of throwing, so a bare `viewport`
    // can be probed here. The same function is then found on gl.
    EXPECT_EQ("undefined,function,function",
              evalText("[typeof viewport, typeof gl.viewport, typeof gl._flushCommands]"));
    EXPECT_EQ("function,function,function,function,function,function,function,function",
              evalText("[WebGLObject, WebGLTexture, WebGLProgram, WebGLBuffer, WebGLRenderbuffer, WebGLFramebuffer,"
                       " WebGLShader, WebGLActiveInfo].map(function (c) { return typeof c; })"));
    EXPECT_EQ("true,true,true,true,true,true",
              evalText("[gl.createTexture(), gl.createProgram(), gl.createBuffer(), gl.createRenderbuffer(),"
                       " gl.createFramebuffer(), gl.createShader(35633)].map(function (o) {"
                       " return o instanceof WebGLObject; })"));
    EXPECT_EQ("true", evalText("gl.createTexture() instanceof WebGLTexture"));
    // getActiveAttrib reports on a linked program, so both shaders are compiled and attached
    // before linkProgram. The vertex shader has to use `a`: an attribute that doesn't contribute
    // to the output need not be active, and index 0 would then name nothing.
    eval("var p = gl.createProgram(); var vs = gl.createShader(35633);"
         "gl.shaderSource(vs, 'attribute vec4 a; void main() { gl_Position = a; }'); gl.compileShader(vs);"
         "var fs = gl.createShader(35632);"
         "gl.shaderSource(fs, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }');"
         "gl.compileShader(fs); gl.attachShader(p, vs); gl.attachShader(p, fs); gl.linkProgram(p);"
         "var info = gl.getActiveAttrib(p, 0);");
    // Unlike the six created objects above, the info object doesn't inherit from WebGLObject.
    EXPECT_EQ("true,false", evalText("[info instanceof WebGLActiveInfo, info instanceof WebGLObject]"));
    // No GL enumerations are defined natively.
    EXPECT_EQ("undefined,undefined", evalText("[typeof gl.TEXTURE_2D, typeof WebGLRenderingContext.TEXTURE_2D]"));
}

TEST_F(WebGLTest, ARestartRereadsTheDefaultFramebufferAndForgetsShaders) {
    eval("var kept = gl.createShader(35633);");
    EXPECT_EQ(1u, shaderScriptObjectMap().size());
    EXPECT_EQ(hostFramebufferName(), defaultFramebufferName());

    // Another frame buffer is bound when the engine starts again.
    GLuint other = 0;
    // This only reserves a name. The frame buffer object itself comes into being when the name is
    // first bound, further down.
    engine::gl::GenFramebuffers(1, &other);
    {
        OutputCapture quiet;
        // Both maps are checked only after the cleanup and the drained pool, so objects released
        // by either step are gone by then.
        engine->cleanup();
        drainAutoreleasePool();
    }
    EXPECT_TRUE(shaderScriptObjectMap().empty());
    EXPECT_TRUE(glShaderObjectMap().empty());
    // The bind has to come before startWebGL(), because registration takes the currently bound
    // frame buffer as the default. Bound afterwards, `other` would not be picked up.
    engine::gl::BindFramebuffer(GL_FRAMEBUFFER, other);
    ASSERT_TRUE(startWebGL());
    EXPECT_EQ(other, defaultFramebufferName());
    EXPECT_EQ("function", evalText("typeof __gl._flushCommands"));
    // A null frame buffer now stands for the one bound at registration.
    record();
    // The same bind is issued twice, once as a direct call with null and once through the command
    // buffer with name 0. The leading 3 matches the three floats: opcode, target and frame buffer.
    // 36160 is 0x8D40 in decimal, so both must come out as the identical GL call naming `other`,
    // not 0.
    eval(
        "gl.bindFramebuffer(0x8D40, null); gl._flushCommands(3, new Float32Array([OP.bindFramebuffer, 36160, 0]), 0);");
    const auto calls = recorded();
    ASSERT_EQ(2u, calls.size()) << engine::gl::callsText();
    EXPECT_EQ("glBindFramebuffer(36160, " + std::to_string(other) + ")", calls[0]);
    EXPECT_EQ(calls[0], calls[1]);
    // Deleting a bound frame buffer makes GL fall back to binding 0, which need not be the host's
    // name, so the host's is bound again first.
    engine::gl::BindFramebuffer(GL_FRAMEBUFFER, hostFramebufferName());
    engine::gl::DeleteFramebuffers(1, &other);
}
