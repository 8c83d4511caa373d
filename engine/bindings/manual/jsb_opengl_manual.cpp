#include "engine/bindings/manual/jsb_opengl_manual.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/events/ScriptObjects.h"
#include "engine/host/Configuration.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace gl = engine::gl;
namespace GLStateCache = engine::renderer::GLStateCache;

GLenum pendingGLError = GL_NO_ERROR;

namespace {

GLint unpackAlignmentFor(GLsizei width, GLenum format) {
    int64_t rowLength = width;
    switch (format) {
        case GL_RGB: rowLength *= 3; break;
        case GL_RGBA: rowLength *= 4; break;
        case GL_LUMINANCE_ALPHA: rowLength *= 2; break;
        default: break;
    }
    if (rowLength % 8 == 0) return 8;
    if (rowLength % 4 == 0) return 4;
    if (rowLength % 2 != 0) return 1;
    return 2;
}

} // namespace

void JSB_set_unpack_alignment(GLsizei width, GLenum format) {
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(width, format));
}

namespace {

// ---------------------------------------------------------------------------
// Reports. The location line names this file, the row's line and the binding.

const char* const kFile = __FILE__;

void failArguments(const char* binding, int line, const char* text) {
    se::internal::reportPrecondition(kFile, line, binding, "%s", text);
}

bool failRule(const char* binding, int line, GLenum error) {
    se::internal::reportPrecondition(kFile, line, binding, "%s", "");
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

GLboolean floatToFlag(float f) { return static_cast<GLboolean>(truncateFloat<int32_t>(f) & 0xFF); }
GLfloat floatItself(float f) { return f; }
// Frame buffer 0 stands for the default frame buffer, as null does in script.
GLuint floatToFramebuffer(float f) {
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
bool readVectorLength(CommandStream& c, uint32_t* n) {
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

void storeResult(se::Value& rval, bool v) { rval.setBoolean(v); }
void storeResult(se::Value& rval, GLboolean v) { rval.setBoolean(v != 0); }
void storeResult(se::Value& rval, GLenum v) { rval.setUint32(v); }
void storeResult(se::Value& rval, GLint v) { rval.setInt32(v); }
void storeResult(se::Value& rval, se::Value&& v) { rval = std::move(v); }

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
    static bool prepare(se::State& s, const char* binding, int line, Values& v) {
        const se::ValueArray& args = s.args();
        if (!countMatches(args)) {
            failArguments(binding, line, "Invalid number of arguments");
            return false;
        }
        if (missingEnum(args, Indices{})) return failRule(binding, line, GL_INVALID_ENUM);
        if (!convert(args, v, Indices{})) {
            failArguments(binding, line, "Error processing arguments");
            return false;
        }
        return true;
    }

    template <typename Check, typename Call>
    static bool run(se::State& s, const char* binding, int line, Check check, Call call) {
        Values v;
        if (!prepare(s, binding, line, v)) return false;
        if (const GLenum error = std::apply(check, v)) return failRule(binding, line, error);
        invoke(s.rval(), call, v, Indices{});
        return true;
    }
};

#define JSB_GL_UNPAREN(...) __VA_ARGS__

// ---------------------------------------------------------------------------
// Checks: the WebGL rules of the rows. Each answers the error to record, or 0.

const auto none = [](const auto&...) -> GLenum { return GL_NO_ERROR; };

bool isImageFormat(GLenum format) {
    return format == GL_ALPHA || format == GL_RGB || format == GL_RGBA || format == GL_LUMINANCE ||
           format == GL_LUMINANCE_ALPHA;
}

bool isImageType(GLenum type) {
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
           type == GL_UNSIGNED_SHORT_5_6_5;
}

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

GLenum depthRangeRule(GLfloat zNear, GLfloat zFar) { return zNear > zFar ? GL_INVALID_OPERATION : GL_NO_ERROR; }

GLenum capabilityRule(GLenum cap) {
    switch (cap) {
        case GL_CULL_FACE:
        case GL_DEPTH_TEST:
        case GL_STENCIL_TEST:
        case GL_DITHER:
        case GL_BLEND:
        case GL_SCISSOR_TEST:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_ALPHA_TO_COVERAGE:
        case GL_SAMPLE_COVERAGE: return GL_NO_ERROR;
        default: return GL_INVALID_ENUM;
    }
}

GLenum bufferDataRule(GLenum target, const BufferSourceData&, GLenum usage) {
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) return GL_INVALID_ENUM;
    if (usage != GL_STREAM_DRAW && usage != GL_STATIC_DRAW && usage != GL_DYNAMIC_DRAW) return GL_INVALID_ENUM;
    return GL_NO_ERROR;
}

// GL reads imageSize bytes: never more than the script's data holds.
GLenum compressedSizeRule(GLenum, GLint, GLint, GLint, GLint, GLint, GLenum, GLint imageSize, const ViewData& data) {
    return static_cast<int64_t>(imageSize) > static_cast<int64_t>(data.length) ? GL_INVALID_VALUE : GL_NO_ERROR;
}

GLenum copyFormatRule(GLenum, GLint, GLenum internalformat, GLint, GLint, GLint, GLint, GLint) {
    return isImageFormat(internalformat) ? GL_NO_ERROR : GL_INVALID_ENUM;
}

GLenum shaderTypeRule(GLenum type) {
    return type == GL_FRAGMENT_SHADER || type == GL_VERTEX_SHADER ? GL_NO_ERROR : GL_INVALID_ENUM;
}

GLenum renderbufferAttachmentRule(GLenum target, GLenum attachment, GLenum, WebGLRenderbuffer*) {
    if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
    if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
        attachment != GL_STENCIL_ATTACHMENT && attachment != GL_DEPTH_STENCIL_ATTACHMENT)
        return GL_INVALID_ENUM;
    return GL_NO_ERROR;
}

GLenum textureAttachmentRule(GLenum target, GLenum attachment, GLenum, WebGLTexture*, GLint level) {
    if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
    if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT && attachment != GL_STENCIL_ATTACHMENT)
        return GL_INVALID_ENUM;
    return level != 0 ? GL_INVALID_VALUE : GL_NO_ERROR;
}

GLenum pixelStoreRule(GLenum pname, GLint) {
    switch (pname) {
        case GL_UNPACK_ALIGNMENT:
        case GL_PACK_ALIGNMENT:
        case GLStateCache::UNPACK_FLIP_Y_WEBGL:
        case GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        case GLStateCache::UNPACK_COLORSPACE_CONVERSION_WEBGL: return GL_NO_ERROR;
        default: return GL_INVALID_ENUM;
    }
}

const auto texParameterRule = [](GLenum target, GLenum pname, const auto&) -> GLenum {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) return GL_INVALID_ENUM;
    if (pname != GL_TEXTURE_MAG_FILTER && pname != GL_TEXTURE_MIN_FILTER && pname != GL_TEXTURE_WRAP_S &&
        pname != GL_TEXTURE_WRAP_T)
        return GL_INVALID_ENUM;
    return GL_NO_ERROR;
};

// Bytes that GL touches for a width x height image laid out by GL's pixel
// store: padded rows (alignment, row length) after skipped rows and pixels.
struct PixelLayout {
    int64_t alignment = 4;
    int64_t rowLength = 0;
    int64_t skipPixels = 0;
    int64_t skipRows = 0;
};

