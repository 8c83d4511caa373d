/*
 * Sits between the renderer and GL and records buffer bindings, textures, vertex arrays and unpack
 * settings as calls pass through. Some repeated calls are dropped by comparing with the record,
 * while others, such as texture and framebuffer binds, are forwarded each time. The state is
 * file-wide and has no lock, so it describes one context used from one thread. GL calls made
 * around the cache leave the records stale: invalidate() forgets them, and reset() also puts GL
 * into a known state. It also keeps CPU copies of element buffer data and flips or premultiplies
 * pixels in memory.
 */
#include "engine/renderer/gfx/GLStateCache.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace engine {
namespace renderer {
namespace GLStateCache {

namespace {

// For these three, -1 means the GL value is unknown, so the next request differs from it and is
// sent. For the two buffers 0 is a real value: nothing is bound.
GLint arrayBuffer = -1;
GLint elementArrayBuffer = -1;
GLint unpackAlignment = -1;
uint8_t activeUnit = 0;
BoundTextureInfo unitTextures[MAX_TEXTURE_UNITS];
uint32_t enabledAttributes = 0;
// Whether enabledAttributes is what GL has: from a reset on, as long as every
// array is turned on and off through the cache.
bool enabledAttributesKnown = false;
VertexAttributePointer attributePointers[MAX_ATTRIBUTES];
bool flipY = false;
bool premultiply = false;
// Goes up when the recorded attribute state changes or is forgotten, so a caller can compare a
// saved value instead of checking the arrays one by one.
uint64_t generation = 0;

bool offscreenRoute = false;
GLuint mainFramebuffer = 0;
GLuint redirectFramebuffer = 0;

uint8_t* premultiplyTable = nullptr;

std::unordered_map<GLuint, std::vector<uint8_t>>& elementCopies() {
    // Never destroyed: buffers may be deleted during exit.
    static auto* copies = new std::unordered_map<GLuint, std::vector<uint8_t>>();
    return *copies;
}

// Runs once at load.
struct Init {
    Init() { resetAttributePointers(); }
} init;

// Returns 0 for a format it does not know, which makes the flip step leave the pixels alone.
int bytesPerPixel(GLenum format) {
    switch (format) {
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        default: return 0;
    }
}

int componentBytes(GLenum type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT: return 2;
        case GL_FLOAT: return 4;
        default: return 0;
    }
}

// Builds the 64 KB table on first use, and tries again on the next call if the allocation failed.
// Row a, column c holds a * c / 255 rounded up: alpha 128 with color 200 gives (25600 + 254) / 255
// = 101. Alpha 255 keeps the color and alpha 0 gives 0.
const uint8_t* table() {
    if (!premultiplyTable) {
        premultiplyTable = static_cast<uint8_t*>(std::malloc(256 * 256));
        if (!premultiplyTable) return nullptr;
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                premultiplyTable[a * 256 + c] = static_cast<uint8_t>((a * c + 254) / 255);
    }
    return premultiplyTable;
}

} // namespace

void resetAttributePointers() {
    for (auto& p : attributePointers) p = VertexAttributePointer();
}

// Makes no GL call. The enabled mask becomes 0 whatever GL has, which is why
// enabledAttributesKnown is cleared with it. Texture records, the framebuffer redirect and the
// element copies are kept.
void invalidate() {
    arrayBuffer = -1;
    elementArrayBuffer = -1;
    unpackAlignment = -1;
    enabledAttributes = 0;
    enabledAttributesKnown = false;
    resetAttributePointers();
    flipY = false;
    premultiply = false;
    ++generation;
}

void reset() {
    GLint attributes = 0;
    gl::GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i) gl::DisableVertexAttribArray(static_cast<GLuint>(i));
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    // Must come before the assignments below, because it marks as unknown the very bindings that
    // the calls above have just set.
    invalidate();
    // Every array is off, also those past the cache's 16, which it never turns on.
    enabledAttributesKnown = attributes >= 0;
    arrayBuffer = 0;
    elementArrayBuffer = 0;
    activeUnit = 0;
}

void activeTexture(GLenum unit) {
    // The subtraction is unsigned, so a unit below GL_TEXTURE0 wraps to a huge index and fails the
    // range check.
    const GLenum index = unit - GL_TEXTURE0;
    if (index < MAX_TEXTURE_UNITS) activeUnit = static_cast<uint8_t>(index);
    gl::ActiveTexture(unit);
}

// A unit has one record, so binding a cube map after a 2D texture on the same unit replaces the 2D
// entry, although GL keeps both bindings.
void bindTexture(GLenum target, GLuint texture) {
    unitTextures[activeUnit].target = target;
    unitTextures[activeUnit].texture = texture;
    gl::BindTexture(target, texture);
}

BoundTextureInfo boundTextureOfUnit(int unit) {
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS) return BoundTextureInfo();
    return unitTextures[unit];
}

