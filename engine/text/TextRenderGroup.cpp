/*
 * Gathers the quads of a label pass by texture and turns each batch into one input for the
 * assembler. A fill calls addQuad on the group, which routes the quad to the item of its texture,
 * where it is written straight into staging memory as four vertices. commit then lets each filled
 * item write its missing indices and upload, and binds its buffers, range and effect to
 * consecutive assembler slots. reset moves the emptied items to a spare list, from which the next
 * fill takes them.
 */
#include "engine/text/TextRenderGroup.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr size_t kQuadVertexBytes = 80; // four vertices of 20 bytes
constexpr size_t kQuadIndexBytes = 12;  // six 16-bit indices
constexpr int kVertexFormat = 5;
// Most labels are a few words: an item starts with room for this many quads
// and grows with its text, instead of staging and GL storage for a full pair.
constexpr size_t kFirstQuads = 16;

// Copied byte for byte into the vertex buffer, so the order and size of the fields must match the
// vertex format: 16 bytes of floats, then 4 of colour.
struct LabelVertex {
    float x, y, u, v;
    Color4B color;
};
static_assert(sizeof(LabelVertex) == 20, "format 5 is 20 bytes a vertex");

// Looks at the first pass only; an effect without passes counts as 0.
uint64_t firstPassDefinesHash(const renderer::EffectVariant* effect) {
    const RefVector<renderer::Pass>& passes = effect->getPasses();
    return passes.empty() ? 0 : passes.front()->getDefinesHash();
}

} // namespace

TextRenderGroupItem::TextRenderGroupItem(renderer::Texture2D* tex)
    : meshBuffer(
          new middleware::MeshBuffer(kVertexFormat, kQuadVertexBytes * kFirstQuads, kQuadIndexBytes * kFirstQuads)),
      texture(tex) {}

TextRenderGroupItem::~TextRenderGroupItem() { delete meshBuffer; }

bool TextRenderGroupItem::addQuad(const Rect& area, const Rect& texCoords, const Color4B& color, bool italic) {
    middleware::IOBuffer& vertices = meshBuffer->getVertexData();
    const size_t k = static_cast<size_t>(quadCount);
    // Once storage for 16 quads (1,280 bytes) is full, the next quad needs 1,360 and asks for 4 *
    // 16 * 80 = 5,120.
    if (quadCount >= kMaxQuads) return false;
    // Quads sit at fixed places, so the storage grows (keeping what is
    // written) to four times the quads so far, never past the pair, which
    // holds every quad an item takes.
    if (vertices.getCapacity() < kQuadVertexBytes * (k + 1))
        vertices.resize(std::min(kQuadVertexBytes * std::max<size_t>(4 * k, kFirstQuads), vertices.getMaxSize()), true);
    // Out of memory: the quad is dropped.
    if (vertices.getCapacity() < kQuadVertexBytes * (k + 1)) return false;

    // The top edge moves right and the bottom edge left by this much, so the middle stays put: a
    // height of 20 shifts each by 4.251.
    const float slant = italic ? area.size.height * 0.21255f : 0.0f;
    const float uMin = texCoords.getMinX(), uMax = texCoords.getMaxX();
    const float vMin = texCoords.getMinY(), vMax = texCoords.getMaxY();
    const LabelVertex quad[4] = {
        {area.getMinX() + slant, area.getMaxY(), uMin, vMin, color},
        {area.getMaxX() + slant, area.getMaxY(), uMax, vMin, color},
        {area.getMinX() - slant, area.getMinY(), uMin, vMax, color},
        {area.getMaxX() - slant, area.getMinY(), uMax, vMax, color},
    };
    std::memcpy(vertices.getBuffer() + kQuadVertexBytes * k, quad, sizeof(quad));
    ++quadCount;
    dirty |= 1;
    return true;
}

