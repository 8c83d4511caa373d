// "_flushCommands": every opcode makes the GL calls its direct binding makes,
// and the buffer is never read past its word count or its array.
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "tests/support/GLTestContext.h"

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

// One table row holds the same GL operation in two forms: a call on gl and the word list that asks
// the command buffer for it. The test runs both and compares the recorded GL calls, so the two
// forms must carry the same operands.
struct Row {
    GLOpcode opcode;
    const char* direct; // the script call
    const char* words;  // the command, as a script array expression
    const char* setup;  // run before each of the two (makes X), or null
};

// The words follow the opcode in argument order, with booleans as numbers and objects as their
// _id, 0 for null. Vector commands carry an element count before the values: uniform2fv with [1,
// 2, 3, 4, 5] is 3, 5, 1, 2, 3, 4, 5, where 3 is the location and 5 counts floats, not vectors.
// Matrices put the transpose flag between location and count. Rows run in order on one context, so
// what a setup binds, such as F, stays bound for later rows, and attachShader leaves S2 on P2 for
// detachShader.
const Row kRows[] = {
    {GLOpcode::activeTexture, "gl.activeTexture(0x84C1)", "[OP.activeTexture, 0x84C1]", nullptr},
    {GLOpcode::attachShader, "gl.attachShader(P2, S2)", "[OP.attachShader, P2._id, S2._id]", nullptr},
    {GLOpcode::bindBuffer, "gl.bindBuffer(0x8892, B)", "[OP.bindBuffer, 0x8892, B._id]", nullptr},
    {GLOpcode::bindFramebuffer, "gl.bindFramebuffer(0x8D40, null)", "[OP.bindFramebuffer, 0x8D40, 0]", nullptr},
    {GLOpcode::bindRenderbuffer, "gl.bindRenderbuffer(0x8D41, R)", "[OP.bindRenderbuffer, 0x8D41, R._id]", nullptr},
    {GLOpcode::bindTexture, "gl.bindTexture(0x0DE1, T)", "[OP.bindTexture, 0x0DE1, T._id]", nullptr},
    {GLOpcode::blendColor, "gl.blendColor(0.25, 0.5, 0.75, 1)", "[OP.blendColor, 0.25, 0.5, 0.75, 1]", nullptr},
    {GLOpcode::blendEquation, "gl.blendEquation(0x800A)", "[OP.blendEquation, 0x800A]", nullptr},
    {GLOpcode::blendEquationSeparate, "gl.blendEquationSeparate(0x800A, 0x8006)",
     "[OP.blendEquationSeparate, 0x800A, 0x8006]", nullptr},
    {GLOpcode::blendFunc, "gl.blendFunc(0x0302, 0x0303)", "[OP.blendFunc, 0x0302, 0x0303]", nullptr},
    {GLOpcode::blendFuncSeparate, "gl.blendFuncSeparate(1, 0, 0x0302, 0x0303)",
     "[OP.blendFuncSeparate, 1, 0, 0x0302, 0x0303]", nullptr},
    {GLOpcode::clear, "gl.clear(0x4000)", "[OP.clear, 0x4000]", nullptr},
    {GLOpcode::clearColor, "gl.clearColor(0.1, 0.2, 0.3, 0.4)", "[OP.clearColor, 0.1, 0.2, 0.3, 0.4]", nullptr},
    {GLOpcode::clearDepth, "gl.clearDepth(0.5)", "[OP.clearDepth, 0.5]", nullptr},
    {GLOpcode::clearStencil, "gl.clearStencil(-3)", "[OP.clearStencil, -3]", nullptr},
    {GLOpcode::colorMask, "gl.colorMask(true, false, 257, 0)", "[OP.colorMask, 1, 0, 257, 0]", nullptr},
    {GLOpcode::compileShader, "gl.compileShader(S2)", "[OP.compileShader, S2._id]", nullptr},
    {GLOpcode::copyTexImage2D, "gl.copyTexImage2D(0x0DE1, 0, 0x1907, 0, 0, 4, 4, 0)",
     "[OP.copyTexImage2D, 0x0DE1, 0, 0x1907, 0, 0, 4, 4, 0]", nullptr},
    {GLOpcode::copyTexSubImage2D, "gl.copyTexSubImage2D(0x0DE1, 0, 1, 1, 0, 0, 2, 2)",
     "[OP.copyTexSubImage2D, 0x0DE1, 0, 1, 1, 0, 0, 2, 2]", nullptr},
    {GLOpcode::cullFace, "gl.cullFace(0x0405)", "[OP.cullFace, 0x0405]", nullptr},
    {GLOpcode::deleteBuffer, "gl.deleteBuffer(X)", "[OP.deleteBuffer, X._id]", "X = gl.createBuffer()"},
    {GLOpcode::deleteFramebuffer, "gl.deleteFramebuffer(X)", "[OP.deleteFramebuffer, X._id]",
     "X = gl.createFramebuffer()"},
    {GLOpcode::deleteProgram, "gl.deleteProgram(X)", "[OP.deleteProgram, X._id]", "X = gl.createProgram()"},
    {GLOpcode::deleteRenderbuffer, "gl.deleteRenderbuffer(X)", "[OP.deleteRenderbuffer, X._id]",
     "X = gl.createRenderbuffer()"},
    {GLOpcode::deleteShader, "gl.deleteShader(X)", "[OP.deleteShader, X._id]", "X = gl.createShader(0x8B30)"},
    {GLOpcode::deleteTexture, "gl.deleteTexture(X)", "[OP.deleteTexture, X._id]", "X = gl.createTexture()"},
    {GLOpcode::depthFunc, "gl.depthFunc(0x0203)", "[OP.depthFunc, 0x0203]", nullptr},
    {GLOpcode::depthMask, "gl.depthMask(false)", "[OP.depthMask, 0]", nullptr},
    {GLOpcode::depthRange, "gl.depthRange(0.25, 0.75)", "[OP.depthRange, 0.25, 0.75]", nullptr},
    {GLOpcode::detachShader, "gl.detachShader(P2, S2)", "[OP.detachShader, P2._id, S2._id]", nullptr},
    {GLOpcode::disable, "gl.disable(0x0BE2)", "[OP.disable, 0x0BE2]", nullptr},
    {GLOpcode::disableVertexAttribArray, "gl.disableVertexAttribArray(0)", "[OP.disableVertexAttribArray, 0]",
     "gl.enableVertexAttribArray(0)"},
    {GLOpcode::drawArrays, "gl.drawArrays(4, 0, 3)", "[OP.drawArrays, 4, 0, 3]",
     "gl.bindBuffer(0x8892, B); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0)"},
    {GLOpcode::drawElements, "gl.drawElements(4, 3, 0x1403, 0)", "[OP.drawElements, 4, 3, 0x1403, 0]",
     "gl.bindBuffer(0x8892, B); gl.bindBuffer(0x8893, E); gl.enableVertexAttribArray(0);"
     " gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0)"},
    {GLOpcode::enable, "gl.enable(0x0BE2)", "[OP.enable, 0x0BE2]", nullptr},
    {GLOpcode::enableVertexAttribArray, "gl.enableVertexAttribArray(1)", "[OP.enableVertexAttribArray, 1]", nullptr},
    {GLOpcode::finish, "gl.finish()", "[OP.finish]", nullptr},
    {GLOpcode::flush, "gl.flush()", "[OP.flush]", nullptr},
    {GLOpcode::framebufferRenderbuffer, "gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, R)",
     "[OP.framebufferRenderbuffer, 0x8D40, 0x821A, 0x8D41, R._id]", "gl.bindFramebuffer(0x8D40, F)"},
    {GLOpcode::framebufferTexture2D, "gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, T, 0)",
     "[OP.framebufferTexture2D, 0x8D40, 0x8CE0, 0x0DE1, T._id, 0]", "gl.bindFramebuffer(0x8D40, F)"},
    {GLOpcode::frontFace, "gl.frontFace(0x0900)", "[OP.frontFace, 0x0900]", nullptr},
    {GLOpcode::generateMipmap, "gl.generateMipmap(0x0DE1)", "[OP.generateMipmap, 0x0DE1]", nullptr},
    {GLOpcode::hint, "gl.hint(0x8192, 0x1101)", "[OP.hint, 0x8192, 0x1101]", nullptr},
    {GLOpcode::lineWidth, "gl.lineWidth(2)", "[OP.lineWidth, 2]", nullptr},
    {GLOpcode::linkProgram, "gl.linkProgram(P2)", "[OP.linkProgram, P2._id]", nullptr},
    {GLOpcode::pixelStorei, "gl.pixelStorei(0x0CF5, 2)", "[OP.pixelStorei, 0x0CF5, 2]", nullptr},
    {GLOpcode::polygonOffset, "gl.polygonOffset(1, 2)", "[OP.polygonOffset, 1, 2]", nullptr},
    {GLOpcode::renderbufferStorage, "gl.renderbufferStorage(0x8D41, 34041, 4, 4)",
     "[OP.renderbufferStorage, 0x8D41, 34041, 4, 4]", "gl.bindRenderbuffer(0x8D41, R)"},
    {GLOpcode::sampleCoverage, "gl.sampleCoverage(0.5, true)", "[OP.sampleCoverage, 0.5, 1]", nullptr},
    {GLOpcode::scissor, "gl.scissor(1, 2, 3, 4)", "[OP.scissor, 1, 2, 3, 4]", nullptr},
    {GLOpcode::stencilFunc, "gl.stencilFunc(0x0207, 1, 0xFF)", "[OP.stencilFunc, 0x0207, 1, 0xFF]", nullptr},
    {GLOpcode::stencilFuncSeparate, "gl.stencilFuncSeparate(0x0404, 0x0207, 1, 0xFF)",
     "[OP.stencilFuncSeparate, 0x0404, 0x0207, 1, 0xFF]", nullptr},
    {GLOpcode::stencilMask, "gl.stencilMask(0xF0)", "[OP.stencilMask, 0xF0]", nullptr},
    {GLOpcode::stencilMaskSeparate, "gl.stencilMaskSeparate(0x0404, 0xF0)", "[OP.stencilMaskSeparate, 0x0404, 0xF0]",
     nullptr},
    {GLOpcode::stencilOp, "gl.stencilOp(0x1E00, 0x1E01, 0x1E02)", "[OP.stencilOp, 0x1E00, 0x1E01, 0x1E02]", nullptr},
    {GLOpcode::stencilOpSeparate, "gl.stencilOpSeparate(0x0404, 0x1E00, 0x1E01, 0x1E02)",
     "[OP.stencilOpSeparate, 0x0404, 0x1E00, 0x1E01, 0x1E02]", nullptr},
    {GLOpcode::texParameterf, "gl.texParameterf(0x0DE1, 0x2801, 9729)", "[OP.texParameterf, 0x0DE1, 0x2801, 9729]",
     nullptr},
    {GLOpcode::texParameteri, "gl.texParameteri(0x0DE1, 0x2800, 9728)", "[OP.texParameteri, 0x0DE1, 0x2800, 9728]",
     nullptr},
    {GLOpcode::uniform1f, "gl.uniform1f(3, 1.5)", "[OP.uniform1f, 3, 1.5]", nullptr},
    {GLOpcode::uniform1fv, "gl.uniform1fv(3, [1, 2])", "[OP.uniform1fv, 3, 2, 1, 2]", nullptr},
    {GLOpcode::uniform1i, "gl.uniform1i(3, -7)", "[OP.uniform1i, 3, -7]", nullptr},
    {GLOpcode::uniform1iv, "gl.uniform1iv(3, [1, 2])", "[OP.uniform1iv, 3, 2, 1, 2]", nullptr},
    {GLOpcode::uniform2f, "gl.uniform2f(3, 1, 2)", "[OP.uniform2f, 3, 1, 2]", nullptr},
    {GLOpcode::uniform2fv, "gl.uniform2fv(3, [1, 2, 3, 4, 5])", "[OP.uniform2fv, 3, 5, 1, 2, 3, 4, 5]", nullptr},
    {GLOpcode::uniform2i, "gl.uniform2i(3, 1, 2)", "[OP.uniform2i, 3, 1, 2]", nullptr},
    {GLOpcode::uniform2iv, "gl.uniform2iv(3, [1, 2])", "[OP.uniform2iv, 3, 2, 1, 2]", nullptr},
    {GLOpcode::uniform3f, "gl.uniform3f(3, 1, 2, 3)", "[OP.uniform3f, 3, 1, 2, 3]", nullptr},
    {GLOpcode::uniform3fv, "gl.uniform3fv(3, [1, 2, 3])", "[OP.uniform3fv, 3, 3, 1, 2, 3]", nullptr},
    {GLOpcode::uniform3i, "gl.uniform3i(3, 1, 2, 3)", "[OP.uniform3i, 3, 1, 2, 3]", nullptr},
    {GLOpcode::uniform3iv, "gl.uniform3iv(3, [1, 2, 3])", "[OP.uniform3iv, 3, 3, 1, 2, 3]", nullptr},
    {GLOpcode::uniform4f, "gl.uniform4f(3, 1, 2, 3, 4)", "[OP.uniform4f, 3, 1, 2, 3, 4]", nullptr},
    {GLOpcode::uniform4fv, "gl.uniform4fv(3, [1, 2, 3, 4])", "[OP.uniform4fv, 3, 4, 1, 2, 3, 4]", nullptr},
    {GLOpcode::uniform4i, "gl.uniform4i(3, 1, 2, 3, 4)", "[OP.uniform4i, 3, 1, 2, 3, 4]", nullptr},
    {GLOpcode::uniform4iv, "gl.uniform4iv(3, [1, 2, 3, 4])", "[OP.uniform4iv, 3, 4, 1, 2, 3, 4]", nullptr},
    {GLOpcode::uniformMatrix2fv, "gl.uniformMatrix2fv(3, false, [1, 2, 3, 4])",
     "[OP.uniformMatrix2fv, 3, 0, 4, 1, 2, 3, 4]", nullptr},
    {GLOpcode::uniformMatrix3fv, "gl.uniformMatrix3fv(3, false, [1, 2, 3, 4, 5, 6, 7, 8, 9])",
     "[OP.uniformMatrix3fv, 3, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9]", nullptr},
    {GLOpcode::uniformMatrix4fv, "gl.uniformMatrix4fv(3, false, new Float32Array(16))",
     "[OP.uniformMatrix4fv, 3, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", nullptr},
    {GLOpcode::useProgram, "gl.useProgram(P)", "[OP.useProgram, P._id]", nullptr},
    {GLOpcode::validateProgram, "gl.validateProgram(P)", "[OP.validateProgram, P._id]", nullptr},
    {GLOpcode::vertexAttrib1f, "gl.vertexAttrib1f(2, 1)", "[OP.vertexAttrib1f, 2, 1]", nullptr},
    {GLOpcode::vertexAttrib2f, "gl.vertexAttrib2f(2, 1, 2)", "[OP.vertexAttrib2f, 2, 1, 2]", nullptr},
    {GLOpcode::vertexAttrib3f, "gl.vertexAttrib3f(2, 1, 2, 3)", "[OP.vertexAttrib3f, 2, 1, 2, 3]", nullptr},
    {GLOpcode::vertexAttrib4f, "gl.vertexAttrib4f(2, 1, 2, 3, 4)", "[OP.vertexAttrib4f, 2, 1, 2, 3, 4]", nullptr},
    {GLOpcode::vertexAttrib1fv, "gl.vertexAttrib1fv(2, [1])", "[OP.vertexAttrib1fv, 2, 1, 1]", nullptr},
    {GLOpcode::vertexAttrib2fv, "gl.vertexAttrib2fv(2, [1, 2])", "[OP.vertexAttrib2fv, 2, 2, 1, 2]", nullptr},
    {GLOpcode::vertexAttrib3fv, "gl.vertexAttrib3fv(2, [1, 2, 3, 4])", "[OP.vertexAttrib3fv, 2, 4, 1, 2, 3, 4]",
     nullptr},
    {GLOpcode::vertexAttrib4fv, "gl.vertexAttrib4fv(2, [1, 2, 3, 4])", "[OP.vertexAttrib4fv, 2, 4, 1, 2, 3, 4]",
     nullptr},
    {GLOpcode::vertexAttribPointer, "gl.vertexAttribPointer(2, 4, 0x1406, false, 16, 8)",
     "[OP.vertexAttribPointer, 2, 4, 0x1406, 0, 16, 8]", "gl.bindBuffer(0x8892, B)"},
    {GLOpcode::viewport, "gl.viewport(0, 0, 8, 8)", "[OP.viewport, 0, 0, 8, 8]", nullptr},
};

} // namespace

