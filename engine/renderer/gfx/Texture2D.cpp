/*
 * Creates a 2D GL texture, uploads its levels or parts of them, and sets its filters and wrap
 * modes. init makes the GL name and passes on to update, which copies the options into the
 * members, uploads each image, applies the parameters and may ask GL to generate mipmaps. The
 * public update methods bind the texture on unit 0, let the private upload helpers work on that
 * binding, and then ask the device to restore the unit. Uncompressed data is measured against the
 * format, type and row alignment before GL reads it, and an upload that is too short is logged and
 * skipped.
 */
#include "engine/renderer/gfx/Texture2D.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <algorithm>

namespace engine {
namespace renderer {

namespace {

// Clearing the lowest set bit leaves zero only when there was a single one: 8 & 7 is 0, but 6 & 5
// is 4. Zero is ruled out separately.
bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Bytes of one pixel as GL unpacks it, or 0 when the pair is unknown.
uint32_t unpackPixelBytes(GLenum format, GLenum type) {
    // These packed types store a whole pixel in one value, so the format does not change the size.
    switch (type) {
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
        case GL_UNSIGNED_INT_24_8:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV: return 4;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
        default: break;
    }
    // For the other types the size is components times bytes per component: GL_RGBA with GL_FLOAT
    // is 4 * 4 = 16.
    uint32_t componentBytes = 0;
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: componentBytes = 1; break;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
        case 0x8D61: /* GL_HALF_FLOAT_OES */ componentBytes = 2; break;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT: componentBytes = 4; break;
        default: return 0;
    }
    uint32_t components = 0;
    switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_RED:
        case GL_RED_INTEGER:
        case GL_DEPTH_COMPONENT: components = 1; break;
        case GL_LUMINANCE_ALPHA:
        case GL_RG:
        case GL_RG_INTEGER: components = 2; break;
        case GL_RGB:
        case GL_RGB_INTEGER: components = 3; break;
        case GL_RGBA:
        case GL_RGBA_INTEGER:
        case 0x80E1: /* GL_BGRA_EXT */ components = 4; break;
        default: return 0;
    }
    return components * componentBytes;
}

// Whether `length` bytes hold a width x height image as GL will read it with
// the given row alignment. 64-bit arithmetic so no product wraps.
bool holdsImage(uint64_t length, GLenum format, GLenum type, uint32_t width, uint32_t height, GLint alignment,
                uint64_t* needed) {
    *needed = 0;
    // An empty image needs no bytes, and returning here also keeps height - 1 below from wrapping.
    if (width == 0 || height == 0) return true;
    const uint32_t pixelBytes = unpackPixelBytes(format, type);
    // An unknown pair counts as too short, with needed left at 0, because its size cannot be
    // checked.
    if (pixelBytes == 0) return false;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * pixelBytes;
    const uint64_t align = alignment > 0 ? static_cast<uint64_t>(alignment) : 1;
    // Each row start is rounded up to the alignment, but the last row needs no padding. A 3 x 2
    // image of 3-byte pixels with alignment 4 has 9-byte rows and a stride of 12, so it needs 12 +
    // 9 = 21 bytes.
    const uint64_t stride = (rowBytes + align - 1) / align * align;
    *needed = stride * (height - 1) + rowBytes;
    return length >= *needed;
}

// Returns the largest GL unpack alignment that divides a row. Bits 3 to 5 of the bit count are the
// low three bits of the byte count, so a zero mask means a multiple of 8, 4 or 2 bytes. Three
// 32-bit pixels give 96 bits, or 12 bytes, and an alignment of 4; three 24-bit pixels give 9 bytes
// and an alignment of 1.
GLint alignmentForRowBits(uint32_t rowBits) {
    if ((rowBits & 0x38) == 0) return 8;
    if ((rowBits & 0x18) == 0) return 4;
    if ((rowBits & 0x08) == 0) return 2;
    return 1;
}

} // namespace

