#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/RefVector.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/foundation/math/Quaternion.h"
#include "engine/foundation/math/Vec3.h"
#include "engine/renderer/flow/RenderLevels.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

class AssemblerBase;
class ModelBatcher;
class Scene;
class UnitNode;

// The native twin of one script scene node. It keeps no transform of its own,
// only the addresses of its node's records in the node pool's arrays. No
// accessor here calls into the script engine: the render flow's worker reads
// and writes these records while the main thread waits.
class NodeProxy : public Ref {
public:
    using TraverseFunc = void (*)(NodeProxy*, ModelBatcher*, Scene*);

    // The position, rotation and scale record of a node.
    struct TRS {
        float x, y, z;
        float qx, qy, qz, qw;
        float sx, sy, sz;
    };
    struct Skew {
        float x, y;
    };

    NodeProxy(uint64_t unitID, uint64_t index, const std::string& id, const std::string& name);
    ~NodeProxy() override;

    // Script-facing operations.
    void setName(const std::string& name) { _name = name; }
    void setAssembler(AssemblerBase* assembler);
    void clearAssembler();
    void notifyUpdateParent();
    void destroyImmediately();
    // True while the node's records are reachable: its unit exists, its index
    // is below the unit's capacity and it has not been destroyed.
    bool isValid() const { return _dirty != nullptr; }
    void enableVisit(bool value) { _needVisit = value; }
    void disableVisit() { _needVisit = false; }
    void switchTraverseToRender() { traverseFunction = &NodeProxy::render; }
    void switchTraverseToVisit() { traverseFunction = &NodeProxy::visit; }
    // The local matrix record; the identity for an invalid node.
    Mat4 getLocalMatrix() const;

    AssemblerBase* getAssembler() const { return _assembler; }
    // Counts every change of the assembler: what holds on to a lookup made
    // through it knows when to make it again.
    uint32_t getAssemblerChanges() const { return _assemblerChanges; }
    NodeProxy* getChildByName(const std::string& name) const;
    NodeProxy* getChildByID(const std::string& id) const;
    const std::string& getName() const { return _name; }
    const std::string& getID() const { return _id; }
    NodeProxy* getParent() const { return _parent; }
    const RefVector<NodeProxy>& getChildren() const { return _children; }

    // World pose from the trs records alone (no matrices, skew or is3D).
    void getPosition(Vec3* out) const;
    void getRotation(Quaternion* out) const;
    void getWorldPosition(Vec3* out) const;
    void getWorldRotation(Quaternion* out) const;
    void getWorldPoseMatrix(Mat4* out) const;

    void setWorldMatrix(const Mat4& matrix);
    void enableWorldMatrixUpdate(bool value) { _updateWorldMatrix = value; }
    void computeLocalMatrix();
    void computeWorldMatrix();
    void computeEffectiveOpacity();
    void sortChildren();

    uint32_t getTraversalOrder() const { return _traversalOrder; }
    uint8_t getEffectiveOpacity() const { return _effectiveOpacity; }
    // Null for an invalid node.
    const Mat4* getWorldMatrix() const { return _worldMatrix; }
    uint32_t getCullingMask() const { return _cullingMask != nullptr ? *_cullingMask : 0; }
    uint32_t getDirtyFlag() const { return _dirty != nullptr ? *_dirty : 0; }
    uint32_t* getDirtyFlagAddress() const { return _dirty; }
    uint64_t getLevel() const { return _level; }
    uint64_t getUnitID() const { return _unitID; }
    uint64_t getIndex() const { return _index; }
    // The value written into the node's `node` record: unique and non-zero,
    // for comparison only.
    uint64_t getSerial() const { return _serial; }

    // Rebuilds the level entries of this node and its subtree.
    void refreshLevel();
    // Enters every placed proxy of the node pool into the current level
    // table: a newly installed table starts out knowing the whole tree.
    static void refreshAllLevels();

    // T · R · S of a trs record; z translation 0 and z scale 1 for a 2D node.
    static void composeLocalMatrix(const TRS& trs, bool is3D, Mat4* out);
    // A child's effective opacity, truncated as the scripts' own formula does.
    static uint8_t combineOpacity(uint8_t parentEffective, uint8_t own) {
        return static_cast<uint8_t>(static_cast<int>(static_cast<float>(parentEffective * own) / 255.0f));
    }

