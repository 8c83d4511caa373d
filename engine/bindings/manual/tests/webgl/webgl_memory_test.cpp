// Attribute arrays never make GL read memory outside the script's buffers:
// an attribute without a buffer (never bound, or deleted) stops the draw, and
// every enabled attribute's own buffer must hold the vertices drawn.
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/renderer/gfx/GLStateCache.h"

#include <cstring>
#include <string>
#include <vector>

using namespace webgltest;

namespace {

// A program reading a_pos at location 0 and a_extra at location 1, drawing
// into a 4x4 texture frame buffer; buffer vb holds 6 vertices of 2 floats.
const char* kScene = R"(
var tex = gl.createTexture();
gl.bindTexture(0x0DE1, tex);
gl.texImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null, 0);
var fb = gl.createFramebuffer();
gl.bindFramebuffer(0x8D40, fb);
gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 0);
var p = gl.createProgram();
gl.attachShader(p, compile(0x8B31, 'attribute vec2 a_pos; attribute vec2 a_extra;' +
    ' void main() { gl_Position = vec4(a_pos + a_extra * 0.0, 0.0, 1.0); }'));
gl.attachShader(p, compile(0x8B30, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }'));
gl.bindAttribLocation(p, 0, 'a_pos');
gl.bindAttribLocation(p, 1, 'a_extra');
gl.linkProgram(p);
gl.useProgram(p);
var vb = gl.createBuffer();
gl.bindBuffer(0x8892, vb);
gl.bufferData(0x8892, new Float32Array([-1,-1, 1,-1, -1,1, -1,1, 1,-1, 1,1]), 0x88E4);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, 0x1406, false, 8, 0);
var ib = gl.createBuffer();
gl.bindBuffer(0x8893, ib);
gl.bufferData(0x8893, new Uint16Array([0, 1, 2, 3, 4, 5, 900]), 0x88E4);
function flush(words) { var a = new Float32Array(words); gl._flushCommands(a.length, a, 0); }
)";

class WebGLMemoryTest : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        eval(std::string(kCompileFunction) + kScene);
        ASSERT_EQ("0", evalText("gl.getError()"));
    }

    // Runs the script and answers the GL error it left and whether GL drew.
    std::string errorAndDraws(const std::string& script) {
        record();
        eval(script + ";");
        size_t draws = 0;
        for (const auto& call : recorded())
            if (call.rfind("glDraw", 0) == 0) ++draws;
        return evalText("gl.getError()") + " " + std::to_string(draws);
    }
};

TEST_F(WebGLMemoryTest, AttributePointerWithoutAnArrayBufferIsRefused) {
    // A chosen address as the offset, in both paths; GL never sees it.
    for (const char* script : {"gl.vertexAttribPointer(1, 4, 0x1406, false, 0, 0x41410000)",
                               "flush([OP.vertexAttribPointer, 1, 4, 0x1406, 0, 0, 0x41410000])"}) {
        SCOPED_TRACE(script);
        eval("gl.bindBuffer(0x8892, null);");
        record();
        eval(std::string(script) + ";");
        for (const auto& call : recorded()) EXPECT_EQ(std::string::npos, call.find("glVertexAttribPointer")) << call;
        EXPECT_EQ("1282", evalText("gl.getError()"));
        EXPECT_EQ("null", evalText("gl.getVertexAttrib(1, 0x889F)"));
    }
    // With a buffer bound the same call goes through.
    eval("gl.bindBuffer(0x8892, vb); gl.vertexAttribPointer(1, 2, 0x1406, false, 0, 0);");
    EXPECT_EQ("0", evalText("gl.getError()"));
    EXPECT_EQ("true", evalText("gl.getVertexAttrib(1, 0x889F) === vb"));
}