// Takes effect from the next bindFramebuffer() call; the framebuffer bound now is not changed.
void setFramebufferRedirect(bool offscreenRender, GLuint mainName, GLuint redirectName) {
    offscreenRoute = offscreenRender;
    mainFramebuffer = mainName;
    redirectFramebuffer = redirectName;
}

void bindFramebuffer(GLenum target, GLuint framebuffer) {
    // With main name 1 and redirect name 5, a request for 1 binds 5 and a request for 3 still
    // binds 3. Separate read and draw targets are not redirected.
    if (target == GL_FRAMEBUFFER && offscreenRoute && framebuffer == mainFramebuffer) framebuffer = redirectFramebuffer;
    gl::BindFramebuffer(target, framebuffer);
}

void bindBuffer(GLenum target, GLuint buffer) {
    if (target == GL_ARRAY_BUFFER) {
        if (arrayBuffer == static_cast<GLint>(buffer)) return;
        arrayBuffer = static_cast<GLint>(buffer);
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        if (elementArrayBuffer == static_cast<GLint>(buffer)) return;
        elementArrayBuffer = static_cast<GLint>(buffer);
    }
    gl::BindBuffer(target, buffer);
}

void deleteBuffers(GLsizei count, const GLuint* buffers) {
    for (GLsizei i = 0; buffers && i < count; ++i) {
        const GLint name = static_cast<GLint>(buffers[i]);
        // GL may hand out a deleted name again. If the old name stayed on record, binding the new
        // buffer would look like a repeat and be skipped.
        if (name == arrayBuffer)
            arrayBuffer = -1;
        else if (name == elementArrayBuffer)
            elementArrayBuffer = -1;
        elementCopies().erase(buffers[i]);
        for (auto& p : attributePointers) {
            // Name 0 is excluded because it stands for no buffer, and deleting it does nothing in
            // GL.
            if (name != 0 && p.buffer == buffers[i]) {
                p.buffer = 0;
                ++generation;
            }
        }
    }
    gl::DeleteBuffers(count, buffers);
}

// With replace the copy is made anew at the given size and filled with 0xFF, which stays if data
// is null. Without it, bytes are written into the existing copy. In a 12-byte copy, 4 bytes at
// offset 8 end at 12 and are stored, while 6 bytes end at 14 and the whole update is ignored, as
// GL does with an update past the end of a buffer.
void recordElementData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data, bool replace) {
    if (buffer == 0 || offset < 0 || size < 0) return;
    std::vector<uint8_t>& copy = elementCopies()[buffer];
    if (replace) copy.assign(static_cast<size_t>(size), 0xFF);
    const auto end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(size);
    if (end > copy.size() || data == nullptr) return;
    std::memcpy(copy.data() + offset, data, static_cast<size_t>(size));
}

// Null means that no copy is recorded. The pointer refers to the live copy, so it must not be used
// after deleteBuffers() or forgetElementData() for that name.
const std::vector<uint8_t>* elementData(GLuint buffer) {
    auto it = elementCopies().find(buffer);
    return it != elementCopies().end() ? &it->second : nullptr;
}

void forgetElementData(GLuint buffer) { elementCopies().erase(buffer); }

GLint boundArrayBuffer() { return arrayBuffer; }
GLint boundElementArrayBuffer() { return elementArrayBuffer; }

void enableVertexAttribArray(GLuint index) {
    if (index >= MAX_ATTRIBUTES) return;
    const uint32_t bit = 1u << index;
    if (enabledAttributes & bit) return;
    enabledAttributes |= bit;
    ++generation;
    gl::EnableVertexAttribArray(index);
}

void disableVertexAttribArray(GLuint index) {
    if (index >= MAX_ATTRIBUTES) return;
    const uint32_t bit = 1u << index;
    // An array turned on directly in GL has no bit here, so this call would not turn it off.
    // Arrays have to be enabled through the cache as well.
    if (!(enabledAttributes & bit)) return;
    gl::DisableVertexAttribArray(index);
    enabledAttributes &= ~bit;
    ++generation;
}

void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer) {
    if (index >= MAX_ATTRIBUTES) return;
    VertexAttributePointer& p = attributePointers[index];
    p.index = index;
    // GL ties the pointer to the array buffer bound at this moment, so the buffer must be bound
    // through bindBuffer() first. An unknown binding of -1 is stored as the largest GLuint.
    p.buffer = static_cast<GLuint>(arrayBuffer);
    p.size = size;
    p.type = type;
    p.normalized = normalized;
    p.stride = stride;
    p.pointer = reinterpret_cast<uintptr_t>(pointer);
    ++generation;
    gl::VertexAttribPointer(index, size, type, normalized, stride, pointer);
}

// Returns false for an array that is off or out of range and leaves out untouched. Pass null to
// ask just whether the array is on.
bool attributePointer(GLuint index, VertexAttributePointer* out) {
    if (index >= MAX_ATTRIBUTES || !(enabledAttributes & (1u << index))) return false;
    if (out) *out = attributePointers[index];
    return true;
}

