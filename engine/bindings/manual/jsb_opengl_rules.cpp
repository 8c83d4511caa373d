/*
 * Checks WebGL calls before they reach GL, and makes the GL calls that need more than a plain
 * pass-through. The functions ending in Rule return a GL error code, with GL_NO_ERROR meaning that
 * the matching call may go ahead. They must run first and with the same arguments, because
 * functions such as readPixels and drawElements hand pointers and offsets to GL without measuring
 * them again. Index checks depend on a copy of element buffer data in GLStateCache, which
 * bufferData and bufferSubData keep up to date. Errors raised here without GL's knowledge wait in
 * pendingGLError until takeError hands them out.
 */
#include "engine/bindings/manual/jsb_opengl_rules.h"

#include <cstring>
#include <vector>

// An error that GL itself knows nothing about. vertexAttribPointer sets it, and takeError returns
// it ahead of GL's own errors and clears it.
GLenum pendingGLError = GL_NO_ERROR;

namespace glbinding {

namespace {

// Picks the largest of 8, 4, 2 and 1 that divides the row length, so that rows of one byte per
// component need no padding. An RGBA row of 5 pixels has 20 bytes and gives 4; an RGB row of 3
// pixels has 9 bytes and gives 1.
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

bool isImageFormat(GLenum format) {
    return format == GL_ALPHA || format == GL_RGB || format == GL_RGBA || format == GL_LUMINANCE ||
           format == GL_LUMINANCE_ALPHA;
}

bool isImageType(GLenum type) {
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
           type == GL_UNSIGNED_SHORT_5_6_5;
}

// Bytes that GL touches for a width x height image laid out by GL's pixel
// store: padded rows (alignment, row length) after skipped rows and pixels.
struct PixelLayout {
    int64_t alignment = 4;
    // 0 means that rows are as long as the image is wide, as in GL; imageBytes then uses the
    // width.
    int64_t rowLength = 0;
    int64_t skipPixels = 0;
    int64_t skipRows = 0;
};

// OpenGL ES 3 contexts have row-length and skip parameters, which a command
// buffer may set; they change how far GL reads and writes.
bool hasRowLengthParameters() {
    // -1 means not asked yet. The first answer is kept for the rest of the process, so the first
    // call needs a current GL context: a null version string is stored as 0 too.
    static int answer = -1;
    if (answer < 0) {
        const auto* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
        answer = version != nullptr && std::strstr(version, "OpenGL ES 2") == nullptr ? 1 : 0;
    }
    return answer == 1;
}

// The alignment comes from the caller because an upload sets its own just before the GL call, so
// asking GL now would give the old value. The other parameters are read from GL as they stand.
PixelLayout currentLayout(bool pack, int64_t alignment) {
    PixelLayout layout;
    layout.alignment = alignment;
    // An OpenGL ES 2 context refuses these queries with GL_INVALID_ENUM, and the script would
    // later receive that error from takeError.
    if (hasRowLengthParameters()) {
        layout.rowLength = getInteger(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH);
        layout.skipPixels = getInteger(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS);
        layout.skipRows = getInteger(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS);
    }
    return layout;
}

// Skipped rows and all rows but the last count with their full stride; the last one ends at its
// last pixel, without padding. A 3 x 2 RGB image of bytes at alignment 4 has rows of 9 bytes and a
// stride of 12, so it needs 12 + 9 = 21 bytes, not 24.
uint64_t imageBytes(GLint width, GLint height, int64_t bytesPerPixel, const PixelLayout& layout) {
    if (width <= 0 || height <= 0) return 0;
    // GL refuses other alignments and keeps its previous one, at most 8.
    int64_t alignment = layout.alignment;
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 8;
    const int64_t rowPixels = layout.rowLength > 0 ? layout.rowLength : width;
    const int64_t rowBytes = rowPixels * bytesPerPixel;
    // Rounds up to the next multiple of the alignment: 9 bytes at alignment 4 give (9 + 3) / 4 * 4
    // = 12.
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

// The types other than GL_UNSIGNED_BYTE that pass isImageType pack a whole pixel into 16 bits,
// hence 2 whatever the format. Call it after that check.
int64_t uploadBytesPerPixel(GLenum format, GLenum type) {
    return type == GL_UNSIGNED_BYTE ? formatComponents(format) : 2;
}

// Takes more types than uploadBytesPerPixel because readPixelsRule does not restrict the type. An
// unknown type is counted at the widest size, so the rule may ask for too large an array but not
// for too small a one.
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

// Must make the same choice as setUploadAlignment, where 0 also means "derive it from the width".
// If the two differed, uploadRule would measure another row stride than the one GL reads with.
GLint uploadAlignment(GLuint alignment, GLsizei width, GLenum format) {
    return alignment != 0 ? static_cast<GLint>(alignment) : unpackAlignmentFor(width, format);
}

// Rules 1 and 2 of both uploads, then the size rule: GL reads padded rows
// of the alignment the upload is about to set.
GLenum uploadRule(GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels, GLuint alignment,
                  bool sizeRuleWithoutPixels) {
    if (!isImageFormat(format)) return GL_INVALID_ENUM;
    if (!isImageType(type)) return GL_INVALID_ENUM;
    // An image upload without pixels just allocates storage, so there is nothing to measure. A
    // sub-image upload passes true and is measured even then, since it has to read data.
    if (!pixels.present && !sizeRuleWithoutPixels) return GL_NO_ERROR;
    // Empty images read no bytes, and negative sizes are left for GL to report.
    if (width <= 0 || height <= 0) return GL_NO_ERROR;
    const PixelLayout layout = currentLayout(false, uploadAlignment(alignment, width, format));
    if (imageBytes(width, height, uploadBytesPerPixel(format, type), layout) > pixels.length)
        return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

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
            // The mask has 32 bits, and shifting 1u by 32 or more is undefined, so the index is
            // tested before the shift.
            if (i >= 32 || (known & (1u << i)) == 0) continue;
        } else {
            GLint enabled = 0;
            gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (enabled == 0) continue;
        }
        GLint buffer = 0;
        gl::GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer == 0) return GL_INVALID_OPERATION;
        // A draw of no vertices still needs a buffer behind each enabled array, but no particular
        // amount of data in it.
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
        // Stride 0 means tightly packed in GL, so the next vertex starts right after this element.
        const int64_t step = stride > 0 ? stride : element;
        const auto offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
        const int64_t available = arrayBufferSize(static_cast<GLuint>(buffer));
        if (element <= 0 || offset > static_cast<uint64_t>(available)) return GL_INVALID_OPERATION;
        // What is left after the first vertex, which takes just its element and not a full stride.
        // With 48 bytes, offset 4, three floats (12 bytes) and stride 16, room is 32; 32 / 16 = 2
        // more vertices fit, so 3 pass and 4 are refused.
        const int64_t room = available - static_cast<int64_t>(offset) - element;
        if (room < 0 || (step > 0 && (vertices - 1) > room / step)) return GL_INVALID_OPERATION;
    }
    return GL_NO_ERROR;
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
        // Two-byte indices replace the single byte read above; memcpy reads them in the machine's
        // own byte order without casting the byte pointer.
        if (indexSize == 2) std::memcpy(&index, at + 2 * i, sizeof(index));
        if (index > highest) highest = index;
    }
    return highest;
}

