#pragma once

// What the GL binding's rows are made of: the argument kinds (how script and
// the command buffer read each argument), the call wrapper and report
// policies with which the binding core runs each row, the WebGL rules the
// rows check and the calls that are more than one GL entry point. The rows
// themselves are JSB_GL_FUNCTIONS (jsb_opengl_manual.h).
#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions_gl.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace glbinding {

namespace gl = engine::gl;
namespace GLStateCache = engine::renderer::GLStateCache;

// ---------------------------------------------------------------------------
// Command-buffer operands: how the floats of a command become a call's value.
// Every read checks the end of the buffer first; a false read stops the flush.

struct CommandStream {
    const float* at;
    const float* end;
    GLenum error = GL_NO_ERROR; // why the last command stopped the flush

    bool take(float* out) {
        if (at == end) return false;
        *out = *at++;
        return true;
    }
};

// Truncation toward zero, saturating at the type's limits; NaN gives 0.
template <typename I>
I truncateFloat(float f) {
    if (!(f == f)) return 0;
    const double d = f;
    if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(d);
}

template <typename V, V (*Convert)(float)>
struct WordOperand {
    using Value = V;
    static bool read(CommandStream& c, Value* out) {
        float word = 0.0f;
        if (!c.take(&word)) return false;
        *out = Convert(word);
        return true;
    }
};

inline GLboolean floatToFlag(float f) { return static_cast<GLboolean>(truncateFloat<int32_t>(f) & 0xFF); }
inline GLfloat floatItself(float f) { return f; }
// Frame buffer 0 stands for the default frame buffer, as null does in script.
inline GLuint floatToFramebuffer(float f) {
    const GLuint name = truncateFloat<uint32_t>(f);
    return name != 0 ? name : defaultFramebufferName();
}

using UOperand = WordOperand<GLuint, truncateFloat<uint32_t>>;
using IOperand = WordOperand<GLint, truncateFloat<int32_t>>;
using BOperand = WordOperand<GLboolean, floatToFlag>;
using FOperand = WordOperand<GLfloat, floatItself>;
using OOperand = WordOperand<int64_t, truncateFloat<int64_t>>;
using FramebufferOperand = WordOperand<GLuint, floatToFramebuffer>;

// A GL name that a delete command ends; the wrapper behind it is not known.
template <typename T>
struct DeletedName {
    GLuint name = 0;
};

template <typename T>
struct DeleteOperand {
    using Value = DeletedName<T>;
    static bool read(CommandStream& c, Value* out) { return UOperand::read(c, &out->name); }
};

// n, then n values that must lie within the buffer; n is never negative.
inline bool readVectorLength(CommandStream& c, uint32_t* n) {
    GLint count = 0;
    if (!IOperand::read(c, &count) || count < 0) return false;
    if (static_cast<size_t>(count) > static_cast<size_t>(c.end - c.at)) return false;
    *n = static_cast<uint32_t>(count);
    return true;
}

// The floats stay in the buffer: GL reads them in place.
struct FloatsOperand {
    using Value = GLArrayData;
    static bool read(CommandStream& c, Value* out) {
        uint32_t n = 0;
        if (!readVectorLength(c, &n)) return false;
        out->data = const_cast<float*>(c.at);
        out->count = n;
        c.at += n;
        return true;
    }
};

struct IntsOperand {
    using Value = GLArrayData;
    static bool read(CommandStream& c, Value* out) {
        uint32_t n = 0;
        if (!readVectorLength(c, &n)) return false;
        auto* block = static_cast<GLint*>(std::malloc((n > 0 ? n : 1) * sizeof(GLint)));
        if (block == nullptr) return false;
        for (uint32_t i = 0; i < n; ++i) block[i] = truncateFloat<int32_t>(c.at[i]);
        out->data = block;
        out->count = n;
        out->owned = true;
        c.at += n;
        return true;
    }
};

// ---------------------------------------------------------------------------
// Argument kinds: a native type, which the binding core's converter of that
// type reads from script (jsb::ArgConverter, see jsb_conversions_gl.h), and
// the GL-only traits: what reaches the call (gl) and how the command buffer
// reads the same argument for rows with an opcode (Operand).

template <typename N, typename CommandOperand = void>
struct Arg {
    using Native = N;
    using Operand = CommandOperand;
};

struct UInt : Arg<GLuint, UOperand> {
    static GLuint gl(Native n) { return n; }
};