// Fixture for the tests below: it adds the scene objects and a script function flush to the base
// fixture, and offers callsOf, which turns one script run into a list of GL calls that can be
// compared with another run's.
class CommandBufferTest : public WebGLTest {
protected:
    // The base fixture goes first because the scene script already calls gl. The scene stays in
    // script globals, so later scripts of the same test can name P, B, E, T, R and F directly.
    void SetUp() override {
        WebGLTest::SetUp();
        eval(kScene);
        // flush packs the words into a Float32Array, so opcodes and operands alike reach the
        // binding as floats. Without a count it passes the array length; an explicit count lets a
        // test declare fewer words than the array holds, as flush([...], 5) does with seven words.
        eval("function flush(words, count) {"
             " var a = new Float32Array(words); gl._flushCommands(count === undefined ? a.length : count, a, 0); }");
    }

    // The GL calls of one script run from a forgotten state cache, with heap
    // pointers and the name of X (made afresh by each run) replaced.
    std::vector<std::string> callsOf(const Row& row, const std::string& script) {
        // The cache has to forget the state before each run. Otherwise the second run of a pair
        // could find its state already set by the first and leave out calls, and the two lists
        // would differ for a reason that has nothing to do with the opcode.
        engine::renderer::GLStateCache::invalidate();
        // The setup runs before recording starts, so its own GL calls stay out of the list. It
        // runs for the direct call and again for the command, which gives each delete a fresh
        // object.
        if (row.setup != nullptr) eval(std::string(row.setup) + ";");
        record();
        eval(script + ";");
        std::vector<std::string> calls = recorded();
        // Each run creates X anew, so its name can differ between the two runs and has to be
        // masked. Some setups, such as those of the draws, make no X; then X is whatever an
        // earlier row left, or null, and the text "null" is filtered out below.
        const std::string x = row.setup != nullptr ? evalText("X && X._id") : "";
        // Matches 0x followed by at least six lowercase hex digits, long enough for heap addresses
        // while short hex values stay visible. The addresses differ from run to run, so the
        // comparison covers the call and its scalar arguments, not the data behind a pointer.
        static const std::regex pointer("0x[0-9a-f]{6,}");
        for (auto& call : calls) {
            call = std::regex_replace(call, pointer, "<ptr>");
            // The word boundaries keep the replacement to whole numbers: with X named 5, the
            // arguments (5, 15) become (X, 15) and not (X, 1X).
            if (!x.empty() && x != "null" && x != "undefined")
                call = std::regex_replace(call, std::regex("\\b" + x + "\\b"), "X");
        }
        return calls;
    }
};