    static void visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    static void render(NodeProxy* node, ModelBatcher* batcher, Scene* scene);

    // Drawing an assembler leaves to the walk under way (leaveToWalk).
    class WalkWork {
    public:
        // One step; true when the work is done, after which the walk no
        // longer touches it.
        virtual bool resume() = 0;

    protected:
        ~WalkWork() = default;
    };
    // Work that an assembler's renderNode leaves to the walk that entered its
    // node runs next: before that node's children and before work left
    // earlier. Nodes it draws, and the work of their own assemblers, then
    // nest on the walk's stack instead of the native one. Outside a walk the
    // work runs to its end at once.
    static void leaveToWalk(WalkWork* work);
    // From a step of walk work: the node and its whole subtree are visited
    // (as under visit) before the work's next step.
    static void visitNext(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    static void resetGlobalTraversalOrder() { _globalTraversalOrder = 0; }

    TraverseFunc traverseFunction = &NodeProxy::render;

private:
    friend class NodeMemPool;
    friend class UnitNode;

    void addChild(NodeProxy* child);
    void removeChild(NodeProxy* child);
    bool isSelfOrAncestorOf(const NodeProxy* node) const;
    // The parent whose records can be read, else null: a destroyed or invalid
    // parent makes this node a root for matrices and levels.
    NodeProxy* liveParent() const;

    // Takes the record addresses from the unit (null past its capacity).
    void bindRecords();
    // The unit is going away: forget it and its records.
    void unbindUnit();
    void clearRecords();
    void dropLevelEntry();
    void relevel(RenderLevels* levels);
    void relevelSubtree();
    void applySpriteBit();
    bool enterTraversal(bool visiting, ModelBatcher* batcher, Scene* scene);
    void leaveTraversal(ModelBatcher* batcher, Scene* scene);
    static void traverse(NodeProxy* root, bool visiting, ModelBatcher* batcher, Scene* scene);

    // A node being walked (its children from `next` on), or work.
    struct WalkFrame {
        NodeProxy* node;
        WalkWork* work;
        ModelBatcher* batcher;
        Scene* scene;
        size_t next;
        bool visiting;
    };
    // Runs a walk of its own (one nesting level deeper) from one frame.
    static void walk(const WalkFrame& first);
    static void enterWalk(std::vector<WalkFrame>& stack, NodeProxy* node, bool visiting, ModelBatcher* batcher,
                          Scene* scene);
    static void runWalk(std::vector<WalkFrame>& stack);

    // Re-levels the subtrees of the given proxies once each.
    static void refreshProxies(const std::vector<NodeProxy*>& proxies);

    bool _needVisit = true;
    bool _updateWorldMatrix = true;
    bool _lastRender = false;
    bool _destroyed = false;
    bool _levelled = false;
    uint8_t _effectiveOpacity = 255;
    std::string _id;
    std::string _name;
    uint64_t _level = 0;

    uint32_t* _dirty = nullptr;
    TRS* _trs = nullptr;
    Mat4* _localMatrix = nullptr;
    Mat4* _worldMatrix = nullptr;
    uint8_t* _parentRecord = nullptr;
    int32_t* _zOrder = nullptr;
    uint32_t* _cullingMask = nullptr;
    uint8_t* _opacity = nullptr;
    uint8_t* _is3D = nullptr;
    Skew* _skew = nullptr;

    uint64_t _unitID;
    uint64_t _index;
    uint64_t _serial;
    NodeProxy* _parent = nullptr;
    RefVector<NodeProxy> _children;
    AssemblerBase* _assembler = nullptr;
    uint32_t _assemblerChanges = 0;
    uint32_t _traversalOrder = 0;

    UnitNode* _unit = nullptr;
    size_t _unitSlot = 0; // place in the unit's proxy list
    RenderLevels* _entryTable = nullptr;
    size_t _entryHint = RenderLevels::NO_HINT;
    uint32_t _mark = 0;

    static uint32_t _globalTraversalOrder;
    // The stack of the innermost walk under way, or null.
    static std::vector<WalkFrame>* _runningWalk;
};

} // namespace renderer
} // namespace engine
