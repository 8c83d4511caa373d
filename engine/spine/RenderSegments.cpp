#include "engine/spine/RenderSegments.h"

#include <cmath>

namespace spine {

namespace {
constexpr uint16_t GL_ONE_ = 1;
constexpr uint16_t GL_ONE_MINUS_SRC_COLOR_ = 769;
constexpr uint16_t GL_SRC_ALPHA_ = 770;
constexpr uint16_t GL_ONE_MINUS_SRC_ALPHA_ = 771;
constexpr uint16_t GL_DST_COLOR_ = 774;
} // namespace

BlendFactors blendFactors(int blendMode, bool premultipliedAlpha) {
    const uint16_t src = premultipliedAlpha ? GL_ONE_ : GL_SRC_ALPHA_;
    switch (blendMode) {
        case 1: // additive
            return {src, GL_ONE_};
        case 2: // multiply
            return {GL_DST_COLOR_, GL_ONE_MINUS_SRC_ALPHA_};
        case 3: // screen
            return {GL_ONE_, GL_ONE_MINUS_SRC_COLOR_};
        default: return {src, GL_ONE_MINUS_SRC_ALPHA_};
    }
}

double segmentKey(uint32_t textureName, int blendMode, bool premultipliedAlpha, bool useTint, bool batchEnabled,
                  double effectHash) {
    // The hash is truncated; one that no integer holds counts as 0.
    const int64_t hash =
        std::isfinite(effectHash) && std::fabs(effectHash) < 9.0e18 ? static_cast<int64_t>(effectHash) : 0;
    uint32_t key = textureName;
    key += static_cast<uint32_t>(blendMode) * 65536u;
    key += (premultipliedAlpha ? 1u : 0u) * 1048576u;
    key += (useTint ? 1u : 0u) * 16777216u;
    key += (batchEnabled ? 1u : 0u) * 33554432u;
    key += static_cast<uint32_t>(hash) * 67108864u;
    return static_cast<double>(key);
}

bool segmentKeyChanged(double stored, double key) { return std::fabs(stored - key) >= 0.01; }

} // namespace spine