// Runs every row twice, once through the direct binding and once through flush, and expects equal
// call lists. At the end it compares the opcodes of the rows with those in the binding's function
// table, so an opcode without a row fails here.
TEST_F(CommandBufferTest, EveryOpcodeMakesTheCallsOfItsDirectBinding) {
    std::set<int> listed;
    // Functions with a negative opcode have no command form and are left out of the expected set.
    for (size_t i = 0; i < JSB_glFunctionCount; ++i)
        if (JSB_glFunctions[i].opcode >= 0) listed.insert(JSB_glFunctions[i].opcode);
    std::set<int> covered;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.direct);
        // Recorded before the comparison, so a row whose calls differ still counts as covered and
        // gives one failure, not two.
        covered.insert(static_cast<int>(row.opcode));
        // Repeated calls may raise GL errors (a shader attached twice): only
        // the binding's own error must stay clear.
        const auto direct = callsOf(row, row.direct);
        // pendingGLError is the error the binding raises itself, apart from the errors GL holds.
        // It is checked after each of the two runs, so a failure shows which form was refused.
        EXPECT_EQ(GL_NO_ERROR, pendingGLError);
        const auto command = callsOf(row, std::string("flush(") + row.words + ")");
        EXPECT_EQ(GL_NO_ERROR, pendingGLError);
        // Two empty lists would compare as equal, so a row whose direct call makes no GL call
        // would prove nothing. The assertion ends the whole test, and the rows after it do not
        // run.
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(direct, command);
        // GL can hold more than one error flag, and some rows raise errors on purpose of their
        // design, such as detaching S2 a second time. Reading until GL_NO_ERROR keeps them from
        // leaking into the next row.
        while (engine::gl::GetError() != GL_NO_ERROR) {
        }
    }
    // Set equality works in both directions: it fails for an opcode in the function table that has
    // no row, and for a row whose opcode the table does not list.
    EXPECT_EQ(listed, covered);
    // Both sets could shrink together and still be equal, so the number is pinned as well. A new
    // opcode needs a row above and a higher number here; a second row for a known opcode changes
    // nothing, since the set holds it once.
    EXPECT_EQ(89u, covered.size());
}

