#include "engine/spine/AttachmentVertices.h"

#include "engine/middleware/Texture2D.h"
#include "engine/spine/runtime/Attachments.h"

#include <algorithm>

namespace spine {

uint16_t quadTriangles[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(engine::middleware::Texture2D* inTexture, int vertexCount, uint16_t* indices,
                                       int indexCount)
    : texture(inTexture), triangles(new TriangleSet()) {
    if (texture != nullptr) texture->retain();
    triangles->vertices = new V2F_T2F_C4B[vertexCount > 0 ? vertexCount : 0];
    triangles->vertexCount = vertexCount > 0 ? vertexCount : 0;
    triangles->indices = indices;
    triangles->indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices() {
    delete[] triangles->vertices;
    delete triangles;
    if (texture != nullptr) texture->release();
}

void deleteAttachmentVertices(void* vertices) { delete static_cast<AttachmentVertices*>(vertices); }

void* copyAttachmentVertices(void* vertices, HasRendererObject& copy) {
    const TriangleSet& from = *static_cast<const AttachmentVertices*>(vertices)->triangles;
    uint16_t* indices = quadTriangles;
    int indexCount = 6;
    if (auto* mesh = dynamic_cast<MeshAttachment*>(&copy)) {
        indices = mesh->getTriangles().buffer();
        indexCount = static_cast<int>(mesh->getTriangles().size());
    }
    auto* own = new AttachmentVertices(static_cast<const AttachmentVertices*>(vertices)->texture, from.vertexCount,
                                       indices, indexCount);
    std::copy(from.vertices, from.vertices + from.vertexCount, own->triangles->vertices);
    return own;
}

void setAttachmentVertices(HasRendererObject& attachment, AttachmentVertices* vertices) {
    attachment.setRendererObject(vertices, deleteAttachmentVertices, copyAttachmentVertices);
}

} // namespace spine
