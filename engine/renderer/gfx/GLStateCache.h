#pragma once
// Process-wide cache of the GL binding state that changes most often, and the
// WebGL unpack switches (flip rows, premultiply alpha) that GL ES 2 lacks.
// Every GL caller binds array/element buffers, toggles vertex attributes, sets
// attribute pointers and the unpack alignment through here, so redundant calls
// never reach GL. GL thread only.

#include "engine/platform/gl/GLDispatch.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

struct VertexAttributePointer {
    GLuint index = 0;
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    uint64_t pointer = 0;
};

struct BoundTextureInfo {
    GLenum target = GL_TEXTURE_2D;
    GLuint texture = 0;
};

namespace GLStateCache {

constexpr GLenum UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr GLenum UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;
constexpr GLenum UNPACK_COLORSPACE_CONVERSION_WEBGL = 0x9243;
constexpr int MAX_ATTRIBUTES = 16;
constexpr int MAX_TEXTURE_UNITS = 32;

// Forgets what the cache knows; the next call of each kind reaches GL.
void invalidate();
void resetAttributePointers();
// Puts GL into the state the cache starts from (every attribute array off, no
// array or element buffer, texture unit 0) and invalidates. Run at every
// engine start: arrays left enabled would keep reading buffers that the
// clean-up deleted.
void reset();

void activeTexture(GLenum unit);
void bindTexture(GLenum target, GLuint texture);
BoundTextureInfo boundTextureOfUnit(int unit);

void bindFramebuffer(GLenum target, GLuint framebuffer);
// The offscreen route of the application: while it is on, binding the main
// framebuffer binds the redirect framebuffer instead.
void setFramebufferRedirect(bool offscreenRender, GLuint mainFramebuffer, GLuint redirectName);

void bindBuffer(GLenum target, GLuint buffer);
// GL reverts the attributes that read a deleted buffer to buffer 0; so does
// the cache's record of them.
void deleteBuffers(GLsizei count, const GLuint* buffers);
GLint boundArrayBuffer();
GLint boundElementArrayBuffer();

// A copy of what was uploaded into an element buffer, so that a draw can see
// the highest index it would read. Bytes never given (storage made without
// data) read as 0xFF: the highest index. Dropped when the buffer is deleted.
void recordElementData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data, bool replace);
// The copy of buffer's data, or null when none was recorded.
const std::vector<uint8_t>* elementData(GLuint buffer);
// Drops the copy: an upload that keeps none made it stale.
void forgetElementData(GLuint buffer);

void enableVertexAttribArray(GLuint index);
void disableVertexAttribArray(GLuint index);
void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer);
// The pointer of an enabled attribute 0-15, or false.
bool attributePointer(GLuint index, VertexAttributePointer* out);
uint32_t boundAttributeBytes();
// Counts every change of attribute state made through the cache, so a user
// that skips redundant pointer calls can tell that someone else changed them.
uint64_t attributeGeneration();
// The enabled attribute arrays (bit i: array i). True when they are exactly
// what GL has (since a reset, and until an invalidate); else the mask only
// holds what the cache turned on since.
bool enabledAttributeMask(uint32_t* mask);

void setViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void setScissor(GLint x, GLint y, GLsizei width, GLsizei height);

void pixelStorei(GLenum pname, GLint param);
bool isUnpackFlipY();
bool isUnpackPremultiplyAlpha();

// Applies the unpack switches to pixels before an upload. `length` is the byte
// length of the pixel data; nothing is read or written beyond it.
void flipYAndPremultiplyIfNeeded(GLenum format, GLsizei width, GLsizei height, uint32_t length, uint8_t* pixels);
// Premultiplies RGBA or LUMINANCE_ALPHA pixels; `length` bounds both buffers.
void premultiplyAlpha(const uint8_t* src, uint8_t* dst, GLenum format, GLsizei width, GLsizei height,
                      uint64_t length = UINT64_MAX);

} // namespace GLStateCache
} // namespace renderer
} // namespace engine
