/*
 * Runs small WebGL scripts through the bindings and checks the pixels, logs and error codes that
 * come back. Each test first evaluates the shared script text, which supplies textureTarget,
 * pixels and the two shader sources. textureTarget leaves its texture and frame buffer bound, so
 * later uploads, draws and reads act on them without naming them. Script variables carry state
 * from one eval to the next within a test. Reading getError also clears the code it returns, so a
 * check covers the calls made since the previous one.
 */
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"

#include <string>

using namespace webgltest;

namespace {

// A texture of the given size as the colour attachment of a new frame buffer.
const char* kTextureTarget = R"(
function textureTarget(w, h) {
    var tex = gl.createTexture();
    gl.bindTexture(0x0DE1, tex);
    gl.texParameteri(0x0DE1, 0x2801, 0x2600);
    gl.texParameteri(0x0DE1, 0x2800, 0x2600);
    gl.texImage2D(0x0DE1, 0, 0x1908, w, h, 0, 0x1908, 0x1401, null, 0);
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(0x8D40, fb);
    gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 0);
    return { tex: tex, fb: fb, status: gl.checkFramebufferStatus(0x8D40) };
}
function pixels(w, h) {
    var out = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, 0x1908, 0x1401, out);
    return Array.prototype.join.call(out, ',');
}
var VS = 'attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }';
var FS = 'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }';
)";

} // namespace

TEST_F(WebGLTest, UploadsFlipAndPremultiplyTheScriptsArray) {
    eval(std::string(kCompileFunction) + kTextureTarget);
    // The frame buffer must be complete before pixels can be read through it. The texture stays
    // bound, so the upload below replaces the storage of this same texture.
    EXPECT_EQ("36053", evalText("(globalThis.target = textureTarget(1, 2)).status"));
    // Both switches go back to 0 in the same script, because they are lasting state and would also
    // alter the sub-image further down.
    eval("gl.pixelStorei(0x9240, 1); gl.pixelStorei(0x9241, 1);"
         "var px = new Uint8Array([200, 100, 50, 128,  10, 20, 30, 255]);"
         "gl.texImage2D(0x0DE1, 0, 0x1908, 1, 2, 0, 0x1908, 0x1401, px, 0);"
         "gl.pixelStorei(0x9240, 0); gl.pixelStorei(0x9241, 0);");
    // Rows B then A, A premultiplied by its alpha of 128: in the array and in GL.
    EXPECT_EQ("10,20,30,255,101,51,26,128", evalText("Array.prototype.join.call(px, ',')"));
    // Alpha 128 scales 200, 100 and 50 to 100.4, 50.2 and 25.1, and the expected bytes are the
    // next whole numbers up. Row B has alpha 255 and keeps its values.
    EXPECT_EQ("10,20,30,255,101,51,26,128", evalText("pixels(1, 2)"));

    // A sub-image without the switches lands as given.
    eval("gl.texSubImage2D(0x0DE1, 0, 0, 1, 1, 1, 0x1908, 0x1401, new Uint8Array([1, 2, 3, 4]), 0);");
    // The sub-image starts at y = 1, so only the second row changes. With premultiplying still on,
    // an alpha of 4 would have shrunk 1, 2, 3.
    EXPECT_EQ("10,20,30,255,1,2,3,4", evalText("pixels(1, 2)"));
    EXPECT_EQ("0", evalText("gl.getError()"));
}

// Uses a width of 3 so that a row is 12 bytes, which one alignment pads and the other does not.
// The last row is not padded, hence 16 + 12 bytes rather than 32.
TEST_F(WebGLTest, ReadPixelsFillsExactlyTheRowsGLPacks) {
    eval(std::string(kCompileFunction) + kTextureTarget);
    eval("textureTarget(3, 2); gl.viewport(0, 0, 3, 2); gl.clearColor(1, 0, 0, 1); gl.clear(0x4000);"
         "gl.pixelStorei(0x0D05, 8);");
    // Rows of 12 bytes pad to 16 under a pack alignment of 8: 28 bytes.
    eval("var padded = new Uint8Array(29); padded[28] = 77; gl.readPixels(0, 0, 3, 2, 0x1908, 0x1401, padded);");
    EXPECT_EQ("0", evalText("gl.getError()"));
    // Bytes 0 to 11 are the first row; byte 12 is padding and keeps the array's initial 0.
    EXPECT_EQ("255,0,0,255,255,0,0,255,255,0,0,255,0", evalText("Array.prototype.slice.call(padded, 0, 13).join(',')"));
    // The second row starts at 16, so its third pixel is at 24 to 27. The 77 at index 28 shows
    // that nothing was written past the last row.
    EXPECT_EQ("255,0,0,255,77", evalText("Array.prototype.slice.call(padded, 24, 29).join(',')"));
    // One byte short: refused, the array untouched.
    eval("var shortRows = new Uint8Array(27); gl.readPixels(0, 0, 3, 2, 0x1908, 0x1401, shortRows);");
    EXPECT_EQ("1282", evalText("gl.getError()"));
    // A new typed array holds zeros and a red pixel does not, so a sum of 0 means no byte was
    // written.
    EXPECT_EQ("0", evalText("shortRows.reduce(function(a, b) { return a + b; }, 0)"));
    // Tight rows fit a tight array with an alignment of 4.
    eval(
        "gl.pixelStorei(0x0D05, 4); var tight = new Uint8Array(24); gl.readPixels(0, 0, 3, 2, 0x1908, 0x1401, tight);");
    EXPECT_EQ("0", evalText("gl.getError()"));
    // The first and last bytes are the red of the first pixel and the alpha of the last, so the
    // whole array was covered.
    EXPECT_EQ("255,255", evalText("[tight[0], tight[23]].join(',')"));
}

