#pragma once

// The WebGL-style GL binding: the functions of the script object "__gl".
// Every function is one row of JSB_GL_FUNCTIONS; the same list gives the
// bindings, their declarations and the table that registration walks, and it
// carries each call's command-buffer opcode (-1: no opcode).
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/platform/GLDispatch.h"

#include <cstddef>
#include <cstdint>

// The binding's own error code, returned and cleared by "getError" before GL
// is asked.
extern GLenum pendingGLError;

// Values of a float or int array argument: a copy of a script array (owned)
// or the memory of a typed array or ArrayBuffer read as 32-bit values.
struct GLArrayData {
    GLArrayData() = default;
    GLArrayData(const GLArrayData&) = delete;
    GLArrayData& operator=(const GLArrayData&) = delete;
    ~GLArrayData();

    void* data = nullptr;
    uint32_t count = 0;
    bool owned = false;
};

// Typed array or ArrayBuffer: its memory and byte count; undefined or null:
// no data, count 0. Anything else is refused.
bool JSB_get_arraybufferview_dataptr(const se::Value& v, uint32_t* count, void** data);
bool JSB_get_float_array_data(const se::Value& v, GLArrayData* out);
bool JSB_get_int_array_data(const se::Value& v, GLArrayData* out);
// Sets the unpack alignment that fits rows of width pixels of format.
void JSB_set_unpack_alignment(GLsizei width, GLenum format);

