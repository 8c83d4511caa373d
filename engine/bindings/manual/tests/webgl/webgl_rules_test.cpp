/*
 * Checks how the WebGL bindings treat bad and unusual arguments: what the script gets, what goes
 * to the error output, which code getError gives and which GL calls are made. Two tables drive
 * most of it, one pairing scripts with an outcome and one pairing scripts with GL calls. The rows
 * of a table run in order within one test and share GL state and script variables, so a row can
 * depend on those above it. Errors live in two places, pendingGLError for the bindings and GL's
 * own flags, and the first table's loop clears both before each row.
 */
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/platform/gl/GLDispatch.h"

#include <string>

using namespace webgltest;

namespace {

// How a call is turned down, which decides the text expected on the error output. Count and
// Convert mean the arguments never became usable values, and their rows expect error 0. Rule means
// a check in the binding refused the call, and those rows expect a nonzero code. None means no
// output, though GL itself may still raise an error, as gl.disable(0x0DE1) does.
enum class Report { None, Count, Convert, Rule };

// One script and everything observable about it. A new row has to fit the state that the rows
// before it leave behind.
struct RuleCase {
    const char* script;
    // Left empty in rows with Report::None, where expectedReport returns before using it.
    const char* binding; // the name in the report lines
    Report report;
    // A refused call mostly gives "undefined", but getUniformLocation gives "null" and
    // checkFramebufferStatus gives "0", so the value is spelled out per row.
    const char* result;      // String() of what the script gets
    unsigned error;          // what getError answers afterwards
    // Written exactly as it appears, including whether it ends in a newline; "Failed to get array
    // data" has none, so the report continues on the same line.
    const char* before = ""; // a converter's own message, written first
};

// Builds the complete error output for a row, to be compared as a whole, so an extra or missing
// line fails too. A # stands where the real output has a line number, which keeps the rows valid
// when the bindings' source shifts. For gl.finish(1) the text is the ERROR line naming
// JSB_glFinish, then "Invalid number of arguments", then the "Failed to invoke" line.
std::string expectedReport(const RuleCase& c) {
    if (c.report == Report::None) return "";
    const std::string file = "engine/bindings/manual/jsb_opengl_manual";
    std::string text = c.before;
    text += "jsb: ERROR: File " + file + ": Line: #, Function: " + c.binding + "\n";
    // Neither message ends in a newline, so "[ERROR]" follows it directly on the same line. A Rule
    // report has no message, and "[ERROR]" then starts a line of its own.
    if (c.report == Report::Count) text += "Invalid number of arguments";
    if (c.report == Report::Convert) text += "Error processing arguments";
    text += "[ERROR] Failed to invoke " + std::string(c.binding) + ", location: " + file + ":#\n";
    return text;
}

// Expected where an object that is not a typed array is passed as one: {} to bufferData and [] to
// readPixels.
const char* kTypedArrayMessage = "JSB_get_arraybufferview_dataptr: isn't a typed array!\n";

// Order matters: gl.enable(0x0C11) is what makes the later isEnabled answer true, and buf stays
// bound once a row binds it. Sizes sit on both sides of a limit. A 2 by 2 image of 4-byte pixels
// needs 16 bytes, so 15 is refused and 16 passes. A 3 by 2 image of 3-byte pixels at alignment 4
// has 9-byte rows padded to 12, so it needs 12 + 9 = 21 bytes and 18 is refused.
// gl.pixelStorei(null, 'x') expects Rule rather than Convert, so the bad name is what counts
// there, not the bad value.
const RuleCase kCases[] = {
    // Counts and conversions.
    {"gl.viewport(0, 0, 1, 1, 1)", "JSB_glViewport", Report::Count, "undefined", 0},
    {"gl.finish(1)", "JSB_glFinish", Report::Count, "undefined", 0},
    {"gl.getError(1)", "JSB_glGetError", Report::Count, "undefined", 0},
    {"gl.createTexture(1)", "JSB_glCreateTexture", Report::Count, "undefined", 0},
    {"gl.compressedTexSubImage2D(0x0DE1, 0, 0, 0, 4, 4, 0x83F0, 8)", "JSB_glCompressedTexSubImage2D", Report::Count,
     "undefined", 0},
    {"gl.clearColor(1, true, 0, 0)", "JSB_glClearColor", Report::Convert, "undefined", 0},
    {"gl.clearColor(1, NaN, 0, 0)", "JSB_glClearColor", Report::Convert, "undefined", 0},
    {"gl.colorMask('a', 0, 0, 0)", "JSB_glColorMask", Report::Convert, "undefined", 0},
    {"gl.enable('abc')", "JSB_glEnable", Report::Convert, "undefined", 0},
    {"gl.createShader('x')", "JSB_glCreateShader", Report::Convert, "undefined", 0},
    {"gl.bufferData(0x8892, true, 0x88E4)", "JSB_glBufferData", Report::Convert, "undefined", 0},
    {"gl.bufferData(0x8892, {}, 0x88E4)", "JSB_glBufferData", Report::Convert, "undefined", 0, kTypedArrayMessage},
    {"gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, [])", "JSB_glReadPixels", Report::Convert, "undefined", 0,
     kTypedArrayMessage},
    {"gl.isBuffer(5)", "JSB_glIsBuffer", Report::Convert, "undefined", 0},
    {"gl.getUniformLocation(5, 'x')", "JSB_glGetUniformLocation", Report::Convert, "null", 0},
    {"gl.uniform1f(null, 1)", "JSB_glUniform1f", Report::Convert, "undefined", 0},
    {"gl.uniform1fv(0, [])", "JSB_glUniform1fv", Report::Convert, "undefined", 0, "Failed to get array data"},
    {"gl.uniform1iv(0, new Int32Array(0))", "JSB_glUniform1iv", Report::Convert, "undefined", 0,
     "Failed to get typed array data"},
    {"gl.uniform2fv(0, 'ab')", "JSB_glUniform2fv", Report::Convert, "undefined", 0},
    // State-call rules.
    {"gl.enable(null)", "JSB_glEnable", Report::Rule, "undefined", 1280},
    {"gl.enable(0x0DE1)", "JSB_glEnable", Report::Rule, "undefined", 1280},
    {"gl.enable(0x0C11)", "", Report::None, "undefined", 0},
    {"gl.disable(0x0DE1)", "", Report::None, "undefined", 1280}, // GL's own error
    {"gl.isEnabled(0x0C11)", "", Report::None, "true", 0},
    {"gl.blendFunc(0x8001, 0x8004)", "JSB_glBlendFunc", Report::Rule, "undefined", 1282},
    {"gl.blendFunc(0x8003, 0x8001)", "JSB_glBlendFunc", Report::Rule, "undefined", 1282},
    {"gl.blendFuncSeparate(1, 0, 0x8001, 0x8003)", "", Report::None, "undefined", 0},
    {"gl.blendFuncSeparate(0x8002, 0x8003, 1, 0)", "JSB_glBlendFuncSeparate", Report::Rule, "undefined", 1282},
    {"gl.blendEquation(0x800A)", "", Report::None, "undefined", 0},
    {"gl.blendEquation(0x8007)", "JSB_glBlendEquation", Report::Rule, "undefined", 1280},
    {"gl.blendEquationSeparate(0x8006, 0x8008)", "JSB_glBlendEquationSeparate", Report::Rule, "undefined", 1280},
    {"gl.depthRange(1, 0)", "JSB_glDepthRangef", Report::Rule, "undefined", 1282},
    {"gl.depthRange(0.5, 0.5)", "", Report::None, "undefined", 0},
    {"gl.createShader(1)", "JSB_glCreateShader", Report::Rule, "undefined", 1280},
    // Buffers, textures, frame buffers, pixels.
    {"gl.bindFramebuffer(0x8D41, null)", "JSB_glBindFramebuffer", Report::Rule, "undefined", 1280},
    {"gl.bindTexture(0x806F, null)", "JSB_glBindTexture", Report::Rule, "undefined", 1280},
    {"gl.bufferData(0x0DE1, 4, 0x88E4)", "JSB_glBufferData", Report::Rule, "undefined", 1280},
    {"gl.bufferData(0x8892, 4, 0x88E1)", "JSB_glBufferData", Report::Rule, "undefined", 1280},
    {"gl.checkFramebufferStatus(0x8D41)", "JSB_glCheckFramebufferStatus", Report::Rule, "0", 1280},
    {"gl.checkFramebufferStatus(0x8D40)", "", Report::None, "36053", 0},
    {"gl.copyTexImage2D(0x0DE1, 0, 0x8058, 0, 0, 1, 1, 0)", "JSB_glCopyTexImage2D", Report::Rule, "undefined", 1280},
    {"gl.framebufferRenderbuffer(0x8D40, 0x8CE1, 0x8D41, null)", "JSB_glFramebufferRenderbuffer", Report::Rule,
     "undefined", 1280},
    {"gl.framebufferTexture2D(0x8D40, 0x821A, 0x0DE1, null, 0)", "JSB_glFramebufferTexture2D", Report::Rule,
     "undefined", 1280},
    {"gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, null, 1)", "JSB_glFramebufferTexture2D", Report::Rule,
     "undefined", 1281},
    {"gl.pixelStorei(0x9242, 1)", "JSB_glPixelStorei", Report::Rule, "undefined", 1280},
    {"gl.pixelStorei(undefined, 1)", "JSB_glPixelStorei", Report::Rule, "undefined", 1280},
    {"gl.pixelStorei(null, 'x')", "JSB_glPixelStorei", Report::Rule, "undefined", 1280},
    {"gl.texParameteri(0x0DE1, 0x8191, 1)", "JSB_glTexParameteri", Report::Rule, "undefined", 1280},
    {"gl.texParameterf(0x8513 + 1, 0x2800, 1)", "JSB_glTexParameterf", Report::Rule, "undefined", 1280},
    {"gl.texParameteri(0x0DE1, 0x2802, 0x2901)", "", Report::None, "undefined", 0},
    {"gl.readPixels(0, 0, 1, 1, 0x1909, 0x1401, new Uint8Array(4))", "JSB_glReadPixels", Report::Rule, "undefined",
     1280},
    {"gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1907, 0x1401, null, 0)", "JSB_glTexImage2D", Report::Rule,
     "undefined", 1282},
    {"gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1406, null, 0)", "JSB_glTexImage2D", Report::Rule,
     "undefined", 1280},
    {"gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, new Uint8Array(15), 0)", "JSB_glTexImage2D",
     Report::Rule, "undefined", 1282},
    {"gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, new Uint8Array(16), 0)", "", Report::None, "undefined",
     0},
    {"gl.texImage2D(0x0DE1, 0, 0x190A, 2, 2, 0, 0x190A, 0x1401, new Uint8Array(7), 0)", "JSB_glTexImage2D",
     Report::Rule, "undefined", 1282},
    {"gl.texImage2D(0x0DE1, 0, 0x1907, 2, 2, 0, 0x1907, 0x8363, new Uint8Array(8), 0)", "", Report::None, "undefined",
     0},
    {"gl.texImage2D(0x0DE1, 0, 0x1907, 2, 2, 0, 0x1907, 0x8363, new Uint8Array(7), 0)", "JSB_glTexImage2D",
     Report::Rule, "undefined", 1282},
    // Uniforms, attributes, draws.
    {"gl.uniformMatrix4fv(0, true, [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1])", "JSB_glUniformMatrix4fv", Report::Rule,
     "undefined", 1281},
    {"gl.uniformMatrix4fv(0, false, new Float32Array(15))", "JSB_glUniformMatrix4fv", Report::Rule, "undefined", 1281},
    {"gl.vertexAttribPointer(0, 3, 0x1406, false, 256, 0)", "JSB_glVertexAttribPointer", Report::Rule, "undefined",
     1281},
    {"gl.vertexAttribPointer(0, 3, 0x1406, false, -4, 0)", "JSB_glVertexAttribPointer", Report::Rule, "undefined",
     1281},
    {"gl.vertexAttribPointer(0, 3, 0x1406, false, 12, -4)", "JSB_glVertexAttribPointer", Report::Rule, "undefined",
     1281},
    {"gl.vertexAttribPointer(0, 3, 0x1406, false, 12, 2)", "JSB_glVertexAttribPointer", Report::Rule, "undefined",
     1282},
    {"gl.vertexAttribPointer(0, 3, 0x1403, false, 3, 0)", "JSB_glVertexAttribPointer", Report::Rule, "undefined", 1282},
    {"gl.vertexAttribPointer(0, 3, 0x1404, false, 12, 0)", "JSB_glVertexAttribPointer", Report::Rule, "undefined",
     1280},
    {"gl.bindBuffer(0x8892, buf), gl.vertexAttribPointer(0, 3, 0x1401, false, 3, 3)", "", Report::None, "undefined", 0},
    {"gl.bindBuffer(0x8892, buf), gl.vertexAttribPointer(16, 3, 0x1406, false, 12, 0)", "", Report::None, "undefined",
     0},
    {"gl.drawArrays(4, -1, 3)", "JSB_glDrawArrays", Report::Rule, "undefined", 1281},
    {"gl.drawArrays(4, 0, 3)", "JSB_glDrawArrays", Report::Rule, "undefined", 1282},
    {"gl.drawElements(4, 3, 0x1405, 0)", "JSB_glDrawElements", Report::Rule, "undefined", 1280},
    {"gl.drawElements(4, -3, 0x1403, 0)", "JSB_glDrawElements", Report::Rule, "undefined", 1281},
    {"gl.drawElements(4, 3, 0x1403, 1)", "JSB_glDrawElements", Report::Rule, "undefined", 1282},
    {"gl.drawElements(4, 3, 0x1403, 'x')", "JSB_glDrawElements", Report::Rule, "undefined", 1282},
    {"gl.getVertexAttribOffset(0, 0x8622)", "", Report::None, "undefined", 0},
    {"gl.isEnabled(0x0B90)", "", Report::None, "false", 0},
    // Never past the script's array.
    {"gl.readPixels(0, 0, 2, 2, 0x1908, 0x1401, new Uint8Array(15))", "JSB_glReadPixels", Report::Rule, "undefined",
     1282},
    {"gl.readPixels(0, 0, 2, 2, 0x1908, 0x1401, null)", "JSB_glReadPixels", Report::Rule, "undefined", 1282},
    {"gl.readPixels(0, 0, 3, 2, 0x1907, 0x1401, new Uint8Array(18))", "JSB_glReadPixels", Report::Rule, "undefined",
     1282},
    {"gl.readPixels(0, 0, 2, 2, 0x1908, 0x1406, new Uint8Array(16))", "JSB_glReadPixels", Report::Rule, "undefined",
     1282},
    {"gl.texImage2D(0x0DE1, 0, 0x1907, 3, 2, 0, 0x1907, 0x1401, new Uint8Array(18), 4)", "JSB_glTexImage2D",
     Report::Rule, "undefined", 1282},
    {"gl.texImage2D(0x0DE1, 0, 0x1907, 3, 2, 0, 0x1907, 0x1401, new Uint8Array(21), 4)", "", Report::None, "undefined",
     0},
    {"gl.texImage2D(0x0DE1, 0, 0x1908, 1, 2, 0, 0x1908, 0x8033, new Uint8Array(4), 0)", "JSB_glTexImage2D",
     Report::Rule, "undefined", 1282},
    {"gl.texSubImage2D(0x0DE1, 0, 0, 0, 2, 2, 0x1908, 0x1401, null, 0)", "JSB_glTexSubImage2D", Report::Rule,
     "undefined", 1282},
    {"gl.texSubImage2D(0x0DE1, 0, 0, 0, 2, 2, 0x1908, 0x1401, new Uint8Array(15), 0)", "JSB_glTexSubImage2D",
     Report::Rule, "undefined", 1282},
    {"gl.compressedTexSubImage2D(0x0DE1, 0, 0, 0, 4, 4, 0x83F0, 16, new Uint8Array(8))",
     "JSB_glCompressedTexSubImage2D", Report::Rule, "undefined", 1281},
    {"gl.vertexAttrib4fv(0, [1, 2, 3])", "JSB_glVertexAttrib4fv", Report::Rule, "undefined", 1281},
    {"gl.vertexAttrib3fv(0, new Float32Array(2))", "JSB_glVertexAttrib3fv", Report::Rule, "undefined", 1281},
    {"gl.vertexAttrib2fv(0, [1, 2])", "", Report::None, "undefined", 0},
};

} // namespace