// OpenGL ES 3 contexts have row-length and skip parameters, which a command
// buffer may set; they change how far GL reads and writes.
bool hasRowLengthParameters() {
    static int answer = -1;
    if (answer < 0) {
        const auto* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
        answer = version != nullptr && std::strstr(version, "OpenGL ES 2") == nullptr ? 1 : 0;
    }
    return answer == 1;
}

GLint getInteger(GLenum pname) {
    GLint value = 0;
    gl::GetIntegerv(pname, &value);
    return value;
}

PixelLayout currentLayout(bool pack, int64_t alignment) {
    PixelLayout layout;
    layout.alignment = alignment;
    if (hasRowLengthParameters()) {
        layout.rowLength = getInteger(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH);
        layout.skipPixels = getInteger(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS);
        layout.skipRows = getInteger(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS);
    }
    return layout;
}

uint64_t imageBytes(GLint width, GLint height, int64_t bytesPerPixel, const PixelLayout& layout) {
    if (width <= 0 || height <= 0) return 0;
    // GL refuses other alignments and keeps its previous one, at most 8.
    int64_t alignment = layout.alignment;
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 8;
    const int64_t rowPixels = layout.rowLength > 0 ? layout.rowLength : width;
    const int64_t rowBytes = rowPixels * bytesPerPixel;
    const int64_t stride = (rowBytes + alignment - 1) / alignment * alignment;
    const int64_t skipRows = layout.skipRows > 0 ? layout.skipRows : 0;
    const int64_t skipPixels = layout.skipPixels > 0 ? layout.skipPixels : 0;
    return static_cast<uint64_t>(stride * (skipRows + height - 1) + (skipPixels + width) * bytesPerPixel);
}

int64_t formatComponents(GLenum format) {
    switch (format) {
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        case GL_LUMINANCE_ALPHA: return 2;
        default: return 1;
    }
}

int64_t uploadBytesPerPixel(GLenum format, GLenum type) {
    return type == GL_UNSIGNED_BYTE ? formatComponents(format) : 2;
}

int64_t readBytesPerPixel(GLenum format, GLenum type) {
    const int64_t components = formatComponents(format);
    switch (type) {
        case GL_UNSIGNED_BYTE: return components;
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_5_6_5: return 2;
        case GL_HALF_FLOAT:
        case 0x8D61: /* GL_HALF_FLOAT_OES */ return components * 2;
        case GL_FLOAT: return components * 4;
        case GL_UNSIGNED_INT_2_10_10_10_REV: return 4;
        default: return 16; // the widest pixel GL can write
    }
}

GLint uploadAlignment(GLuint alignment, GLsizei width, GLenum format) {
    return alignment != 0 ? static_cast<GLint>(alignment) : unpackAlignmentFor(width, format);
}

GLenum readPixelsRule(GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels) {
    if (format != GL_ALPHA && format != GL_RGB && format != GL_RGBA) return GL_INVALID_ENUM;
    if (width <= 0 || height <= 0) return GL_NO_ERROR;
    const PixelLayout layout = currentLayout(true, getInteger(GL_PACK_ALIGNMENT));
    // GL writes straight into the script's array: it must hold every byte.
    if (imageBytes(width, height, readBytesPerPixel(format, type), layout) > pixels.length) return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

// Rules 1 and 2 of both uploads, then the size rule: GL reads padded rows
// of the alignment the upload is about to set.
GLenum uploadRule(GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels, GLuint alignment,
                  bool sizeRuleWithoutPixels) {
    if (!isImageFormat(format)) return GL_INVALID_ENUM;
    if (!isImageType(type)) return GL_INVALID_ENUM;
    if (!pixels.present && !sizeRuleWithoutPixels) return GL_NO_ERROR;
    if (width <= 0 || height <= 0) return GL_NO_ERROR;
    const PixelLayout layout = currentLayout(false, uploadAlignment(alignment, width, format));
    if (imageBytes(width, height, uploadBytesPerPixel(format, type), layout) > pixels.length)
        return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

GLenum texImageRule(GLenum, GLint, GLint internalformat, GLsizei width, GLsizei height, GLint, GLenum format,
                    GLenum type, const ViewData& pixels, GLuint alignment) {
    if (!isImageFormat(format) || !isImageType(type)) return GL_INVALID_ENUM;
    if (static_cast<GLenum>(internalformat) != format) return GL_INVALID_OPERATION;
    return uploadRule(width, height, format, type, pixels, alignment, false);
}

// Without pixels GL would read the sub-image from address 0.
GLenum texSubImageRule(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const ViewData& pixels, GLuint alignment) {
    return uploadRule(width, height, format, type, pixels, alignment, true);
}

// Asked once at registration, so that draws make the same GL calls each time.
GLint maxVertexAttributes = 0;

// Bytes of one vertex of an attribute; 0 for a type GL cannot read.
int64_t attributeElementBytes(GLenum type, GLint size) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return size;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT: return int64_t{2} * size;
        case GL_FLOAT:
        case GL_FIXED:
        case GL_INT:
        case GL_UNSIGNED_INT: return int64_t{4} * size;
        case GL_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_2_10_10_10_REV: return 4;
        default: return 0;
    }
}

// The byte size of a buffer's data; the array buffer binding is put back.
int64_t arrayBufferSize(GLuint buffer) {
    const auto bound = static_cast<GLuint>(getInteger(GL_ARRAY_BUFFER_BINDING));
    if (bound != buffer) gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint size = 0;
    gl::GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (bound != buffer) gl::BindBuffer(GL_ARRAY_BUFFER, bound);
    return size;
}

// Every enabled attribute array reads a buffer of its own that holds
// `vertices` vertices at its offset and stride. Asked of GL itself: GL takes
// the offset of an attribute without a buffer (one whose buffer was deleted,
// or left enabled by someone else) as an address.
GLenum attributesRule(int64_t vertices) {
    // Which arrays are on: the state cache knows it since the engine started,
    // else GL is asked.
    uint32_t known = 0;
    const bool cacheKnows = GLStateCache::enabledAttributeMask(&known);
    for (GLint i = 0; i < maxVertexAttributes; ++i) {
        const auto index = static_cast<GLuint>(i);
        if (cacheKnows) {
            if (i >= 32 || (known & (1u << i)) == 0) continue;
        } else {
            GLint enabled = 0;
            gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (enabled == 0) continue;
        }
        GLint buffer = 0;
        gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer == 0) return GL_INVALID_OPERATION;
        if (vertices <= 0) continue;
        GLint size = 0;
        GLint type = 0;
        GLint stride = 0;
        void* pointer = nullptr;
        gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        gl::GetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        const int64_t element = attributeElementBytes(static_cast<GLenum>(type), size);
        const int64_t step = stride > 0 ? stride : element;
        const auto offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
        const int64_t available = arrayBufferSize(static_cast<GLuint>(buffer));
        if (element <= 0 || offset > static_cast<uint64_t>(available)) return GL_INVALID_OPERATION;
        const int64_t room = available - static_cast<int64_t>(offset) - element;
        if (room < 0 || (step > 0 && (vertices - 1) > room / step)) return GL_INVALID_OPERATION;
    }
    return GL_NO_ERROR;
}

GLenum drawArraysRule(GLenum, GLint first, GLsizei count) {
    if (first < 0) return GL_INVALID_VALUE;
    if (getInteger(GL_CURRENT_PROGRAM) < 1) return GL_INVALID_OPERATION;
    return attributesRule(count > 0 ? static_cast<int64_t>(count) + first : 0);
}