// Undefined or null is refused before any conversion (GLEnumArg).
struct Enum : Arg<GLEnumArg, UOperand> {
    static GLenum gl(Native n) { return n.value; }
};

struct Int : Arg<GLint, IOperand> {
    static GLint gl(Native n) { return n; }
};

// GLboolean from the low 8 bits of an unsigned 16-bit conversion.
struct Flag : Arg<uint16_t, BOperand> {
    static GLboolean gl(Native n) { return static_cast<GLboolean>(n & 0xFF); }
};

struct Float : Arg<GLfloat, FOperand> {
    static GLfloat gl(Native n) { return n; }
};

struct Str : Arg<std::string> {
    static const char* gl(const Native& n) { return n.c_str(); }
};

// A WebGL object of class T, passed to GL as its name (0 for null).
template <typename T>
struct Obj : Arg<T*, UOperand> {
    static GLuint gl(T* n) { return n != nullptr ? n->glName : 0; }
};

// An argument of kind K that may not be undefined or null: those fail like a
// failed conversion.
template <typename N>
struct Present {
    N value{};
};

template <typename K>
struct Required : Arg<Present<typename K::Native>> {
    static auto gl(const Present<typename K::Native>& n) { return K::gl(n.value); }
};

} // namespace glbinding

namespace jsb {
template <typename N>
struct ArgConverter<glbinding::Present<N>> {
    static bool from(const se::Value& v, glbinding::Present<N>* out) {
        return ArgConverter<N>::from(v, &out->value) && !v.isNullOrUndefined();
    }
};
} // namespace jsb

