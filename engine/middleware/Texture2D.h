#pragma once

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>

namespace engine {
namespace renderer {
class Texture2D;
}

namespace middleware {

// The handle through which skeletal-animation runtimes refer to a texture that
// the scripts made: its size, the scripts' index for it, the device texture
// that draws it, and a way to ask the scripts to change its sampling.
class Texture2D : public Ref {
public:
    struct TexParams {
        uint32_t minFilter = 0;
        uint32_t magFilter = 0;
        uint32_t wrapS = 0;
        uint32_t wrapT = 0;
    };
    // (real texture index, min filter, mag filter, wrap S, wrap T)
    using TexParamCallback = std::function<void(int32_t, uint32_t, uint32_t, uint32_t, uint32_t)>;

    Texture2D() = default;
    ~Texture2D() override;

    int32_t getPixelsWide() const { return _pixelsWide; }
    void setPixelsWide(int32_t wide) { _pixelsWide = wide; }
    int32_t getPixelsHigh() const { return _pixelsHigh; }
    void setPixelsHigh(int32_t high) { _pixelsHigh = high; }
    int32_t getRealTextureIndex() const { return _realTextureIndex; }
    void setRealTextureIndex(int32_t index) { _realTextureIndex = index; }

    renderer::Texture2D* getNativeTexture() const { return _nativeTexture; }
    // Retains the new texture (null allowed) and releases the old one.
    void setNativeTexture(renderer::Texture2D* texture);

    // An empty function clears the callback.
    void setTexParamCallback(const TexParamCallback& callback) { _texParamCallback = callback; }
    const TexParamCallback& getTexParamCallback() const { return _texParamCallback; }
    // Hands the parameters to the callback, with the real texture index first;
    // nothing without a callback.
    void setTexParameters(const TexParams& params);

private:
    int32_t _pixelsWide = 0;
    int32_t _pixelsHigh = 0;
    int32_t _realTextureIndex = 0;
    TexParamCallback _texParamCallback;
    renderer::Texture2D* _nativeTexture = nullptr;
};

} // namespace middleware
} // namespace engine