void TextRenderGroupItem::upload() {
    middleware::IOBuffer& vertices = meshBuffer->getVertexData();
    middleware::IOBuffer& indices = meshBuffer->getIndexData();
    const size_t count = static_cast<size_t>(quadCount);
    indices.checkSpace(kQuadIndexBytes * count, true);
    uint8_t* out = indices.getBuffer();
    // Indices depend only on a quad's place, so those already written stay valid. Quad 1 has base
    // 4 and gets 4, 5, 6 and 5, 7, 6: two triangles sharing the edge 5-6.
    for (size_t q = static_cast<size_t>(indexedQuads); q < count; ++q) {
        const auto base = static_cast<uint16_t>(4 * q);
        const uint16_t six[6] = {base,
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 3),
                                 static_cast<uint16_t>(base + 2)};
        std::memcpy(out + kQuadIndexBytes * q, six, sizeof(six));
    }
    indexedQuads = quadCount;
    dirty |= 2;
    // Vertices and indices were copied in through raw pointers, so the buffers are told the
    // written lengths here, before the uploads: 240 and 36 bytes for three quads.
    vertices.advance(kQuadVertexBytes * count);
    indices.advance(kQuadIndexBytes * count);
    meshBuffer->uploadIB();
    meshBuffer->uploadVB();
    dirty = 0;
}

void TextRenderGroupItem::reset() {
    meshBuffer->reset();
    quadCount = 0;
    indexedQuads = 0;
    // Setting bits in -1 leaves it -1, so the flag stays there until upload clears it.
    dirty = -1;
}

TextRenderGroup::TextRenderGroup() { items.max_load_factor(1.0f); }

bool TextRenderGroup::addQuad(renderer::Texture2D* texture, const Rect& area, const Rect& texCoords,
                              const Color4B& color, bool italic) {
    if (texture == nullptr) return false;
    // A new texture gets an empty pointer here, filled below from a spare item or a new one;
    // commit and reset dereference the entries without a check.
    std::shared_ptr<TextRenderGroupItem>& item = items[texture];
    if (!item && !spare.empty()) {
        item = std::move(spare.back());
        spare.pop_back();
        item->setTexture(texture);
    }
    if (!item) item = std::make_shared<TextRenderGroupItem>(texture);
    return item->addQuad(area, texCoords, color, italic);
}

size_t TextRenderGroup::commit(renderer::CustomAssembler* assembler, size_t firstIndex,
                               renderer::EffectVariant* effect) {
    size_t index = firstIndex;
    for (auto& entry : items) {
        TextRenderGroupItem& item = *entry.second;
        // An item whose first quad was dropped for lack of memory is empty and takes no slot.
        if (item.getQuadCount() < 1) continue;
        item.upload();
        middleware::MeshBuffer* mesh = item.getMeshBuffer();
        const size_t pair = mesh->getBufferIndex();
        assembler->updateIABuffer(index, mesh->getVertexBuffer(pair), mesh->getIndexBuffer(pair));
        assembler->updateIARange(index, 0, 6 * item.getQuadCount());

        renderer::EffectVariant* variant = assembler->getEffect(index);
        if (variant == nullptr) {
            variant = new renderer::EffectVariant();
            variant->autorelease();
            variant->copy(*effect);
            assembler->updateEffect(index, variant);
        } else if (firstPassDefinesHash(variant) != firstPassDefinesHash(effect)) {
            variant->copy(*effect);
        }
        // Set after any copy and on each commit, because a kept instance may still name the
        // texture of an earlier fill.
        variant->setProperty("texture", item.getTexture(), -1);
        ++index;
    }
    return index;
}

void TextRenderGroup::reset() {
    for (auto& entry : items) {
        entry.second->reset();
        spare.push_back(std::move(entry.second));
    }
    // The loop has moved the pointers out, so the entries left behind are null and must go.
    items.clear();
}

TextRenderGroupItem* TextRenderGroup::getItem(renderer::Texture2D* texture) const {
    auto it = items.find(texture);
    return it == items.end() ? nullptr : it->second.get();
}

} // namespace engine
