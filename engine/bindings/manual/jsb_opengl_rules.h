#pragma once

// What the GL binding's rows are made of: the argument kinds (how script and
// the command buffer read each argument), the course of every call, the
// WebGL rules the rows check and the calls that are more than one GL entry
// point. The rows themselves are JSB_GL_FUNCTIONS (jsb_opengl_manual.h).
#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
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
// Reports. The location line names the binding's file and line and the
// binding, whichever file holds the body.

inline void failArguments(const jsb::Site& site, const char* text) {
    se::internal::reportPrecondition(site.file, site.line, site.name, "%s", text);
}

inline bool failRule(const jsb::Site& site, GLenum error) {
    se::internal::reportPrecondition(site.file, site.line, site.name, "%s", "");
    pendingGLError = error;
    return false;
}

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
// the GL-only traits: what reaches the call (gl), how the command buffer reads
// the same argument for rows with an opcode (Operand), and whether undefined
// or null breaks GL's enum rule before any conversion. A converter that
// refuses writes its default and returns false.

template <typename N, typename CommandOperand = void>
struct Arg {
    using Native = N;
    using Operand = CommandOperand;
    static constexpr bool missingIsInvalidEnum = false;
    static bool convert(const se::Value& v, Native* out) { return jsb::ArgConverter<Native>::from(v, out); }
};

struct UInt : Arg<GLuint, UOperand> {
    static GLuint gl(Native n) { return n; }
};

struct Enum : UInt {
    static constexpr bool missingIsInvalidEnum = true;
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

// ---------------------------------------------------------------------------
// The course of every call: count, GL rules on missing enums, conversions
// (all of them run), the row's checks, then the call and its result.

inline void storeResult(se::Value& rval, bool v) { rval.setBoolean(v); }
inline void storeResult(se::Value& rval, GLboolean v) { rval.setBoolean(v != 0); }
inline void storeResult(se::Value& rval, GLenum v) { rval.setUint32(v); }
inline void storeResult(se::Value& rval, GLint v) { rval.setInt32(v); }
inline void storeResult(se::Value& rval, se::Value&& v) { rval = std::move(v); }

template <typename... K>
struct Kinds {
    using Values = std::tuple<typename K::Native...>;
    using Indices = std::index_sequence_for<K...>;

    static bool countMatches(const se::ValueArray& args) { return args.size() == sizeof...(K); }

    template <size_t... I>
    static bool missingEnum(const se::ValueArray& args, std::index_sequence<I...>) {
        (void)args;
        return (false || ... || (K::missingIsInvalidEnum && args[I].isNullOrUndefined()));
    }

    template <size_t... I>
    static bool convert(const se::ValueArray& args, Values& out, std::index_sequence<I...>) {
        (void)args;
        (void)out;
        bool ok = true;
        ((ok = K::convert(args[I], &std::get<I>(out)) && ok), ...);
        return ok;
    }

    template <typename Call, size_t... I>
    static void invoke(se::Value& rval, Call call, Values& v, std::index_sequence<I...>) {
        (void)v;
        using R = decltype(call(K::gl(std::get<I>(v))...));
        if constexpr (std::is_void<R>::value) {
            call(K::gl(std::get<I>(v))...);
        } else {
            storeResult(rval, call(K::gl(std::get<I>(v))...));
        }
    }

    // Count and conversions; reports and returns false when either fails.
    static bool prepare(se::State& s, const jsb::Site& site, Values& v) {
        const se::ValueArray& args = s.args();
        if (!countMatches(args)) {
            failArguments(site, "Invalid number of arguments");
            return false;
        }
        if (missingEnum(args, Indices{})) return failRule(site, GL_INVALID_ENUM);
        if (!convert(args, v, Indices{})) {
            failArguments(site, "Error processing arguments");
            return false;
        }
        return true;
    }

    template <typename Check, typename Call>
    static bool run(se::State& s, const jsb::Site& site, Check check, Call call) {
        Values v;
        if (!prepare(s, site, v)) return false;
        if (const GLenum error = std::apply(check, v)) return failRule(site, error);
        invoke(s.rval(), call, v, Indices{});
        return true;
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

const auto texParameterRule = [](GLenum target, GLenum pname, const auto&) -> GLenum {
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

se::Value getRenderbufferParameter(GLenum target, GLint pname);

// ---------------------------------------------------------------------------
// The bindings with bodies of their own: the queries (jsb_opengl_queries.cpp)
// and the command buffer's flush (jsb_opengl_command_buffer.cpp). Each reports
// under the site of its binding.

#define JSB_GL_BODY_ROW(script, binding, kinds, check, call)
#define JSB_GL_BODY_COMMAND(script, binding, opcode, rule, kinds, check, call)
#define JSB_GL_BODY_CUSTOM(script, binding) bool binding(se::State& s, const jsb::Site& site);
JSB_GL_FUNCTIONS(JSB_GL_BODY_ROW, JSB_GL_BODY_COMMAND, JSB_GL_BODY_CUSTOM)
#undef JSB_GL_BODY_ROW
#undef JSB_GL_BODY_COMMAND
#undef JSB_GL_BODY_CUSTOM

} // namespace glbinding