// The highest index of count indices at offset, from the copy of what the
// binding uploaded; -1 when there is no such copy.
int64_t highestIndex(GLsizei count, int64_t indexSize, int64_t offset) {
    const auto buffer = static_cast<GLuint>(getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    const std::vector<uint8_t>* copy = GLStateCache::elementData(buffer);
    if (copy == nullptr || offset + count * indexSize > static_cast<int64_t>(copy->size())) return -1;
    const uint8_t* at = copy->data() + offset;
    int64_t highest = 0;
    for (GLsizei i = 0; i < count; ++i) {
        uint16_t index = at[i];
        if (indexSize == 2) std::memcpy(&index, at + 2 * i, sizeof(index));
        if (index > highest) highest = index;
    }
    return highest;
}

GLenum drawElementsRule(GLenum, GLsizei count, GLenum type, int64_t offset) {
    int64_t indexSize = 0;
    if (type == GL_UNSIGNED_BYTE) {
        indexSize = 1;
    } else if (type == GL_UNSIGNED_SHORT) {
        indexSize = 2;
    } else {
        return GL_INVALID_ENUM;
    }
    if (count < 0 || offset < 0) return GL_INVALID_VALUE;
    if (offset % indexSize != 0) return GL_INVALID_OPERATION;
    if (getInteger(GL_CURRENT_PROGRAM) < 1) return GL_INVALID_OPERATION;
    if (getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING) < 1) return GL_INVALID_OPERATION;
    if (count == 0) return attributesRule(0);
    GLint bufferSize = 0;
    gl::GetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    const int64_t available = static_cast<int64_t>(bufferSize) - offset;
    if (available <= 0 || available / indexSize < count) return GL_INVALID_OPERATION;
    const int64_t highest = highestIndex(count, indexSize, offset);
    if (highest < 0) return GL_INVALID_OPERATION;
    return attributesRule(highest + 1);
}

GLenum attribPointerRule(GLuint, GLint, GLenum type, uint16_t, GLint stride, GLint offset) {
    if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT &&
        type != GL_FLOAT)
        return GL_INVALID_ENUM;
    if (static_cast<uint32_t>(stride) >= 256) return GL_INVALID_VALUE;
    if (offset < 0) return GL_INVALID_VALUE;
    if ((type == GL_SHORT || type == GL_UNSIGNED_SHORT) && (stride % 2 != 0 || offset % 2 != 0))
        return GL_INVALID_OPERATION;
    if (type == GL_FLOAT && (stride % 4 != 0 || offset % 4 != 0)) return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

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

// ---------------------------------------------------------------------------
// Calls that are more than one GL entry point.

// Element buffers keep a copy of their indices for the draw rule.
void bufferData(GLenum target, const BufferSourceData& source, GLenum usage) {
    gl::BufferData(target, source.size, source.data, usage);
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        GLStateCache::recordElementData(static_cast<GLuint>(getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), 0,
                                        source.size, source.data, true);
}

void bufferSubData(GLenum target, GLint offset, const ViewData& data) {
    gl::BufferSubData(target, offset, static_cast<GLsizeiptr>(data.length), data.data);
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        GLStateCache::recordElementData(static_cast<GLuint>(getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), offset,
                                        static_cast<GLsizeiptr>(data.length), data.data, false);
}

void compressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint width, GLint height, GLint border,
                          const ViewData& data) {
    gl::CompressedTexImage2D(target, level, internalformat, width, height, border,
                             static_cast<GLsizei>(data.length > INT32_MAX ? INT32_MAX : data.length), data.data);
}

void compressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint width, GLint height,
                             GLenum format, GLint imageSize, const ViewData& data) {
    gl::CompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data.data);
}

template <typename T>
se::Value create() {
    return jsb_create_webgl_object<T>();
}

se::Value createShader(GLenum type) { return jsb_create_webgl_object<WebGLShader>(type); }

void deleteGLName(WebGLObjectKind kind, GLuint name) {
    switch (kind) {
        case WebGLObjectKind::TEXTURE: gl::DeleteTextures(1, &name); break;
        case WebGLObjectKind::BUFFER: GLStateCache::deleteBuffers(1, &name); break;
        case WebGLObjectKind::RENDERBUFFER: gl::DeleteRenderbuffers(1, &name); break;
        case WebGLObjectKind::FRAMEBUFFER: gl::DeleteFramebuffers(1, &name); break;
        case WebGLObjectKind::PROGRAM: gl::DeleteProgram(name); break;
        case WebGLObjectKind::SHADER: gl::DeleteShader(name); break;
    }
}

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

void drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset) {
    gl::DrawElements(mode, count, type, reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
}

// OpenGL ES 2 has no depth-stencil attachment point: attach to both.
void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        gl::FramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbuffertarget, renderbuffer);
        gl::FramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbuffertarget, renderbuffer);
    } else {
        gl::FramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
    }
}

void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
    gl::FramebufferTexture2D(target, attachment, textarget, texture, level);
}

GLenum takeError() {
    if (pendingGLError != GL_NO_ERROR) {
        const GLenum error = pendingGLError;
        pendingGLError = GL_NO_ERROR;
        return error;
    }
    return gl::GetError();
}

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

void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels) {
    gl::ReadPixels(x, y, width, height, format, type, pixels.data);
}

void renderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    if (internalformat == GL_DEPTH_STENCIL) internalformat = GL_DEPTH24_STENCIL8;
    gl::RenderbufferStorage(target, internalformat, width, height);
}

void setUploadAlignment(GLuint alignment, GLsizei width, GLenum format) {
    if (alignment != 0) {
        GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(alignment));
    } else {
        JSB_set_unpack_alignment(width, format);
    }
}

void texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const ViewData& pixels, GLuint alignment) {
    GLStateCache::flipYAndPremultiplyIfNeeded(format, width, height, pixels.length, pixels.data);
    setUploadAlignment(alignment, width, format);
    gl::TexImage2D(target, level, internalformat, width, height, border, format, type, pixels.data);
}

void texSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const ViewData& pixels, GLuint alignment) {
    GLStateCache::flipYAndPremultiplyIfNeeded(format, width, height, pixels.length, pixels.data);
    setUploadAlignment(alignment, width, format);
    gl::TexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels.data);
}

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
void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLint stride, int64_t offset) {
    const GLint cached = GLStateCache::boundArrayBuffer();
    if ((cached >= 0 ? cached : getInteger(GL_ARRAY_BUFFER_BINDING)) == 0) {
        pendingGLError = GL_INVALID_OPERATION;
        return;
    }
    GLStateCache::vertexAttribPointer(index, size, type, normalized, stride,
                                      reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
}

se::Value getVertexAttrib(GLuint index, GLenum pname) {
    se::Value result;
    switch (pname) {
        case GL_CURRENT_VERTEX_ATTRIB: {
            GLfloat values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gl::GetVertexAttribfv(index, pname, values);
            se::Object* arr = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, values, sizeof(values));
            if (arr != nullptr) {
                result.setObject(arr);
                arr->decRef();
            }
            break;
        }
        case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: {
            GLint name = 0;
            gl::GetVertexAttribiv(index, pname, &name);
            if (!webglObjectForName(glBufferObjectMap(), static_cast<uint32_t>(name), &result)) result.setNull();
            break;
        }
        case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED:
        case GL_VERTEX_ATTRIB_ARRAY_ENABLED: {
            GLint value = 0;
            gl::GetVertexAttribiv(index, pname, &value);
            result.setBoolean(value != 0);
            break;
        }
        default: {
            // A pname GL refuses leaves the value untouched: 0.
            GLint value = 0;
            gl::GetVertexAttribiv(index, pname, &value);
            result.setInt32(value);
            break;
        }
    }
    return result;
}

