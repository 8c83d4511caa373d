/*
 * Builds, copies and frees the vertex template that an attachment carries as its renderer object.
 * The template owns its vertices and one reference to the texture, but only borrows the indices,
 * so their owner must outlive it. Copying reads just the texture from the old template and takes
 * counts, indices and UVs from the new attachment.
 */
#include "engine/spine/AttachmentVertices.h"

#include "engine/middleware/Texture2D.h"
#include "engine/spine/runtime/Attachments.h"

#include <algorithm>

namespace spine {

// Templates of copied regions all point at this one array, so a write through one of them would
// change the others.
uint16_t quadTriangles[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(engine::middleware::Texture2D* inTexture, int vertexCount, uint16_t* indices,
                                       int indexCount)
    : texture(inTexture), triangles(new TriangleSet()) {
    if (texture != nullptr) texture->retain();
    // A negative count becomes an empty array.
    triangles->vertices = new V2F_T2F_C4B[vertexCount > 0 ? vertexCount : 0];
    triangles->vertexCount = vertexCount > 0 ? vertexCount : 0;
    triangles->indices = indices;
    triangles->indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices() {
    // The indices are not freed here, as they belong to the attachment or are the shared quad
    // list.
    delete[] triangles->vertices;
    delete triangles;
    if (texture != nullptr) texture->release();
}

void deleteAttachmentVertices(void* vertices) { delete static_cast<AttachmentVertices*>(vertices); }

AttachmentVertices* newAttachmentVertices(engine::middleware::Texture2D* texture, int vertexCount, uint16_t* indices,
                                          int indexCount, const Vector<float>& uvs) {
    auto* vertices = new AttachmentVertices(texture, vertexCount, indices, indexCount);
    // Stops at the shorter of the two: seven floats fill three vertices, since vertex 3 would need
    // index 7.
    for (int i = 0; i < vertexCount && static_cast<size_t>(2 * i + 1) < uvs.size(); ++i) {
        vertices->triangles->vertices[i].u = uvs[2 * i];
        vertices->triangles->vertices[i].v = uvs[2 * i + 1];
    }
    return vertices;
}

void* copyAttachmentVertices(void* vertices, HasRendererObject& copy) {
    engine::middleware::Texture2D* texture = static_cast<const AttachmentVertices*>(vertices)->texture;
    // The region UVs, not the world-vertices length scripts may set, count
    // the vertices (a new parent's, before the mesh's UVs are updated).
    if (auto* mesh = dynamic_cast<MeshAttachment*>(&copy)) {
        Vector<unsigned short>& triangles = mesh->getTriangles();
        // Two floats make one vertex, so eight region UV floats give four vertices.
        return newAttachmentVertices(texture, static_cast<int>(mesh->getRegionUVs().size() / 2), triangles.buffer(),
                                     static_cast<int>(triangles.size()), mesh->getUVs());
    }
    if (auto* region = dynamic_cast<RegionAttachment*>(&copy)) {
        return newAttachmentVertices(texture, 4, quadTriangles, 6, region->getUVs());
    }
    // Other attachment kinds get no template.
    return nullptr;
}

void setAttachmentVertices(HasRendererObject& attachment, AttachmentVertices* vertices) {
    attachment.setRendererObject(vertices, deleteAttachmentVertices, copyAttachmentVertices);
}

} // namespace spine
