// "_flushCommands": every opcode makes the GL calls its direct binding makes,
// and the buffer is never read past its word count or its array.
#include "WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/platform/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace webgltest;

namespace {

// Objects the rows use: a linked program P in use with a 3-vertex buffer B and
// an index buffer E, a texture T, a render buffer R, a frame buffer F, and a
// spare program P2 with an unattached shader S2.
const char* kScene = R"(
function compile(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}
var P = gl.createProgram();
gl.attachShader(P, compile(0x8B31, 'attribute vec4 a_pos; uniform vec2 u_v2; uniform ivec2 u_i2;' +
    ' uniform mat2 u_m2; uniform float u_arr[4];' +
    ' void main() { gl_Position = a_pos + vec4(u_v2 + vec2(u_i2) + u_m2[0] + u_m2[1], u_arr[3], 0.0); }'));
gl.attachShader(P, compile(0x8B30, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }'));
gl.bindAttribLocation(P, 0, 'a_pos');
gl.linkProgram(P);
gl.useProgram(P);
var B = gl.createBuffer();
gl.bindBuffer(0x8892, B);
gl.bufferData(0x8892, new Float32Array([-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1]), 0x88E4);
var E = gl.createBuffer();
gl.bindBuffer(0x8893, E);
gl.bufferData(0x8893, new Uint16Array([0, 1, 2]), 0x88E4);
var T = gl.createTexture();
gl.bindTexture(0x0DE1, T);
gl.texImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null, 0);
var R = gl.createRenderbuffer();
var F = gl.createFramebuffer();
var P2 = gl.createProgram();
var S2 = gl.createShader(0x8B31);
var X = null;
)";

struct Row {
    int opcode;
    const char* direct; // the script call
    const char* words;  // the command, as a script array expression
    const char* setup;  // run before each of the two (makes X), or null
};