se::Value getVertexAttribOffset(GLuint index, GLenum pname) {
    se::Value result;
    if (pname == GL_VERTEX_ATTRIB_ARRAY_POINTER) {
        void* pointer = nullptr;
        gl::GetVertexAttribPointerv(index, pname, &pointer);
        result.setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    }
    return result;
}

void shaderSource(GLuint shader, const char* source) { gl::ShaderSource(shader, 1, &source, nullptr); }

// GL leaves the value at -1 when it refuses the query.
se::Value nonNegativeOrNull(GLint value) {
    se::Value result;
    if (value < 0) {
        result.setNull();
    } else {
        result.setInt32(value);
    }
    return result;
}

se::Value getBufferParameter(GLenum target, GLint pname) {
    GLint value = -1;
    gl::GetBufferParameteriv(target, static_cast<GLenum>(pname), &value);
    return nonNegativeOrNull(value);
}

se::Value getRenderbufferParameter(GLenum target, GLint pname) {
    GLint value = -1;
    gl::GetRenderbufferParameteriv(target, static_cast<GLenum>(pname), &value);
    return nonNegativeOrNull(value);
}

} // namespace

// ---------------------------------------------------------------------------
// The bindings: one per row, then those with bodies of their own.

#define JSB_GL_DEFINE_ROW(script, binding, kinds, check, call)                                                         \
    static bool JSB_gl##binding(se::State& s) {                                                                        \
        return Kinds<JSB_GL_UNPAREN kinds>::run(s, "JSB_gl" #binding, __LINE__, check, call);                          \
    }                                                                                                                  \
    SE_BIND_FUNC(JSB_gl##binding)
#define JSB_GL_DEFINE_COMMAND(script, binding, opcode, rule, kinds, check, call)                                       \
    JSB_GL_DEFINE_ROW(script, binding, kinds, check, call)
#define JSB_GL_SKIP_CUSTOM(script, binding)
JSB_GL_FUNCTIONS(JSB_GL_DEFINE_ROW, JSB_GL_DEFINE_COMMAND, JSB_GL_SKIP_CUSTOM)
#undef JSB_GL_DEFINE_ROW
#undef JSB_GL_DEFINE_COMMAND
#undef JSB_GL_SKIP_CUSTOM

// Answers 0 when the target is refused.
static bool JSB_glCheckFramebufferStatus(se::State& s) {
    using K = Kinds<UInt>;
    K::Values v;
    if (!K::prepare(s, "JSB_glCheckFramebufferStatus", __LINE__, v)) return false;
    s.rval().setUint32(0);
    if (std::get<0>(v) != GL_FRAMEBUFFER) return failRule("JSB_glCheckFramebufferStatus", __LINE__, GL_INVALID_ENUM);
    s.rval().setUint32(gl::CheckFramebufferStatus(GL_FRAMEBUFFER));
    return true;
}
SE_BIND_FUNC(JSB_glCheckFramebufferStatus)

// Answers null, not undefined, when an argument is refused.
static bool JSB_glGetUniformLocation(se::State& s) {
    using K = Kinds<Obj<WebGLProgram>, Str>;
    if (!K::countMatches(s.args())) {
        failArguments("JSB_glGetUniformLocation", __LINE__, "Invalid number of arguments");
        return false;
    }
    K::Values v;
    const bool converted = K::convert(s.args(), v, K::Indices{});
    s.rval().setNull();
    if (!converted) {
        failArguments("JSB_glGetUniformLocation", __LINE__, "Error processing arguments");
        return false;
    }
    const GLint location = gl::GetUniformLocation(Obj<WebGLProgram>::gl(std::get<0>(v)), std::get<1>(v).c_str());
    if (location >= 0) s.rval().setInt32(location);
    return true;
}
SE_BIND_FUNC(JSB_glGetUniformLocation)

// ---------------------------------------------------------------------------
// Queries.

namespace {

se::Value objectValue(se::Object* obj) {
    se::Value result;
    if (obj != nullptr) {
        result.setObject(obj);
        obj->decRef();
    }
    return result;
}

se::Value typedArrayValue(se::Object::TypedArrayType type, const void* data, size_t bytes) {
    return objectValue(se::Object::createTypedArray(type, data, bytes));
}

se::Value booleanArrayValue(const GLint* values, uint32_t count) {
    se::Object* arr = se::Object::createArrayObject(count);
    if (arr != nullptr) {
        for (uint32_t i = 0; i < count; ++i) arr->setArrayElement(i, se::Value(values[i] != 0));
    }
    return objectValue(arr);
}

// Object answers: null for name 0, undefined for a name the binding did not
// create, else the wrapper's script object.
se::Value objectForName(const GLObjectMap& map, GLint name) {
    se::Value result;
    if (name < 1) {
        result.setNull();
    } else {
        webglObjectForName(map, static_cast<uint32_t>(name), &result);
    }
    return result;
}

se::Value parameterValue(GLenum pname) {
    using TA = se::Object::TypedArrayType;
    se::Value result;
    switch (pname) {
        case GL_LINE_WIDTH:
        case GL_DEPTH_CLEAR_VALUE:
        case GL_POLYGON_OFFSET_UNITS:
        case GL_POLYGON_OFFSET_FACTOR:
        case GL_SAMPLE_COVERAGE_VALUE: {
            GLfloat value = 0.0f;
            gl::GetFloatv(pname, &value);
            result.setFloat(value);
            break;
        }
        case GL_CULL_FACE:
        case GL_DEPTH_TEST:
        case GL_DEPTH_WRITEMASK:
        case GL_STENCIL_TEST:
        case GL_DITHER:
        case GL_BLEND:
        case GL_SCISSOR_TEST:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_COVERAGE_INVERT: {
            GLboolean value = GL_FALSE;
            gl::GetBooleanv(pname, &value);
            result.setBoolean(value != 0);
            break;
        }
        case GL_CULL_FACE_MODE:
        case GL_FRONT_FACE:
        case GL_DEPTH_FUNC:
        case GL_STENCIL_CLEAR_VALUE:
        case GL_STENCIL_FUNC:
        case GL_STENCIL_FAIL:
        case GL_STENCIL_PASS_DEPTH_FAIL:
        case GL_STENCIL_PASS_DEPTH_PASS:
        case GL_STENCIL_REF:
        case GL_UNPACK_ALIGNMENT:
        case GL_MAX_TEXTURE_SIZE:
        case GL_STENCIL_BITS:
        case GL_BLEND_EQUATION_RGB:
        case GL_BLEND_DST_RGB:
        case GL_BLEND_SRC_RGB:
        case GL_BLEND_DST_ALPHA:
        case GL_BLEND_SRC_ALPHA:
        case GL_GENERATE_MIPMAP_HINT:
        case GL_ACTIVE_TEXTURE:
        case GL_MAX_RENDERBUFFER_SIZE:
        case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
        case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
        case GL_STENCIL_BACK_FUNC:
        case GL_STENCIL_BACK_FAIL:
        case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
        case GL_STENCIL_BACK_PASS_DEPTH_PASS:
        case GL_BLEND_EQUATION_ALPHA:
        case GL_MAX_VERTEX_ATTRIBS:
        case GL_MAX_TEXTURE_IMAGE_UNITS:
        case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
        case GL_STENCIL_BACK_REF:
        case GL_MAX_VERTEX_UNIFORM_VECTORS:
        case GL_MAX_VARYING_VECTORS:
        case GL_MAX_FRAGMENT_UNIFORM_VECTORS: result.setInt32(getInteger(pname)); break;
        case GL_STENCIL_VALUE_MASK:
        case GL_STENCIL_WRITEMASK:
        case GL_STENCIL_BACK_VALUE_MASK:
        case GL_STENCIL_BACK_WRITEMASK: result.setUint32(static_cast<uint32_t>(getInteger(pname))); break;
        case GL_VENDOR:
        case GL_RENDERER:
        case GL_VERSION:
        case GL_SHADING_LANGUAGE_VERSION: {
            const auto* text = reinterpret_cast<const char*>(gl::GetString(pname));
            result.setString(text != nullptr ? text : "");
            break;
        }
        case GL_DEPTH_RANGE:
        case GL_ALIASED_POINT_SIZE_RANGE:
        case GL_ALIASED_LINE_WIDTH_RANGE:
        case GL_COLOR_CLEAR_VALUE:
        case GL_BLEND_COLOR: {
            GLfloat values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gl::GetFloatv(pname, values);
            const size_t count = pname == GL_COLOR_CLEAR_VALUE || pname == GL_BLEND_COLOR ? 4 : 2;
            result = typedArrayValue(TA::FLOAT32, values, count * sizeof(GLfloat));
            break;
        }
        case GL_VIEWPORT:
        case GL_SCISSOR_BOX:
        case GL_MAX_VIEWPORT_DIMS: {
            GLfloat values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gl::GetFloatv(pname, values);
            GLint truncated[4];
            for (int i = 0; i < 4; ++i) truncated[i] = truncateFloat<int32_t>(values[i]);
            const size_t count = pname == GL_MAX_VIEWPORT_DIMS ? 2 : 4;
            result = typedArrayValue(TA::INT32, truncated, count * sizeof(GLint));
            break;
        }
        case GL_COLOR_WRITEMASK: {
            GLint values[4] = {0, 0, 0, 0};
            gl::GetIntegerv(pname, values);
            result = booleanArrayValue(values, 4);
            break;
        }
        case GL_COMPRESSED_TEXTURE_FORMATS: result = typedArrayValue(TA::FLOAT32, nullptr, 0); break;
        case GL_ARRAY_BUFFER_BINDING:
        case GL_ELEMENT_ARRAY_BUFFER_BINDING: result = objectForName(glBufferObjectMap(), getInteger(pname)); break;
        case GL_TEXTURE_BINDING_2D:
        case GL_TEXTURE_BINDING_CUBE_MAP: result = objectForName(glTextureObjectMap(), getInteger(pname)); break;
        case GL_FRAMEBUFFER_BINDING: result = objectForName(glFramebufferObjectMap(), getInteger(pname)); break;
        case GL_RENDERBUFFER_BINDING: result = objectForName(glRenderbufferObjectMap(), getInteger(pname)); break;
        case GL_CURRENT_PROGRAM: result = objectForName(glProgramObjectMap(), getInteger(pname)); break;
        case GLStateCache::UNPACK_FLIP_Y_WEBGL: result.setBoolean(GLStateCache::isUnpackFlipY()); break;
        case GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL:
            result.setBoolean(GLStateCache::isUnpackPremultiplyAlpha());
            break;
        case GLStateCache::UNPACK_COLORSPACE_CONVERSION_WEBGL: result.setBoolean(false); break;
        default:
            std::printf("glGetIntegerv: pname: 0x%x\n", pname);
            std::fflush(stdout);
            result.setNull();
            break;
    }
    return result;
}

// The result slot is null from the start; a refused argument leaves it so.
template <typename... K>
bool prepareWithNullResult(se::State& s, const char* binding, int line, typename Kinds<K...>::Values& v) {
    s.rval().setNull();
    return Kinds<K...>::prepare(s, binding, line, v);
}

// Shader and program state queries: the object may not be undefined or null.
template <typename T>
bool prepareObjectQuery(se::State& s, const char* binding, int line, GLuint* name, GLenum* pname) {
    using K = Kinds<Obj<T>, UInt>;
    s.rval().setNull();
    if (!K::countMatches(s.args())) {
        failArguments(binding, line, "Invalid number of arguments");
        return false;
    }
    typename K::Values v;
    const bool converted = K::convert(s.args(), v, typename K::Indices{});
    if (s.args()[0].isNullOrUndefined() || !converted) {
        failArguments(binding, line, "Error processing arguments");
        return false;
    }
    *name = Obj<T>::gl(std::get<0>(v));
    *pname = std::get<1>(v);
    return true;
}

// Logs and sources: "" when GL has no text (or reports an error), else the
// text up to its terminating zero.
template <typename T>
bool textQuery(se::State& s, const char* binding, int line, void (*length)(GLuint, GLenum, GLint*), GLenum lengthName,
               void (*text)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    using K = Kinds<Obj<T>>;
    typename K::Values v;
    if (!prepareWithNullResult<Obj<T>>(s, binding, line, v)) return false;
    const GLuint name = Obj<T>::gl(std::get<0>(v));
    GLint size = 0;
    length(name, lengthName, &size);
    if (size < 1 || gl::GetError() != GL_NO_ERROR) {
        s.rval().setString("");
        return true;
    }
    std::vector<GLchar> buffer(static_cast<size_t>(size) + 1, 0);
    text(name, size, nullptr, buffer.data());
    s.rval().setString(std::string(buffer.data()));
    return true;
}

void getProgramivEntry(GLuint name, GLenum pname, GLint* value) { gl::GetProgramiv(name, pname, value); }
void getShaderivEntry(GLuint name, GLenum pname, GLint* value) { gl::GetShaderiv(name, pname, value); }
void programInfoLogEntry(GLuint name, GLsizei size, GLsizei* length, GLchar* text) {
    gl::GetProgramInfoLog(name, size, length, text);
}
void shaderInfoLogEntry(GLuint name, GLsizei size, GLsizei* length, GLchar* text) {
    gl::GetShaderInfoLog(name, size, length, text);
}
void shaderSourceEntry(GLuint name, GLsizei size, GLsizei* length, GLchar* text) {
    gl::GetShaderSource(name, size, length, text);
}

// getActiveAttrib and getActiveUniform: a "WebGLActiveInfo" object, or null
// when GL does not answer for the index.
bool activeInfo(se::State& s, const char* binding, int line, bool uniform) {
    using K = Kinds<Obj<WebGLProgram>, Int>;
    K::Values v;
    if (!prepareWithNullResult<Obj<WebGLProgram>, Int>(s, binding, line, v)) return false;
    const GLuint program = Obj<WebGLProgram>::gl(std::get<0>(v));
    const GLint index = std::get<1>(v);
    if (index < 0) return failRule(binding, line, GL_INVALID_VALUE);
    GLint maxLength = 0;
    gl::GetProgramiv(program, uniform ? GL_ACTIVE_UNIFORM_MAX_LENGTH : GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (maxLength < 0) maxLength = 0;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, 0);
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    if (uniform) {
        gl::GetActiveUniform(program, static_cast<GLuint>(index), maxLength, nullptr, &size, &type, name.data());
    } else {
        gl::GetActiveAttrib(program, static_cast<GLuint>(index), maxLength, nullptr, &size, &type, name.data());
    }
    se::Class* infoClass = JSBClassRegistry::classOf<WebGLActiveInfo>();
    if (size == -1 || type == static_cast<GLenum>(-1) || infoClass == nullptr) return true;
    se::Object* info = se::Object::createObjectWithClass(infoClass);
    info->setProperty("size", se::Value(size));
    info->setProperty("type", se::Value(type));
    info->setProperty("name", se::Value(std::string(name.data())));
    s.rval() = objectValue(info);
    return true;
}

// The extension names GL reports under the names scripts know them by.
const char* scriptExtensionName(const std::string& name) {
    static const struct {
        const char* gl;
        const char* script;
    } kRenamed[] = {
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc"},
        {"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"},
        {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"},
    };
    for (const auto& r : kRenamed) {
        if (name == r.gl) return r.script;
    }
    return nullptr;
}

struct PrecisionFormat {
    int rangeMin, rangeMax, precision;
};

} // namespace

static bool JSB_glGetSupportedExtensions(se::State& s) {
    using K = Kinds<>;
    K::Values v;
    if (!K::prepare(s, "JSB_glGetSupportedExtensions", __LINE__, v)) return false;
    const auto* text = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));
    std::vector<std::string> names;
    std::string current;
    // Runs of separators make no empty names.
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == ' ' || *p == ',') {
            if (!current.empty()) names.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty()) names.push_back(std::move(current));
    engine::Configuration* config = engine::Configuration::getInstance();
    if (config != nullptr && config->supportsFloatTexture()) names.emplace_back("OES_texture_float");
    if (config != nullptr && config->supportsETC2()) names.emplace_back("WEBGL_compressed_texture_etc");
    if (config != nullptr && config->supportsStandardDerivatives()) names.emplace_back("OES_standard_derivatives");
    se::Object* arr = se::Object::createArrayObject(0);
    if (arr == nullptr) return true;
    for (uint32_t i = 0; i < names.size(); ++i) {
        const char* renamed = scriptExtensionName(names[i]);
        arr->setArrayElement(i, se::Value(renamed != nullptr ? std::string(renamed) : names[i]));
    }
    s.rval() = objectValue(arr);
    return true;
}
SE_BIND_FUNC(JSB_glGetSupportedExtensions)