// The row test masks pointers, so it cannot tell whether the right floats lie behind them. This
// test sends vectors to real uniforms of P, which the scene left in use, and reads them back from
// GL. The locations are asked by name, since the fixed 3 of the rows need not fit a uniform's
// type.
TEST_F(CommandBufferTest, VectorsReachGLWithTheirValues) {
    eval("var L = { v2: gl.getUniformLocation(P, 'u_v2'), i2: gl.getUniformLocation(P, 'u_i2'),"
         " m2: gl.getUniformLocation(P, 'u_m2'), arr: gl.getUniformLocation(P, 'u_arr') };"
         "flush([OP.uniform2fv, L.v2, 2, 0.5, -2.5,  OP.uniform2iv, L.i2, 2, 1.9, -1.9,"
         "       OP.uniformMatrix2fv, L.m2, 0, 4, 1, 2, 3, 4,"
         "       OP.uniform1fv, L.arr, 4, 1, 2, 3, 4,  OP.vertexAttrib2fv, 3, 2, 7, 8]);");
    // The count 2 means two floats, which make one vec2. Both values are exact in a 32-bit float,
    // so they print back unchanged.
    EXPECT_EQ("0.5,-2.5", evalText("Array.prototype.join.call(gl.getUniform(P, L.v2), ',')"));
    // Integers truncate toward zero.
    EXPECT_EQ("1,-1", evalText("Array.prototype.join.call(gl.getUniform(P, L.i2), ',')"));
    // The words after the location are transpose 0 and count 4; the four floats come back in the
    // order they were sent.
    EXPECT_EQ("1,2,3,4", evalText("Array.prototype.join.call(gl.getUniform(P, L.m2), ',')"));
    // The location of u_arr names its first element, so of the four values sent this query answers
    // the first, 1.
    EXPECT_EQ("1", evalText("gl.getUniform(P, L.arr)"));
    // 0x8626 is the current value of a vertex attribute. Two components were sent, and GL fills
    // the missing third and fourth with 0 and 1.
    EXPECT_EQ("7,8,0,1", evalText("Array.prototype.join.call(gl.getVertexAttrib(3, 0x8626), ',')"));
    EXPECT_EQ("0", evalText("gl.getError()"));
}

