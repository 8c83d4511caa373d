/*
 * Declares the 2D texture, whose public calls bind it and whose private helpers do the uploading.
 */
#pragma once

#include "engine/renderer/gfx/Texture.h"

namespace engine {
namespace renderer {

class Texture2D final : public Texture {
public:
    Texture2D() = default;
    ~Texture2D() override = default;

    // Appends an empty level 0 to `options` when it has no image.
    bool init(DeviceGraphics* device, Options& options);
    // Needs init to have created the GL name; it can then be called again with a different size or
    // format.
    void update(const Options& options);
    void updateImage(const ImageOption& option);
    void updateSubImage(const SubImageOption& option);

    bool hasMipmap() const { return _hasMipmap; }
    bool isCompressed() const { return _compressed; }

private:
    // The upload and parameter helpers expect this texture to be bound already.
    void uploadMipmaps(const Options& options);
    void uploadImage(const ImageOption& option);
    void uploadSubImage(const SubImageOption& option);
    void applyTexParameters();
    GLint unpackAlignmentFor(uint16_t width) const;
};

} // namespace renderer
} // namespace engine