// Goes through GLStateCache in both branches, so that the cache sees the same alignment as GL.
void setUploadAlignment(GLuint alignment, GLsizei width, GLenum format) {
    if (alignment != 0) {
        GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(alignment));
    } else {
        JSB_set_unpack_alignment(width, format);
    }
}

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

} // namespace

// GL itself accepts a reversed range, but WebGL demands an error for it. Equal values pass.
GLenum depthRangeRule(GLfloat zNear, GLfloat zFar) { return zNear > zFar ? GL_INVALID_OPERATION : GL_NO_ERROR; }

// Just the WebGL 1 capabilities pass. An OpenGL ES 3 context would accept more, such as
// GL_PRIMITIVE_RESTART_FIXED_INDEX, which would give the largest index a special meaning that
// highestIndex does not know.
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

// compressedTexSubImage2D passes imageSize on to GL, which reads that many bytes from the data. A
// negative size passes here and is left to GL.
GLenum compressedSizeRule(GLenum, GLint, GLint, GLint, GLint, GLint, GLenum, GLint imageSize, const ViewData& data) {
    return static_cast<int64_t>(imageSize) > static_cast<int64_t>(data.length) ? GL_INVALID_VALUE : GL_NO_ERROR;
}

GLenum copyFormatRule(GLenum, GLint, GLenum internalformat, GLint, GLint, GLint, GLint, GLint) {
    return isImageFormat(internalformat) ? GL_NO_ERROR : GL_INVALID_ENUM;
}

GLenum shaderTypeRule(GLenum type) {
    return type == GL_FRAGMENT_SHADER || type == GL_VERTEX_SHADER ? GL_NO_ERROR : GL_INVALID_ENUM;
}