// ROW(script name, binding after "JSB_gl", opcode, (argument kinds), check, call)
// CUSTOM(script name, binding after "JSB_gl", opcode): a body of its own.
// In the order the registration defines them. A row with an opcode is also a
// command of the GL command buffer: its operands are its argument kinds read
// from the buffer (see the kinds' Operand) and it makes the same call.
// clang-format off
#define JSB_GL_FUNCTIONS(ROW, CUSTOM) \
    CUSTOM(getSupportedExtensions, GetSupportedExtensions, -1) \
    ROW(activeTexture, ActiveTexture, 0, (UInt), none, GLStateCache::activeTexture) \
    ROW(attachShader, AttachShader, 1, (Obj<WebGLProgram>, Obj<WebGLShader>), none, gl::AttachShader) \
    ROW(bindAttribLocation, BindAttribLocation, -1, (Obj<WebGLProgram>, UInt, Str), none, gl::BindAttribLocation) \
    ROW(bindBuffer, BindBuffer, 3, (UInt, Obj<WebGLBuffer>), none, GLStateCache::bindBuffer) \
    ROW(bindFramebuffer, BindFramebuffer, 4, (UInt, FramebufferObj), framebufferTargetRule, GLStateCache::bindFramebuffer) \
    ROW(bindRenderbuffer, BindRenderbuffer, 5, (UInt, Obj<WebGLRenderbuffer>), none, gl::BindRenderbuffer) \
    ROW(bindTexture, BindTexture, 6, (UInt, Obj<WebGLTexture>), textureTargetRule, GLStateCache::bindTexture) \
    ROW(blendColor, BlendColor, 7, (Float, Float, Float, Float), none, gl::BlendColor) \
    ROW(blendEquation, BlendEquation, 8, (UInt), blendEquationRule, gl::BlendEquation) \
    ROW(blendEquationSeparate, BlendEquationSeparate, 9, (UInt, UInt), blendEquationRule, gl::BlendEquationSeparate) \
    ROW(blendFunc, BlendFunc, 10, (UInt, UInt), constantFactorRule, gl::BlendFunc) \
    ROW(blendFuncSeparate, BlendFuncSeparate, 11, (UInt, UInt, UInt, UInt), constantFactorRule, gl::BlendFuncSeparate) \
    ROW(bufferData, BufferData, -1, (UInt, BufferSource, UInt), bufferDataRule, bufferData) \
    ROW(bufferSubData, BufferSubData, -1, (UInt, Int, View), none, bufferSubData) \
    CUSTOM(checkFramebufferStatus, CheckFramebufferStatus, -1) \
    ROW(clear, Clear, 14, (UInt), none, gl::Clear) \
    ROW(clearColor, ClearColor, 15, (Float, Float, Float, Float), none, gl::ClearColor) \
    ROW(clearDepth, ClearDepthf, 16, (Float), none, gl::ClearDepthf) \
    ROW(clearStencil, ClearStencil, 17, (Int), none, gl::ClearStencil) \
    ROW(colorMask, ColorMask, 18, (Flag, Flag, Flag, Flag), none, gl::ColorMask) \
    ROW(compileShader, CompileShader, 20, (Obj<WebGLShader>), none, gl::CompileShader) \
    ROW(compressedTexImage2D, CompressedTexImage2D, -1, (UInt, Int, UInt, Int, Int, Int, View), none, compressedTexImage2D) \
    ROW(compressedTexSubImage2D, CompressedTexSubImage2D, -1, (UInt, Int, Int, Int, Int, Int, UInt, Int, View), compressedSizeRule, compressedTexSubImage2D) \
    ROW(copyTexImage2D, CopyTexImage2D, 23, (UInt, Int, UInt, Int, Int, Int, Int, Int), copyFormatRule, gl::CopyTexImage2D) \
    ROW(copyTexSubImage2D, CopyTexSubImage2D, 24, (UInt, Int, Int, Int, Int, Int, Int, Int), none, gl::CopyTexSubImage2D) \
    ROW(createProgram, CreateProgram, -1, (), none, create<WebGLProgram>) \
    ROW(createShader, CreateShader, -1, (UInt), shaderTypeRule, createShader) \
    ROW(cullFace, CullFace, 25, (UInt), none, gl::CullFace) \
    ROW(deleteBuffer, DeleteBuffer, 26, (Wrapper<WebGLBuffer>), none, deleteObject<WebGLBuffer>) \
    ROW(deleteFramebuffer, DeleteFramebuffer, 27, (Wrapper<WebGLFramebuffer>), none, deleteObject<WebGLFramebuffer>) \
    ROW(deleteProgram, DeleteProgram, 28, (Wrapper<WebGLProgram>), none, deleteObject<WebGLProgram>) \
    ROW(deleteRenderbuffer, DeleteRenderbuffer, 29, (Wrapper<WebGLRenderbuffer>), none, deleteObject<WebGLRenderbuffer>) \
    ROW(deleteShader, DeleteShader, 30, (Wrapper<WebGLShader>), none, deleteObject<WebGLShader>) \
    ROW(deleteTexture, DeleteTextures, 31, (Wrapper<WebGLTexture>), none, deleteObject<WebGLTexture>) \
    ROW(depthFunc, DepthFunc, 32, (UInt), none, gl::DepthFunc) \
    ROW(depthMask, DepthMask, 33, (Flag), none, gl::DepthMask) \
    ROW(depthRange, DepthRangef, 34, (Float, Float), depthRangeRule, gl::DepthRangef) \
    ROW(detachShader, DetachShader, 35, (Obj<WebGLProgram>, Obj<WebGLShader>), none, gl::DetachShader) \
    ROW(disable, Disable, 36, (UInt), none, gl::Disable) \
    ROW(disableVertexAttribArray, DisableVertexAttribArray, 37, (UInt), none, GLStateCache::disableVertexAttribArray) \
    ROW(drawArrays, DrawArrays, 38, (UInt, Int, Int), drawArraysRule, gl::DrawArrays) \
    ROW(drawElements, DrawElements, 39, (UInt, Int, UInt, IndexOffset), drawElementsRule, drawElements) \
    ROW(enable, Enable, 40, (Enum), capabilityRule, gl::Enable) \
    ROW(enableVertexAttribArray, EnableVertexAttribArray, 41, (UInt), none, GLStateCache::enableVertexAttribArray) \
    ROW(finish, Finish, 42, (), none, gl::Finish) \
    ROW(flush, Flush, 43, (), none, gl::Flush) \
    ROW(framebufferRenderbuffer, FramebufferRenderbuffer, 44, (UInt, UInt, UInt, Obj<WebGLRenderbuffer>), renderbufferAttachmentRule, framebufferRenderbuffer) \
    ROW(framebufferTexture2D, FramebufferTexture2D, 45, (UInt, UInt, UInt, Obj<WebGLTexture>, Int), textureAttachmentRule, framebufferTexture2D) \
    ROW(frontFace, FrontFace, 46, (UInt), none, gl::FrontFace) \
    ROW(createBuffer, CreateBuffer, -1, (), none, create<WebGLBuffer>) \
    ROW(createFramebuffer, CreateFramebuffer, -1, (), none, create<WebGLFramebuffer>) \
    ROW(createRenderbuffer, CreateRenderbuffer, -1, (), none, create<WebGLRenderbuffer>) \
    ROW(createTexture, CreateTexture, -1, (), none, create<WebGLTexture>) \
    ROW(generateMipmap, GenerateMipmap, 47, (UInt), none, gl::GenerateMipmap) \
    CUSTOM(getActiveAttrib, GetActiveAttrib, -1) \
    CUSTOM(getActiveUniform, GetActiveUniform, -1) \
    CUSTOM(getAttachedShaders, GetAttachedShaders, -1) \
    ROW(getAttribLocation, GetAttribLocation, -1, (Obj<WebGLProgram>, Str), none, gl::GetAttribLocation) \
    ROW(getError, GetError, -1, (), none, takeError) \
    CUSTOM(getProgramInfoLog, GetProgramInfoLog, -1) \
    CUSTOM(getProgramParameter, GetProgramParameter, -1) \
    CUSTOM(getShaderInfoLog, GetShaderInfoLog, -1) \
    CUSTOM(getShaderSource, GetShaderSource, -1) \
    CUSTOM(getShaderParameter, GetShaderParameter, -1) \
    CUSTOM(getTexParameter, GetTexParameterfv, -1) \
    CUSTOM(getFramebufferAttachmentParameter, GetFramebufferAttachmentParameter, -1) \
    CUSTOM(getUniformLocation, GetUniformLocation, -1) \
    CUSTOM(getUniform, GetUniformfv, -1) \
    ROW(hint, Hint, 48, (UInt, UInt), none, gl::Hint) \
    ROW(isBuffer, IsBuffer, -1, (Wrapper<WebGLObject>), none, isKind<WebGLBuffer>) \
    ROW(isEnabled, IsEnabled, -1, (UInt), none, gl::IsEnabled) \
    ROW(isFramebuffer, IsFramebuffer, -1, (Wrapper<WebGLObject>), none, isKind<WebGLFramebuffer>) \
    ROW(isProgram, IsProgram, -1, (Wrapper<WebGLObject>), none, isKind<WebGLProgram>) \
    ROW(isRenderbuffer, IsRenderbuffer, -1, (Wrapper<WebGLObject>), none, isKind<WebGLRenderbuffer>) \
    ROW(isShader, IsShader, -1, (Wrapper<WebGLObject>), none, isKind<WebGLShader>) \
    ROW(isTexture, IsTexture, -1, (Wrapper<WebGLObject>), none, isKind<WebGLTexture>) \
    ROW(lineWidth, LineWidth, 49, (Float), none, gl::LineWidth) \
    ROW(linkProgram, LinkProgram, 50, (Obj<WebGLProgram>), none, gl::LinkProgram) \
    ROW(pixelStorei, PixelStorei, 51, (Enum, Int), pixelStoreRule, GLStateCache::pixelStorei) \
    ROW(polygonOffset, PolygonOffset, 52, (Float, Float), none, gl::PolygonOffset) \
    ROW(readPixels, ReadPixels, -1, (Int, Int, Int, Int, UInt, UInt, View), readPixelsRule, readPixels) \
    ROW(releaseShaderCompiler, ReleaseShaderCompiler, -1, (), none, gl::ReleaseShaderCompiler) \
    ROW(renderbufferStorage, RenderbufferStorage, 53, (UInt, UInt, Int, Int), none, renderbufferStorage) \
    ROW(sampleCoverage, SampleCoverage, 54, (Float, Flag), none, gl::SampleCoverage) \
    ROW(scissor, Scissor, 55, (Int, Int, Int, Int), none, GLStateCache::setScissor) \
    ROW(shaderSource, ShaderSource, -1, (Obj<WebGLShader>, Str), none, shaderSource) \
    ROW(stencilFunc, StencilFunc, 57, (UInt, Int, UInt), none, gl::StencilFunc) \
    ROW(stencilFuncSeparate, StencilFuncSeparate, 58, (UInt, UInt, Int, UInt), none, gl::StencilFuncSeparate) \
    ROW(stencilMask, StencilMask, 59, (UInt), none, gl::StencilMask) \
    ROW(stencilMaskSeparate, StencilMaskSeparate, 60, (UInt, UInt), none, gl::StencilMaskSeparate) \
    ROW(stencilOp, StencilOp, 61, (UInt, UInt, UInt), none, gl::StencilOp) \
    ROW(stencilOpSeparate, StencilOpSeparate, 62, (UInt, UInt, UInt, UInt), none, gl::StencilOpSeparate) \
    ROW(texImage2D, TexImage2D, -1, (UInt, Int, Int, Int, Int, Int, UInt, UInt, View, UInt), texImageRule, texImage2D) \
    ROW(texParameterf, TexParameterf, 64, (UInt, UInt, Float), texParameterRule, gl::TexParameterf) \
    ROW(texParameteri, TexParameteri, 65, (UInt, UInt, Int), texParameterRule, gl::TexParameteri) \
    ROW(texSubImage2D, TexSubImage2D, -1, (UInt, Int, Int, Int, Int, Int, UInt, UInt, View, UInt), texSubImageRule, texSubImage2D) \
    ROW(uniform1f, Uniform1f, 67, (Int, Float), none, gl::Uniform1f) \
    ROW(uniform1fv, Uniform1fv, 68, (Int, FloatArray), none, uniformfv<1>) \
    ROW(uniform1i, Uniform1i, 69, (Int, Int), none, gl::Uniform1i) \
    ROW(uniform1iv, Uniform1iv, 70, (Int, IntArray), none, uniformiv<1>) \
    ROW(uniform2f, Uniform2f, 71, (Int, Float, Float), none, gl::Uniform2f) \
    ROW(uniform2fv, Uniform2fv, 72, (Int, FloatArray), none, uniformfv<2>) \
    ROW(uniform2i, Uniform2i, 73, (Int, Int, Int), none, gl::Uniform2i) \
    ROW(uniform2iv, Uniform2iv, 74, (Int, IntArray), none, uniformiv<2>) \
    ROW(uniform3f, Uniform3f, 75, (Int, Float, Float, Float), none, gl::Uniform3f) \
    ROW(uniform3fv, Uniform3fv, 76, (Int, FloatArray), none, uniformfv<3>) \
    ROW(uniform3i, Uniform3i, 77, (Int, Int, Int, Int), none, gl::Uniform3i) \
    ROW(uniform3iv, Uniform3iv, 78, (Int, IntArray), none, uniformiv<3>) \
    ROW(uniform4f, Uniform4f, 79, (Int, Float, Float, Float, Float), none, gl::Uniform4f) \
    ROW(uniform4fv, Uniform4fv, 80, (Int, FloatArray), none, uniformfv<4>) \
    ROW(uniform4i, Uniform4i, 81, (Int, Int, Int, Int, Int), none, gl::Uniform4i) \
    ROW(uniform4iv, Uniform4iv, 82, (Int, IntArray), none, uniformiv<4>) \
    ROW(uniformMatrix2fv, UniformMatrix2fv, 83, (Int, Flag, FloatArray), matrixRule<2>, uniformMatrixfv<2>) \
    ROW(uniformMatrix3fv, UniformMatrix3fv, 84, (Int, Flag, FloatArray), matrixRule<3>, uniformMatrixfv<3>) \
    ROW(uniformMatrix4fv, UniformMatrix4fv, 85, (Int, Flag, FloatArray), matrixRule<4>, uniformMatrixfv<4>) \
    ROW(useProgram, UseProgram, 86, (Obj<WebGLProgram>), none, gl::UseProgram) \
    ROW(validateProgram, ValidateProgram, 87, (Obj<WebGLProgram>), none, gl::ValidateProgram) \
    ROW(vertexAttrib1f, VertexAttrib1f, 88, (UInt, Float), none, gl::VertexAttrib1f) \
    ROW(vertexAttrib1fv, VertexAttrib1fv, 92, (AttribIndex, FloatArray), attribVectorRule<1>, vertexAttribfv<1>) \
    ROW(vertexAttrib2f, VertexAttrib2f, 89, (UInt, Float, Float), none, gl::VertexAttrib2f) \
    ROW(vertexAttrib2fv, VertexAttrib2fv, 93, (AttribIndex, FloatArray), attribVectorRule<2>, vertexAttribfv<2>) \
    ROW(vertexAttrib3f, VertexAttrib3f, 90, (UInt, Float, Float, Float), none, gl::VertexAttrib3f) \
    ROW(vertexAttrib3fv, VertexAttrib3fv, 94, (AttribIndex, FloatArray), attribVectorRule<3>, vertexAttribfv<3>) \
    ROW(vertexAttrib4f, VertexAttrib4f, 91, (UInt, Float, Float, Float, Float), none, gl::VertexAttrib4f) \
    ROW(vertexAttrib4fv, VertexAttrib4fv, 95, (AttribIndex, FloatArray), attribVectorRule<4>, vertexAttribfv<4>) \
    ROW(vertexAttribPointer, VertexAttribPointer, 96, (UInt, Int, UInt, Flag, Int, ByteOffset), attribPointerRule, vertexAttribPointer) \
    ROW(getVertexAttrib, GetVertexAttrib, -1, (UInt, UInt), none, getVertexAttrib) \
    ROW(getVertexAttribOffset, GetVertexAttribOffset, -1, (UInt, UInt), none, getVertexAttribOffset) \
    ROW(viewport, Viewport, 97, (Int, Int, Int, Int), none, GLStateCache::setViewport) \
    CUSTOM(getParameter, GetParameter, -1) \
    CUSTOM(getShaderPrecisionFormat, GetShaderPrecisionFormat, -1) \
    ROW(getBufferParameter, GetBufferParameter, -1, (UInt, Int), none, getBufferParameter) \
    ROW(getRenderbufferParameter, GetRenderbufferParameter, -1, (UInt, Int), none, getRenderbufferParameter) \
    CUSTOM(_flushCommands, FlushCommand, -1)
// clang-format on

#define JSB_GL_DECLARE_ROW(script, binding, opcode, kinds, check, call) SE_DECLARE_FUNC(JSB_gl##binding);
#define JSB_GL_DECLARE_CUSTOM(script, binding, opcode) SE_DECLARE_FUNC(JSB_gl##binding);
JSB_GL_FUNCTIONS(JSB_GL_DECLARE_ROW, JSB_GL_DECLARE_CUSTOM)
#undef JSB_GL_DECLARE_ROW
#undef JSB_GL_DECLARE_CUSTOM

struct JSBGLFunction {
    const char* scriptName;
    v8::FunctionCallback callback;
    int opcode;
};

// Every function of the list, in registration order.
extern const JSBGLFunction JSB_glFunctions[];
extern const size_t JSB_glFunctionCount;

// Registration callback: records the default frame buffer, creates the WebGL
// classes and defines every function of the list on "__gl".
bool JSB_register_opengl(se::Object* global);