// Checks the effect of a whole buffer on real pixels. It clears everything to green, then narrows
// the scissor box to 4 by 4 and clears to red, so the result depends on the commands running in
// order. Two opcodes carry a fraction, clearColor + 0.5 and clear + 0.9, and must still be read as
// the whole number below.
TEST_F(CommandBufferTest, CommandsDrawPixels) {
    eval("gl.bindFramebuffer(0x8D40, null);"
         "flush([OP.viewport, 0, 0, 16, 16,  OP.clearColor, 0, 1, 0, 1,  OP.clear, 16384,"
         "       OP.enable, 0x0C11,  OP.scissor, 0, 0, 4, 4,  OP.clearColor + 0.5, 1, 0, 0, 1,"
         "       OP.clear + 0.9, 16384,  OP.disable, 0x0C11]);"
         "var px = new Uint8Array(16 * 16 * 4); gl.readPixels(0, 0, 16, 16, 0x1908, 0x1401, px);");
    // The scissored corner is red, the rest green (565 colour: full channels).
    EXPECT_EQ("255,0,0,255", evalText("Array.prototype.slice.call(px, 0, 4).join(',')"));
    // Pixel (5, 5) starts at byte (5 * 16 + 5) * 4 = 340 of the 16 pixel wide image. It lies
    // outside the scissor box, which covers 0 to 3 on both axes, so it keeps the green of the
    // first clear.
    EXPECT_EQ("0,255,0,255", evalText("Array.prototype.slice.call(px, (5 * 16 + 5) * 4, (5 * 16 + 6) * 4).join(',')"));
}

