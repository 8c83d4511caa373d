/*
 * Turns two lists of OpenGL ES functions into a table of function pointers and one inline wrapper
 * per function. load() fills the table, and a wrapper such as gl::Clear then calls through its
 * pointer. Before that call it checks the mode: when it is not Off, a Note raises the counter and,
 * in Record mode, stores the name and the arguments as text for later queries. A row added to the
 * first list gets its pointer, loading, wrapper and name at once, but load() then fails on any
 * driver that lacks the function.
 */
#pragma once
// The one table of OpenGL ES entry points. Every GL caller in the engine (state
// cache, device, script GL binding, command buffer) calls through engine::gl so
// that the whole engine shares one loader and tests can count or record calls.

#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

// One line per entry point: return type, name without the "gl" prefix,
// parameter list, argument list. Everything below expands from this list.
#define ENGINE_GL_FUNCTIONS(X)                                                                                         \
    X(void, ActiveTexture, (GLenum texture), (texture))                                                                \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                                          \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name))            \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                              \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                               \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                            \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                                           \
    X(void, BlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))          \
    X(void, BlendEquation, (GLenum mode), (mode))                                                                      \
    X(void, BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))                           \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                           \
    X(void, BlendFuncSeparate, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),       \
      (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha))                                                            \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage)) \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),                        \
      (target, offset, size, data))                                                                                    \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                                       \
    X(void, Clear, (GLbitfield mask), (mask))                                                                          \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))          \
    X(void, ClearDepthf, (GLfloat d), (d))                                                                             \
    X(void, ClearStencil, (GLint s), (s))                                                                              \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha))   \
    X(void, CompileShader, (GLuint shader), (shader))                                                                  \
    X(void, CompressedTexImage2D,                                                                                      \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,                 \
       GLsizei imageSize, const void* data),                                                                           \
      (target, level, internalformat, width, height, border, imageSize, data))                                         \
    X(void, CompressedTexSubImage2D,                                                                                   \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,         \
       GLsizei imageSize, const void* data),                                                                           \
      (target, level, xoffset, yoffset, width, height, format, imageSize, data))                                       \
    X(void, CopyTexImage2D,                                                                                            \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height,             \
       GLint border),                                                                                                  \
      (target, level, internalformat, x, y, width, height, border))                                                    \
    X(void, CopyTexSubImage2D,                                                                                         \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height),     \
      (target, level, xoffset, yoffset, x, y, width, height))                                                          \
    X(GLuint, CreateProgram, (), ())                                                                                   \
    X(GLuint, CreateShader, (GLenum type), (type))                                                                     \
    X(void, CullFace, (GLenum mode), (mode))                                                                           \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                           \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                            \
    X(void, DeleteProgram, (GLuint program), (program))                                                                \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))                         \
    X(void, DeleteShader, (GLuint shader), (shader))                                                                   \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                                        \
    X(void, DepthFunc, (GLenum func), (func))                                                                          \
    X(void, DepthMask, (GLboolean flag), (flag))                                                                       \
    X(void, DepthRangef, (GLfloat n, GLfloat f), (n, f))                                                               \
    X(void, DetachShader, (GLuint program, GLuint shader), (program, shader))                                          \
    X(void, Disable, (GLenum cap), (cap))                                                                              \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                                         \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                               \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                              \
      (mode, count, type, indices))                                                                                    \
    X(void, Enable, (GLenum cap), (cap))                                                                               \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                                          \
    X(void, Finish, (), ())                                                                                            \
    X(void, Flush, (), ())                                                                                             \
    X(void, FramebufferRenderbuffer,                                                                                   \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                              \
      (target, attachment, renderbuffertarget, renderbuffer))                                                          \
    X(void, FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),   \
      (target, attachment, textarget, texture, level))                                                                 \
    X(void, FrontFace, (GLenum mode), (mode))                                                                          \
    X(void, GenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                                   \
    X(void, GenerateMipmap, (GLenum target), (target))                                                                 \
    X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                                    \
    X(void, GenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                                 \
    X(void, GenTextures, (GLsizei n, GLuint * textures), (n, textures))                                                \
    X(void, GetActiveAttrib,                                                                                           \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),   \
      (program, index, bufSize, length, size, type, name))                                                             \
    X(void, GetActiveUniform,                                                                                          \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),   \
      (program, index, bufSize, length, size, type, name))                                                             \
    X(void, GetAttachedShaders, (GLuint program, GLsizei maxCount, GLsizei * count, GLuint * shaders),                 \
      (program, maxCount, count, shaders))                                                                             \
    X(GLint, GetAttribLocation, (GLuint program, const GLchar* name), (program, name))                                 \
    X(void, GetBooleanv, (GLenum pname, GLboolean * data), (pname, data))                                              \
    X(void, GetBufferParameteriv, (GLenum target, GLenum pname, GLint * params), (target, pname, params))              \
    X(GLenum, GetError, (), ())                                                                                        \
    X(void, GetFloatv, (GLenum pname, GLfloat * data), (pname, data))                                                  \
    X(void, GetFramebufferAttachmentParameteriv, (GLenum target, GLenum attachment, GLenum pname, GLint * params),     \
      (target, attachment, pname, params))                                                                             \
    X(void, GetIntegerv, (GLenum pname, GLint * data), (pname, data))                                                  \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params), (program, pname, params))                    \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                  \
      (program, bufSize, length, infoLog))                                                                             \
    X(void, GetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint * params), (target, pname, params))        \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params))                       \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                    \
      (shader, bufSize, length, infoLog))                                                                              \
    X(void, GetShaderPrecisionFormat, (GLenum shadertype, GLenum precisiontype, GLint * range, GLint * precision),     \
      (shadertype, precisiontype, range, precision))                                                                   \
    X(void, GetShaderSource, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * source),                      \
      (shader, bufSize, length, source))                                                                               \
    X(const GLubyte*, GetString, (GLenum name), (name))                                                                \
    X(void, GetTexParameterfv, (GLenum target, GLenum pname, GLfloat * params), (target, pname, params))               \
    X(void, GetTexParameteriv, (GLenum target, GLenum pname, GLint * params), (target, pname, params))                 \
    X(void, GetUniformfv, (GLuint program, GLint location, GLfloat * params), (program, location, params))             \
    X(void, GetUniformiv, (GLuint program, GLint location, GLint * params), (program, location, params))               \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))                                \
    X(void, GetVertexAttribfv, (GLuint index, GLenum pname, GLfloat * params), (index, pname, params))                 \
    X(void, GetVertexAttribiv, (GLuint index, GLenum pname, GLint * params), (index, pname, params))                   \
    X(void, GetVertexAttribPointerv, (GLuint index, GLenum pname, void** pointer), (index, pname, pointer))            \
    X(void, Hint, (GLenum target, GLenum mode), (target, mode))                                                        \
    X(GLboolean, IsBuffer, (GLuint buffer), (buffer))                                                                  \
    X(GLboolean, IsEnabled, (GLenum cap), (cap))                                                                       \
    X(GLboolean, IsFramebuffer, (GLuint framebuffer), (framebuffer))                                                   \
    X(GLboolean, IsProgram, (GLuint program), (program))                                                               \
    X(GLboolean, IsRenderbuffer, (GLuint renderbuffer), (renderbuffer))                                                \
    X(GLboolean, IsShader, (GLuint shader), (shader))                                                                  \
    X(GLboolean, IsTexture, (GLuint texture), (texture))                                                               \
    X(void, LineWidth, (GLfloat width), (width))                                                                       \
    X(void, LinkProgram, (GLuint program), (program))                                                                  \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                                                  \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                           \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),   \
      (x, y, width, height, format, type, pixels))                                                                     \
    X(void, ReleaseShaderCompiler, (), ())                                                                             \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                \
      (target, internalformat, width, height))                                                                         \
    X(void, SampleCoverage, (GLfloat value, GLboolean invert), (value, invert))                                        \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                         \
    X(void, ShaderBinary,                                                                                              \
      (GLsizei count, const GLuint* shaders, GLenum binaryFormat, const void* binary, GLsizei length),                 \
      (count, shaders, binaryFormat, binary, length))                                                                  \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),            \
      (shader, count, string, length))                                                                                 \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                                     \
    X(void, StencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask), (face, func, ref, mask))          \
    X(void, StencilMask, (GLuint mask), (mask))                                                                        \
    X(void, StencilMaskSeparate, (GLenum face, GLuint mask), (face, mask))                                             \
    X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                                \
    X(void, StencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass),                              \
      (face, sfail, dpfail, dppass))                                                                                   \
    X(void, TexImage2D,                                                                                                \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format,   \
       GLenum type, const void* pixels),                                                                               \
      (target, level, internalformat, width, height, border, format, type, pixels))                                    \
    X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                       \
    X(void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))             \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))                         \
    X(void, TexParameteriv, (GLenum target, GLenum pname, const GLint* params), (target, pname, params))               \
    X(void, TexSubImage2D,                                                                                             \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,         \
       GLenum type, const void* pixels),                                                                               \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                                          \
    X(void, Uniform1f, (GLint location, GLfloat v0), (location, v0))                                                   \
    X(void, Uniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))               \
    X(void, Uniform1i, (GLint location, GLint v0), (location, v0))                                                     \
    X(void, Uniform1iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))                 \
    X(void, Uniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))                                   \
    X(void, Uniform2fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))               \
    X(void, Uniform2i, (GLint location, GLint v0, GLint v1), (location, v0, v1))                                       \
    X(void, Uniform2iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))                 \
    X(void, Uniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2))                   \
    X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))               \
    X(void, Uniform3i, (GLint location, GLint v0, GLint v1, GLint v2), (location, v0, v1, v2))                         \
    X(void, Uniform3iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))                 \
    X(void, Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), (location, v0, v1, v2, v3))   \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))               \
    X(void, Uniform4i, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3), (location, v0, v1, v2, v3))           \
    X(void, Uniform4iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))                 \
    X(void, UniformMatrix2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),              \
      (location, count, transpose, value))                                                                             \
    X(void, UniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),              \
      (location, count, transpose, value))                                                                             \
    X(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),              \
      (location, count, transpose, value))                                                                             \
    X(void, UseProgram, (GLuint program), (program))                                                                   \
    X(void, ValidateProgram, (GLuint program), (program))                                                              \
    X(void, VertexAttrib1f, (GLuint index, GLfloat x), (index, x))                                                     \
    X(void, VertexAttrib1fv, (GLuint index, const GLfloat* v), (index, v))                                             \
    X(void, VertexAttrib2f, (GLuint index, GLfloat x, GLfloat y), (index, x, y))                                       \
    X(void, VertexAttrib2fv, (GLuint index, const GLfloat* v), (index, v))                                             \
    X(void, VertexAttrib3f, (GLuint index, GLfloat x, GLfloat y, GLfloat z), (index, x, y, z))                         \
    X(void, VertexAttrib3fv, (GLuint index, const GLfloat* v), (index, v))                                             \
    X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w))           \
    X(void, VertexAttrib4fv, (GLuint index, const GLfloat* v), (index, v))                                             \
    X(void, VertexAttribPointer,                                                                                       \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),              \
      (index, size, type, normalized, stride, pointer))                                                                \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                        \
    X(void, BindVertexArray, (GLuint array), (array))                                                                  \
    X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays), (n, arrays))                                        \
    X(void, GenVertexArrays, (GLsizei n, GLuint * arrays), (n, arrays))                                                \
    X(GLboolean, IsVertexArray, (GLuint array), (array))