// Runs each row of kCases from a clean error state and compares its result, error output and error
// code. For refused calls it also checks that GL was not changed on the way.
TEST_F(WebGLTest, ArgumentRulesAndErrorPaths) {
    // The rows use these globals: the texture rows work on the bound tex, and some attribute rows
    // bind buf themselves.
    eval("var tex = gl.createTexture(); gl.bindTexture(0x0DE1, tex); var buf = gl.createBuffer();");
    for (const RuleCase& c : kCases) {
        // All rows share one test, so the trace is what tells which script a failure belongs to.
        SCOPED_TRACE(c.script);
        // The bindings' code and GL's own are separate, and one left over from the previous row
        // would be read as this row's answer.
        pendingGLError = GL_NO_ERROR;
        // GL can hold more than one error flag and gives back one per call, so it is asked until
        // none is left.
        while (engine::gl::GetError() != GL_NO_ERROR) {
        }
        std::string result;
        std::string err;
        std::vector<std::string> calls;
        {
            // The inner scope ends the capture before the expectations run, so only the script's
            // own output is collected.
            OutputCapture capture;
            // Starts the call log just before the script, so the error clearing above is not part
            // of it.
            record();
            result = evalText(c.script);
            // Taken before getError is evaluated below, so that query does not count as one of the
            // script's calls.
            calls = recorded();
            err = capture.err();
        }
        EXPECT_EQ(c.result, result);
        // For rows with Report::None the expected text is empty, which makes this a check that an
        // accepted call prints nothing.
        EXPECT_EQ(expectedReport(c), withoutLineNumbers(err));
        // Also proves that the failure was stored where the script can find it, and that Count and
        // Convert failures stored nothing.
        EXPECT_EQ(std::to_string(c.error), evalText("gl.getError()"));
        // The prefix test accepts any call starting with "glGet", because a check may need to ask
        // GL for its current state before it can refuse. Accepted rows are skipped, since they are
        // meant to reach GL.
        if (c.report != Report::None) {
            // A failed call makes no GL call beyond the queries of its checks.
            for (const std::string& call : calls) EXPECT_EQ(0u, call.rfind("glGet", 0)) << call;
        }
    }
}