// Adds up the component bytes of enabled attributes that read from the bound array buffer. Three
// floats and four unsigned bytes give 12 + 4 = 16. Stride and padding are not counted, and an
// unknown component type adds 0.
uint32_t boundAttributeBytes() {
    uint32_t total = 0;
    for (int i = 0; i < MAX_ATTRIBUTES; ++i) {
        if (!(enabledAttributes & (1u << i))) continue;
        const VertexAttributePointer& p = attributePointers[i];
        if (p.buffer != static_cast<GLuint>(arrayBuffer)) continue;
        total += static_cast<uint32_t>(p.size) * static_cast<uint32_t>(componentBytes(p.type));
    }
    return total;
}

uint64_t attributeGeneration() { return generation; }

// The mask is written in both cases; the return value says whether it can be taken as the state in
// GL.
bool enabledAttributeMask(uint32_t* mask) {
    *mask = enabledAttributes;
    return enabledAttributesKnown;
}

void setViewport(GLint x, GLint y, GLsizei width, GLsizei height) { gl::Viewport(x, y, width, height); }
void setScissor(GLint x, GLint y, GLsizei width, GLsizei height) { gl::Scissor(x, y, width, height); }

void pixelStorei(GLenum pname, GLint param) {
    switch (pname) {
        case GL_UNPACK_ALIGNMENT:
            if (unpackAlignment != param) {
                gl::PixelStorei(GL_UNPACK_ALIGNMENT, param);
                unpackAlignment = param;
            }
            break;
        // The WebGL names are not parameters of GL itself, so they are not forwarded. Flip and
        // premultiply are remembered here and carried out by flipYAndPremultiplyIfNeeded(); the
        // colorspace setting is accepted and has no effect.
        case UNPACK_FLIP_Y_WEBGL: flipY = param != 0; break;
        case UNPACK_PREMULTIPLY_ALPHA_WEBGL: premultiply = param != 0; break;
        case UNPACK_COLORSPACE_CONVERSION_WEBGL: break;
        default: gl::PixelStorei(pname, param); break;
    }
}

bool isUnpackFlipY() { return flipY; }
bool isUnpackPremultiplyAlpha() { return premultiply; }

// Changes the caller's buffer in place, according to the last pixelStorei() settings. Rows are
// taken as tightly packed, with no alignment padding between them.
void flipYAndPremultiplyIfNeeded(GLenum format, GLsizei width, GLsizei height, uint32_t length, uint8_t* pixels) {
    if (!pixels) return;
    const int bpp = bytesPerPixel(format);
    if (flipY && bpp > 0 && width > 0 && height >= 2) {
        const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp);
        // Pixel types wider than a byte per component (packed 16-bit, float)
        // do not match the row length counted here; never go past the data.
        if (rowBytes * static_cast<uint64_t>(height) <= length) {
            // Swaps rows from the outside in. With height 5, rows 0 and 4 and then 1 and 3 change
            // places, and row 2 stays.
            for (GLsizei i = 0; i < height / 2; ++i) {
                uint8_t* top = pixels + rowBytes * static_cast<uint64_t>(i);
                uint8_t* bottom = pixels + rowBytes * static_cast<uint64_t>(height - 1 - i);
                for (uint64_t b = 0; b < rowBytes; ++b) {
                    const uint8_t t = top[b];
                    top[b] = bottom[b];
                    bottom[b] = t;
                }
            }
        }
    }
    if (premultiply) premultiplyAlpha(pixels, pixels, format, width, height, length);
}

// src and dst may be the same buffer, because a pixel's bytes are read before any of them is
// written. Formats other than the two handled here write nothing, so a separate dst is not filled
// for them.
void premultiplyAlpha(const uint8_t* src, uint8_t* dst, GLenum format, GLsizei width, GLsizei height, uint64_t length) {
    const uint8_t* t = table();
    if (!t || !src || !dst) return;
    if (width <= 0 || height <= 0) return;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (format == GL_LUMINANCE_ALPHA) {
        if (count * 2 > length) return;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t l = src[i * 2], a = src[i * 2 + 1];
            dst[i * 2] = t[a * 256 + l];
            dst[i * 2 + 1] = a;
        }
    } else if (format == GL_RGBA) {
        // A 2 by 2 RGBA image needs 16 bytes; with a smaller length nothing is written, not even
        // the pixels that would fit.
        if (count * 4 > length) return;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t r = src[i * 4], g = src[i * 4 + 1], b = src[i * 4 + 2], a = src[i * 4 + 3];
            const uint8_t* row = t + a * 256;
            dst[i * 4] = row[r];
            dst[i * 4 + 1] = row[g];
            dst[i * 4 + 2] = row[b];
            dst[i * 4 + 3] = a;
        }
    }
}

} // namespace GLStateCache
} // namespace renderer
} // namespace engine