// Entry points a context may lack (multisampling, blits, discards): the same
// columns, then the name of an older equivalent to load instead (or null). A
// missing one stays null; callers ask has<name>() first.
#define ENGINE_GL_OPTIONAL_FUNCTIONS(X)                                                                                \
    X(void, RenderbufferStorageMultisample,                                                                            \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height),                          \
      (target, samples, internalformat, width, height), nullptr)                                                       \
    X(void, BlitFramebuffer,                                                                                           \
      (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,         \
       GLbitfield mask, GLenum filter),                                                                                \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter), nullptr)                                 \
    X(void, InvalidateFramebuffer, (GLenum target, GLsizei numAttachments, const GLenum* attachments),                 \
      (target, numAttachments, attachments), "glDiscardFramebufferEXT")

namespace engine {
namespace gl {

// One pointer per function, named after it without the "gl" prefix. They start as null, and load()
// writes them. A required pointer can be relied on once load() has returned true; an optional one
// may still be null then and has to be checked through its has function.
struct DispatchTable {
// The row for Clear becomes `void(GL_APIENTRY* Clear)(GLbitfield mask) = nullptr;`. GL_APIENTRY is
// the calling convention of the platform's GL headers and must be the same here as in the casts in
// load(). The argument column is unused, but the macro has to accept it because each row passes
// all four columns.
#define ENGINE_GL_POINTER(ret, name, params, args) ret(GL_APIENTRY* name) params = nullptr;
// Optional rows have a fifth column, the older name, which matters only for loading. It is dropped
// here so that both kinds of row declare their pointer in the same way.
#define ENGINE_GL_OPTIONAL_POINTER(ret, name, params, args, older) ENGINE_GL_POINTER(ret, name, params, args)
    // Both lists share one struct, so a function name may appear in only one of them; a repeated
    // name would declare the same member twice and fail to compile.
    ENGINE_GL_FUNCTIONS(ENGINE_GL_POINTER)
    ENGINE_GL_OPTIONAL_FUNCTIONS(ENGINE_GL_OPTIONAL_POINTER)
#undef ENGINE_GL_OPTIONAL_POINTER
#undef ENGINE_GL_POINTER
};

// Loads every entry point through eglGetProcAddress. Needs an initialised EGL
// display; returns false (and logs the names) when an entry point of the
// first list is missing.
bool load();
// True once load() has found all the functions of the first list. It stays false after a failed
// load, even though the table then holds the pointers that were found. It says nothing about the
// optional functions, which have their own has queries.
bool isLoaded();

// What happens besides the GL call itself.
enum class Mode : uint8_t {
    // The starting mode. A wrapper then costs one comparison, marked as the likely case for the
    // compiler, on top of the call through the pointer.
    Off,   // plain dispatch
    // Raises callCount() without building any text, so it allocates nothing per call. The recorded
    // list stays as it was, and countOf() therefore does not see these calls.
    Count, // count calls only (benchmarks)
    // Counts as well as records. Each call allocates strings and adds to a list that grows until
    // clearCalls(), so this suits short stretches of drawing rather than a long run.
    Record // keep the name and arguments of each call (tests)
};

// One recorded GL call. The arguments are turned into text when the call is made, so later changes
// to the caller's variables do not alter the record. Data behind most pointers is not kept: for
// Uniform4fv the record shows the location, the count and the address of the values, not the
// values themselves.
struct Call {
    // Points to a string literal that the wrapper macro builds from the function name. It is not
    // owned and stays valid for the whole run, so copying a Call can share it. A Call built by
    // hand needs a string that lives at least as long.
    const char* name = nullptr;    // "glBindBuffer"
    // In the order of the GL parameters, and empty for functions without any, such as Finish.
    std::vector<std::string> args; // each argument as text
    // Joins the arguments with a comma and a space. Without arguments only the brackets follow the
    // name, as in "glFinish()", and a null name gives text that starts with the opening bracket.
    std::string text() const;      // "glBindBuffer(34962, 5)"
};

// Takes effect from the next wrapper call. Switching keeps the counter and the recorded calls, so
// a measurement or test that needs a fresh start also has to call clearCalls(). Switching back to
// Off keeps the results readable.
void setMode(Mode mode);
// Shares its name with the variable detail::mode. Code inside namespace detail, such as Note, sees
// the variable under the plain name, while callers of engine::gl get this function.
Mode mode();
// Forgets recorded calls and resets the counter.
void clearCalls();
// Calls made through the wrappers in Count or Record mode since the last clearCalls(). Calls made
// while Off are missing from it: three draws in Count mode followed by two in Off give 3. In
// Record mode it rises together with the size of calls().
uint64_t callCount();
// Refers to the live list, not a copy. A further recorded call may move its elements, and
// clearCalls() removes them, so references and iterators into it should not be held across GL
// calls in Record mode. Copy the vector to compare two moments.
const std::vector<Call>& calls();
// Number of recorded calls with this name ("glBindBuffer").
size_t countOf(const char* name);
// Recorded call texts, one per line, for test failure messages.
std::string callsText();

namespace detail {
// Declared here because the inline wrappers read it directly in each source file that uses them.
// They do not test the pointer, so a call before load(), or to an optional function that was not
// found, jumps through null.
extern DispatchTable table;
// Read by each wrapper without any synchronisation, so it should be switched while no other thread
// is making GL calls.
extern Mode mode;
// A plain integer, not an atomic one. The count is exact when the GL calls come from one thread at
// a time; concurrent increments would be a data race.
extern uint64_t counter;

// The overloads for long long, unsigned long long, double, const void* and const char* do the
// formatting; the inline ones below convert to them. The narrower integer overloads are needed
// because an unsigned int, for example, converts equally well to several of the wide types, and
// the call would be ambiguous. A GLenum of 34962 goes through unsigned long long and comes out as
// "34962", in decimal and not as a symbolic GL name.
std::string argText(long long v);
std::string argText(unsigned long long v);
std::string argText(double v);
// Prints the address, or "null". GL also passes byte offsets into a bound buffer as pointers, in
// VertexAttribPointer and DrawElements, so an offset of zero is recorded as "null", and other
// offsets appear in the platform's pointer format.
std::string argText(const void* p);
// The one pointer overload that reads what it points to, so the string must be terminated. It
// serves names passed in, as in GetUniformLocation. Output buffers of type GLchar* do not come
// here: for a pointer to non-const char the T* template is the closer match, and it prints only
// the address, which matters because GL has not filled the buffer yet.
std::string argText(const char* s);
inline std::string argText(int v) { return argText(static_cast<long long>(v)); }
// Used for GLintptr and GLsizeiptr where the GL headers define them as long, for example the size
// given to BufferData.
inline std::string argText(long v) { return argText(static_cast<long long>(v)); }
inline std::string argText(unsigned int v) { return argText(static_cast<unsigned long long>(v)); }
inline std::string argText(unsigned long v) { return argText(static_cast<unsigned long long>(v)); }
// GLboolean is an unsigned char, and this makes it a number instead of a character: ColorMask with
// alpha off reads "glColorMask(1, 1, 1, 0)".
inline std::string argText(unsigned char v) { return argText(static_cast<unsigned long long>(v)); }
// Widening a float adds digits, since 0.1f is about 0.100000001 as a double, but the six
// significant digits printed bring it back to "0.1". Tests can therefore compare with the short
// form.
inline std::string argText(float v) { return argText(static_cast<double>(v)); }
inline std::string argText(void* p) { return argText(static_cast<const void*>(p)); }
// Takes pointers to writable data, such as the array GenBuffers fills. Recording happens before
// the GL call, so the contents would not be the result yet; the address is all that is kept. The
// cast to const void* selects the plain overload, which ends the chain instead of calling this
// template again.
template <typename T>
std::string argText(T* p) {
    return argText(static_cast<const void*>(p));
}
// For read-only data, such as the values of UniformMatrix4fv. It is more specialised than the
// template above, so the compiler prefers it for pointers to const. Strings still go to the const
// char* overload, because a plain function wins over an equally good template. The string array of
// ShaderSource is a pointer to pointers and is recorded as an address, so the shader text is not
// in the record.
template <typename T>
std::string argText(const T* p) {
    return argText(static_cast<const void*>(p));
}

// Takes over the strings of a temporary Call by moving them. Defined in the source file so that
// the list itself stays out of this header.
void push(Call&& call);

// Holds the function name and is then called with the arguments. The two steps fit the macro: the
// argument column already has its brackets, so writing it after `Note{"glClear"}` gives
// `Note{"glClear"}(mask)`, a complete call.
struct Note {
    const char* name;
    // Any number of arguments, including none for Flush. They are passed by value, which is cheap
    // because GL parameters are numbers and pointers.
    template <typename... A>
    void operator()(A... a) const {
        // Runs in Count and Record mode alike and before the GL function, so a call that GL then
        // rejects with an error is counted too.
        ++counter;
        // Each argument picks its own argText overload by type. Elements in braces are evaluated
        // from left to right, which keeps the parameter order: BindBuffer with 34962 and 5 stores
        // "34962" and "5". The mode is tested again because the wrapper only knows that it is not
        // Off.
        if (mode == Mode::Record) push(Call{name, {argText(a)...}});
    }
};
} // namespace detail

// For Clear this gives `inline void Clear(GLbitfield mask)`, which notes the call if needed and
// then runs `return detail::table.Clear(mask);`. C++ allows returning a void expression from a
// void function, so one macro serves functions with and without a result. The recorded name gets
// its "gl" prefix here, since the list omits it.
#define ENGINE_GL_WRAPPER(ret, name, params, args)                                                                     \
    inline ret name params {                                                                                           \
        if (__builtin_expect(detail::mode != Mode::Off, 0)) detail::Note{"gl" #name} args;                             \
        return detail::table.name args;                                                                                \
    }
// Adds a query next to the wrapper, for example hasBlitFramebuffer() for BlitFramebuffer. It is
// false before load(). For InvalidateFramebuffer it is also true when only glDiscardFramebufferEXT
// was found, as both names fill the same pointer; the record still says "glInvalidateFramebuffer".
// The query itself is not counted.
#define ENGINE_GL_OPTIONAL_WRAPPER(ret, name, params, args, older)                                                     \
    ENGINE_GL_WRAPPER(ret, name, params, args)                                                                         \
    inline bool has##name() { return detail::table.name != nullptr; }
// The helper macros are undefined after both lists are expanded, so they do not leak into the
// files that include this header. The two list macros stay defined, because load() and the name
// array expand them again.
ENGINE_GL_FUNCTIONS(ENGINE_GL_WRAPPER)
ENGINE_GL_OPTIONAL_FUNCTIONS(ENGINE_GL_OPTIONAL_WRAPPER)
#undef ENGINE_GL_OPTIONAL_WRAPPER
#undef ENGINE_GL_WRAPPER

// Name of an entry point of the first list by its index, and their number.
const char* entryName(size_t index);
// Covers the first list only. Valid indexes run from 0 to one less than this number, and
// entryName() returns null beyond that. An index follows the order of the rows, so inserting a row
// shifts the later ones; indexes should not be stored between builds.
size_t entryCount();

} // namespace gl
} // namespace engine
