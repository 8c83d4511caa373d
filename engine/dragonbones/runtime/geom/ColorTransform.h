/*
 * Plain per-channel colour multipliers and offsets, with a reset and a whole-object copy.
 */
#pragma once

namespace dragonBones {

// Multipliers 0..1 and offsets -255..255 per channel.
class ColorTransform {
public:
    float alphaMultiplier = 1.0f;
    float redMultiplier = 1.0f;
    float greenMultiplier = 1.0f;
    float blueMultiplier = 1.0f;
    int alphaOffset = 0;
    int redOffset = 0;
    int greenOffset = 0;
    int blueOffset = 0;

    // Same values as the member initialisers: each channel times 1 plus 0, which leaves a colour
    // unchanged.
    void identity() {
        alphaMultiplier = redMultiplier = greenMultiplier = blueMultiplier = 1.0f;
        alphaOffset = redOffset = greenOffset = blueOffset = 0;
    }
    void copyFrom(const ColorTransform& value) { *this = value; }
};

} // namespace dragonBones
