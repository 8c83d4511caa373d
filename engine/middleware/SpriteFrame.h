#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Geometry.h"
#include "engine/foundation/math/Vec2.h"

namespace engine {
namespace middleware {

class Texture2D;

// One region of a middleware texture, as an atlas stores it.
class SpriteFrame : public Ref {
public:
    // A new autoreleased frame; null when it cannot be allocated.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    SpriteFrame() = default;
    ~SpriteFrame() override;

    // For a fresh frame: retains the texture without releasing one held before.
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }

private:
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
    Texture2D* _texture = nullptr;
};

} // namespace middleware
} // namespace engine
