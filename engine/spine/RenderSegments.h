#pragma once

// How skeleton displays split their triangles into draw segments: one per
// run of slots with the same GL texture, blend mode and buffer pair. Each
// segment's effect keeps its key in its hash, so an unchanged segment leaves
// its effect alone from frame to frame.
#include "engine/renderer/flow/SegmentEffect.h"
#include <cstddef>
#include <cstdint>

namespace engine {
class Mat4;
namespace renderer {
class CustomAssembler;
class EffectVariant;
class Texture;
} // namespace renderer
} // namespace engine

namespace spine {

class Attachment;
class AttachmentVertices;
class Bone;
class Color;
class Slot;

using engine::renderer::BlendFactors;
using engine::renderer::colorByte;
using engine::renderer::segmentKeyChanged;
using engine::renderer::setUpSegmentEffect;

// Colour and alpha use the same factors.
BlendFactors blendFactors(int blendMode, bool premultipliedAlpha);

// A 32-bit sum (wrapping) of the texture's GL name and the segment's modes,
// as a double. Premultiplied alpha is part of it: the blend factors change
// with it.
double segmentKey(uint32_t textureName, int blendMode, bool premultipliedAlpha, bool useTint, bool batchEnabled,
                  double effectHash);

// What a slot's attachment draws: a region or a mesh whose page has a GL
// texture. `vertices` is null for anything else, which draws nothing.
struct DrawnAttachment {
    AttachmentVertices* vertices = nullptr;
    Color* color = nullptr;
    bool region = false;
};
DrawnAttachment drawnAttachment(Attachment& attachment);
// The attachment's world positions, `stride` floats apart.
void computeWorldPositions(const DrawnAttachment& drawn, Attachment& attachment, Slot& slot, float* out, size_t stride);

// A bone's world transform as a matrix: m0 a, m1 c, m4 b, m5 d, m12 and m13
// its world position; the rest the identity.
void boneMatrix(const Bone& bone, engine::Mat4* out);

} // namespace spine