static bool JSB_glGetActiveAttrib(se::State& s) { return activeInfo(s, "JSB_glGetActiveAttrib", __LINE__, false); }
SE_BIND_FUNC(JSB_glGetActiveAttrib)

static bool JSB_glGetActiveUniform(se::State& s) { return activeInfo(s, "JSB_glGetActiveUniform", __LINE__, true); }
SE_BIND_FUNC(JSB_glGetActiveUniform)

// Answers the very script objects createShader made, through
// shaderScriptObjectMap; shaders it does not hold leave no element.
static bool JSB_glGetAttachedShaders(se::State& s) {
    Kinds<Obj<WebGLProgram>>::Values v;
    if (!prepareWithNullResult<Obj<WebGLProgram>>(s, "JSB_glGetAttachedShaders", __LINE__, v)) return false;
    const GLuint program = Obj<WebGLProgram>::gl(std::get<0>(v));
    GLint count = 0;
    gl::GetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    // The error that GL reports is kept for a real program; a null one is
    // always GL_INVALID_VALUE, whatever older error GL still held.
    if (const GLenum error = gl::GetError())
        return failRule("JSB_glGetAttachedShaders", __LINE__,
                        std::get<0>(v) == nullptr ? GLenum(GL_INVALID_VALUE) : error);
    if (count < 0) count = 0;
    std::vector<GLuint> names(static_cast<size_t>(count), 0);
    GLsizei written = 0;
    if (count > 0) gl::GetAttachedShaders(program, count, &written, names.data());
    se::Object* arr = se::Object::createArrayObject(static_cast<size_t>(count));
    if (arr == nullptr) return true;
    uint32_t next = 0;
    for (GLuint name : names) {
        auto it = shaderScriptObjectMap().find(name);
        if (it != shaderScriptObjectMap().end()) arr->setArrayElement(next++, it->second);
    }
    s.rval() = objectValue(arr);
    return true;
}
SE_BIND_FUNC(JSB_glGetAttachedShaders)