namespace glbinding {

// A frame buffer; null stands for the default frame buffer, never 0.
struct FramebufferObj : Obj<WebGLFramebuffer> {
    using Operand = FramebufferOperand;
    static GLuint gl(Native n) { return n != nullptr ? n->glName : defaultFramebufferName(); }
};

// A WebGL object of class T handed to the call as the wrapper itself.
template <typename T>
struct Wrapper : Obj<T> {
    using Operand = DeleteOperand<T>;
    static T* gl(T* n) { return n; }
};

struct View : Arg<ViewData> {
    static const ViewData& gl(const Native& n) { return n; }
};

struct BufferSource : Arg<BufferSourceData> {
    static const BufferSourceData& gl(const Native& n) { return n; }
};

// drawElements' byte offset: 64 bits in a command.
struct IndexOffset : Arg<GLIndexOffset, OOperand> {
    static int64_t gl(const Native& n) { return n.offset; }
};

// vertexAttribPointer's byte offset: an int in script, 64 bits in a command.
struct ByteOffset : Int {
    using Operand = OOperand;
};

// An attribute index read as uint from script and as a signed int from a
// command, so a negative index reaches GL as an invalid one.
struct AttribIndex : UInt {
    using Operand = IOperand;
};

struct FloatArray : Arg<GLFloatArray, FloatsOperand> {
    static const GLArrayData& gl(const Native& n) { return n; }
};

struct IntArray : Arg<GLIntArray, IntsOperand> {
    static const GLArrayData& gl(const Native& n) { return n; }
};

// A row's argument kinds, in order.
template <typename... K>
struct Kinds {};

// ---------------------------------------------------------------------------
// A row's call as the binding core calls it: it takes the kinds' natives
// (which the core converts and hands to the row's rule) and passes GL what
// each kind maps them to; a GLboolean answer reaches script as a boolean.

template <typename Call, typename... K>
struct GLCall {
    Call call;
    auto operator()(const typename K::Native&... n) const {
        if constexpr (std::is_same<decltype(call(K::gl(n)...)), GLboolean>::value) {
            return call(K::gl(n)...) != GL_FALSE;
        } else {
            return call(K::gl(n)...);
        }
    }
};

template <typename... K, typename Call>
GLCall<Call, K...> glCall(Call call) {
    return {call};
}

// The reports of the GL binding: the location line names the binding's file
// and line and the binding, whichever file holds the body. A refusal is a GL
// error: the call records it for "getError" and reports without text.
inline void failArguments(const jsb::Site& site, const char* text) {
    jsb::reportPrecondition(site.file, site.line, site.name, "%s", text);
}

inline bool failRule(const jsb::Site& site, GLenum error) {
    jsb::reportPrecondition(site.file, site.line, site.name, "%s", "");
    pendingGLError = error;
    return false;
}

struct GLReports {
    static void wrongCount(se::State&, const jsb::Site& site, size_t) {
        failArguments(site, "Invalid number of arguments");
    }
    static void notConverted(se::State&, const jsb::Site& site) { failArguments(site, "Error processing arguments"); }
    static void refused(se::State&, const jsb::Site& site, uint32_t code) { failRule(site, code); }
};

// Queries whose result is null from the start: every refusal leaves it so.
struct NullAnswer {
    static void wrongCount(se::State& s, const jsb::Site& site, size_t n) {
        s.rval().setNull();
        GLReports::wrongCount(s, site, n);
    }
    static void notConverted(se::State& s, const jsb::Site& site) {
        s.rval().setNull();
        GLReports::notConverted(s, site);
    }
    static void refused(se::State& s, const jsb::Site& site, uint32_t code) {
        s.rval().setNull();
        GLReports::refused(s, site, code);
    }
};

// Null once the count is right: arguments that do not convert leave null.
struct NullOnceCounted : GLReports {
    static void notConverted(se::State& s, const jsb::Site& site) { NullAnswer::notConverted(s, site); }
};

// A refused argument answers 0.
struct ZeroWhenRefused : GLReports {
    static void refused(se::State& s, const jsb::Site& site, uint32_t code) {
        s.rval().setUint32(0);
        GLReports::refused(s, site, code);
    }
};

// Texts that carry the binding's name.
struct NamedReports : GLReports {
    static void wrongCount(se::State&, const jsb::Site& site, size_t) {
        jsb::reportPrecondition(site.file, site.line, site.name, "%s: Invalid number of arguments", site.name);
    }
    static void notConverted(se::State&, const jsb::Site& site) {
        jsb::reportPrecondition(site.file, site.line, site.name, "%s: Error processing arguments", site.name);
    }
};

#define JSB_GL_UNPAREN(...) __VA_ARGS__

// ---------------------------------------------------------------------------
// Checks: the WebGL rules of the rows. Each answers the error to record, or 0.
// Then the calls that are more than one GL entry point.

const auto none = [](const auto&...) -> GLenum { return GL_NO_ERROR; };

const auto framebufferTargetRule = [](GLenum target, const auto&...) -> GLenum {
    return target == GL_FRAMEBUFFER ? GL_NO_ERROR : GL_INVALID_ENUM;
};

const auto textureTargetRule = [](GLenum target, const auto&...) -> GLenum {
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP ? GL_NO_ERROR : GL_INVALID_ENUM;
};

const auto blendEquationRule = [](auto... modes) -> GLenum {
    for (GLenum mode : {static_cast<GLenum>(modes)...}) {
        if (mode != GL_FUNC_ADD && mode != GL_FUNC_SUBTRACT && mode != GL_FUNC_REVERSE_SUBTRACT) return GL_INVALID_ENUM;
    }
    return GL_NO_ERROR;
};

// A constant colour factor may not meet a constant alpha factor.
const auto constantFactorRule = [](GLenum src, GLenum dst, const auto&...) -> GLenum {
    auto isColor = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
    auto isAlpha = [](GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
    return (isColor(src) && isAlpha(dst)) || (isAlpha(src) && isColor(dst)) ? GL_INVALID_OPERATION : GL_NO_ERROR;
};

GLenum depthRangeRule(GLfloat zNear, GLfloat zFar);

GLenum capabilityRule(GLenum cap);

GLenum bufferDataRule(GLenum target, const BufferSourceData&, GLenum usage);

// GL reads imageSize bytes: never more than the script's data holds.
GLenum compressedSizeRule(GLenum, GLint, GLint, GLint, GLint, GLint, GLenum, GLint imageSize, const ViewData& data);

GLenum copyFormatRule(GLenum, GLint, GLenum internalformat, GLint, GLint, GLint, GLint, GLint);

GLenum shaderTypeRule(GLenum type);

GLenum renderbufferAttachmentRule(GLenum target, GLenum attachment, GLenum, WebGLRenderbuffer*);

GLenum textureAttachmentRule(GLenum target, GLenum attachment, GLenum, WebGLTexture*, GLint level);

GLenum pixelStoreRule(GLenum pname, GLint);

const auto texParameterRule = [](GLenum target, GLenum pname, const auto&...) -> GLenum {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) return GL_INVALID_ENUM;
    if (pname != GL_TEXTURE_MAG_FILTER && pname != GL_TEXTURE_MIN_FILTER && pname != GL_TEXTURE_WRAP_S &&
        pname != GL_TEXTURE_WRAP_T)
        return GL_INVALID_ENUM;
    return GL_NO_ERROR;
};

GLint getInteger(GLenum pname);

GLenum readPixelsRule(GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels);

GLenum texImageRule(GLenum, GLint, GLint internalformat, GLsizei width, GLsizei height, GLint, GLenum format,
                    GLenum type, const ViewData& pixels, GLuint alignment);

// Without pixels GL would read the sub-image from address 0.
GLenum texSubImageRule(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const ViewData& pixels, GLuint alignment);

// Asked once at registration, so that draws make the same GL calls each time.
extern GLint maxVertexAttributes;

GLenum drawArraysRule(GLenum, GLint first, GLsizei count);

GLenum drawElementsRule(GLenum, GLsizei count, GLenum type, int64_t offset);

GLenum attribPointerRule(GLuint, GLint, GLenum type, uint16_t, GLint stride, GLint offset);

template <int N>
GLenum matrixRule(GLint, uint16_t transpose, const GLArrayData& values) {
    if (transpose != 0) return GL_INVALID_VALUE;
    return values.count % (N * N) != 0 ? GL_INVALID_VALUE : GL_NO_ERROR;
}

// GL reads N floats: the array must have them.
template <int N>
GLenum attribVectorRule(GLuint, const GLArrayData& values) {
    return values.count < static_cast<uint32_t>(N) ? GL_INVALID_VALUE : GL_NO_ERROR;
}

// Element buffers keep a copy of their indices for the draw rule.
void bufferData(GLenum target, const BufferSourceData& source, GLenum usage);

void bufferSubData(GLenum target, GLint offset, const ViewData& data);

void compressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint width, GLint height, GLint border,
                          const ViewData& data);

void compressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint width, GLint height,
                             GLenum format, GLint imageSize, const ViewData& data);

template <typename T>
se::Value create() {
    return jsb_create_webgl_object<T>();
}

se::Value createShader(GLenum type);

void deleteGLName(WebGLObjectKind kind, GLuint name);

template <typename T>
struct DeleteObject {
    // From script: the wrapper, see jsb_delete_webgl_object.
    void operator()(T* obj) const { jsb_delete_webgl_object(obj, T::kKind); }
    // From a command: a bare name, deleted only when the binding made it (never
    // an object of the host or the device). Only its map entry goes; a
    // shader's script object stays in shaderScriptObjectMap.
    void operator()(DeletedName<T> deleted) const {
        GLObjectMap& map = glObjectMapOf(T::kKind);
        if (map.count(deleted.name) == 0) return;
        deleteGLName(T::kKind, deleted.name);
        dropGLObjectEntry(map, deleted.name);
    }
};

template <typename T>
constexpr DeleteObject<T> deleteObject{};

void drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset);

// OpenGL ES 2 has no depth-stencil attachment point: attach to both.
void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer);

void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);

GLenum takeError();

template <typename T>
bool isKind(WebGLObject* obj) {
    if (obj == nullptr || obj->kind != T::kKind) return false;
    GLboolean answer = GL_FALSE;
    switch (T::kKind) {
        case WebGLObjectKind::TEXTURE: answer = gl::IsTexture(obj->glName); break;
        case WebGLObjectKind::BUFFER: answer = gl::IsBuffer(obj->glName); break;
        case WebGLObjectKind::RENDERBUFFER: answer = gl::IsRenderbuffer(obj->glName); break;
        case WebGLObjectKind::FRAMEBUFFER: answer = gl::IsFramebuffer(obj->glName); break;
        case WebGLObjectKind::PROGRAM: answer = gl::IsProgram(obj->glName); break;
        case WebGLObjectKind::SHADER: answer = gl::IsShader(obj->glName); break;
    }
    return answer != GL_FALSE;
}

void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels);

void renderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);

void texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const ViewData& pixels, GLuint alignment);

void texSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const ViewData& pixels, GLuint alignment);

template <int N>
void uniformfv(GLint location, const GLArrayData& values) {
    const auto* data = static_cast<const GLfloat*>(values.data);
    const auto count = static_cast<GLsizei>(values.count / N);
    switch (N) {
        case 1: gl::Uniform1fv(location, count, data); break;
        case 2: gl::Uniform2fv(location, count, data); break;
        case 3: gl::Uniform3fv(location, count, data); break;
        default: gl::Uniform4fv(location, count, data); break;
    }
}