const Row kRows[] = {
    {0, "gl.activeTexture(0x84C1)", "[0, 0x84C1]", nullptr},
    {1, "gl.attachShader(P2, S2)", "[1, P2._id, S2._id]", nullptr},
    {3, "gl.bindBuffer(0x8892, B)", "[3, 0x8892, B._id]", nullptr},
    {4, "gl.bindFramebuffer(0x8D40, null)", "[4, 0x8D40, 0]", nullptr},
    {5, "gl.bindRenderbuffer(0x8D41, R)", "[5, 0x8D41, R._id]", nullptr},
    {6, "gl.bindTexture(0x0DE1, T)", "[6, 0x0DE1, T._id]", nullptr},
    {7, "gl.blendColor(0.25, 0.5, 0.75, 1)", "[7, 0.25, 0.5, 0.75, 1]", nullptr},
    {8, "gl.blendEquation(0x800A)", "[8, 0x800A]", nullptr},
    {9, "gl.blendEquationSeparate(0x800A, 0x8006)", "[9, 0x800A, 0x8006]", nullptr},
    {10, "gl.blendFunc(0x0302, 0x0303)", "[10, 0x0302, 0x0303]", nullptr},
    {11, "gl.blendFuncSeparate(1, 0, 0x0302, 0x0303)", "[11, 1, 0, 0x0302, 0x0303]", nullptr},
    {14, "gl.clear(0x4000)", "[14, 0x4000]", nullptr},
    {15, "gl.clearColor(0.1, 0.2, 0.3, 0.4)", "[15, 0.1, 0.2, 0.3, 0.4]", nullptr},
    {16, "gl.clearDepth(0.5)", "[16, 0.5]", nullptr},
    {17, "gl.clearStencil(-3)", "[17, -3]", nullptr},
    {18, "gl.colorMask(true, false, 257, 0)", "[18, 1, 0, 257, 0]", nullptr},
    {20, "gl.compileShader(S2)", "[20, S2._id]", nullptr},
    {23, "gl.copyTexImage2D(0x0DE1, 0, 0x1907, 0, 0, 4, 4, 0)", "[23, 0x0DE1, 0, 0x1907, 0, 0, 4, 4, 0]", nullptr},
    {24, "gl.copyTexSubImage2D(0x0DE1, 0, 1, 1, 0, 0, 2, 2)", "[24, 0x0DE1, 0, 1, 1, 0, 0, 2, 2]", nullptr},
    {25, "gl.cullFace(0x0405)", "[25, 0x0405]", nullptr},
    {26, "gl.deleteBuffer(X)", "[26, X._id]", "X = gl.createBuffer()"},
    {27, "gl.deleteFramebuffer(X)", "[27, X._id]", "X = gl.createFramebuffer()"},
    {28, "gl.deleteProgram(X)", "[28, X._id]", "X = gl.createProgram()"},
    {29, "gl.deleteRenderbuffer(X)", "[29, X._id]", "X = gl.createRenderbuffer()"},
    {30, "gl.deleteShader(X)", "[30, X._id]", "X = gl.createShader(0x8B30)"},
    {31, "gl.deleteTexture(X)", "[31, X._id]", "X = gl.createTexture()"},
    {32, "gl.depthFunc(0x0203)", "[32, 0x0203]", nullptr},
    {33, "gl.depthMask(false)", "[33, 0]", nullptr},
    {34, "gl.depthRange(0.25, 0.75)", "[34, 0.25, 0.75]", nullptr},
    {35, "gl.detachShader(P2, S2)", "[35, P2._id, S2._id]", nullptr},
    {36, "gl.disable(0x0BE2)", "[36, 0x0BE2]", nullptr},
    {37, "gl.disableVertexAttribArray(0)", "[37, 0]", "gl.enableVertexAttribArray(0)"},
    {38, "gl.drawArrays(4, 0, 3)", "[38, 4, 0, 3]",
     "gl.bindBuffer(0x8892, B); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0)"},
    {39, "gl.drawElements(4, 3, 0x1403, 0)", "[39, 4, 3, 0x1403, 0]",
     "gl.bindBuffer(0x8892, B); gl.bindBuffer(0x8893, E); gl.enableVertexAttribArray(0);"
     " gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0)"},
    {40, "gl.enable(0x0BE2)", "[40, 0x0BE2]", nullptr},
    {41, "gl.enableVertexAttribArray(1)", "[41, 1]", nullptr},
    {42, "gl.finish()", "[42]", nullptr},
    {43, "gl.flush()", "[43]", nullptr},
    {44, "gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, R)", "[44, 0x8D40, 0x821A, 0x8D41, R._id]",
     "gl.bindFramebuffer(0x8D40, F)"},
    {45, "gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, T, 0)", "[45, 0x8D40, 0x8CE0, 0x0DE1, T._id, 0]",
     "gl.bindFramebuffer(0x8D40, F)"},
    {46, "gl.frontFace(0x0900)", "[46, 0x0900]", nullptr},
    {47, "gl.generateMipmap(0x0DE1)", "[47, 0x0DE1]", nullptr},
    {48, "gl.hint(0x8192, 0x1101)", "[48, 0x8192, 0x1101]", nullptr},
    {49, "gl.lineWidth(2)", "[49, 2]", nullptr},
    {50, "gl.linkProgram(P2)", "[50, P2._id]", nullptr},
    {51, "gl.pixelStorei(0x0CF5, 2)", "[51, 0x0CF5, 2]", nullptr},
    {52, "gl.polygonOffset(1, 2)", "[52, 1, 2]", nullptr},
    {53, "gl.renderbufferStorage(0x8D41, 34041, 4, 4)", "[53, 0x8D41, 34041, 4, 4]", "gl.bindRenderbuffer(0x8D41, R)"},
    {54, "gl.sampleCoverage(0.5, true)", "[54, 0.5, 1]", nullptr},
    {55, "gl.scissor(1, 2, 3, 4)", "[55, 1, 2, 3, 4]", nullptr},
    {57, "gl.stencilFunc(0x0207, 1, 0xFF)", "[57, 0x0207, 1, 0xFF]", nullptr},
    {58, "gl.stencilFuncSeparate(0x0404, 0x0207, 1, 0xFF)", "[58, 0x0404, 0x0207, 1, 0xFF]", nullptr},
    {59, "gl.stencilMask(0xF0)", "[59, 0xF0]", nullptr},
    {60, "gl.stencilMaskSeparate(0x0404, 0xF0)", "[60, 0x0404, 0xF0]", nullptr},
    {61, "gl.stencilOp(0x1E00, 0x1E01, 0x1E02)", "[61, 0x1E00, 0x1E01, 0x1E02]", nullptr},
    {62, "gl.stencilOpSeparate(0x0404, 0x1E00, 0x1E01, 0x1E02)", "[62, 0x0404, 0x1E00, 0x1E01, 0x1E02]", nullptr},
    {64, "gl.texParameterf(0x0DE1, 0x2801, 9729)", "[64, 0x0DE1, 0x2801, 9729]", nullptr},
    {65, "gl.texParameteri(0x0DE1, 0x2800, 9728)", "[65, 0x0DE1, 0x2800, 9728]", nullptr},
    {67, "gl.uniform1f(3, 1.5)", "[67, 3, 1.5]", nullptr},
    {68, "gl.uniform1fv(3, [1, 2])", "[68, 3, 2, 1, 2]", nullptr},
    {69, "gl.uniform1i(3, -7)", "[69, 3, -7]", nullptr},
    {70, "gl.uniform1iv(3, [1, 2])", "[70, 3, 2, 1, 2]", nullptr},
    {71, "gl.uniform2f(3, 1, 2)", "[71, 3, 1, 2]", nullptr},
    {72, "gl.uniform2fv(3, [1, 2, 3, 4, 5])", "[72, 3, 5, 1, 2, 3, 4, 5]", nullptr},
    {73, "gl.uniform2i(3, 1, 2)", "[73, 3, 1, 2]", nullptr},
    {74, "gl.uniform2iv(3, [1, 2])", "[74, 3, 2, 1, 2]", nullptr},
    {75, "gl.uniform3f(3, 1, 2, 3)", "[75, 3, 1, 2, 3]", nullptr},
    {76, "gl.uniform3fv(3, [1, 2, 3])", "[76, 3, 3, 1, 2, 3]", nullptr},
    {77, "gl.uniform3i(3, 1, 2, 3)", "[77, 3, 1, 2, 3]", nullptr},
    {78, "gl.uniform3iv(3, [1, 2, 3])", "[78, 3, 3, 1, 2, 3]", nullptr},
    {79, "gl.uniform4f(3, 1, 2, 3, 4)", "[79, 3, 1, 2, 3, 4]", nullptr},
    {80, "gl.uniform4fv(3, [1, 2, 3, 4])", "[80, 3, 4, 1, 2, 3, 4]", nullptr},
    {81, "gl.uniform4i(3, 1, 2, 3, 4)", "[81, 3, 1, 2, 3, 4]", nullptr},
    {82, "gl.uniform4iv(3, [1, 2, 3, 4])", "[82, 3, 4, 1, 2, 3, 4]", nullptr},
    {83, "gl.uniformMatrix2fv(3, false, [1, 2, 3, 4])", "[83, 3, 0, 4, 1, 2, 3, 4]", nullptr},
    {84, "gl.uniformMatrix3fv(3, false, [1, 2, 3, 4, 5, 6, 7, 8, 9])", "[84, 3, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9]",
     nullptr},
    {85, "gl.uniformMatrix4fv(3, false, new Float32Array(16))",
     "[85, 3, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", nullptr},
    {86, "gl.useProgram(P)", "[86, P._id]", nullptr},
    {87, "gl.validateProgram(P)", "[87, P._id]", nullptr},
    {88, "gl.vertexAttrib1f(2, 1)", "[88, 2, 1]", nullptr},
    {89, "gl.vertexAttrib2f(2, 1, 2)", "[89, 2, 1, 2]", nullptr},
    {90, "gl.vertexAttrib3f(2, 1, 2, 3)", "[90, 2, 1, 2, 3]", nullptr},
    {91, "gl.vertexAttrib4f(2, 1, 2, 3, 4)", "[91, 2, 1, 2, 3, 4]", nullptr},
    {92, "gl.vertexAttrib1fv(2, [1])", "[92, 2, 1, 1]", nullptr},
    {93, "gl.vertexAttrib2fv(2, [1, 2])", "[93, 2, 2, 1, 2]", nullptr},
    {94, "gl.vertexAttrib3fv(2, [1, 2, 3, 4])", "[94, 2, 4, 1, 2, 3, 4]", nullptr},
    {95, "gl.vertexAttrib4fv(2, [1, 2, 3, 4])", "[95, 2, 4, 1, 2, 3, 4]", nullptr},
    {96, "gl.vertexAttribPointer(2, 4, 0x1406, false, 16, 8)", "[96, 2, 4, 0x1406, 0, 16, 8]",
     "gl.bindBuffer(0x8892, B)"},
    {97, "gl.viewport(0, 0, 8, 8)", "[97, 0, 0, 8, 8]", nullptr},
};

} // namespace