static bool JSB_glGetProgramInfoLog(se::State& s) {
    return textQuery<WebGLProgram>(s, "JSB_glGetProgramInfoLog", __LINE__, getProgramivEntry, GL_INFO_LOG_LENGTH,
                                   programInfoLogEntry);
}
SE_BIND_FUNC(JSB_glGetProgramInfoLog)

static bool JSB_glGetProgramParameter(se::State& s) {
    GLuint program = 0;
    GLenum pname = 0;
    if (!prepareObjectQuery<WebGLProgram>(s, "JSB_glGetProgramParameter", __LINE__, &program, &pname)) return false;
    GLint value = 0;
    gl::GetProgramiv(program, pname, &value);
    switch (pname) {
        case GL_DELETE_STATUS:
        case GL_LINK_STATUS:
        case GL_VALIDATE_STATUS: s.rval().setBoolean(value > 0); break;
        case GL_ATTACHED_SHADERS:
        case GL_ACTIVE_UNIFORMS:
        case GL_ACTIVE_ATTRIBUTES: s.rval().setInt32(value); break;
        default: break; // stays null
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetProgramParameter)

static bool JSB_glGetShaderInfoLog(se::State& s) {
    return textQuery<WebGLShader>(s, "JSB_glGetShaderInfoLog", __LINE__, getShaderivEntry, GL_INFO_LOG_LENGTH,
                                  shaderInfoLogEntry);
}
SE_BIND_FUNC(JSB_glGetShaderInfoLog)

static bool JSB_glGetShaderSource(se::State& s) {
    return textQuery<WebGLShader>(s, "JSB_glGetShaderSource", __LINE__, getShaderivEntry, GL_SHADER_SOURCE_LENGTH,
                                  shaderSourceEntry);
}
SE_BIND_FUNC(JSB_glGetShaderSource)

static bool JSB_glGetShaderParameter(se::State& s) {
    GLuint shader = 0;
    GLenum pname = 0;
    if (!prepareObjectQuery<WebGLShader>(s, "JSB_glGetShaderParameter", __LINE__, &shader, &pname)) return false;
    GLint value = 0;
    gl::GetShaderiv(shader, pname, &value);
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) {
        s.rval().setBoolean(value != 0);
    } else {
        s.rval().setInt32(value);
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetShaderParameter)

// Its failure texts carry the binding's name.
static bool JSB_glGetTexParameterfv(se::State& s) {
    using K = Kinds<UInt, UInt>;
    if (!K::countMatches(s.args())) {
        failArguments("JSB_glGetTexParameterfv", __LINE__, "JSB_glGetTexParameterfv: Invalid number of arguments");
        return false;
    }
    K::Values v;
    if (!K::convert(s.args(), v, K::Indices{})) {
        failArguments("JSB_glGetTexParameterfv", __LINE__, "JSB_glGetTexParameterfv: Error processing arguments");
        return false;
    }
    const GLenum target = std::get<0>(v);
    const GLenum pname = std::get<1>(v);
    if ((target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) ||
        (pname != GL_TEXTURE_MAG_FILTER && pname != GL_TEXTURE_MIN_FILTER && pname != GL_TEXTURE_WRAP_S &&
         pname != GL_TEXTURE_WRAP_T))
        return failRule("JSB_glGetTexParameterfv", __LINE__, GL_INVALID_ENUM);
    GLfloat value = 0.0f;
    gl::GetTexParameterfv(target, pname, &value);
    s.rval().setFloat(value);
    return true;
}
SE_BIND_FUNC(JSB_glGetTexParameterfv)

static bool JSB_glGetFramebufferAttachmentParameter(se::State& s) {
    using K = Kinds<UInt, UInt, UInt>;
    K::Values v;
    if (!K::prepare(s, "JSB_glGetFramebufferAttachmentParameter", __LINE__, v)) return false;
    const GLenum target = std::get<0>(v);
    const GLenum attachment = std::get<1>(v);
    const GLenum pname = std::get<2>(v);
    if (target != GL_FRAMEBUFFER ||
        (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE && pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME &&
         pname != GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL && pname != GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE))
        return failRule("JSB_glGetFramebufferAttachmentParameter", __LINE__, GL_INVALID_ENUM);
    GLint value = 0;
    gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &value);
    if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
        s.rval().setInt32(value);
        return true;
    }
    GLint type = GL_NONE;
    gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    const GLObjectMap* map = type == GL_TEXTURE        ? &glTextureObjectMap()
                             : type == GL_RENDERBUFFER ? &glRenderbufferObjectMap()
                                                       : nullptr;
    if (map == nullptr) {
        s.rval().setNull();
    } else if (!webglObjectForName(*map, static_cast<uint32_t>(value), &s.rval())) {
        s.rval().setInt32(value);
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetFramebufferAttachmentParameter)

namespace {

// The uniform's type, found by the location of each active uniform; -1 when
// none has this location (only an array's first element can match).
GLint uniformTypeAt(GLuint program, GLint location) {
    GLint count = 0;
    GLint maxLength = 0;
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength < 0) maxLength = 0;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, 0);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl::GetActiveUniform(program, static_cast<GLuint>(i), maxLength + 1, nullptr, &size, &type, name.data());
        if (gl::GetUniformLocation(program, name.data()) == location) return static_cast<GLint>(type);
    }
    return -1;
}

} // namespace

static bool JSB_glGetUniformfv(se::State& s) {
    using TA = se::Object::TypedArrayType;
    using K = Kinds<Obj<WebGLProgram>, UInt>;
    s.rval().setNull();
    if (!K::countMatches(s.args())) {
        failArguments("JSB_glGetUniformfv", __LINE__, "Invalid number of arguments");
        return false;
    }
    K::Values v;
    const bool converted = K::convert(s.args(), v, K::Indices{});
    if (s.args()[0].isNullOrUndefined() || s.args()[1].isNullOrUndefined() || !converted) {
        failArguments("JSB_glGetUniformfv", __LINE__, "Error processing arguments");
        return false;
    }
    const GLuint program = Obj<WebGLProgram>::gl(std::get<0>(v));
    const auto location = static_cast<GLint>(std::get<1>(v));
    const GLint type = uniformTypeAt(program, location);
    GLfloat floats[16] = {0.0f};
    GLint ints[4] = {0, 0, 0, 0};
    auto floatArray = [&](size_t n) {
        gl::GetUniformfv(program, location, floats);
        s.rval() = typedArrayValue(TA::FLOAT32, floats, n * sizeof(GLfloat));
    };
    switch (type) {
        case GL_INT:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            gl::GetUniformiv(program, location, ints);
            s.rval().setInt32(ints[0]);
            break;
        case GL_FLOAT:
            gl::GetUniformfv(program, location, floats);
            s.rval().setFloat(floats[0]);
            break;
        case GL_FLOAT_VEC2: floatArray(2); break;
        case GL_FLOAT_VEC3: floatArray(3); break;
        case GL_FLOAT_VEC4:
        case GL_FLOAT_MAT2: floatArray(4); break;
        case GL_FLOAT_MAT3: floatArray(9); break;
        case GL_FLOAT_MAT4: floatArray(16); break;
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4:
            gl::GetUniformiv(program, location, ints);
            s.rval() = typedArrayValue(TA::INT32, ints, static_cast<size_t>(type - GL_INT_VEC2 + 2) * sizeof(GLint));
            break;
        case GL_BOOL:
            gl::GetUniformiv(program, location, ints);
            s.rval().setBoolean(ints[0] != 0);
            break;
        case GL_BOOL_VEC2:
        case GL_BOOL_VEC3:
        case GL_BOOL_VEC4:
            gl::GetUniformiv(program, location, ints);
            s.rval() = booleanArrayValue(ints, static_cast<uint32_t>(type - GL_BOOL_VEC2 + 2));
            break;
        default:
            se::internal::reportError(kFile, __LINE__, "glGetUniformfv: Uniform Type (%d) not supported", type);
            return false;
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetUniformfv)

static bool JSB_glGetParameter(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::internal::reportError(kFile, __LINE__,
                                  "Wrong argument count passed to gl.getParameter, expected: %d, get: %d", 1, 0);
        return false;
    }
    // Read without a type test: what is not a number reads as 0.
    const se::Value& arg = args[0];
    const auto pname = static_cast<GLenum>(arg.isNumber() || arg.isBoolean() ? arg.toInt32() : 0);
    s.rval() = parameterValue(pname);
    return true;
}
SE_BIND_FUNC(JSB_glGetParameter)

// Answers from a fixed table, the same on every device, without asking GL.
static bool JSB_glGetShaderPrecisionFormat(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        failArguments("JSB_glGetShaderPrecisionFormat", __LINE__, "Invalid number of arguments");
        return false;
    }
    uint32_t shaderType = 0;
    uint32_t precisionType = 0;
    if (!seval_to_uint32(args[0], &shaderType)) {
        failArguments("JSB_glGetShaderPrecisionFormat", __LINE__, "Convert shadertype failed!");
        return false;
    }
    if (!seval_to_uint32(args[1], &precisionType)) {
        failArguments("JSB_glGetShaderPrecisionFormat", __LINE__, "Convert precisiontype failed!");
        return false;
    }
    if (shaderType != GL_FRAGMENT_SHADER && shaderType != GL_VERTEX_SHADER) {
        se::internal::reportError(kFile, __LINE__, "Unsupported shadertype: %u", shaderType);
        return false;
    }
    if (precisionType < GL_LOW_FLOAT || precisionType > GL_HIGH_INT) {
        se::internal::reportError(kFile, __LINE__, "Unsupported precisiontype: %u", precisionType);
        return false;
    }
    const PrecisionFormat format =
        precisionType <= GL_HIGH_FLOAT ? PrecisionFormat{127, 127, 23} : PrecisionFormat{31, 30, 0};
    se::Object* obj = se::Object::createPlainObject();
    obj->setProperty("rangeMin", se::Value(format.rangeMin));
    obj->setProperty("rangeMax", se::Value(format.rangeMax));
    obj->setProperty("precision", se::Value(format.precision));
    s.rval() = objectValue(obj);
    return true;
}
SE_BIND_FUNC(JSB_glGetShaderPrecisionFormat)

// ---------------------------------------------------------------------------
// The GL command buffer: the rows with an opcode, dispatched by opcode. A
// command reads its operands by its row's kinds and makes the row's call.

namespace {

// What a command does with its row's check (the row's command rule column):
// nothing (GL judges the values), skip the call and record the error as the
// script call would, or stop the flush.
enum class CommandRule { Ignore, Skip, Stop };

template <CommandRule Rule, typename KindList>
struct Command;

template <CommandRule Rule, typename... K>
struct Command<Rule, Kinds<K...>> {
    template <typename Check, typename Call>
    static bool run(CommandStream& c, Check check, Call call) {
        std::tuple<typename K::Operand::Value...> values;
        if (!read(c, values, std::index_sequence_for<K...>{})) {
            c.error = GL_INVALID_VALUE;
            return false;
        }
        if constexpr (Rule != CommandRule::Ignore) {
            if (const GLenum error = std::apply(check, values)) {
                if (Rule == CommandRule::Stop) {
                    c.error = error;
                    return false;
                }
                pendingGLError = error;
                return true;
            }
        }
        std::apply(call, values);
        return true;
    }

