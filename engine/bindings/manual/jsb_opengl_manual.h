/*
 * Generates the script side of the GL binding from one macro list, expanding it again with four
 * row macros wherever declarations, opcodes or the opcode count are needed. A script call enters
 * through the callback that JSB_register_opengl took from JSB_glFunctions and defined on "__gl";
 * the row's kinds, check and call then settle how its arguments are read, judged and passed on. A
 * COMMAND row can also be reached by its opcode through the command buffer, ending in the same
 * call. Registration asks GL for its limits and its bound frame buffer, so a GL context must be
 * current by then.
 */
#pragma once

// The WebGL-style GL binding: the functions of the script object "__gl".
// Every function is one row of JSB_GL_FUNCTIONS; the same list gives the
// bindings, their declarations, the table that registration walks, and the
// command buffer's opcodes with the rule each command follows.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_conversions_gl.h"
#include "engine/platform/gl/GLDispatch.h"

#include <cstddef>
#include <cstdint>

// The binding's own error code, returned and cleared by "getError" before GL
// is asked.
extern GLenum pendingGLError;

// Sets the unpack alignment that fits rows of width pixels of format.
void JSB_set_unpack_alignment(GLsizei width, GLenum format);

// ROW(script name, binding after "JSB_gl", (argument kinds), check, call)
// QUERY(script name, binding after "JSB_gl", reports, (argument kinds), check, call):
// a row whose reports leave an answer of their own (see GLReports).
// COMMAND(script name, binding after "JSB_gl", opcode, command rule, (argument kinds), check, call)
// CUSTOM(script name, binding after "JSB_gl"): a body of its own.
// In the order the registration defines them. A COMMAND row is also a command
// of the GL command buffer: its operands are its argument kinds read from the
// buffer (see the kinds' Operand) and it makes the same call. Its command rule
// says what a command does with the row's check: Ignore it (GL judges the
// values), Skip the call and record the error as the script call would, or
// Stop the flush.
// clang-format off
#define JSB_GL_FUNCTIONS(ROW, QUERY, COMMAND, CUSTOM) \
    ROW(getSupportedExtensions, GetSupportedExtensions, (), none, supportedExtensions) \
    COMMAND(activeTexture, ActiveTexture, 0, Ignore, (UInt), none, GLStateCache::activeTexture) \
    COMMAND(attachShader, AttachShader, 1, Ignore, (Obj<WebGLProgram>, Obj<WebGLShader>), none, gl::AttachShader) \
    ROW(bindAttribLocation, BindAttribLocation, (Obj<WebGLProgram>, UInt, Str), none, gl::BindAttribLocation) \
    COMMAND(bindBuffer, BindBuffer, 3, Ignore, (UInt, Obj<WebGLBuffer>), none, GLStateCache::bindBuffer) \
    COMMAND(bindFramebuffer, BindFramebuffer, 4, Stop, (UInt, FramebufferObj), framebufferTargetRule, GLStateCache::bindFramebuffer) \
    COMMAND(bindRenderbuffer, BindRenderbuffer, 5, Ignore, (UInt, Obj<WebGLRenderbuffer>), none, gl::BindRenderbuffer) \
    COMMAND(bindTexture, BindTexture, 6, Ignore, (UInt, Obj<WebGLTexture>), textureTargetRule, GLStateCache::bindTexture) \
    COMMAND(blendColor, BlendColor, 7, Ignore, (Float, Float, Float, Float), none, gl::BlendColor) \
    COMMAND(blendEquation, BlendEquation, 8, Ignore, (UInt), blendEquationRule, gl::BlendEquation) \
    COMMAND(blendEquationSeparate, BlendEquationSeparate, 9, Ignore, (UInt, UInt), blendEquationRule, gl::BlendEquationSeparate) \
    COMMAND(blendFunc, BlendFunc, 10, Ignore, (UInt, UInt), constantFactorRule, gl::BlendFunc) \
    COMMAND(blendFuncSeparate, BlendFuncSeparate, 11, Ignore, (UInt, UInt, UInt, UInt), constantFactorRule, gl::BlendFuncSeparate) \
    ROW(bufferData, BufferData, (UInt, BufferSource, UInt), bufferDataRule, bufferData) \
    ROW(bufferSubData, BufferSubData, (UInt, Int, View), none, bufferSubData) \
    QUERY(checkFramebufferStatus, CheckFramebufferStatus, ZeroWhenRefused, (UInt), framebufferTargetRule, checkFramebufferStatus) \
    COMMAND(clear, Clear, 14, Ignore, (UInt), none, gl::Clear) \
    COMMAND(clearColor, ClearColor, 15, Ignore, (Float, Float, Float, Float), none, gl::ClearColor) \
    COMMAND(clearDepth, ClearDepthf, 16, Ignore, (Float), none, gl::ClearDepthf) \
    COMMAND(clearStencil, ClearStencil, 17, Ignore, (Int), none, gl::ClearStencil) \
    COMMAND(colorMask, ColorMask, 18, Ignore, (Flag, Flag, Flag, Flag), none, gl::ColorMask) \
    COMMAND(compileShader, CompileShader, 20, Ignore, (Obj<WebGLShader>), none, gl::CompileShader) \
    ROW(compressedTexImage2D, CompressedTexImage2D, (UInt, Int, UInt, Int, Int, Int, View), none, compressedTexImage2D) \
    ROW(compressedTexSubImage2D, CompressedTexSubImage2D, (UInt, Int, Int, Int, Int, Int, UInt, Int, View), compressedSizeRule, compressedTexSubImage2D) \
    COMMAND(copyTexImage2D, CopyTexImage2D, 23, Ignore, (UInt, Int, UInt, Int, Int, Int, Int, Int), copyFormatRule, gl::CopyTexImage2D) \
    COMMAND(copyTexSubImage2D, CopyTexSubImage2D, 24, Ignore, (UInt, Int, Int, Int, Int, Int, Int, Int), none, gl::CopyTexSubImage2D) \
    ROW(createProgram, CreateProgram, (), none, create<WebGLProgram>) \
    ROW(createShader, CreateShader, (UInt), shaderTypeRule, createShader) \
    COMMAND(cullFace, CullFace, 25, Ignore, (UInt), none, gl::CullFace) \
    COMMAND(deleteBuffer, DeleteBuffer, 26, Ignore, (Wrapper<WebGLBuffer>), none, deleteObject<WebGLBuffer>) \
    COMMAND(deleteFramebuffer, DeleteFramebuffer, 27, Ignore, (Wrapper<WebGLFramebuffer>), none, deleteObject<WebGLFramebuffer>) \
    COMMAND(deleteProgram, DeleteProgram, 28, Ignore, (Wrapper<WebGLProgram>), none, deleteObject<WebGLProgram>) \
    COMMAND(deleteRenderbuffer, DeleteRenderbuffer, 29, Ignore, (Wrapper<WebGLRenderbuffer>), none, deleteObject<WebGLRenderbuffer>) \
    COMMAND(deleteShader, DeleteShader, 30, Ignore, (Wrapper<WebGLShader>), none, deleteObject<WebGLShader>) \
    COMMAND(deleteTexture, DeleteTextures, 31, Ignore, (Wrapper<WebGLTexture>), none, deleteObject<WebGLTexture>) \
    COMMAND(depthFunc, DepthFunc, 32, Ignore, (UInt), none, gl::DepthFunc) \
    COMMAND(depthMask, DepthMask, 33, Ignore, (Flag), none, gl::DepthMask) \
    COMMAND(depthRange, DepthRangef, 34, Ignore, (Float, Float), depthRangeRule, gl::DepthRangef) \
    COMMAND(detachShader, DetachShader, 35, Ignore, (Obj<WebGLProgram>, Obj<WebGLShader>), none, gl::DetachShader) \
    COMMAND(disable, Disable, 36, Ignore, (UInt), none, gl::Disable) \
    COMMAND(disableVertexAttribArray, DisableVertexAttribArray, 37, Ignore, (UInt), none, GLStateCache::disableVertexAttribArray) \
    COMMAND(drawArrays, DrawArrays, 38, Skip, (UInt, Int, Int), drawArraysRule, gl::DrawArrays) \
    COMMAND(drawElements, DrawElements, 39, Skip, (UInt, Int, UInt, IndexOffset), drawElementsRule, drawElements) \
    COMMAND(enable, Enable, 40, Ignore, (Enum), capabilityRule, gl::Enable) \
    COMMAND(enableVertexAttribArray, EnableVertexAttribArray, 41, Ignore, (UInt), none, GLStateCache::enableVertexAttribArray) \
    COMMAND(finish, Finish, 42, Ignore, (), none, gl::Finish) \
    COMMAND(flush, Flush, 43, Ignore, (), none, gl::Flush) \
    COMMAND(framebufferRenderbuffer, FramebufferRenderbuffer, 44, Ignore, (UInt, UInt, UInt, Obj<WebGLRenderbuffer>), renderbufferAttachmentRule, framebufferRenderbuffer) \
    COMMAND(framebufferTexture2D, FramebufferTexture2D, 45, Ignore, (UInt, UInt, UInt, Obj<WebGLTexture>, Int), textureAttachmentRule, framebufferTexture2D) \
    COMMAND(frontFace, FrontFace, 46, Ignore, (UInt), none, gl::FrontFace) \
    ROW(createBuffer, CreateBuffer, (), none, create<WebGLBuffer>) \
    ROW(createFramebuffer, CreateFramebuffer, (), none, create<WebGLFramebuffer>) \
    ROW(createRenderbuffer, CreateRenderbuffer, (), none, create<WebGLRenderbuffer>) \
    ROW(createTexture, CreateTexture, (), none, create<WebGLTexture>) \
    COMMAND(generateMipmap, GenerateMipmap, 47, Ignore, (UInt), none, gl::GenerateMipmap) \
    QUERY(getActiveAttrib, GetActiveAttrib, NullAnswer, (Obj<WebGLProgram>, Int), activeIndexRule, activeInfo<false>) \
    QUERY(getActiveUniform, GetActiveUniform, NullAnswer, (Obj<WebGLProgram>, Int), activeIndexRule, activeInfo<true>) \
    QUERY(getAttachedShaders, GetAttachedShaders, NullAnswer, (Wrapper<WebGLProgram>), none, attachedShaders) \
    ROW(getAttribLocation, GetAttribLocation, (Obj<WebGLProgram>, Str), none, gl::GetAttribLocation) \
    ROW(getError, GetError, (), none, takeError) \
    QUERY(getProgramInfoLog, GetProgramInfoLog, NullAnswer, (Obj<WebGLProgram>), none, programInfoLog) \
    QUERY(getProgramParameter, GetProgramParameter, NullAnswer, (Required<Obj<WebGLProgram>>, UInt), none, programParameter) \
    QUERY(getShaderInfoLog, GetShaderInfoLog, NullAnswer, (Obj<WebGLShader>), none, shaderInfoLog) \
    QUERY(getShaderSource, GetShaderSource, NullAnswer, (Obj<WebGLShader>), none, shaderSourceText) \
    QUERY(getShaderParameter, GetShaderParameter, NullAnswer, (Required<Obj<WebGLShader>>, UInt), none, shaderParameter) \
    QUERY(getTexParameter, GetTexParameterfv, NamedReports, (UInt, UInt), texParameterRule, texParameter) \
    QUERY(getFramebufferAttachmentParameter, GetFramebufferAttachmentParameter, GLReports, (UInt, UInt, UInt), framebufferAttachmentParameterRule, framebufferAttachmentParameter) \
    QUERY(getUniformLocation, GetUniformLocation, NullOnceCounted, (Obj<WebGLProgram>, Str), none, uniformLocation) \
    QUERY(getUniform, GetUniformfv, UniformTypeReports, (Required<Obj<WebGLProgram>>, Required<UInt>), none, uniformValue) \
    COMMAND(hint, Hint, 48, Ignore, (UInt, UInt), none, gl::Hint) \
    ROW(isBuffer, IsBuffer, (Wrapper<WebGLObject>), none, isKind<WebGLBuffer>) \
    ROW(isEnabled, IsEnabled, (UInt), none, gl::IsEnabled) \
    ROW(isFramebuffer, IsFramebuffer, (Wrapper<WebGLObject>), none, isKind<WebGLFramebuffer>) \
    ROW(isProgram, IsProgram, (Wrapper<WebGLObject>), none, isKind<WebGLProgram>) \
    ROW(isRenderbuffer, IsRenderbuffer, (Wrapper<WebGLObject>), none, isKind<WebGLRenderbuffer>) \
    ROW(isShader, IsShader, (Wrapper<WebGLObject>), none, isKind<WebGLShader>) \
    ROW(isTexture, IsTexture, (Wrapper<WebGLObject>), none, isKind<WebGLTexture>) \
    COMMAND(lineWidth, LineWidth, 49, Ignore, (Float), none, gl::LineWidth) \
    COMMAND(linkProgram, LinkProgram, 50, Ignore, (Obj<WebGLProgram>), none, gl::LinkProgram) \
    COMMAND(pixelStorei, PixelStorei, 51, Skip, (Enum, Int), pixelStoreRule, GLStateCache::pixelStorei) \
    COMMAND(polygonOffset, PolygonOffset, 52, Ignore, (Float, Float), none, gl::PolygonOffset) \
    ROW(readPixels, ReadPixels, (Int, Int, Int, Int, UInt, UInt, View), readPixelsRule, readPixels) \
    ROW(releaseShaderCompiler, ReleaseShaderCompiler, (), none, gl::ReleaseShaderCompiler) \
    COMMAND(renderbufferStorage, RenderbufferStorage, 53, Ignore, (UInt, UInt, Int, Int), none, renderbufferStorage) \
    COMMAND(sampleCoverage, SampleCoverage, 54, Ignore, (Float, Flag), none, gl::SampleCoverage) \
    COMMAND(scissor, Scissor, 55, Ignore, (Int, Int, Int, Int), none, GLStateCache::setScissor) \
    ROW(shaderSource, ShaderSource, (Obj<WebGLShader>, Str), none, shaderSource) \
    COMMAND(stencilFunc, StencilFunc, 57, Ignore, (UInt, Int, UInt), none, gl::StencilFunc) \
    COMMAND(stencilFuncSeparate, StencilFuncSeparate, 58, Ignore, (UInt, UInt, Int, UInt), none, gl::StencilFuncSeparate) \
    COMMAND(stencilMask, StencilMask, 59, Ignore, (UInt), none, gl::StencilMask) \
    COMMAND(stencilMaskSeparate, StencilMaskSeparate, 60, Ignore, (UInt, UInt), none, gl::StencilMaskSeparate) \
    COMMAND(stencilOp, StencilOp, 61, Ignore, (UInt, UInt, UInt), none, gl::StencilOp) \
    COMMAND(stencilOpSeparate, StencilOpSeparate, 62, Ignore, (UInt, UInt, UInt, UInt), none, gl::StencilOpSeparate) \
    ROW(texImage2D, TexImage2D, (UInt, Int, Int, Int, Int, Int, UInt, UInt, View, UInt), texImageRule, texImage2D) \
    COMMAND(texParameterf, TexParameterf, 64, Ignore, (UInt, UInt, Float), texParameterRule, gl::TexParameterf) \
    COMMAND(texParameteri, TexParameteri, 65, Ignore, (UInt, UInt, Int), texParameterRule, gl::TexParameteri) \
    ROW(texSubImage2D, TexSubImage2D, (UInt, Int, Int, Int, Int, Int, UInt, UInt, View, UInt), texSubImageRule, texSubImage2D) \
    COMMAND(uniform1f, Uniform1f, 67, Ignore, (Int, Float), none, gl::Uniform1f) \
    COMMAND(uniform1fv, Uniform1fv, 68, Ignore, (Int, FloatArray), none, uniformfv<1>) \
    COMMAND(uniform1i, Uniform1i, 69, Ignore, (Int, Int), none, gl::Uniform1i) \
    COMMAND(uniform1iv, Uniform1iv, 70, Ignore, (Int, IntArray), none, uniformiv<1>) \
    COMMAND(uniform2f, Uniform2f, 71, Ignore, (Int, Float, Float), none, gl::Uniform2f) \
    COMMAND(uniform2fv, Uniform2fv, 72, Ignore, (Int, FloatArray), none, uniformfv<2>) \
    COMMAND(uniform2i, Uniform2i, 73, Ignore, (Int, Int, Int), none, gl::Uniform2i) \
    COMMAND(uniform2iv, Uniform2iv, 74, Ignore, (Int, IntArray), none, uniformiv<2>) \
    COMMAND(uniform3f, Uniform3f, 75, Ignore, (Int, Float, Float, Float), none, gl::Uniform3f) \
    COMMAND(uniform3fv, Uniform3fv, 76, Ignore, (Int, FloatArray), none, uniformfv<3>) \
    COMMAND(uniform3i, Uniform3i, 77, Ignore, (Int, Int, Int, Int), none, gl::Uniform3i) \
    COMMAND(uniform3iv, Uniform3iv, 78, Ignore, (Int, IntArray), none, uniformiv<3>) \
    COMMAND(uniform4f, Uniform4f, 79, Ignore, (Int, Float, Float, Float, Float), none, gl::Uniform4f) \
    COMMAND(uniform4fv, Uniform4fv, 80, Ignore, (Int, FloatArray), none, uniformfv<4>) \
    COMMAND(uniform4i, Uniform4i, 81, Ignore, (Int, Int, Int, Int, Int), none, gl::Uniform4i) \
    COMMAND(uniform4iv, Uniform4iv, 82, Ignore, (Int, IntArray), none, uniformiv<4>) \
    COMMAND(uniformMatrix2fv, UniformMatrix2fv, 83, Ignore, (Int, Flag, FloatArray), matrixRule<2>, uniformMatrixfv<2>) \
    COMMAND(uniformMatrix3fv, UniformMatrix3fv, 84, Ignore, (Int, Flag, FloatArray), matrixRule<3>, uniformMatrixfv<3>) \
    COMMAND(uniformMatrix4fv, UniformMatrix4fv, 85, Ignore, (Int, Flag, FloatArray), matrixRule<4>, uniformMatrixfv<4>) \
    COMMAND(useProgram, UseProgram, 86, Ignore, (Obj<WebGLProgram>), none, gl::UseProgram) \
    COMMAND(validateProgram, ValidateProgram, 87, Ignore, (Obj<WebGLProgram>), none, gl::ValidateProgram) \
    COMMAND(vertexAttrib1f, VertexAttrib1f, 88, Ignore, (UInt, Float), none, gl::VertexAttrib1f) \
    COMMAND(vertexAttrib1fv, VertexAttrib1fv, 92, Stop, (AttribIndex, FloatArray), attribVectorRule<1>, vertexAttribfv<1>) \
    COMMAND(vertexAttrib2f, VertexAttrib2f, 89, Ignore, (UInt, Float, Float), none, gl::VertexAttrib2f) \
    COMMAND(vertexAttrib2fv, VertexAttrib2fv, 93, Stop, (AttribIndex, FloatArray), attribVectorRule<2>, vertexAttribfv<2>) \
    COMMAND(vertexAttrib3f, VertexAttrib3f, 90, Ignore, (UInt, Float, Float, Float), none, gl::VertexAttrib3f) \
    COMMAND(vertexAttrib3fv, VertexAttrib3fv, 94, Stop, (AttribIndex, FloatArray), attribVectorRule<3>, vertexAttribfv<3>) \
    COMMAND(vertexAttrib4f, VertexAttrib4f, 91, Ignore, (UInt, Float, Float, Float, Float), none, gl::VertexAttrib4f) \
    COMMAND(vertexAttrib4fv, VertexAttrib4fv, 95, Stop, (AttribIndex, FloatArray), attribVectorRule<4>, vertexAttribfv<4>) \
    COMMAND(vertexAttribPointer, VertexAttribPointer, 96, Ignore, (UInt, Int, UInt, Flag, Int, ByteOffset), attribPointerRule, vertexAttribPointer) \
    ROW(getVertexAttrib, GetVertexAttrib, (UInt, UInt), none, getVertexAttrib) \
    ROW(getVertexAttribOffset, GetVertexAttribOffset, (UInt, UInt), none, getVertexAttribOffset) \
    COMMAND(viewport, Viewport, 97, Ignore, (Int, Int, Int, Int), none, GLStateCache::setViewport) \
    CUSTOM(getParameter, GetParameter) \
    CUSTOM(getShaderPrecisionFormat, GetShaderPrecisionFormat) \
    ROW(getBufferParameter, GetBufferParameter, (UInt, Int), none, getBufferParameter) \
    ROW(getRenderbufferParameter, GetRenderbufferParameter, (UInt, Int), none, getRenderbufferParameter) \
    CUSTOM(_flushCommands, FlushCommand)