// Accepts the combined depth and stencil attachment, which framebufferRenderbuffer splits in two;
// textureAttachmentRule does not accept it.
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

// Tests just the name, not the value. The names from GLStateCache belong to WebGL and are unknown
// to GL, so they have to be let through here by hand.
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

// Gives 0 when GL refuses the query, since GL then leaves the value untouched.
GLint getInteger(GLenum pname) {
    GLint value = 0;
    gl::GetIntegerv(pname, &value);
    return value;
}

GLenum readPixelsRule(GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels) {
    if (format != GL_ALPHA && format != GL_RGB && format != GL_RGBA) return GL_INVALID_ENUM;
    if (width <= 0 || height <= 0) return GL_NO_ERROR;
    // Unlike an upload, readPixels sets no alignment of its own, so the one now in force in GL is
    // the one that counts.
    const PixelLayout layout = currentLayout(true, getInteger(GL_PACK_ALIGNMENT));
    // GL writes straight into the script's array: it must hold every byte.
    if (imageBytes(width, height, readBytesPerPixel(format, type), layout) > pixels.length) return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

GLenum texImageRule(GLenum, GLint, GLint internalformat, GLsizei width, GLsizei height, GLint, GLenum format,
                    GLenum type, const ViewData& pixels, GLuint alignment) {
    // uploadRule tests this again, but it has to come before the comparison below: an unknown
    // format must give GL_INVALID_ENUM, not GL_INVALID_OPERATION.
    if (!isImageFormat(format) || !isImageType(type)) return GL_INVALID_ENUM;
    if (static_cast<GLenum>(internalformat) != format) return GL_INVALID_OPERATION;
    return uploadRule(width, height, format, type, pixels, alignment, false);
}

GLenum texSubImageRule(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const ViewData& pixels, GLuint alignment) {
    return uploadRule(width, height, format, type, pixels, alignment, true);
}

// Upper bound of the loop in attributesRule. While it is 0, that loop looks at no attribute, so it
// must be set before the first draw.
GLint maxVertexAttributes = 0;

GLenum drawArraysRule(GLenum, GLint first, GLsizei count) {
    if (first < 0) return GL_INVALID_VALUE;
    if (getInteger(GL_CURRENT_PROGRAM) < 1) return GL_INVALID_OPERATION;
    // The arrays must reach up to the last vertex drawn: first 10 and count 3 need 13 vertices.
    // The sum is made in 64 bits because two large GLint values could overflow.
    return attributesRule(count > 0 ? static_cast<int64_t>(count) + first : 0);
}

// Works from cheap checks to costly ones, and the order decides which error a call with several
// mistakes gets. The index range is proved to lie in the element buffer first; then the highest
// index tells how many vertices the attribute arrays must hold.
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
    // Counts whole indices behind the offset: 12 bytes, offset 4 and two-byte indices leave 8 / 2
    // = 4. Dividing avoids multiplying count.
    if (available <= 0 || available / indexSize < count) return GL_INVALID_OPERATION;
    const int64_t highest = highestIndex(count, indexSize, offset);
    if (highest < 0) return GL_INVALID_OPERATION;
    // Indices start at 0, so a highest index of 5 needs 6 vertices.
    return attributesRule(highest + 1);
}

GLenum attribPointerRule(GLuint, GLint, GLenum type, uint16_t, GLint stride, GLint offset) {
    if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT &&
        type != GL_FLOAT)
        return GL_INVALID_ENUM;
    // The cast turns a negative stride into a huge number, so one comparison limits the stride to
    // 0 through 255.
    if (static_cast<uint32_t>(stride) >= 256) return GL_INVALID_VALUE;
    if (offset < 0) return GL_INVALID_VALUE;
    // Stride and offset must be multiples of the component size. For floats, offset 6 is refused
    // and offset 8 passes.
    if ((type == GL_SHORT || type == GL_UNSIGNED_SHORT) && (stride % 2 != 0 || offset % 2 != 0))
        return GL_INVALID_OPERATION;
    if (type == GL_FLOAT && (stride % 4 != 0 || offset % 4 != 0)) return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

// Element data is recorded as well as uploaded, because highestIndex needs to read the indices
// later and OpenGL ES 2 cannot read a buffer back. Array buffers need no copy, since just their
// size is checked.
void bufferData(GLenum target, const BufferSourceData& source, GLenum usage) {
    gl::BufferData(target, source.size, source.data, usage);
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        GLStateCache::recordElementData(static_cast<GLuint>(getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), 0,
                                        source.size, source.data, true);
}

