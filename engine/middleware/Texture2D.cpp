/*
 * Holds a reference to the device texture and forwards sampling changes to a callback, which
 * receives plain numbers.
 */
#include "engine/middleware/Texture2D.h"

#include "engine/renderer/gfx/Texture2D.h"

namespace engine {
namespace middleware {

Texture2D::~Texture2D() {
    if (_nativeTexture != nullptr) _nativeTexture->release();
}

void Texture2D::setNativeTexture(renderer::Texture2D* texture) {
    if (texture == _nativeTexture) return;
    // Retaining first keeps the new texture alive even if releasing the old one drops the last
    // other reference to it.
    if (texture != nullptr) texture->retain();
    if (_nativeTexture != nullptr) _nativeTexture->release();
    _nativeTexture = texture;
}

void Texture2D::setTexParameters(const TexParams& params) {
    if (!_texParamCallback) return;
    // A copy: the callback may replace itself while it runs.
    TexParamCallback callback = _texParamCallback;
    callback(_realTextureIndex, params.minFilter, params.magFilter, params.wrapS, params.wrapT);
}

} // namespace middleware
} // namespace engine
