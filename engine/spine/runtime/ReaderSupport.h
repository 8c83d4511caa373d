#pragma once

// What the JSON and the binary skeleton readers share: linked meshes resolved
// after the skins, draw-order keys, and the checks both make.
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class AttachmentLoader;
class MeshAttachment;
class SkeletonData;
class VertexAttachment;

namespace reader {

// Vertex attachments are drawn with 16-bit indices.
constexpr size_t MaxVertices = 65535;

struct LinkedMesh {
    MeshAttachment* mesh;
    String skin; // no buffer: the default skin
    size_t slotIndex;
    String parent;
    bool inheritDeform;
};

// Links each mesh to its parent (a mesh of the same slot in the named skin),
// in an order where parents come first, updates its UVs and hands it to the
// loader's hook. False with the error when a parent is missing, not a mesh, or
// the links form a cycle.
bool resolveLinkedMeshes(SkeletonData& data, Vector<LinkedMesh>& linkedMeshes, AttachmentLoader& loader, String& error);

// A draw-order key from (slot index, offset) pairs: order[position] = setup
// slot index. False when a slot repeats or a position falls outside the slots
// or on one already taken.
bool buildDrawOrder(size_t slotCount, Vector<int>& slotIndices, Vector<int>& offsets, Vector<int>& order);

// Checks a weighted bones array against its vertex count and the skeleton's
// bones: every count and index in range, the whole array used.
bool checkWeightedBones(const Vector<size_t>& bones, size_t vertexCount, size_t skeletonBoneCount,
                        size_t influenceCount);

bool isFinite(float v);

} // namespace reader
} // namespace spine