// Repeats the partial write at the same offset in the recorded copy. Without it, drawElementsRule
// would judge later draws by old indices.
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

se::Value createShader(GLenum type) { return jsb_create_webgl_object<WebGLShader>(type); }

void deleteGLName(WebGLObjectKind kind, GLuint name) {
    switch (kind) {
        case WebGLObjectKind::TEXTURE: gl::DeleteTextures(1, &name); break;
        // Buffers go through GLStateCache because it keeps data under the buffer's name, and GL
        // may give a deleted name to a new buffer.
        case WebGLObjectKind::BUFFER: GLStateCache::deleteBuffers(1, &name); break;
        case WebGLObjectKind::RENDERBUFFER: gl::DeleteRenderbuffers(1, &name); break;
        case WebGLObjectKind::FRAMEBUFFER: gl::DeleteFramebuffers(1, &name); break;
        case WebGLObjectKind::PROGRAM: gl::DeleteProgram(name); break;
        case WebGLObjectKind::SHADER: gl::DeleteShader(name); break;
    }
}

// GL takes the offset in the form of a pointer. It counts as an offset just while an element
// buffer is bound, which drawElementsRule checks; otherwise GL would read from it as an address.
void drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset) {
    gl::DrawElements(mode, count, type, reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
}

void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
    // OpenGL ES 2 has no combined attachment point, so the same renderbuffer goes to both. Name 0
    // detaches both in the same way.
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

// Returns one error per call. When a pending error is returned, GL's own error stays in GL for the
// next call.
GLenum takeError() {
    if (pendingGLError != GL_NO_ERROR) {
        const GLenum error = pendingGLError;
        pendingGLError = GL_NO_ERROR;
        return error;
    }
    return gl::GetError();
}

void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, const ViewData& pixels) {
    gl::ReadPixels(x, y, width, height, format, type, pixels.data);
}

void renderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    // WebGL's unsized format is not a valid renderbuffer format in OpenGL ES, so a sized one with
    // depth and stencil takes its place.
    if (internalformat == GL_DEPTH_STENCIL) internalformat = GL_DEPTH24_STENCIL8;
    gl::RenderbufferStorage(target, internalformat, width, height);
}

void texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const ViewData& pixels, GLuint alignment) {
    // Has to run before the upload and change the pixels in place, because the same pointer goes
    // to GL below.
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

// Here the buffer binding is checked, which attribPointerRule does not do. Without a bound buffer
// GL would take the offset as an address in memory, so the call is dropped and the error left for
// takeError.
void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLint stride, int64_t offset) {
    const GLint cached = GLStateCache::boundArrayBuffer();
    // A negative cached value means that the cache does not know the binding, and GL is asked
    // instead.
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
                // Gives up the reference from creation; result holds the array from here on.
                arr->decRef();
            }
            break;
        }
        case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: {
            GLint name = 0;
            gl::GetVertexAttribiv(index, pname, &name);
            // The script gets its own buffer object rather than GL's number, and null when no
            // object is found for the name.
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

// The pointer GL returns is the byte offset given to vertexAttribPointer, so it goes back to the
// script as a number. Other names leave the result as constructed.
se::Value getVertexAttribOffset(GLuint index, GLenum pname) {
    se::Value result;
    if (pname == GL_VERTEX_ATTRIB_ARRAY_POINTER) {
        void* pointer = nullptr;
        gl::GetVertexAttribPointerv(index, pname, &pointer);
        result.setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    }
    return result;
}

// The null length array makes GL read up to the terminating zero, so source must be
// null-terminated.
void shaderSource(GLuint shader, const char* source) { gl::ShaderSource(shader, 1, &source, nullptr); }

se::Value getBufferParameter(GLenum target, GLint pname) {
    // Starts at -1 rather than 0, because 0 is a real answer, such as the size of an empty buffer.
    GLint value = -1;
    gl::GetBufferParameteriv(target, static_cast<GLenum>(pname), &value);
    return nonNegativeOrNull(value);
}

se::Value getRenderbufferParameter(GLenum target, GLint pname) {
    GLint value = -1;
    gl::GetRenderbufferParameteriv(target, static_cast<GLenum>(pname), &value);
    return nonNegativeOrNull(value);
}

} // namespace glbinding

// Sets the alignment that uploadRule assumes when the caller gives none, as both take it from
// unpackAlignmentFor.
void JSB_set_unpack_alignment(GLsizei width, GLenum format) {
    glbinding::GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, glbinding::unpackAlignmentFor(width, format));
}