TEST_F(WebGLMemoryTest, EveryEnabledAttributeNeedsABufferOfItsOwnThatHoldsTheVertices) {
    struct Case {
        const char* setup;
        const char* draw;
        const char* expected; // error and number of GL draws
    } cases[] = {
        {"", "gl.drawArrays(4, 0, 6)", "0 1"},
        {"", "gl.drawElements(4, 6, 0x1403, 0)", "0 1"},
        // Attribute 1 on a buffer of 2 vertices while vb (6) is bound.
        {"var small = gl.createBuffer(); gl.bindBuffer(0x8892, small);"
         "gl.bufferData(0x8892, new Float32Array(4), 0x88E4); gl.enableVertexAttribArray(1);"
         "gl.vertexAttribPointer(1, 2, 0x1406, false, 0, 0); gl.bindBuffer(0x8892, vb)",
         "gl.drawArrays(4, 0, 6)", "1282 0"},
        {"", "gl.drawArrays(4, 0, 2)", "0 1"},
        {"", "flush([OP.drawArrays, 4, 0, 6])", "1282 0"},
        // Its offset counts: 8 bytes in, one vertex fits.
        {"gl.bindBuffer(0x8892, small); gl.vertexAttribPointer(1, 2, 0x1406, false, 0, 8);"
         "gl.bindBuffer(0x8892, vb)",
         "gl.drawArrays(4, 0, 2)", "1282 0"},
        {"", "gl.drawArrays(4, 0, 1)", "0 1"},
        // Deleting the buffer an enabled attribute reads: GL's binding goes
        // to 0 and the offset would be an address.
        {"gl.deleteBuffer(small)", "gl.drawArrays(4, 0, 1)", "1282 0"},
        {"", "flush([OP.drawArrays, 4, 0, 1])", "1282 0"},
        {"", "gl.drawElements(4, 3, 0x1403, 0)", "1282 0"},
        {"gl.disableVertexAttribArray(1)", "gl.drawArrays(4, 0, 6)", "0 1"},
        // Index 900 reaches past the 6 vertices of vb.
        {"", "gl.drawElements(4, 7, 0x1403, 0)", "1282 0"},
        {"", "flush([OP.drawElements, 4, 7, 0x1403, 0])", "1282 0"},
        {"gl.bufferSubData(0x8893, 12, new Uint16Array([5]))", "gl.drawElements(4, 7, 0x1403, 0)", "0 1"},
        // Storage without data may hold any index.
        {"gl.bufferData(0x8893, 14, 0x88E4)", "gl.drawElements(4, 3, 0x1403, 0)", "1282 0"},
        {"gl.bufferSubData(0x8893, 0, new Uint16Array([0, 1, 2]))", "gl.drawElements(4, 3, 0x1403, 0)", "0 1"},
        // The vertex buffer deleted under attribute 0.
        {"gl.deleteBuffer(vb)", "gl.drawArrays(4, 0, 1)", "1282 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " / " + c.draw);
        OutputCapture quiet;
        eval(std::string(c.setup) + ";");
        EXPECT_EQ(c.expected, errorAndDraws(c.draw));
    }
}

TEST_F(WebGLMemoryTest, AnAttributeLeftEnabledBySomeoneElseStopsTheDraw) {
    // An array enabled behind the state cache's back, as an earlier engine
    // start could leave it: GL still reads it, so the rule asks GL.
    engine::gl::EnableVertexAttribArray(3);
    engine::renderer::GLStateCache::invalidate();
    EXPECT_EQ("1282 0", errorAndDraws("gl.drawArrays(4, 0, 3)"));
    // A new start turns every array off.
    engine::renderer::GLStateCache::reset();
    eval(
        "gl.bindBuffer(0x8892, vb); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, 0x1406, false, 8, 0);");
    EXPECT_EQ("0 1", errorAndDraws("gl.drawArrays(4, 0, 3)"));
}

} // namespace

// A script array is copied before GL sees it: one longer than the largest
// uniform array GL can hold is refused before anything is allocated.
TEST_F(WebGLTest, ScriptArraysLongerThanAnyUniformAreRefused) {
    eval("var sparse = []; sparse.length = 4294967294;"
         "var most = 4 * Math.max(gl.getParameter(0x8DFB), gl.getParameter(0x8DFD));"
         "var atMost = new Array(most).fill(0), beyond = new Array(most + 4).fill(0);");
    for (const char* call : {"uniform4fv(0, sparse)", "uniform1iv(0, sparse)", "uniform4fv(0, beyond)",
                             "uniformMatrix4fv(0, false, beyond)", "vertexAttrib4fv(0, sparse)"}) {
        SCOPED_TRACE(call);
        OutputCapture capture;
        record();
        eval(std::string("gl.") + call + ";");
        EXPECT_TRUE(recorded().empty());
        const std::string binding = std::string("JSB_gl") + static_cast<char>(call[0] - 'a' + 'A') +
                                    std::string(call + 1, std::strchr(call, '(') - call - 1);
        EXPECT_EQ("jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: " + binding +
                      "\nError processing arguments[ERROR] Failed to invoke " + binding +
                      ", location: engine/bindings/manual/jsb_opengl_manual:#\n",
                  withoutLineNumbers(capture.err()));
    }
    record();
    eval("gl.uniform4fv(0, atMost);");
    EXPECT_EQ(1u, recorded().size());
}
