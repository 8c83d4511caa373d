/*
 * Works out what a skeleton display needs to draw one slot: blend factors, the key of its segment,
 * the attachment's template and colour, and its world positions. drawnAttachment comes first; its
 * result tells computeWorldPositions which kind of attachment to cast to, and a null `vertices`
 * there means the slot must be skipped. The functions keep no state between calls.
 */
#include "engine/spine/RenderSegments.h"

#include "engine/foundation/math/Mat4.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/Slot.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace spine {

namespace {
using engine::renderer::kBlendDstColor;
using engine::renderer::kBlendOne;
using engine::renderer::kBlendOneMinusSrcAlpha;
using engine::renderer::kBlendOneMinusSrcColor;
using engine::renderer::kBlendSrcAlpha;
} // namespace

BlendFactors blendFactors(int blendMode, bool premultipliedAlpha) {
    // Premultiplied colours already contain their alpha, so they are not multiplied by it again.
    // Multiply and screen use the same factors either way.
    const uint16_t src = premultipliedAlpha ? kBlendOne : kBlendSrcAlpha;
    switch (blendMode) {
        case 1: // additive
            return {src, kBlendOne};
        case 2: // multiply
            return {kBlendDstColor, kBlendOneMinusSrcAlpha};
        case 3: // screen
            return {kBlendOne, kBlendOneMinusSrcColor};
        default: return {src, kBlendOneMinusSrcAlpha};
    }
}

// The modes are added at fixed places above the texture name: name 5, additive, premultiplied,
// with no tint, batching or hash gives 5 + 65536 + 1048576 = 1114117. The limit on the hash keeps
// its cast within int64_t, where a larger value would be undefined.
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
    // This factor is 2 to the 26th, so in 32 bits only the low six bits of the hash reach the key.
    key += static_cast<uint32_t>(hash) * 67108864u;
    return static_cast<double>(key);
}

// The colour pointer refers to the attachment's own colour, so it must not outlive the attachment.
// It is set even when `vertices` ends up null; callers have to test `vertices`.
DrawnAttachment drawnAttachment(Attachment& attachment) {
    DrawnAttachment drawn;
    const std::type_info& type = typeid(attachment);
    if (type == typeid(RegionAttachment)) {
        auto& region = static_cast<RegionAttachment&>(attachment);
        drawn.vertices = static_cast<AttachmentVertices*>(region.getRendererObject());
        drawn.color = &region.getColor();
        drawn.region = true;
    } else if (type == typeid(MeshAttachment)) {
        auto& mesh = static_cast<MeshAttachment&>(attachment);
        drawn.vertices = static_cast<AttachmentVertices*>(mesh.getRendererObject());
        drawn.color = &mesh.getColor();
    }
    // A page without a GL texture draws nothing.
    if (drawn.vertices != nullptr &&
        (drawn.vertices->texture == nullptr || drawn.vertices->texture->getNativeTexture() == nullptr)) {
        drawn.vertices = nullptr;
    }
    return drawn;
}

void computeWorldPositions(const DrawnAttachment& drawn, Attachment& attachment, Slot& slot, float* out,
                           size_t stride) {
    // Only the mesh path below reads `drawn.vertices`, which must not be null there.
    if (drawn.region) {
        static_cast<RegionAttachment&>(attachment).computeWorldVertices(slot.getBone(), out, 0, stride);
        return;
    }
    // `out` has room for the template's vertices, made when the mesh loaded;
    // a script may since have given the mesh more.
    auto& mesh = static_cast<MeshAttachment&>(attachment);
    // Two floats per vertex: a template of 10 vertices allows 20 floats, so a mesh grown to 24
    // writes 20, and one shrunk to 16 writes 16.
    const size_t floats =
        std::min(mesh.getWorldVerticesLength(), static_cast<size_t>(drawn.vertices->triangles->vertexCount) * 2);
    mesh.computeWorldVertices(slot, 0, floats, out, 0, stride);
}

// The matrix is column-major, so a point (x, y) maps to (a*x + b*y + worldX, c*x + d*y + worldY).
void boneMatrix(const Bone& bone, engine::Mat4* out) {
    *out = engine::Mat4();
    out->m[0] = bone.getA();
    out->m[1] = bone.getC();
    out->m[4] = bone.getB();
    out->m[5] = bone.getD();
    out->m[12] = bone.getWorldX();
    out->m[13] = bone.getWorldY();
}

} // namespace spine
