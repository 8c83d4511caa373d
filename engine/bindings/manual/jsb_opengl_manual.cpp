#include "engine/bindings/manual/jsb_opengl_manual.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace gl = engine::gl;
namespace GLStateCache = engine::renderer::GLStateCache;

GLenum pendingGLError = GL_NO_ERROR;

GLArrayData::~GLArrayData() {
    if (owned) std::free(data);
}

namespace {

uint32_t clampCount(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

// Script array elements read as numbers; anything else reads as 0.
double elementNumber(const se::Value& v) {
    if (v.isNumber()) return v.toNumber();
    if (v.isBoolean()) return v.toBoolean() ? 1.0 : 0.0;
    return 0.0;
}

template <typename T>
bool getArrayData(const se::Value& v, GLArrayData* out) {
    out->data = nullptr;
    out->count = 0;
    out->owned = false;
    if (!v.isObject()) return false;
    se::Object* obj = v.toObject();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (obj->isArray()) {
        uint32_t n = 0;
        if (!obj->getArrayLength(&n) || n == 0) {
            std::fputs("Failed to get array data", stderr);
            std::fflush(stderr);
            return false;
        }
        auto* block = static_cast<T*>(std::malloc(static_cast<size_t>(n) * sizeof(T)));
        if (block == nullptr) return false;
        se::Value element;
        for (uint32_t i = 0; i < n; ++i) {
            obj->getArrayElement(i, &element);
            if constexpr (std::is_same<T, float>::value) {
                block[i] = static_cast<float>(elementNumber(element));
            } else {
                block[i] = element.isNumber() ? element.toInt32() : static_cast<int32_t>(elementNumber(element));
            }
        }
        out->data = block;
        out->count = n;
        out->owned = true;
        return true;
    }
    if (!obj->getTypedArrayData(&bytes, &length) && !obj->getArrayBufferData(&bytes, &length)) return false;
    if (length == 0) {
        std::fputs("Failed to get typed array data", stderr);
        std::fflush(stderr);
        return false;
    }
    out->data = bytes;
    out->count = clampCount(length / 4);
    return true;
}

} // namespace

bool JSB_get_arraybufferview_dataptr(const se::Value& v, uint32_t* count, void** data) {
    *count = 0;
    *data = nullptr;
    if (v.isNullOrUndefined()) return true;
    if (!v.isObject()) return false;
    se::Object* obj = v.toObject();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (obj->getTypedArrayData(&bytes, &length) || obj->getArrayBufferData(&bytes, &length)) {
        *data = bytes;
        *count = clampCount(length);
        return true;
    }
    std::fputs("JSB_get_arraybufferview_dataptr: isn't a typed array!\n", stderr);
    std::fflush(stderr);
    return false;
}

bool JSB_get_float_array_data(const se::Value& v, GLArrayData* out) { return getArrayData<float>(v, out); }
bool JSB_get_int_array_data(const se::Value& v, GLArrayData* out) { return getArrayData<int32_t>(v, out); }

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
// Argument kinds: how a script value converts (Native), and what reaches the
// call (gl). A converter that refuses writes its default and returns false.

struct Kind {
    // An undefined or null argument breaks the GL rule (GL_INVALID_ENUM)
    // before any conversion.
    static constexpr bool missingIsInvalidEnum = false;
};

struct UInt : Kind {
    using Native = GLuint;
    static bool convert(const se::Value& v, Native* out) { return seval_to_uint32(v, out); }
    static GLuint gl(Native n) { return n; }
};

struct Enum : UInt {
    static constexpr bool missingIsInvalidEnum = true;
};

struct Int : Kind {
    using Native = GLint;
    static bool convert(const se::Value& v, Native* out) { return seval_to_int32(v, out); }
    static GLint gl(Native n) { return n; }
};

// GLboolean from the low 8 bits of an unsigned 16-bit conversion.
struct Flag : Kind {
    using Native = uint16_t;
    static bool convert(const se::Value& v, Native* out) { return seval_to_uint16(v, out); }
    static GLboolean gl(Native n) { return static_cast<GLboolean>(n & 0xFF); }
};

struct Float : Kind {
    using Native = GLfloat;
    static bool convert(const se::Value& v, Native* out) { return seval_to_float(v, out); }
    static GLfloat gl(Native n) { return n; }
};

struct Str : Kind {
    using Native = std::string;
    static bool convert(const se::Value& v, Native* out) { return seval_to_std_string(v, out); }
    static const char* gl(const Native& n) { return n.c_str(); }
};

// A WebGL object of class T, passed to GL as its name (0 for null).
template <typename T>
struct Obj : Kind {
    using Native = T*;
    static bool convert(const se::Value& v, Native* out) { return seval_to_webgl_object(v, out); }
    static GLuint gl(Native n) { return n != nullptr ? n->glName : 0; }
};

// A frame buffer; null stands for the default frame buffer, never 0.
struct FramebufferObj : Obj<WebGLFramebuffer> {
    static GLuint gl(Native n) { return n != nullptr ? n->glName : defaultFramebufferName; }
};

// A WebGL object of class T handed to the call as the wrapper itself.
template <typename T>
struct Wrapper : Obj<T> {
    static T* gl(T* n) { return n; }
};

struct ViewData {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    bool present = false;  // neither undefined nor null
};

struct View : Kind {
    using Native = ViewData;
    static bool convert(const se::Value& v, Native* out) {
        void* data = nullptr;
        const bool ok = JSB_get_arraybufferview_dataptr(v, &out->length, &data);
        out->data = static_cast<uint8_t*>(data);
        out->present = ok && !v.isNullOrUndefined();
        return ok;
    }
    static const ViewData& gl(const Native& n) { return n; }
};

// bufferData's middle argument: a size, or the data whose byte count is the size.
struct BufferSourceData {
    GLsizeiptr size = 0;
    const void* data = nullptr;
};

struct BufferSource : Kind {
    using Native = BufferSourceData;
    static bool convert(const se::Value& v, Native* out) {
        if (v.isNumber()) {
            GLint size = 0;
            const bool ok = seval_to_int32(v, &size);
            out->size = size;
            return ok;
        }
        ViewData view;
        const bool ok = View::convert(v, &view);
        out->size = view.length;
        out->data = view.data;
        return ok;
    }
    static const BufferSourceData& gl(const Native& n) { return n; }
};

// drawElements' byte offset: a number converts as int, anything else is 0.
struct IndexOffset : Int {
    static bool convert(const se::Value& v, Native* out) {
        if (v.isNumber()) return seval_to_int32(v, out);
        *out = 0;
        return true;
    }
};

struct FloatArray : Kind {
    using Native = GLArrayData;
    static bool convert(const se::Value& v, Native* out) { return JSB_get_float_array_data(v, out); }
    static const GLArrayData& gl(const Native& n) { return n; }
};

struct IntArray : FloatArray {
    static bool convert(const se::Value& v, Native* out) { return JSB_get_int_array_data(v, out); }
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
        if (mode != GL_FUNC_ADD && mode != GL_FUNC_SUBTRACT && mode != GL_FUNC_REVERSE_SUBTRACT)
            return GL_INVALID_ENUM;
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
        default: return 16;  // the widest pixel GL can write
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
GLenum uploadRule(GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels,
                  GLuint alignment, bool sizeRuleWithoutPixels) {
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

GLenum drawArraysRule(GLenum, GLint first, GLsizei count) {
    if (first < 0) return GL_INVALID_VALUE;
    if (getInteger(GL_CURRENT_PROGRAM) < 1) return GL_INVALID_OPERATION;
    GLint bufferSize = 0;
    gl::GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    const int64_t bytesPerVertex = GLStateCache::boundAttributeBytes();
    const int64_t vertices = count > 0 ? static_cast<int64_t>(count) + first : count;
    return bytesPerVertex * vertices > bufferSize ? GL_INVALID_OPERATION : GL_NO_ERROR;
}

GLenum drawElementsRule(GLenum, GLsizei count, GLenum type, GLint offset) {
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
    if (count != 0) {
        GLint bufferSize = 0;
        gl::GetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
        const int64_t available = static_cast<int64_t>(bufferSize) - offset;
        if (available <= 0 || available / indexSize < count) return GL_INVALID_OPERATION;
    }
    return GL_NO_ERROR;
}

GLenum attribPointerRule(GLuint, GLint, GLenum type, uint16_t, GLint stride, GLint offset) {
    if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT && type != GL_FLOAT)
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

void bufferData(GLenum target, const BufferSourceData& source, GLenum usage) {
    gl::BufferData(target, source.size, source.data, usage);
}

void bufferSubData(GLenum target, GLint offset, const ViewData& data) {
    gl::BufferSubData(target, offset, static_cast<GLsizeiptr>(data.length), data.data);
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

template <typename T>
void remove(T* obj) {
    jsb_delete_webgl_object(obj, T::kKind);
}

void drawElements(GLenum mode, GLsizei count, GLenum type, GLint offset) {
    gl::DrawElements(mode, count, type, reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
}

// OpenGL ES 2 has no depth-stencil attachment point: attach to both.
void framebufferRenderbuffer(GLenum, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, renderbuffertarget, renderbuffer);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, renderbuffertarget, renderbuffer);
    } else {
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, renderbuffertarget, renderbuffer);
    }
}

void framebufferTexture2D(GLenum, GLenum attachment, GLenum textarget, GLuint texture, GLint) {
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, textarget, texture, 0);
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

template <int N>
void uniformMatrixfv(GLint location, GLboolean, const GLArrayData& values) {
    const auto* data = static_cast<const GLfloat*>(values.data);
    const auto count = static_cast<GLsizei>(values.count / (N * N));
    switch (N) {
        case 2: gl::UniformMatrix2fv(location, count, GL_FALSE, data); break;
        case 3: gl::UniformMatrix3fv(location, count, GL_FALSE, data); break;
        default: gl::UniformMatrix4fv(location, count, GL_FALSE, data); break;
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

void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLint stride, GLint offset) {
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
            if (!webglObjectForName(glBufferObjectMap, static_cast<uint32_t>(name), &result)) result.setNull();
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

} // namespace

// ---------------------------------------------------------------------------
// The bindings: one per row, and the two with bodies of their own.

#define JSB_GL_DEFINE_ROW(script, binding, opcode, kinds, check, call)                            \
    static bool JSB_gl##binding(se::State& s) {                                                   \
        return Kinds<JSB_GL_UNPAREN kinds>::run(s, "JSB_gl" #binding, __LINE__, check, call);    \
    }                                                                                             \
    SE_BIND_FUNC(JSB_gl##binding)
#define JSB_GL_SKIP_CUSTOM(script, binding, opcode)
JSB_GL_FUNCTIONS(JSB_GL_DEFINE_ROW, JSB_GL_SKIP_CUSTOM)
#undef JSB_GL_DEFINE_ROW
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

#define JSB_GL_TABLE_ROW(script, binding, opcode, kinds, check, call) {#script, _SE(JSB_gl##binding), opcode},
#define JSB_GL_TABLE_CUSTOM(script, binding, opcode) {#script, _SE(JSB_gl##binding), opcode},
const JSBGLFunction JSB_glFunctions[] = {JSB_GL_FUNCTIONS(JSB_GL_TABLE_ROW, JSB_GL_TABLE_CUSTOM)};
#undef JSB_GL_TABLE_ROW
#undef JSB_GL_TABLE_CUSTOM
const size_t JSB_glFunctionCount = sizeof(JSB_glFunctions) / sizeof(JSB_glFunctions[0]);
