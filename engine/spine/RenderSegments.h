#pragma once

// How skeleton displays split their triangles into draw segments: one per
// run of slots with the same GL texture, blend mode and buffer pair. Each
// segment's effect keeps its key in its hash, so an unchanged segment leaves
// its effect alone from frame to frame.
#include <cstdint>

namespace spine {

struct BlendFactors {
    uint16_t src;
    uint16_t dst;
};

// Colour and alpha use the same factors.
BlendFactors blendFactors(int blendMode, bool premultipliedAlpha);

// A 32-bit sum (wrapping) of the texture's GL name and the segment's modes,
// as a double. Premultiplied alpha is part of it: the blend factors change
// with it.
double segmentKey(uint32_t textureName, int blendMode, bool premultipliedAlpha, bool useTint, bool batchEnabled,
                  double effectHash);

// Keys differ when they are 0.01 or more apart.
bool segmentKeyChanged(double stored, double key);

} // namespace spine