// clang-format on

#define JSB_GL_DECLARE_ROW(script, binding, kinds, check, call) SE_DECLARE_FUNC(JSB_gl##binding);
// The reports column is dropped here, as are the kinds, check and call, since a declaration needs
// the binding name alone. The parameter must still be listed: the preprocessor matches a row's
// arguments by count, and a QUERY row passes six where a ROW passes five.
#define JSB_GL_DECLARE_QUERY(script, binding, reports, kinds, check, call) SE_DECLARE_FUNC(JSB_gl##binding);
// The name is pasted from the binding column and not from the script name, and the two can differ:
// the row for clearDepth declares JSB_glClearDepthf, the one for deleteTexture
// JSB_glDeleteTextures. The .cpp pastes the same prefix and column when it defines the functions
// and fills the table, so a new prefix has to be changed in all these places together.
#define JSB_GL_DECLARE_COMMAND(script, binding, opcode, rule, kinds, check, call) SE_DECLARE_FUNC(JSB_gl##binding);
// A CUSTOM row has a hand-written body under the plain binding name in glbinding. The function
// declared here is a separate wrapper that hands its state and call site on to that body, as
// JSB_glGetParameter does for GetParameter.
#define JSB_GL_DECLARE_CUSTOM(script, binding) SE_DECLARE_FUNC(JSB_gl##binding);
// Kinds such as (UInt, Obj<WebGLBuffer>) contain commas, and the parentheses around them keep the
// whole list one macro argument. Without them the bindBuffer row would pass eight arguments to a
// macro that takes seven. The same limit holds for a check or a call: uniformfv<2> passes, while a
// template with two arguments would split the row.
JSB_GL_FUNCTIONS(JSB_GL_DECLARE_ROW, JSB_GL_DECLARE_QUERY, JSB_GL_DECLARE_COMMAND, JSB_GL_DECLARE_CUSTOM)
#undef JSB_GL_DECLARE_ROW
#undef JSB_GL_DECLARE_QUERY
#undef JSB_GL_DECLARE_COMMAND
#undef JSB_GL_DECLARE_CUSTOM

