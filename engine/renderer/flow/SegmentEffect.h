#pragma once

// What the skeletal-animation displays share to draw their triangles in
// segments through a custom assembler: each segment's effect is a copy of the
// display's template with the segment's texture and blend factors, and keeps
// the segment's key as its hash, so an unchanged segment leaves its effect
// alone from frame to frame.
#include <cstddef>
#include <cstdint>

namespace engine {
namespace renderer {

class CustomAssembler;
class EffectVariant;
class Texture;

// GL blend factors the displays use.
constexpr uint16_t kBlendOne = 1;
constexpr uint16_t kBlendOneMinusSrcColor = 0x301;
constexpr uint16_t kBlendSrcAlpha = 0x302;
constexpr uint16_t kBlendOneMinusSrcAlpha = 0x303;
constexpr uint16_t kBlendDstColor = 0x306;

// Colour and alpha use the same factors.
struct BlendFactors {
    uint16_t src;
    uint16_t dst;
};

// Keys differ when they are 0.01 or more apart.
bool segmentKeyChanged(double stored, double key);

// Makes sure the assembler has an effect at `index` (a copy of
// `templateEffect` when it has none) and, when it is new, `force` is set or
// its stored key differs from `key`, gives it `texture` and the factors with
// additive equations; then stores the key.
void setUpSegmentEffect(CustomAssembler& assembler, std::size_t index, const EffectVariant& templateEffect,
                        Texture* texture, double key, BlendFactors factors, bool force = false);

// A colour component as a byte: toward zero, kept within 0..255 (a float
// past 255 cast to a byte is undefined).
inline uint8_t colorByte(float value) {
    if (!(value > 0)) return 0;
    return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

} // namespace renderer
} // namespace engine
