#pragma once

// The per-attachment vertex template that renderers copy from every frame:
// format-5 vertices whose u and v the attachment loader fills, the triangle
// indices (the attachment's own, or the shared quad list) and the page texture.
#include <cstdint>

namespace engine {
namespace middleware {
class Texture2D;
}
} // namespace engine

namespace spine {

// The middleware's 20-byte vertex: position, texture coordinates, colour.
struct V2F_T2F_C4B {
    float x = 0, y = 0;
    float u = 0, v = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(V2F_T2F_C4B) == 20, "the middleware's vertex format 5");

struct TriangleSet {
    V2F_T2F_C4B* vertices = nullptr; // owned
    uint16_t* indices = nullptr;     // not owned
    int vertexCount = 0;
    int indexCount = 0;
};

// 0, 1, 2, 2, 3, 0: a region's two triangles.
extern uint16_t quadTriangles[6];

class AttachmentVertices {
public:
    // Retains the texture (null allowed).
    AttachmentVertices(engine::middleware::Texture2D* texture, int vertexCount, uint16_t* indices, int indexCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    engine::middleware::Texture2D* texture = nullptr;
    TriangleSet* triangles = nullptr;
};

// The attachments' dispose function for their AttachmentVertices; nothing for null.
void deleteAttachmentVertices(void* vertices);

} // namespace spine