// Most scripts begin with a valid clear, whose one recorded call shows that commands before the
// bad one keep their effect. Where another clear follows the bad command, the count of 1 shows
// that it did not run. The two direct calls with a word count larger than the array expect 0
// calls, as the count is refused before the first command.
TEST_F(CommandBufferTest, StopsAtTheFirstBadCommandAndKeepsWhatRan) {
    struct Case {
        const char* script;
        // The code gl.getError() must give after the flush. GL_NO_ERROR marks a case that runs to
        // its end, and then nothing may be printed either.
        GLenum error;
        size_t callsBefore; // GL calls the flush made before it stopped
    } cases[] = {
        // Operands beyond the word count: clearColor needs 4.
        {"flush([OP.clear, 16384, OP.clearColor, 1, 0], 5)", GL_INVALID_VALUE, 1},
        {"flush([OP.clear, 16384, OP.clearColor, 1, 0, 0, 1], 5)", GL_INVALID_VALUE, 1},
        // A vector count beyond the buffer, or negative.
        {"flush([OP.clear, 16384, OP.uniform1fv, 3, 4, 1, 2])", GL_INVALID_VALUE, 1},
        {"flush([OP.clear, 16384, OP.uniform1fv, 3, -1, 1, 2])", GL_INVALID_VALUE, 1},
        {"flush([OP.clear, 16384, OP.uniform1iv, 3, 9])", GL_INVALID_VALUE, 1},
        // vertexAttrib4fv with two floats: GL would read four.
        {"flush([OP.clear, 16384, OP.vertexAttrib4fv, 2, 2, 1, 2, OP.clear, 16384])", GL_INVALID_VALUE, 1},
        // A word count beyond the array executes nothing.
        {"gl._flushCommands(3, new Float32Array([OP.clear, 16384]), 0)", GL_INVALID_VALUE, 0},
        {"gl._flushCommands(1, null, 0)", GL_INVALID_VALUE, 0},
        // Opcodes that name nothing.
        {"flush([OP.clear, 16384, 12, OP.clear, 16384])", GL_INVALID_ENUM, 1},
        {"flush([OP.clear, 16384, 98])", GL_INVALID_ENUM, 1},
        {"flush([OP.clear, 16384, NaN, 0x84C0])", GL_NO_ERROR, 2}, // NaN reads as 0: activeTexture
        {"flush([OP.clear, 16384, OP.bindFramebuffer, 36161, 7, OP.clear, 16384])", GL_INVALID_ENUM, 1},
    };
    // The word count, not the array length, sets the limit. In the second case the array holds all
    // seven words of clear and clearColor, but the count of 5 leaves clearColor two of its four
    // operands, so it is refused just as if the words were absent. The last case shows that a
    // wrong bindFramebuffer target, 36161, also ends the flush.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        record();
        // The capture has to exist before the script runs, since the binding prints its error
        // during the flush.
        OutputCapture capture;
        eval(std::string(c.script) + ";");
        const auto calls = recorded();
        const std::string err = withoutLineNumbers(capture.err());
        EXPECT_EQ(c.callsBefore, calls.size()) << engine::gl::callsText();
        // The error is read from script, which also clears it, so the next case starts without
        // one.
        EXPECT_EQ(std::to_string(c.error), evalText("gl.getError()"));
        if (c.error != GL_NO_ERROR) {
            // A refused flush prints the same two lines whatever the reason; the kind of failure
            // shows only in the error code checked above. Line numbers are replaced by # so that
            // edits to the binding do not break the text.
            EXPECT_EQ(
                "jsb: ERROR: File engine/bindings/manual/jsb_opengl_manual: Line: #, Function: JSB_glFlushCommand\n"
                "[ERROR] Failed to invoke JSB_glFlushCommand, location: engine/bindings/manual/jsb_opengl_manual:#\n",
                err);
        } else {
            EXPECT_EQ("", err);
        }
    }
}

