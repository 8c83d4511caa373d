/*
 * Turns what a skeleton reader has collected into linked or checked data: linked meshes are joined
 * to their parents, draw order offsets become a full order, and weighted bone lists are checked
 * for shape and range. The functions share no state and return false on bad input,
 * resolveLinkedMeshes also with a message. After a false result, meshes or the order may already
 * be partly changed.
 */
#include "engine/spine/runtime/ReaderSupport.h"

#include "engine/spine/runtime/AttachmentLoader.h"
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/Skin.h"

#include <algorithm>
#include <cmath>

namespace spine {
namespace reader {

bool isFinite(float v) { return std::isfinite(v); }

// All parents are looked up before any mesh is touched, so a missing skin or parent fails with the
// meshes unchanged.
bool resolveLinkedMeshes(SkeletonData& data, Vector<LinkedMesh>& linkedMeshes, AttachmentLoader& loader,
                         String& error) {
    size_t count = linkedMeshes.size();
    Vector<MeshAttachment*> parents;
    parents.setSize(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        LinkedMesh& linked = linkedMeshes[i];
        Skin* skin = linked.skin.hasBuffer() ? data.findSkin(linked.skin) : data.getDefaultSkin();
        if (skin == nullptr) {
            error = "Skin not found: ";
            error.append(linked.skin.hasBuffer() ? linked.skin : String("default"));
            return false;
        }
        // The cast also gives null for an attachment that is not a mesh, reported like a missing
        // one.
        MeshAttachment* parent = dynamic_cast<MeshAttachment*>(skin->getAttachment(linked.slotIndex, linked.parent));
        if (parent == nullptr) {
            error = "Parent mesh not found: ";
            error.append(linked.parent);
            return false;
        }
        parents[i] = parent;
    }
    // A parent that is itself linked goes first; no progress means a cycle.
    Vector<bool> done;
    done.setSize(count, false);
    size_t remaining = count;
    while (remaining > 0) {
        size_t before = remaining;
        for (size_t i = 0; i < count; ++i) {
            if (done[i]) continue;
            // With A linked to B and B to a plain mesh, the first pass skips A and finishes B, and
            // the second finishes A. A mesh that is its own parent waits on itself and ends as a
            // cycle.
            bool parentPending = false;
            for (size_t j = 0; j < count; ++j)
                if (!done[j] && linkedMeshes[j].mesh == parents[i]) parentPending = true;
            if (parentPending) continue;
            LinkedMesh& linked = linkedMeshes[i];
            MeshAttachment* mesh = linked.mesh;
            mesh->setDeformAttachment(linked.inheritDeform ? static_cast<VertexAttachment*>(parents[i]) : mesh);
            mesh->setParentMesh(parents[i]);
            // Reading the parent back shows whether setParentMesh accepted it.
            if (mesh->getParentMesh() != parents[i]) {
                error = "Linked mesh cannot be its own parent: ";
                error.append(mesh->getName());
                return false;
            }
            mesh->updateUVs();
            loader.configureAttachment(mesh);
            done[i] = true;
            --remaining;
        }
        if (remaining == before) {
            error = "Linked meshes form a cycle";
            return false;
        }
    }
    return true;
}

// Each listed slot lands at its setup index plus its offset, and the others fill the gaps in setup
// order. With 4 slots, index 0 and offset 2, slot 0 goes to position 2 and the order becomes 1, 2,
// 0, 3.
bool buildDrawOrder(size_t slotCount, Vector<int>& slotIndices, Vector<int>& offsets, Vector<int>& order) {
    size_t n = slotIndices.size();
    if (n != offsets.size() || n > slotCount) return false;
    // Entries by slot setup index.
    Vector<size_t> sorted;
    for (size_t i = 0; i < n; ++i) sorted.add(i);
    // Sorting positions rather than values keeps each index paired with its offset.
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return slotIndices[a] < slotIndices[b]; });
    order.clear();
    order.setSize(slotCount, -1);
    Vector<int> unchanged;
    unchanged.setSize(slotCount - n, 0);
    size_t originalIndex = 0, unchangedIndex = 0;
    for (size_t k = 0; k < n; ++k) {
        int slotIndex = slotIndices[sorted[k]];
        // originalIndex is one past the last moved slot, so a repeated index falls below it.
        if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= slotCount ||
            static_cast<size_t>(slotIndex) < originalIndex)
            return false; // out of range or repeated
        while (originalIndex != static_cast<size_t>(slotIndex)) {
            if (unchangedIndex >= unchanged.size()) return false;
            unchanged[unchangedIndex++] = static_cast<int>(originalIndex++);
        }
        // Summed in long long because an index plus a large offset could overflow int.
        long long position = static_cast<long long>(originalIndex) + offsets[sorted[k]];
        if (position < 0 || position >= static_cast<long long>(slotCount) || order[static_cast<size_t>(position)] != -1)
            return false;
        order[static_cast<size_t>(position)] = static_cast<int>(originalIndex++);
    }
    while (originalIndex < slotCount) {
        if (unchangedIndex >= unchanged.size()) return false;
        unchanged[unchangedIndex++] = static_cast<int>(originalIndex++);
    }
    // Filling from the back while taking unchanged slots from their end keeps their relative
    // order.
    for (size_t i = slotCount; i-- > 0;) {
        if (order[i] != -1) continue;
        if (unchangedIndex == 0) return false;
        order[i] = unchanged[--unchangedIndex];
    }
    return true;
}

// The list holds, per vertex, a count and then that many bone indices: 2, 0, 1, 1, 3 describes two
// vertices with 3 influences and needs at least 4 bones.
bool checkWeightedBones(const Vector<size_t>& bones, size_t vertexCount, size_t skeletonBoneCount,
                        size_t influenceCount) {
    size_t v = 0, influences = 0;
    for (size_t i = 0; i < vertexCount; ++i) {
        if (v >= bones.size()) return false;
        size_t n = bones[v++];
        // Compared with what remains, since v + n could wrap for a huge count.
        if (n > bones.size() - v) return false;
        for (size_t end = v + n; v < end; ++v)
            if (bones[v] >= skeletonBoneCount) return false;
        influences += n;
    }
    return v == bones.size() && influences == influenceCount;
}

} // namespace reader
} // namespace spine