bool Texture2D::init(DeviceGraphics* device, Options& options) {
    // The base resets the fields to its defaults first; update then overwrites most of them from
    // the options.
    if (!Texture::init(device)) return false;
    _target = GL_TEXTURE_2D;
    // A second init replaces the GL texture instead of losing it.
    if (_glID != 0) gl::DeleteTextures(1, &_glID);
    gl::GenTextures(1, &_glID);
    // With one empty image, uploadMipmaps still runs once and passes null data, which makes GL
    // allocate level 0 without filling it.
    if (options.images.empty()) options.images.push_back(Image());
    update(options);
    return true;
}

void Texture2D::update(const Options& options) {
    _width = options.width;
    _height = options.height;
    _anisotropy = options.anisotropy;
    _minFilter = options.minFilter;
    _magFilter = options.magFilter;
    _mipFilter = options.mipFilter;
    _wrapS = options.wrapS;
    _wrapT = options.wrapT;
    _glInternalFormat = options.glInternalFormat;
    _glFormat = options.glFormat;
    _glType = options.glType;
    _compressed = options.compressed;
    _bpp = options.bpp;
    _hasMipmap = options.genMipmaps;

    // The local copy decides whether GL generates levels and may be cleared below, while
    // _hasMipmap keeps what was requested.
    bool genMipmaps = options.genMipmaps;
    const size_t levels = options.images.size();
    if (levels > 1) {
        const uint32_t largest = std::max(_width, _height);
        // A full chain halves the larger side down to 1: 256 x 64 needs 9 levels, since 256 >> 8
        // is 1. Shifts of 32 or more are caught first because they are undefined for a 32-bit
        // value. A mismatch is only logged, and the upload goes on.
        const size_t shift = levels - 1;
        if (shift >= 32 || (largest >> shift) != 1)
            engine::log("E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap.");
        // The caller supplied the smaller levels, and generating them would overwrite those
        // images.
        genMipmaps = false;
    }
    if (!isPowerOfTwo(_width) || !isPowerOfTwo(_height)) genMipmaps = false;

    // The helpers below act on whatever is bound to the active unit, so this binding has to come
    // first.
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, _glID);
    if (levels > 0) uploadMipmaps(options);
    applyTexParameters();
    // Generation has to follow the upload because GL builds the smaller levels from level 0.
    if (genMipmaps) {
        gl::Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
        gl::GenerateMipmap(GL_TEXTURE_2D);
    }
    // Unit 0 was rebound directly above, so the device is asked to restore its own texture there.
    if (_device) _device->restoreTexture(0);
}

void Texture2D::uploadMipmaps(const Options& options) {
    for (size_t i = 0; i < options.images.size(); ++i) {
        ImageOption option;
        option.level = static_cast<int32_t>(i);
        // A 16-bit size shifted by 16 or more is zero anyway, and the test keeps large level
        // numbers from shifting too far.
        option.width = i < 16 ? static_cast<uint16_t>(_width >> i) : 0;
        option.height = i < 16 ? static_cast<uint16_t>(_height >> i) : 0;
        option.data = options.images[i].data;
        option.length = options.images[i].length;
        option.flipY = options.flipY;
        option.premultiplyAlpha = options.premultiplyAlpha;
        uploadImage(option);
    }
}

// Replaces one level using the format and type stored by the last update. The recorded texture
// size, the filters and the other levels are left alone.
void Texture2D::updateImage(const ImageOption& option) {
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, _glID);
    uploadImage(option);
    if (_device) _device->restoreTexture(0);
}

void Texture2D::updateSubImage(const SubImageOption& option) {
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, _glID);
    uploadSubImage(option);
    if (_device) _device->restoreTexture(0);
}

GLint Texture2D::unpackAlignmentFor(uint16_t width) const {
    // _bpp is in bits, so the product is the row length in bits; at most 255 * 65535, it fits in
    // 32 bits.
    return alignmentForRowBits(static_cast<uint32_t>(_bpp) * width);
}

