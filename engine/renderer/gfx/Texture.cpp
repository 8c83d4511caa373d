/*
 * Supplies what textures share: default parameters, deletion of the GL name, and the mapping from
 * engine filter numbers to GL filter enums.
 */
#include "engine/renderer/gfx/Texture.h"

#include "engine/foundation/Log.h"

namespace engine {
namespace renderer {

Texture::~Texture() {
    if (_glID == 0) {
        engine::log("E/renderer (68): Invalid texture: %p", static_cast<void*>(this));
        return;
    }
    gl::DeleteTextures(1, &_glID);
}

bool Texture::init(DeviceGraphics* device) {
    // Without a device the fields stay untouched, and Texture2D::init stops before it creates a GL
    // name.
    if (!device) return false;
    _device = device;
    _hasMipmap = false;
    _compressed = false;
    _minFilter = 1;
    _magFilter = 1;
    _mipFilter = 1;
    _anisotropy = 1;
    _target = 0xFFFFFFFFu;
    _wrapS = GL_REPEAT;
    _wrapT = GL_REPEAT;
    _width = 4;
    _height = 4;
    return true;
}

GLenum Texture::glFilter(uint8_t filter, uint8_t mipFilter) {
    // An unknown filter falls back to linear, still honouring 255 as no mipmaps.
    if (filter >= 2) {
        engine::log("W/renderer (106): Unknown filter: %u", static_cast<unsigned>(filter));
        return mipFilter == 255 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    }
    if (mipFilter >= 2 && mipFilter <= 254) {
        engine::log("W/renderer (112): Unknown mipFilter: %u", static_cast<unsigned>(mipFilter));
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    static const GLenum table[2][3] = {
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
    };
    // Column 0 is no mipmap, so 255 maps to 0, 0 to 1 and 1 to 2. Filter 1 with mipFilter 0 picks
    // GL_LINEAR_MIPMAP_NEAREST.
    const int column = mipFilter == 255 ? 0 : mipFilter + 1;
    return table[filter][column];
}

} // namespace renderer
} // namespace engine