template <int N>
void uniformiv(GLint location, const GLArrayData& values) {
    const auto* data = static_cast<const GLint*>(values.data);
    const auto count = static_cast<GLsizei>(values.count / N);
    switch (N) {
        case 1: gl::Uniform1iv(location, count, data); break;
        case 2: gl::Uniform2iv(location, count, data); break;
        case 3: gl::Uniform3iv(location, count, data); break;
        default: gl::Uniform4iv(location, count, data); break;
    }
}

// The script's rule has refused a transpose flag already; a command passes its
// flag on for GL to judge.
template <int N>
void uniformMatrixfv(GLint location, GLboolean transpose, const GLArrayData& values) {
    const auto* data = static_cast<const GLfloat*>(values.data);
    const auto count = static_cast<GLsizei>(values.count / (N * N));
    switch (N) {
        case 2: gl::UniformMatrix2fv(location, count, transpose, data); break;
        case 3: gl::UniformMatrix3fv(location, count, transpose, data); break;
        default: gl::UniformMatrix4fv(location, count, transpose, data); break;
    }
}

template <int N>
void vertexAttribfv(GLuint index, const GLArrayData& values) {
    const auto* data = static_cast<const GLfloat*>(values.data);
    switch (N) {
        case 1: gl::VertexAttrib1fv(index, data); break;
        case 2: gl::VertexAttrib2fv(index, data); break;
        case 3: gl::VertexAttrib3fv(index, data); break;
        default: gl::VertexAttrib4fv(index, data); break;
    }
}

// Without an array buffer GL would take the offset as an address in memory.
void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLint stride, int64_t offset);

se::Value getVertexAttrib(GLuint index, GLenum pname);

se::Value getVertexAttribOffset(GLuint index, GLenum pname);

void shaderSource(GLuint shader, const char* source);

se::Value getBufferParameter(GLenum target, GLint pname);

// The queries (jsb_opengl_queries.cpp).

se::Value supportedExtensions();

GLenum checkFramebufferStatus(GLenum target);

template <bool Uniform>
se::Value activeInfo(GLuint program, GLint index);

const auto activeIndexRule = [](const auto&, GLint index) -> GLenum {
    return index < 0 ? GL_INVALID_VALUE : GL_NO_ERROR;
};

// GL's error, or GL_INVALID_VALUE for a null program.
jsb::Verdict<se::Value> attachedShaders(WebGLProgram* program);

se::Value programInfoLog(GLuint program);
se::Value shaderInfoLog(GLuint shader);
se::Value shaderSourceText(GLuint shader);

se::Value programParameter(GLuint program, GLenum pname);
se::Value shaderParameter(GLuint shader, GLenum pname);

GLfloat texParameter(GLenum target, GLenum pname);

GLenum framebufferAttachmentParameterRule(GLenum target, GLenum, GLenum pname);
se::Value framebufferAttachmentParameter(GLenum, GLenum attachment, GLenum pname);

// Null when the program has no such uniform.
se::Value uniformLocation(GLuint program, const char* name);

// Refuses with the uniform's type when it has no script form.
jsb::Verdict<se::Value> uniformValue(GLuint program, GLuint location);

// getUniform's refusal: the type it cannot answer for.
struct UniformTypeReports : NullAnswer {
    static void refused(se::State& s, const jsb::Site& site, uint32_t type) {
        s.rval().setNull();
        jsb::reportError(site.file, site.line, "glGetUniformfv: Uniform Type (%d) not supported",
                         static_cast<int>(type));
    }
};

se::Value getRenderbufferParameter(GLenum target, GLint pname);

// ---------------------------------------------------------------------------
// The bindings with bodies of their own: the queries (jsb_opengl_queries.cpp)
// and the command buffer's flush (jsb_opengl_command_buffer.cpp). Each reports
// under the site of its binding.

#define JSB_GL_BODY_ROW(script, binding, kinds, check, call)
#define JSB_GL_BODY_QUERY(script, binding, reports, kinds, check, call)
#define JSB_GL_BODY_COMMAND(script, binding, opcode, rule, kinds, check, call)
#define JSB_GL_BODY_CUSTOM(script, binding) bool binding(se::State& s, const jsb::Site& site);
JSB_GL_FUNCTIONS(JSB_GL_BODY_ROW, JSB_GL_BODY_QUERY, JSB_GL_BODY_COMMAND, JSB_GL_BODY_CUSTOM)
#undef JSB_GL_BODY_ROW
#undef JSB_GL_BODY_QUERY
#undef JSB_GL_BODY_COMMAND
#undef JSB_GL_BODY_CUSTOM

} // namespace glbinding