// The opcodes of the command buffer, by the script names of their calls.
enum class GLOpcode : uint32_t {
// Rows that are not commands expand to nothing, so they have no enumerator and
// GLOpcode::bufferData does not compile. The empty macros have to stay, since the list takes all
// four as parameters.
#define JSB_GL_OPCODE_ROW(script, binding, kinds, check, call)
// No QUERY row carries an opcode, because its purpose is to hand a value back to the script that
// called it.
#define JSB_GL_OPCODE_QUERY(script, binding, reports, kinds, check, call)
// The value comes from the row and not from its place in the list: vertexAttrib1fv is 92 although
// vertexAttrib2f, the row after it, is 89. Rows can thus be moved without renumbering, while a
// changed number must be changed on the writing side of the buffer too. The enum rejects two rows
// with one script name but accepts two with one opcode, so compare a new number with the whole
// list.
#define JSB_GL_OPCODE_COMMAND(script, binding, opcode, rule, kinds, check, call) script = opcode,
// _flushCommands gets no number either. The command named flush is something else: opcode 43 calls
// gl::Flush.
#define JSB_GL_OPCODE_CUSTOM(script, binding)
    // The numbers leave gaps: 2, 12, 13, 19, 21, 22, 56, 63 and 66 belong to no row. An integer
    // below kGLOpcodeCount can therefore still name no command, and a range test alone does not
    // prove an opcode valid.
    JSB_GL_FUNCTIONS(JSB_GL_OPCODE_ROW, JSB_GL_OPCODE_QUERY, JSB_GL_OPCODE_COMMAND, JSB_GL_OPCODE_CUSTOM)
#undef JSB_GL_OPCODE_ROW
#undef JSB_GL_OPCODE_QUERY
#undef JSB_GL_OPCODE_COMMAND
#undef JSB_GL_OPCODE_CUSTOM
};