// Sends odd operands and compares the exact GL calls. Whole numbers standing in opcode position,
// such as 72 or 17, are opcodes written out: the expected calls show 72 as uniform2fv, 69 as
// uniform1i, 17 as clearStencil, 18 as colorMask and 4 as bindFramebuffer.
TEST_F(CommandBufferTest, OperandsConvertAsTheLayoutSays) {
    record();
    // The words form one flush, so each command must consume exactly its own operands. A wrong
    // length for one of them would make the next opcode be read from the wrong word and shift all
    // calls after it.
    eval("flush([OP.activeTexture, -5,  OP.clear + 0.7, 16384,  OP.renderbufferStorage, 36161, 34041, 64, 64,"
         "       OP.framebufferRenderbuffer, 36160, 33306, 36161, 9,"
         "       72, 3, 5, 1, 2, 3, 4, 5,  69, 3, 3e10,  17, -3e10,  18, 256, 257, 1.5, -1,  4, 36160, 0]);");
    auto calls = recorded();
    static const std::regex pointer("0x[0-9a-f]{6,}");
    for (auto& call : calls) call = std::regex_replace(call, pointer, "<ptr>");
    // Unsigned operands stop at 0, so -5 becomes 0; signed ones stop at the 32-bit limits, so 3e10
    // becomes 2147483647. Color mask values keep their low eight bits: 256, 257, 1.5 and -1 give
    // 0, 1, 1 and 255. The depth-stencil format 34041 becomes 35056, and the combined attachment
    // 33306 becomes two calls, for depth 36096 and stencil 36128. Five floats for uniform2fv make
    // two vectors, dropping the fifth. Frame buffer 0 becomes the host's own.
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

// Covers calls that end before a command is read. A count of 0 is accepted with an array,
// undefined or an empty ArrayBuffer, and the 12 in the first array, which names no opcode, raises
// nothing because it is not looked at. A missing or mistyped argument is reported as text alone.
TEST_F(CommandBufferTest, ArgumentsAndEmptyBuffers) {
    struct Case {
        const char* script;
        // The complete error output with line numbers replaced by #, or an empty string for a call
        // that is accepted.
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
        // Accepted and refused calls alike answer undefined to the script.
        EXPECT_EQ("undefined", evalText(c.script));
        EXPECT_TRUE(recorded().empty());
        EXPECT_EQ(c.err, withoutLineNumbers(capture.err()));
        // Unlike a bad command inside a buffer, a bad argument sets no GL error.
        EXPECT_EQ("0", evalText("gl.getError()"));
    }
}

// The word count is in floats whatever the type of the view. The Uint8Array below has 20 elements
// of one byte each, yet it is passed with a count of 5. A bare ArrayBuffer is accepted in the same
// place.
TEST_F(CommandBufferTest, ViewsAtAnyOffsetAndOfAnyTypeAreReadAsFloats) {
    // Five floats written one byte into an ArrayBuffer: the view is unaligned.
    eval("var bytes = new ArrayBuffer(1 + 5 * 4); var dv = new DataView(bytes);"
         "[OP.clearColor, 0, 0, 1, 1].forEach(function (f, i) { dv.setFloat32(1 + i * 4, f, true); });");
    // Recording starts after the script has built its bytes, and both flushes add to the same
    // list, which is compared as a whole.
    record();
    eval("gl._flushCommands(5, new Uint8Array(bytes, 1), 0);"
         "gl._flushCommands(2, new Float32Array([OP.clear, 16384]).buffer, 0);");
    const auto calls = recorded();
    EXPECT_EQ((std::vector<std::string>{"glClearColor(0, 0, 1, 1)", "glClear(16384)"}), calls);
}

// Checks which native records a delete command removes. The shader is attached to a program first,
// because GL then keeps it alive after the delete and a later query can still return its name.
TEST_F(CommandBufferTest, DeletesDropMapEntriesButKeepShaderScriptObjects) {
    eval("var p = gl.createProgram(); var s = gl.createShader(0x8B31); gl.attachShader(p, s);"
         "var t = gl.createTexture(); var f = gl.createFramebuffer();");
    // The names are read before the flush, since the deletes reset those held by the wrappers and
    // the map lookups below need the old ones.
    const uint32_t s = std::stoul(evalText("s._id")), t = std::stoul(evalText("t._id")),
                   f = std::stoul(evalText("f._id"));
    eval("flush([OP.deleteShader, s._id, OP.deleteTexture, t._id, OP.deleteFramebuffer, f._id]);");
    // A deleted shader loses its entry in the object map but keeps the one in the script object
    // map. That second entry is what lets getAttachedShaders answer with the same script object s
    // further down.
    EXPECT_EQ(0u, glShaderObjectMap().count(s));
    EXPECT_EQ(1u, shaderScriptObjectMap().count(s));
    EXPECT_EQ(0u, glTextureObjectMap().count(t));
    EXPECT_EQ(0u, glFramebufferObjectMap().count(f));
    // GL keeps the attached shader until it is detached; the query finds it.
    EXPECT_EQ("true", evalText("gl.getAttachedShaders(p)[0] === s"));
    // The wrappers' names are reset, so collecting them deletes nothing.
    OutputCapture capture;
    // Dropping the script references, collecting and draining the pool gives the texture and frame
    // buffer wrappers their chance to be destroyed while the output is captured. A "Destroy" line
    // would mean that a wrapper still held a name after its delete command.
    eval("t = null; f = null;");
    collectGarbage();
    drainAutoreleasePool();
    EXPECT_EQ(std::string::npos, capture.out().find("Destroy WebGLTexture")) << capture.out();
    EXPECT_EQ(std::string::npos, capture.out().find("Destroy WebGLFramebuffer")) << capture.out();
}

// B holds 12 floats, which is three vertices at a stride of 16 bytes, so a draw of 300 vertices
// would read far past its end. Unlike the failures that stop a flush, these two refusals drop a
// single command.
TEST_F(CommandBufferTest, RulesThatGuardMemoryHoldInsideTheBuffer) {
    // A draw past the bound buffer's vertices is skipped with the binding's
    // error, and the flush goes on; so does an unknown pixelStorei name.
    eval(
        "gl.bindBuffer(0x8892, B); gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0);");
    record();
    eval("flush([OP.drawArrays, 4, 0, 300, OP.pixelStorei, 0x0CF2, 5, OP.clear, 16384])");
    const auto calls = recorded();
    // calls.back() on an empty vector is undefined, so the test has to end here if nothing was
    // recorded.
    ASSERT_FALSE(calls.empty());
    // The clear stands last in the buffer, so finding it as the last call proves the flush went on
    // past both refused commands. The list may hold other calls, which is why the loop below looks
    // for the two unwanted names and does not compare the whole list.
    EXPECT_EQ("glClear(16384)", calls.back());
    EXPECT_EQ(std::to_string(GL_INVALID_ENUM), evalText("gl.getError()"));
    for (const auto& call : calls) {
        EXPECT_EQ(std::string::npos, call.find("glPixelStorei")) << call;
        EXPECT_EQ(std::string::npos, call.find("glDrawArrays")) << call;
    }
}

// Deletes are ignored for names the binding did not create. The words name the host's objects, a
// buffer made directly through GL and the number 4242, which this test does not create; the
// closing clear shows that the flush passes over all of them.
TEST_F(CommandBufferTest, DeletesReachOnlyObjectsTheBindingMade) {
    // The host's frame buffer and render buffers, and a buffer made outside
    // the binding, are names a command may hold but never deletes.
    GLuint foreignBuffer = 0;
    // Made through the GL dispatch and not through gl.createBuffer, so the binding has no record
    // of this name.
    engine::gl::GenBuffers(1, &foreignBuffer);
    // GenBuffers only reserves a name; the buffer object comes into being at its first bind.
    // Without this bind, IsBuffer below would answer false even though nothing had deleted it.
    engine::gl::BindBuffer(GL_ARRAY_BUFFER, foreignBuffer);
    engine::gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    const auto& host = testsupport::hostFramebuffer();
    const std::string words =
        "[OP.deleteFramebuffer, " + std::to_string(host.framebuffer()) + ", OP.deleteRenderbuffer, " +
        std::to_string(host.colorRenderbuffer()) + ", OP.deleteRenderbuffer, " +
        std::to_string(host.depthStencilRenderbuffer()) + ", OP.deleteBuffer, " + std::to_string(foreignBuffer) +
        ", OP.deleteTexture, 4242, OP.deleteProgram, 4242, OP.deleteShader, 4242, OP.clear, 16384]";
    record();
    eval("flush(" + words + ");");
    // The exact list shows that no delete call reached GL, and the error check after it that
    // skipping a foreign name is silent.
    EXPECT_EQ(std::vector<std::string>{"glClear(16384)"}, recorded());
    EXPECT_EQ("0", evalText("gl.getError()"));
    EXPECT_TRUE(engine::gl::IsFramebuffer(host.framebuffer()));
    EXPECT_TRUE(engine::gl::IsRenderbuffer(host.colorRenderbuffer()));
    EXPECT_TRUE(engine::gl::IsRenderbuffer(host.depthStencilRenderbuffer()));
    EXPECT_TRUE(engine::gl::IsBuffer(foreignBuffer));
    // The test owns this buffer and has to delete it itself, since the binding does not know it.
    engine::gl::DeleteBuffers(1, &foreignBuffer);

    // The binding's own objects still go.
    const GLuint mine = std::stoul(evalText("(globalThis.mine = gl.createFramebuffer())._id"));
    // As with the buffer, the name becomes a frame buffer object at its first bind. Binding null
    // afterwards puts the host's frame buffer back, so the object is not in use when it is
    // deleted.
    eval("gl.bindFramebuffer(0x8D40, mine); gl.bindFramebuffer(0x8D40, null);");
    // Without this check the final expectation could pass for an object that had never existed.
    ASSERT_TRUE(engine::gl::IsFramebuffer(mine));
    eval("flush([OP.deleteFramebuffer, mine._id]);");
    EXPECT_FALSE(engine::gl::IsFramebuffer(mine));
}