class CommandBufferTest : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        eval(kScene);
        eval("function flush(words, count) {"
             " var a = new Float32Array(words); gl._flushCommands(count === undefined ? a.length : count, a, 0); }");
    }

    // The GL calls of one script run from a forgotten state cache, with heap
    // pointers and the name of X (made afresh by each run) replaced.
    std::vector<std::string> callsOf(const Row& row, const std::string& script) {
        engine::renderer::GLStateCache::invalidate();
        if (row.setup != nullptr) eval(std::string(row.setup) + ";");
        record();
        eval(script + ";");
        std::vector<std::string> calls = recorded();
        const std::string x = row.setup != nullptr ? evalText("X && X._id") : "";
        static const std::regex pointer("0x[0-9a-f]{6,}");
        for (auto& call : calls) {
            call = std::regex_replace(call, pointer, "<ptr>");
            if (!x.empty() && x != "null" && x != "undefined")
                call = std::regex_replace(call, std::regex("\\b" + x + "\\b"), "X");
        }
        return calls;
    }
};

TEST_F(CommandBufferTest, EveryOpcodeMakesTheCallsOfItsDirectBinding) {
    std::set<int> listed;
    for (size_t i = 0; i < JSB_glFunctionCount; ++i)
        if (JSB_glFunctions[i].opcode >= 0) listed.insert(JSB_glFunctions[i].opcode);
    std::set<int> covered;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.direct);
        covered.insert(row.opcode);
        // Repeated calls may raise GL errors (a shader attached twice): only
        // the binding's own error must stay clear.
        const auto direct = callsOf(row, row.direct);
        EXPECT_EQ(GL_NO_ERROR, pendingGLError);
        const auto command = callsOf(row, std::string("flush(") + row.words + ")");
        EXPECT_EQ(GL_NO_ERROR, pendingGLError);
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(direct, command);
        while (engine::gl::GetError() != GL_NO_ERROR) {
        }
    }
    EXPECT_EQ(listed, covered);
    EXPECT_EQ(89u, covered.size());
}