    // In order, stopping at the first operand that is not in the buffer.
    template <typename Values, size_t... I>
    static bool read(CommandStream& c, Values& values, std::index_sequence<I...>) {
        (void)c;
        (void)values;
        return (true && ... && K::Operand::read(c, &std::get<I>(values)));
    }
};

using CommandFn = bool (*)(CommandStream&);

struct CommandRow {
    int opcode;
    CommandFn run;
};

#define JSB_GL_COMMAND_ROW(script, binding, kinds, check, call)
#define JSB_GL_COMMAND_COMMAND(script, binding, opcode, rule, kinds, check, call)                                      \
    {opcode,                                                                                                           \
     [](CommandStream& c) { return Command<CommandRule::rule, Kinds<JSB_GL_UNPAREN kinds>>::run(c, check, call); }},
#define JSB_GL_COMMAND_CUSTOM(script, binding)
constexpr CommandRow kCommandRows[] = {
    JSB_GL_FUNCTIONS(JSB_GL_COMMAND_ROW, JSB_GL_COMMAND_COMMAND, JSB_GL_COMMAND_CUSTOM)};
#undef JSB_GL_COMMAND_ROW
#undef JSB_GL_COMMAND_COMMAND
#undef JSB_GL_COMMAND_CUSTOM

constexpr uint32_t kOpcodeCount = kGLOpcodeCount;

struct CommandTable {
    CommandFn run[kOpcodeCount] = {};
};

constexpr CommandTable makeCommandTable() {
    CommandTable table;
    for (const CommandRow& row : kCommandRows) table.run[row.opcode] = row.run;
    return table;
}

constexpr bool commandRowsAreSound() {
    bool seen[kOpcodeCount] = {};
    for (const CommandRow& row : kCommandRows) {
        if (row.opcode < 0 || row.opcode >= static_cast<int>(kOpcodeCount) || seen[row.opcode]) return false;
        seen[row.opcode] = true;
    }
    return true;
}
static_assert(commandRowsAreSound(), "each opcode is one row, below the opcode count");

constexpr CommandTable kCommandTable = makeCommandTable();

} // namespace

// Runs the commands in order. A command whose opcode names nothing, or whose
// operands are not all within wordCount, stops the flush; the commands before
// it keep their effect.
static bool JSB_glFlushCommand(se::State& s) {
    static const char* const kBinding = "JSB_glFlushCommand";
    const se::ValueArray& args = s.args();
    if (args.size() != 3) {
        failArguments(kBinding, __LINE__, "Invalid number of arguments");
        return false;
    }
    uint32_t wordCount = 0;
    if (!seval_to_uint32(args[0], &wordCount)) {
        failArguments(kBinding, __LINE__, "arg0 isn't a number!");
        return false;
    }
    uint32_t byteCount = 0;
    void* data = nullptr;
    if (!JSB_get_arraybufferview_dataptr(args[1], &byteCount, &data)) {
        failArguments(kBinding, __LINE__, "Convert arg1 as typed array failed!");
        return false;
    }
    uint32_t third = 0;
    if (!seval_to_uint32(args[2], &third)) {
        failArguments(kBinding, __LINE__, "arg2 isn't a number!");
        return false;
    }
    if (wordCount == 0) return true;
    // Never past the script's array.
    if (wordCount > byteCount / sizeof(float)) return failRule(kBinding, __LINE__, GL_INVALID_VALUE);

    const auto* words = static_cast<const float*>(data);
    std::vector<float> aligned;
    if (reinterpret_cast<uintptr_t>(data) % alignof(float) != 0) {
        // A view at an odd byte offset: read a copy.
        aligned.resize(wordCount);
        std::memcpy(aligned.data(), data, wordCount * sizeof(float));
        words = aligned.data();
    }
    CommandStream c{words, words + wordCount};
    while (c.at < c.end) {
        const uint32_t opcode = truncateFloat<uint32_t>(*c.at++);
        const CommandFn run = opcode < kOpcodeCount ? kCommandTable.run[opcode] : nullptr;
        if (run == nullptr) return failRule(kBinding, __LINE__, GL_INVALID_ENUM);
        if (!run(c)) return failRule(kBinding, __LINE__, c.error);
    }
    return true;
}
SE_BIND_FUNC(JSB_glFlushCommand)

#define JSB_GL_TABLE_ROW(script, binding, kinds, check, call) {#script, _SE(JSB_gl##binding), -1},
#define JSB_GL_TABLE_COMMAND(script, binding, opcode, rule, kinds, check, call) {#script, _SE(JSB_gl##binding), opcode},
#define JSB_GL_TABLE_CUSTOM(script, binding) {#script, _SE(JSB_gl##binding), -1},
const JSBGLFunction JSB_glFunctions[] = {JSB_GL_FUNCTIONS(JSB_GL_TABLE_ROW, JSB_GL_TABLE_COMMAND, JSB_GL_TABLE_CUSTOM)};
#undef JSB_GL_TABLE_ROW
#undef JSB_GL_TABLE_COMMAND
#undef JSB_GL_TABLE_CUSTOM
const size_t JSB_glFunctionCount = sizeof(JSB_glFunctions) / sizeof(JSB_glFunctions[0]);

// ---------------------------------------------------------------------------
// Registration: the WebGL classes, in the order scripts see them installed,
// then the functions of "__gl".

JSB_MODULE_ROWS()
JSB_CLASS(gl, WebGLObject, WebGLObject, "WebGLObject", void)
#define JSB_WEBGL_CLASS(Name)                                                                                          \
    JSB_CLASS(gl, Name, Name, #Name, WebGLObject)                                                                      \
    static bool JSB_##Name##_finalize(se::State& s) { return finalizeWebGLObject(s); }                                 \
    JSB_FINALIZER_BODY(gl, Name, JSB_##Name##_finalize)
JSB_WEBGL_CLASS(WebGLTexture)
JSB_WEBGL_CLASS(WebGLProgram)
JSB_WEBGL_CLASS(WebGLBuffer)
JSB_WEBGL_CLASS(WebGLRenderbuffer)
JSB_WEBGL_CLASS(WebGLFramebuffer)
JSB_WEBGL_CLASS(WebGLShader)
#undef JSB_WEBGL_CLASS
JSB_CLASS(gl, WebGLActiveInfo, WebGLActiveInfo, "WebGLActiveInfo", void)

bool JSB_register_opengl(se::Object* global) {
    // Whatever is bound now stands for the default frame buffer from here on.
    setDefaultFramebufferName(static_cast<uint32_t>(getInteger(GL_FRAMEBUFFER_BINDING)));
    maxVertexAttributes = getInteger(GL_MAX_VERTEX_ATTRIBS);
    const GLint uniformVectors =
        std::max(getInteger(GL_MAX_VERTEX_UNIFORM_VECTORS), getInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS));
    JSB_limit_array_values(static_cast<uint32_t>(std::max(uniformVectors, 4)) * 4);

    jsb_this_module().installClasses(global);

    // "__gl" comes from the global registration, which runs first.
    if (se::Object* glObject = engine::glObject()) {
        for (size_t i = 0; i < JSB_glFunctionCount; ++i)
            glObject->defineFunction(JSB_glFunctions[i].scriptName, JSB_glFunctions[i].callback);
    }

    return true;
}
