#pragma once

#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

namespace middleware {
class MeshBuffer;
}
namespace renderer {
class CustomAssembler;
class EffectVariant;
class Texture2D;
} // namespace renderer

// The quads of one label pass that sample one atlas texture, in a mesh
// buffer of their own (20-byte vertices: x, y, u, v, colour bytes).
class TextRenderGroupItem {
public:
    // 65,532 vertices: the last index still fits the pair's 16-bit range.
    static constexpr int32_t kMaxQuads = 16383;

    explicit TextRenderGroupItem(renderer::Texture2D* texture);
    virtual ~TextRenderGroupItem();
    TextRenderGroupItem(const TextRenderGroupItem&) = delete;
    TextRenderGroupItem& operator=(const TextRenderGroupItem&) = delete;

    // Writes the next quad; false (nothing written) when the item is full.
    bool addQuad(const Rect& area, const Rect& texCoords, const Color4B& color, bool italic);
    // Indices of the quads not indexed yet, then both uploads.
    void upload();
    void reset();

    middleware::MeshBuffer* getMeshBuffer() const { return meshBuffer; }
    renderer::Texture2D* getTexture() const { return texture; }
    // An emptied item takes quads of another texture.
    void setTexture(renderer::Texture2D* newTexture) { texture = newTexture; }
    int32_t getQuadCount() const { return quadCount; }
    int32_t getIndexedQuads() const { return indexedQuads; }
    int32_t getDirty() const { return dirty; }

private:
    middleware::MeshBuffer* meshBuffer;
    renderer::Texture2D* texture; // the atlas keeps it alive
    int32_t quadCount = 0;
    int32_t indexedQuads = 0;
    int32_t dirty = 0; // bit 0 quads added, bit 1 indices written; -1 after a reset
};

// The quads of one pass of a label (text or shadow), one item per texture.
class TextRenderGroup {
public:
    TextRenderGroup();

    // False when the texture is null or its item is full (the quad is dropped).
    bool addQuad(renderer::Texture2D* texture, const Rect& area, const Rect& texCoords, const Color4B& color,
                 bool italic);
    // Uploads every item with quads and hands it to the assembler as the
    // input assembler at `firstIndex` on, each with its own instance of
    // `effect` sampling the item's texture; returns the next free index.
    size_t commit(renderer::CustomAssembler* assembler, size_t firstIndex, renderer::EffectVariant* effect);
    // Empties every item; their mesh buffers serve the next fill.
    void reset();

    using Items = std::unordered_map<renderer::Texture2D*, std::shared_ptr<TextRenderGroupItem>>;
    const Items& getItems() const { return items; }
    size_t getItemCount() const { return items.size(); }
    // Null when no quad used that texture since the last reset.
    TextRenderGroupItem* getItem(renderer::Texture2D* texture) const;

private:
    Items items;
    // Emptied items, mesh buffers and all: a new fill takes these before
    // making any, so refilling a label maps no fresh memory.
    std::vector<std::shared_ptr<TextRenderGroupItem>> spare;
};

} // namespace engine