TEST_F(CommandBufferTest, VectorsReachGLWithTheirValues) {
    eval("var L = { v2: gl.getUniformLocation(P, 'u_v2'), i2: gl.getUniformLocation(P, 'u_i2'),"
         " m2: gl.getUniformLocation(P, 'u_m2'), arr: gl.getUniformLocation(P, 'u_arr') };"
         "flush([72, L.v2, 2, 0.5, -2.5,  74, L.i2, 2, 1.9, -1.9,  83, L.m2, 0, 4, 1, 2, 3, 4,"
         "       68, L.arr, 4, 1, 2, 3, 4,  93, 3, 2, 7, 8]);");
    EXPECT_EQ("0.5,-2.5", evalText("Array.prototype.join.call(gl.getUniform(P, L.v2), ',')"));
    // Integers truncate toward zero.
    EXPECT_EQ("1,-1", evalText("Array.prototype.join.call(gl.getUniform(P, L.i2), ',')"));
    EXPECT_EQ("1,2,3,4", evalText("Array.prototype.join.call(gl.getUniform(P, L.m2), ',')"));
    EXPECT_EQ("1", evalText("gl.getUniform(P, L.arr)"));
    EXPECT_EQ("7,8,0,1", evalText("Array.prototype.join.call(gl.getVertexAttrib(3, 0x8626), ',')"));
    EXPECT_EQ("0", evalText("gl.getError()"));
}

TEST_F(CommandBufferTest, CommandsDrawPixels) {
    eval("gl.bindFramebuffer(0x8D40, null);"
         "flush([97, 0, 0, 16, 16,  15, 0, 1, 0, 1,  14, 16384,"
         "       40, 0x0C11,  55, 0, 0, 4, 4,  15.5, 1, 0, 0, 1,  14.9, 16384,  36, 0x0C11]);"
         "var px = new Uint8Array(16 * 16 * 4); gl.readPixels(0, 0, 16, 16, 0x1908, 0x1401, px);");
    // The scissored corner is red, the rest green (565 colour: full channels).
    EXPECT_EQ("255,0,0,255", evalText("Array.prototype.slice.call(px, 0, 4).join(',')"));
    EXPECT_EQ("0,255,0,255", evalText("Array.prototype.slice.call(px, (5 * 16 + 5) * 4, (5 * 16 + 6) * 4).join(',')"));
}

