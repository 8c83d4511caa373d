#include "engine/spine/AttachmentVertices.h"

#include "engine/middleware/Texture2D.h"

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

} // namespace spine