TEST_F(WebGLTest, CompileAndLinkErrorsLeaveTheirLogs) {
    eval(std::string(kCompileFunction) + kTextureTarget);
    eval("var vs = compile(0x8B31, VS);"
         "var bad = compile(0x8B30, 'precision mediump float; void main() { gl_FragColor = missingColour; }');"
         "var p = gl.createProgram(); gl.attachShader(p, vs); gl.attachShader(p, bad); gl.linkProgram(p);");
    EXPECT_EQ("true", evalText("glt.status(vs)"));
    EXPECT_EQ("false", evalText("glt.status(bad)"));
    // Only the identifier is looked for, since the wording around it is the GL driver's own.
    EXPECT_NE(std::string::npos, evalText("glt.shaderLog(bad)").find("missingColour"));
    EXPECT_EQ("false", evalText("glt.status(p)"));
    EXPECT_NE("", evalText("glt.programLog(p)"));
    // A failed compile or link does not invalidate the objects; they can still be queried,
    // detached and deleted.
    EXPECT_EQ("true", evalText("gl.isProgram(p) && gl.isShader(bad)"));
    eval("gl.detachShader(p, bad); gl.deleteShader(bad); gl.validateProgram(p); gl.releaseShaderCompiler();");
    // Failed compiles and links show up in the status and the log, not as a GL error.
    EXPECT_EQ("0", evalText("gl.getError()"));
}

TEST_F(WebGLTest, DrawsArraysAndElementsIntoATextureFramebuffer) {
    eval(std::string(kCompileFunction) + kTextureTarget);
    // The six vertices form two triangles that cover the whole viewport. The attribute location is
    // bound before linkProgram because it takes effect only at link time.
    eval("var target = textureTarget(4, 4); gl.viewport(0, 0, 4, 4); gl.clearColor(0, 0, 0, 1); gl.clear(0x4000);"
         "var p = gl.createProgram(); gl.attachShader(p, compile(0x8B31, VS));"
         "gl.attachShader(p, compile(0x8B30, FS)); gl.bindAttribLocation(p, 0, 'a_pos'); gl.linkProgram(p);"
         "var vb = gl.createBuffer(); gl.bindBuffer(0x8892, vb);"
         "gl.bufferData(0x8892, new Float32Array([-1,-1, 1,-1, -1,1, -1,1, 1,-1, 1,1]), 0x88E4);"
         "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, 0x1406, false, 8, 0);");
    EXPECT_EQ("true", evalText("glt.status(p)"));
    EXPECT_EQ("0", evalText("gl.getAttribLocation(p, 'a_pos')"));
    EXPECT_EQ("-1", evalText("gl.getAttribLocation(p, 'missing')"));
    EXPECT_EQ("null", evalText("gl.getUniformLocation(p, 'missing')"));
    // Without a current program nothing is drawn.
    eval("gl.drawArrays(4, 0, 6);");
    EXPECT_EQ("1282", evalText("gl.getError()"));

    // useProgram comes first because uniform4f writes to the program in use.
    eval("gl.useProgram(p); var loc = gl.getUniformLocation(p, 'u_color'); gl.uniform4f(loc, 1, 0, 0, 1);"
         "gl.drawArrays(4, 0, 6);");
    EXPECT_EQ("0", evalText("gl.getError()"));
    std::string red;
    for (int i = 0; i < 16; ++i) red += std::string(i ? "," : "") + "255,0,0,255";
    EXPECT_EQ(red, evalText("pixels(4, 4)"));
    // 8 bytes a vertex on a 48-byte buffer: vertices 1 to 6 need 56.
    eval("gl.drawArrays(4, 1, 6);");
    EXPECT_EQ("1282", evalText("gl.getError()"));
    // A count of 0 reads no vertex, so a start far past the buffer is accepted.
    eval("gl.drawArrays(4, 1000, 0);");
    EXPECT_EQ("0", evalText("gl.getError()"));

    eval("gl.drawElements(4, 6, 0x1403, 0);");
    EXPECT_EQ("1282", evalText("gl.getError()")); // no element buffer
    // Green replaces the earlier red, which proves that both the array form of the uniform and the
    // indexed draw took effect. A null offset counts as 0.
    eval("var ib = gl.createBuffer(); gl.bindBuffer(0x8893, ib);"
         "gl.bufferData(0x8893, new Uint16Array([0, 1, 2, 3, 4, 5]), 0x88E4);"
         "gl.uniform4fv(loc, new Float32Array([0, 1, 0, 1])); gl.drawElements(4, 6, 0x1403, null);");
    EXPECT_EQ("0", evalText("gl.getError()"));
    std::string green;
    for (int i = 0; i < 16; ++i) green += std::string(i ? "," : "") + "0,255,0,255";
    EXPECT_EQ(green, evalText("pixels(4, 4)"));
    // Six 2-byte indices from offset 2 end at byte 14, past the 12-byte buffer.
    eval("gl.drawElements(4, 6, 0x1403, 2);");
    EXPECT_EQ("1282", evalText("gl.getError()"));
    // Three indices from offset 6 end exactly at byte 12, which is still allowed.
    eval("gl.drawElements(4, 0, 0x1403, 100); gl.drawElements(4, 3, 0x1403, 6);");
    EXPECT_EQ("0", evalText("gl.getError()"));

    // Back to the default frame buffer.
    eval("gl.bindFramebuffer(0x8D40, null); gl.deleteFramebuffer(target.fb);");
    // The default is bound before target.fb is deleted, since deleting a bound frame buffer makes
    // GL fall back to name 0 whatever the default is.
    EXPECT_EQ(std::to_string(hostFramebufferName()), std::to_string(defaultFramebufferName()));
    EXPECT_EQ("0", evalText("gl.getError()"));
}
