/*
 * Defines the state common to GL textures and the option structs that carry pixels and parameters
 * into an upload. Options describes a whole texture, ImageOption one full level and SubImageOption
 * a rectangle inside a level. The base class sets defaults and owns the GL name's deletion, while
 * a derived class creates the name and uploads.
 */
#pragma once

#include "engine/renderer/gfx/RenderTarget.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class Texture : public RenderTarget {
public:
    // The numbers matter: glFilter uses 0 and 1 as table indices and treats 255 as no mipmap
    // filtering.
    enum class Filter : uint8_t { NEAREST = 0, LINEAR = 1, NONE = 255 };

    // Holds a bare pointer and its length in bytes. Nothing here frees it, and copies share the
    // same pixels.
    struct Image {
        uint8_t* data = nullptr;
        uint32_t length = 0;
    };

    struct Options {
        // One entry per mipmap level, starting with the full-size image at index 0.
        std::vector<Image> images;
        int32_t anisotropy = 1;
        GLenum glInternalFormat = GL_RGBA;
        GLenum glFormat = GL_RGB;
        GLenum glType = GL_UNSIGNED_BYTE;
        uint16_t width = 4;
        uint16_t height = 4;
        // Bits, not bytes, per pixel. With 0, uploads use an unpack alignment of 1.
        uint8_t bpp = 0;
        uint16_t wrapS = GL_CLAMP_TO_EDGE;
        uint16_t wrapT = GL_CLAMP_TO_EDGE;
        uint8_t minFilter = 1;
        uint8_t magFilter = 1;
        uint8_t mipFilter = 1;
        bool genMipmaps = false;
        bool flipY = false;
        bool premultiplyAlpha = false;
        bool compressed = false;
    };

    struct ImageOption {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        int32_t level = 0;
        uint16_t width = 4;
        uint16_t height = 4;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    struct SubImageOption {
        uint32_t imageDataLength = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t* imageData = nullptr;
        uint8_t level = 0;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    bool init(DeviceGraphics* device);

    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }
    GLenum getTarget() const { return _target; }
    bool isAlphaAtlas() const { return _alphaAtlas; }
    void setAlphaAtlas(bool value) { _alphaAtlas = value; }

    static GLenum glFilter(uint8_t filter, uint8_t mipFilter);

protected:
    // Construction is left to derived classes, which also have to create _glID.
    Texture() = default;
    ~Texture() override;

    DeviceGraphics* _device = nullptr;
    int32_t _anisotropy = 1;
    GLenum _target = 0;
    uint16_t _wrapS = GL_REPEAT;
    uint16_t _wrapT = GL_REPEAT;
    uint16_t _width = 4;
    uint16_t _height = 4;
    uint8_t _bpp = 0;
    uint8_t _minFilter = 1;
    uint8_t _magFilter = 1;
    uint8_t _mipFilter = 1;
    GLenum _glInternalFormat = 0;
    GLenum _glFormat = 0;
    GLenum _glType = 0;
    // Copied from genMipmaps by Texture2D::update; it affects both the unpack alignment and the
    // minification filter.
    bool _hasMipmap = false;
    bool _compressed = false;
    bool _alphaAtlas = false;
};

using TextureImage = Texture::Image;
using TextureOptions = Texture::Options;
using TextureImageOption = Texture::ImageOption;
using TextureSubImageOption = Texture::SubImageOption;

} // namespace renderer
} // namespace engine