// Shows the order in which the two error stores are emptied, and that the bindings' store holds a
// single code.
TEST_F(WebGLTest, GetErrorDrainsTheBindingsCodeBeforeAskingGL) {
    // Keeps the reports of the calls refused on purpose out of the test's output.
    OutputCapture quiet;
    // Three failures give only two answers. enable(null) stores 1280 in the bindings,
    // depthRange(1, 0) replaces it with 1282, and disable raises GL's own 1280.
    eval("gl.enable(null); gl.depthRange(1, 0); gl.disable(0x0DE1);");
    // The bindings' code is answered first, although GL's error was raised last.
    EXPECT_EQ("1282", evalText("gl.getError()"));
    EXPECT_EQ("1280", evalText("gl.getError()")); // GL's own, kept until now
    EXPECT_EQ("0", evalText("gl.getError()"));
    // A refused getError leaves the code in place.
    eval("gl.enable(null); gl.getError(1);");
    // The extra argument fails the count check before any code is taken, and that failure stores
    // none of its own, so the 1280 of enable(null) is still there.
    EXPECT_EQ("1280", evalText("gl.getError()"));
}

// Checks the values that arrive at GL after conversion: which calls are made, in which order and
// with which arguments. Return values and error codes are not looked at here.
TEST_F(WebGLTest, ArgumentsReachGLAsTheirKindsSay) {
    eval("var rb = gl.createRenderbuffer(); var p = gl.createProgram(); var b = gl.createBuffer();"
         "gl.bindBuffer(0x8892, b);");
    // The GL names are picked at run time, so the expected calls are built from the objects' own
    // _id.
    const std::string rb = evalText("rb._id");
    const std::string p = evalText("p._id");
    struct CallCase {
        const char* script;
        // A prefix is enough because calls that take data end in a pointer, whose value cannot be
        // known beforehand. An empty list means the script must not reach GL at all.
        std::vector<std::string> calls; // each a prefix of the recorded call text
    };
    // A repeated pixelStorei or enableVertexAttribArray is sent once, so rows depend on the state
    // left above them. Array uniforms send whole elements only: 6 floats make one vec4, 1 float
    // makes no vec2, and 8 bytes make two ints. colorMask keeps the low 8 bits, so 256 becomes 0
    // and 257 becomes 1. For texImage2D the alignment follows the row size: 9 bytes give 1, 8 give
    // 8, 6 give 2 and 4 give 4. Each differs from the one before, so each is sent.
    const CallCase cases[] = {
        {"gl.colorMask(true, false, 256, 257)", {"glColorMask(1, 0, 0, 1)"}},
        {"gl.pixelStorei(0x0CF5, 2); gl.pixelStorei(0x0CF5, 2)", {"glPixelStorei(3317, 2)"}},
        {"gl.pixelStorei(0x9240, 1); gl.pixelStorei(0x9240, 0); gl.pixelStorei(0x9243, 1)", {}},
        {"gl.pixelStorei(0x0D05, 1)", {"glPixelStorei(3333, 1)"}},
        {"gl.enableVertexAttribArray(1); gl.enableVertexAttribArray(1); gl.enableVertexAttribArray(16)",
         {"glEnableVertexAttribArray(1)"}},
        {"gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, rb)",
         {"glFramebufferRenderbuffer(36160, 36096, 36161, " + rb + ")",
          "glFramebufferRenderbuffer(36160, 36128, 36161, " + rb + ")"}},
        {"gl.renderbufferStorage(0x8D41, 0x84F9, 64, 64)", {"glRenderbufferStorage(36161, 35056, 64, 64)"}},
        {"gl.bufferData(0x8892, 1024, 0x88E4)", {"glBufferData(34962, 1024, "}},
        {"gl.bufferData(0x8892, new Float32Array(4), 0x88E4)", {"glBufferData(34962, 16, "}},
        {"gl.bufferData(0x8892, null, 0x88E4)", {"glBufferData(34962, 0, "}},
        {"gl.bufferSubData(0x8892, 4, new Uint8Array(3))", {"glBufferSubData(34962, 4, 3, "}},
        {"gl.bindFramebuffer(0x8D40, null)", {"glBindFramebuffer(36160, " + std::to_string(defaultFramebufferName())}},
        {"gl.bindTexture(0x8513, null)", {"glBindTexture(34067, 0)"}},
        {"gl.useProgram(null)", {"glUseProgram(0)"}},
        {"gl.attachShader(p, null)", {"glAttachShader(" + p + ", 0)"}},
        {"gl.uniform4fv(0, new Float32Array(6))", {"glUniform4fv(0, 1, "}},
        {"gl.uniform2fv(0, [1])", {"glUniform2fv(0, 0, "}},
        {"gl.uniform1iv(0, new Uint8Array(8))", {"glUniform1iv(0, 2, "}},
        {"gl.uniformMatrix4fv(0, false, new Float32Array(32))", {"glUniformMatrix4fv(0, 2, 0, "}},
        {"gl.uniform3i(2, 1.9, -1.9, true)", {"glUniform3i(2, 1, -1, 1)"}},
        {"gl.vertexAttribPointer(0, 3, 0x1406, false, 12, 0)", {"glVertexAttribPointer(0, 3, 5126, 0, 12, "}},
        {"gl.texImage2D(0x0DE1, 0, 0x1907, 3, 1, 0, 0x1907, 0x1401, null, 0)",
         {"glPixelStorei(3317, 1)", "glTexImage2D(3553, 0, 6407, 3, 1, 0, 6407, 5121, "}},
        {"gl.texImage2D(0x0DE1, 0, 0x1908, 2, 1, 0, 0x1908, 0x1401, null, 0)",
         {"glPixelStorei(3317, 8)", "glTexImage2D("}},
        {"gl.texImage2D(0x0DE1, 0, 0x190A, 3, 1, 0, 0x190A, 0x1401, null, 0)",
         {"glPixelStorei(3317, 2)", "glTexImage2D("}},
        {"gl.texImage2D(0x0DE1, 0, 0x1906, 4, 1, 0, 0x1906, 0x1401, null, 0)",
         {"glPixelStorei(3317, 4)", "glTexImage2D("}},
        {"gl.compressedTexImage2D(0x0DE1, 0, 0x83F0, 4, 4, 0, new Uint8Array(8))",
         {"glCompressedTexImage2D(3553, 0, 33776, 4, 4, 0, 8, "}},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.script);
        // Starts a new log for each case, so calls of earlier scripts are not counted.
        record();
        eval(c.script);
        std::vector<std::string> calls;
        // Queries are dropped because the bindings may ask GL for state while checking; only calls
        // that act on GL are compared.
        for (const std::string& call : recorded()) {
            if (call.rfind("glGet", 0) != 0) calls.push_back(call);
        }
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // same i. The full log, queries included, is printed to show what was sent instead.
        ASSERT_EQ(c.calls.size(), calls.size()) << engine::gl::callsText();
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(0u, calls[i].rfind(c.calls[i], 0)) << calls[i];
    }
    // Some cases raise GL errors by themselves, such as setting a uniform with no program in use.
    // They are not checked here, so both stores are emptied to leave none behind.
    pendingGLError = GL_NO_ERROR;
    while (engine::gl::GetError() != GL_NO_ERROR) {
    }
}
