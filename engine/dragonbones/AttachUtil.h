#pragma once

// Scene nodes that follow bones. Under the display's node, a child named
// "ATTACHED_NODE_TREE" holds one node per followed bone, named
// "ATTACHED_NODE:" and the bone's name and nested like the bones;
// associateAttachedNode pairs those nodes with the armature's bones, and once
// a rendered frame the display places them from the bone matrices.
#include "engine/dragonbones/ArmatureCache.h"
#include "engine/dragonbones/runtime/geom/Matrix.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/middleware/AttachedNodes.h"

#include <vector>

namespace engine {
namespace renderer {
class NodeProxy;
}
} // namespace engine

namespace dragonBones {

class Armature;
class BaseObject;
class Bone;

// A bone's global matrix as an engine matrix (y flipped for the engine).
inline engine::Mat4 boneMatrix(const Matrix& global) {
    engine::Mat4 out;
    out.m[0] = global.a;
    out.m[1] = global.b;
    out.m[4] = -global.c;
    out.m[5] = -global.d;
    out.m[12] = global.tx;
    out.m[13] = global.ty;
    return out;
}

class AttachUtilBase : public engine::Ref {
public:
    AttachUtilBase();
    ~AttachUtilBase() override;

    // Drops the previous pairing, then pairs the tree's nodes with the bones
    // of the armature and of its child armatures (every slot's, shown or not).
    virtual void associateAttachedNode(Armature* armature, engine::renderer::NodeProxy* attachedRootNode);

    std::size_t getEntryCount() const { return _nodes.size(); }
    // Null for an entry without node (or past the entries).
    engine::renderer::NodeProxy* getAttachedNode(std::size_t index) const { return _nodes.nodeAt(index); }
    Bone* getAttachedBone(std::size_t index) const {
        return index < _attachedBones.size() ? _attachedBones[index] : nullptr;
    }

protected:
    void releaseAttachedNodes();

    std::vector<Bone*> _attachedBones;
    engine::middleware::AttachedNodes _nodes;

private:
    // Entries whose bone went back to the pool or was deleted lose it.
    void forgetBone(const BaseObject* object);
    int _observer = 0;
};

// Follows the live bones of a real-time display.
class RealTimeAttachUtil : public AttachUtilBase {
public:
    void placeAttachedNodes(engine::renderer::NodeProxy* nodeProxy);
};

// Follows the bone records of cached frames: the records follow the cache's
// walk, which skips the child armatures of hidden slots, so entries match
// while those slots are shown. An entry past the frame's records is hidden
// but kept.
class CacheModeAttachUtil : public AttachUtilBase {
public:
    void placeAttachedNodes(engine::renderer::NodeProxy* nodeProxy, const ArmatureCache::FrameData* frame);
};

} // namespace dragonBones