void Texture2D::uploadImage(const ImageOption& option) {
    // Alignment 1 reads rows as tightly packed. A computed alignment divides the row length given
    // by _bpp, so it adds no padding either.
    const GLint alignment = (_hasMipmap && !_compressed && _bpp != 0) ? unpackAlignmentFor(option.width) : 1;
    // Pixel store settings persist in GL between uploads, so they are set for each one instead of
    // relying on earlier values.
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, option.flipY);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, option.premultiplyAlpha);

    // Null data is let through because glTexImage2D then only allocates the level. Compressed data
    // is not measured here; its length goes to GL as the image size.
    if (option.data && !_compressed) {
        uint64_t needed = 0;
        if (!holdsImage(option.length, _glFormat, _glType, option.width, option.height, alignment, &needed)) {
            engine::log("E/renderer: Texture data of level %d is too short: %u bytes, %llu needed",
                        static_cast<int>(option.level), option.length, static_cast<unsigned long long>(needed));
            return;
        }
    }

    // For GL_FLOAT the length is passed as a number of floats: 64 bytes become 16.
    const uint32_t flipLength = _glType == GL_FLOAT ? option.length / 4 : option.length;
    // This comes after the length check, so a short uncompressed image is turned away before its
    // rows are processed.
    GLStateCache::flipYAndPremultiplyIfNeeded(_glFormat, option.width, option.height, flipLength, option.data);

    if (_compressed) {
        gl::CompressedTexImage2D(GL_TEXTURE_2D, option.level, _glInternalFormat, option.width, option.height, 0,
                                 static_cast<GLsizei>(option.length), option.data);
    } else {
        gl::TexImage2D(GL_TEXTURE_2D, option.level, static_cast<GLint>(_glInternalFormat), option.width, option.height,
                       0, _glFormat, _glType, option.data);
    }
}

void Texture2D::uploadSubImage(const SubImageOption& option) {
    const GLint alignment = (_hasMipmap || _compressed || _bpp == 0) ? 1 : unpackAlignmentFor(option.width);
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, option.flipY);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, option.premultiplyAlpha);

    if (!_compressed) {
        uint64_t needed = 0;
        // GL reads the sub-image from the data even when none was passed.
        const bool empty = option.width == 0 || option.height == 0;
        // An empty rectangle passes without data. Null data is tested before holdsImage runs, so
        // the message then reports 0 bytes needed.
        if (!empty && (!option.imageData || !holdsImage(option.imageDataLength, _glFormat, _glType, option.width,
                                                        option.height, alignment, &needed))) {
            engine::log("E/renderer: Texture data of level %d is too short: %u bytes, %llu needed",
                        static_cast<int>(option.level), option.imageDataLength,
                        static_cast<unsigned long long>(needed));
            return;
        }
    }

    GLStateCache::flipYAndPremultiplyIfNeeded(_glFormat, option.width, option.height, option.imageDataLength,
                                              option.imageData);

    if (_compressed) {
        gl::CompressedTexSubImage2D(GL_TEXTURE_2D, option.level, option.x, option.y, option.width, option.height,
                                    _glFormat, static_cast<GLsizei>(option.imageDataLength), option.imageData);
    } else {
        gl::TexSubImage2D(GL_TEXTURE_2D, option.level, option.x, option.y, option.width, option.height, _glFormat,
                          _glType, option.imageData);
    }
}

void Texture2D::applyTexParameters() {
    const bool npot = !isPowerOfTwo(_width) || !isPowerOfTwo(_height);
    // WebGL1 allows only clamping for sizes that are not powers of two. The members are
    // overwritten too, so they match what GL is given.
    if (npot && (_wrapS != GL_CLAMP_TO_EDGE || _wrapT != GL_CLAMP_TO_EDGE)) {
        engine::log("W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures");
        _wrapS = GL_CLAMP_TO_EDGE;
        _wrapT = GL_CLAMP_TO_EDGE;
    }
    // Without mipmaps the minification filter must not be a mipmap one, or GL treats the texture
    // as incomplete. 255 makes glFilter choose a plain filter.
    uint8_t mipFilter = 255;
    if (_hasMipmap) {
        mipFilter = _mipFilter;
        if (npot && _mipFilter != 255) {
            engine::log("W/renderer (278): NPOT textures do not support mipmap filter");
            mipFilter = 255;
        }
    }
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glFilter(_minFilter, mipFilter)));
    // Magnification reads level 0 only, and GL accepts no mipmap filters for it.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glFilter(_magFilter, 255)));
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, _wrapS);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, _wrapT);
}

} // namespace renderer
} // namespace engine
