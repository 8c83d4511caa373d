/*
 * Builds reference-counted records of a texture region, each holding one reference to its texture
 * from initWithTexture() until the destructor.
 */
#include "engine/middleware/SpriteFrame.h"

#include "engine/middleware/Texture2D.h"

#include <new>

namespace engine {
namespace middleware {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame == nullptr) return nullptr;
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    // The caller gets no reference of its own and must retain the frame to keep it beyond the
    // autorelease pool's next drain.
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture != nullptr) _texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    // Balanced by the release in the destructor; a null texture is stored as it is.
    if (texture != nullptr) texture->retain();
    _texture = texture;
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    return true;
}

} // namespace middleware
} // namespace engine