// One more than the highest opcode.
constexpr uint32_t kGLOpcodeCount = [] {
    // Starting from 0 means that a list without COMMAND rows would give a count of 0. The lambda
    // is called on the spot for a constexpr variable, so the chain of tests below runs at compile
    // time and the result can serve as an array bound.
    uint32_t count = 0;
// Rows without an opcode leave no statement behind, so the lambda's body comes down to one if for
// each COMMAND row.
#define JSB_GL_COUNT_ROW(script, binding, kinds, check, call)
#define JSB_GL_COUNT_QUERY(script, binding, reports, kinds, check, call)
// Keeps the highest value so far, because the list is not sorted by opcode. At vertexAttrib1fv the
// count becomes 93, vertexAttrib2f then offers 90 and changes nothing, and viewport with opcode 97
// ends it at 98. Counting the rows instead would give too small a number because of the gaps. The
// 1u keeps the sum and the comparison unsigned, like count.
#define JSB_GL_COUNT_COMMAND(script, binding, opcode, rule, kinds, check, call)                                        \
    if (opcode + 1u > count) count = opcode + 1u;
#define JSB_GL_COUNT_CUSTOM(script, binding)
    // The list expands inside a function body here, so a command row can become a statement where
    // the enum needed an enumerator. A table indexed by opcode needs kGLOpcodeCount slots, the
    // last at index 97, and has to mark the slots of unused numbers as empty.
    JSB_GL_FUNCTIONS(JSB_GL_COUNT_ROW, JSB_GL_COUNT_QUERY, JSB_GL_COUNT_COMMAND, JSB_GL_COUNT_CUSTOM)
#undef JSB_GL_COUNT_ROW
#undef JSB_GL_COUNT_QUERY
#undef JSB_GL_COUNT_COMMAND
#undef JSB_GL_COUNT_CUSTOM
    return count;
}();