TEST_F(CommandBufferTest, StopsAtTheFirstBadCommandAndKeepsWhatRan) {
    struct Case {
        const char* script;
        GLenum error;
        size_t callsBefore; // GL calls the flush made before it stopped
    } cases[] = {
        // Operands beyond the word count: clearColor needs 4.
        {"flush([14, 16384, 15, 1, 0], 5)", GL_INVALID_VALUE, 1},
        {"flush([14, 16384, 15, 1, 0, 0, 1], 5)", GL_INVALID_VALUE, 1},
        // A vector count beyond the buffer, or negative.
        {"flush([14, 16384, 68, 3, 4, 1, 2])", GL_INVALID_VALUE, 1},
        {"flush([14, 16384, 68, 3, -1, 1, 2])", GL_INVALID_VALUE, 1},
        {"flush([14, 16384, 70, 3, 9])", GL_INVALID_VALUE, 1},
        // vertexAttrib4fv with two floats: GL would read four.
        {"flush([14, 16384, 95, 2, 2, 1, 2, 14, 16384])", GL_INVALID_VALUE, 1},
        // A word count beyond the array executes nothing.
        {"gl._flushCommands(3, new Float32Array([14, 16384]), 0)", GL_INVALID_VALUE, 0},
        {"gl._flushCommands(1, null, 0)", GL_INVALID_VALUE, 0},
        // Opcodes that name nothing.
        {"flush([14, 16384, 12, 14, 16384])", GL_INVALID_ENUM, 1},
        {"flush([14, 16384, 98])", GL_INVALID_ENUM, 1},
        {"flush([14, 16384, NaN, 0x84C0])", GL_NO_ERROR, 2}, // NaN reads as 0: activeTexture
        {"flush([14, 16384, 4, 36161, 7, 14, 16384])", GL_INVALID_ENUM, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        record();
        OutputCapture capture;
        eval(std::string(c.script) + ";");
        const auto calls = recorded();
        const std::string err = withoutLineNumbers(capture.err());
        EXPECT_EQ(c.callsBefore, calls.size()) << engine::gl::callsText();
        EXPECT_EQ(std::to_string(c.error), evalText("gl.getError()"));
        if (c.error != GL_NO_ERROR) {
            EXPECT_EQ(
                "jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: JSB_glFlushCommand\n"
                "[ERROR] Failed to invoke JSB_glFlushCommand, location: engine/bindings/manual/jsb_opengl_manual:#\n",
                err);
        } else {
            EXPECT_EQ("", err);
        }
    }
}

TEST_F(CommandBufferTest, OperandsConvertAsTheLayoutSays) {
    record();
    eval("flush([0, -5,  14.7, 16384,  53, 36161, 34041, 64, 64,  44, 36160, 33306, 36161, 9,"
         "       72, 3, 5, 1, 2, 3, 4, 5,  69, 3, 3e10,  17, -3e10,  18, 256, 257, 1.5, -1,  4, 36160, 0]);");
    auto calls = recorded();
    static const std::regex pointer("0x[0-9a-f]{6,}");
    for (auto& call : calls) call = std::regex_replace(call, pointer, "<ptr>");
    const std::vector<std::string> expected = {
        "glActiveTexture(0)",
        "glClear(16384)",
        "glRenderbufferStorage(36161, 35056, 64, 64)",
        "glFramebufferRenderbuffer(36160, 36096, 36161, 9)",
        "glFramebufferRenderbuffer(36160, 36128, 36161, 9)",
        "glUniform2fv(3, 2, <ptr>)",
        "glUniform1i(3, 2147483647)",
        "glClearStencil(-2147483648)",
        "glColorMask(0, 1, 1, 255)",
        "glBindFramebuffer(36160, " + std::to_string(hostFramebufferName()) + ")",
    };
    EXPECT_EQ(expected, calls);
}

TEST_F(CommandBufferTest, ArgumentsAndEmptyBuffers) {
    struct Case {
        const char* script;
        const char* err;
    } cases[] = {
        {"gl._flushCommands(0, new Float32Array([12]), 0)", ""},
        {"gl._flushCommands(0, undefined, 0)", ""},
        {"gl._flushCommands(0, new ArrayBuffer(0), 0)", ""},
        {"gl._flushCommands(1, new Float32Array([42]))",
         "jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: JSB_glFlushCommand\n"
         "Invalid number of arguments[ERROR] Failed to invoke JSB_glFlushCommand, location: "
         "engine/bindings/manual/jsb_opengl_manual:#\n"},
        {"gl._flushCommands('x', new Float32Array([42]), 0)",
         "jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: JSB_glFlushCommand\n"
         "arg0 isn't a number![ERROR] Failed to invoke JSB_glFlushCommand, location: "
         "engine/bindings/manual/jsb_opengl_manual:#\n"},
        {"gl._flushCommands(1, {}, 0)",
         "JSB_get_arraybufferview_dataptr: isn't a typed array!\n"
         "jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: JSB_glFlushCommand\n"
         "Convert arg1 as typed array failed![ERROR] Failed to invoke JSB_glFlushCommand, location: "
         "engine/bindings/manual/jsb_opengl_manual:#\n"},
        {"gl._flushCommands(1, new Float32Array([42]), null)",
         "jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: JSB_glFlushCommand\n"
         "arg2 isn't a number![ERROR] Failed to invoke JSB_glFlushCommand, location: "
         "engine/bindings/manual/jsb_opengl_manual:#\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        record();
        OutputCapture capture;
        EXPECT_EQ("undefined", evalText(c.script));
        EXPECT_TRUE(recorded().empty());
        EXPECT_EQ(c.err, withoutLineNumbers(capture.err()));
        EXPECT_EQ("0", evalText("gl.getError()"));
    }
}

TEST_F(CommandBufferTest, ViewsAtAnyOffsetAndOfAnyTypeAreReadAsFloats) {
    // Five floats written one byte into an ArrayBuffer: the view is unaligned.
    eval("var bytes = new ArrayBuffer(1 + 5 * 4); var dv = new DataView(bytes);"
         "[15, 0, 0, 1, 1].forEach(function (f, i) { dv.setFloat32(1 + i * 4, f, true); });");
    record();
    eval("gl._flushCommands(5, new Uint8Array(bytes, 1), 0);"
         "gl._flushCommands(2, new Float32Array([14, 16384]).buffer, 0);");
    const auto calls = recorded();
    EXPECT_EQ((std::vector<std::string>{"glClearColor(0, 0, 1, 1)", "glClear(16384)"}), calls);
}

TEST_F(CommandBufferTest, DeletesDropMapEntriesButKeepShaderScriptObjects) {
    eval("var p = gl.createProgram(); var s = gl.createShader(0x8B31); gl.attachShader(p, s);"
         "var t = gl.createTexture(); var f = gl.createFramebuffer();");
    const uint32_t s = std::stoul(evalText("s._id")), t = std::stoul(evalText("t._id")),
                   f = std::stoul(evalText("f._id"));
    eval("flush([30, s._id, 31, t._id, 27, f._id]);");
    EXPECT_EQ(0u, glShaderObjectMap().count(s));
    EXPECT_EQ(1u, shaderScriptObjectMap().count(s));
    EXPECT_EQ(0u, glTextureObjectMap().count(t));
    EXPECT_EQ(0u, glFramebufferObjectMap().count(f));
    // GL keeps the attached shader until it is detached; the query finds it.
    EXPECT_EQ("true", evalText("gl.getAttachedShaders(p)[0] === s"));
    // The wrappers' names are reset, so collecting them deletes nothing.
    OutputCapture capture;
    eval("t = null; f = null;");
    collectGarbage();
    drainAutoreleasePool();
    EXPECT_EQ(std::string::npos, capture.out().find("Destroy WebGLTexture")) << capture.out();
    EXPECT_EQ(std::string::npos, capture.out().find("Destroy WebGLFramebuffer")) << capture.out();
}

TEST_F(CommandBufferTest, RulesThatGuardMemoryHoldInsideTheBuffer) {
    // A draw past the bound buffer's vertices is skipped with the binding's
    // error, and the flush goes on; so does an unknown pixelStorei name.
    eval(
        "gl.bindBuffer(0x8892, B); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0);");
    record();
    eval("flush([38, 4, 0, 300, 51, 0x0CF2, 5, 14, 16384])");
    const auto calls = recorded();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("glClear(16384)", calls.back());
    EXPECT_EQ(std::to_string(GL_INVALID_ENUM), evalText("gl.getError()"));
    for (const auto& call : calls) {
        EXPECT_EQ(std::string::npos, call.find("glPixelStorei")) << call;
        EXPECT_EQ(std::string::npos, call.find("glDrawArrays")) << call;
    }
}
