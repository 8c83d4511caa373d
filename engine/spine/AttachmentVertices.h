#pragma once

#include "engine/middleware/MeshBuffer.h"

// The per-attachment vertex template that renderers copy from every frame:
// format-5 vertices whose u and v the attachment loader fills, the triangle
// indices (the attachment's own, or the shared quad list) and the page texture.
#include "engine/spine/runtime/HasRendererObject.h"
#include "engine/spine/runtime/Vector.h"

#include <cstdint>

namespace engine {
namespace middleware {
class Texture2D;
}
} // namespace engine

namespace spine {

using V2F_T2F_C4B = engine::middleware::V2F_T2F_C4B;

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

// A template of `vertexCount` vertices over `indices`, u and v from `uvs`
// (positions and colours wait for a renderer).
AttachmentVertices* newAttachmentVertices(engine::middleware::Texture2D* texture, int vertexCount, uint16_t* indices,
                                          int indexCount, const Vector<float>& uvs);

// The attachments' copy function: a runtime copy, or a mesh whose triangles
// a new parent replaced, gets a template of its own over its own triangles
// and as many vertices as its region UVs give (the original's template goes with
// the original, and the copy may outlive it).
void* copyAttachmentVertices(void* vertices, HasRendererObject& copy);

// Sets the template as the attachment's renderer object, with both functions.
void setAttachmentVertices(HasRendererObject& attachment, AttachmentVertices* vertices);

} // namespace spine