// One entry of the table that registration walks. The four table macros in the .cpp fill it by
// position, as name, callback and opcode, so a field that is moved or inserted here has to be
// matched there.
struct JSBGLFunction {
    // Points at a string literal made from the row's script name, so it stays valid for the whole
    // run and is not to be freed. It becomes the property name on "__gl".
    const char* scriptName;
    // Taken with _SE from the binding that SE_BIND_FUNC wrapped. The JSB_gl function itself takes
    // an se::State and returns bool, so it does not fit this type.
    v8::FunctionCallback callback;
    // Signed, unlike GLOpcode, so that -1 can mark an entry without a number; 0 cannot serve for
    // that because it is activeTexture. Test for a negative value before casting to GLOpcode.
    int opcode; // -1: not a command
};

// Every function of the list, in registration order.
extern const JSBGLFunction JSB_glFunctions[];
// The array above is declared without a bound, so sizeof works on it only where it is defined and
// the count has to be exported beside it. Constants at namespace scope are private to their source
// file by default; these extern declarations, which the .cpp sees first, give both definitions
// external linkage.
extern const size_t JSB_glFunctionCount;

// Registration callback: records the default frame buffer, creates the WebGL
// classes and defines every function of the list on "__gl".
bool JSB_register_opengl(se::Object* global);
