/*
 * Keeps a tree of nodes whose pose, opacity, parent link and dirty bits live in the records of a
 * memory unit, and walks that tree to update and draw it. bindRecords points the fields into the
 * unit, and clearRecords nulls them, so most work is guarded by isValid. A parent change ends in
 * relevelling the subtree, because level table entries hold addresses inside the parent. A visit
 * updates opacity, then local and world matrix, before the assembler runs; dirty bits carry
 * changes from a node to its children. Walks use explicit stacks that assemblers can add work to
 * through _runningWalk.
 */
#include "engine/renderer/flow/NodeProxy.h"

#include "engine/renderer/flow/AssemblerBase.h"
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/MemPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace engine {
namespace renderer {

uint32_t NodeProxy::_globalTraversalOrder = 0;
// Stack of the innermost walk in progress, null outside a walk; leaveToWalk and visitNext choose
// their behaviour by it.
std::vector<NodeProxy::WalkFrame>* NodeProxy::_runningWalk = nullptr;

namespace {

const uint32_t NO_PARENT = 0xFFFFFFFF;
const float DEG_TO_RAD = 0.017453292f;

// Incremented before use, so the first proxy gets 1 and a token of 0 names no proxy.
uint64_t g_lastSerial = 0;
uint32_t g_markEpoch = 0;
// Children whose last reference a dying proxy dropped: released one by one by
// the outermost destructor, so a deep chain does not recurse.
thread_local std::vector<NodeProxy*>* g_pendingRelease = nullptr;

} // namespace

NodeProxy::NodeProxy(uint64_t unitID, uint64_t index, const std::string& id, const std::string& name)
    : _id(id), _name(name), _unitID(unitID), _index(index), _serial(++g_lastSerial) {
    NodeMemPool* pool = NodeMemPool::getInstance();
    _unit = pool != nullptr ? pool->getUnit(unitID) : nullptr;
    if (_unit == nullptr) return;
    // Registration comes before bindRecords, which writes the token only if the unit already names
    // this proxy at the index.
    _unit->addProxy(this, index);
    bindRecords();
    if (isValid()) {
        // Both words start as "no parent"; otherwise notifyUpdateParent would read whatever the
        // record held before as a parent.
        const uint32_t none[2] = {NO_PARENT, NO_PARENT};
        std::memcpy(_parentRecord, none, sizeof(none));
    }
}

NodeProxy::~NodeProxy() {
    // destroyImmediately has already done these two steps for a destroyed proxy and cleared _unit.
    if (!_destroyed) {
        dropLevelEntry();
        if (_unit != nullptr) _unit->removeProxy(this, _index);
    }
    if (_assembler != nullptr) _assembler->release();

    std::vector<NodeProxy*> children(_children.begin(), _children.end());
    // The extra reference keeps the children alive while the list is cleared. A count above 1 in
    // the loop below therefore means that someone else holds the child too.
    for (NodeProxy* child : children) child->retain();
    _children.clear();
    for (NodeProxy* child : children) {
        child->_parent = nullptr;
        // A child that lives on must not keep an entry naming this proxy.
        if (child->getReferenceCount() > 1) child->relevelSubtree();
    }
    // A destructor running inside another one hands its children over and returns. For a chain A,
    // B, C, releasing B from A's loop appends C to A's list, and the same loop then releases C, so
    // the native stack stays flat.
    if (g_pendingRelease != nullptr) {
        g_pendingRelease->insert(g_pendingRelease->end(), children.begin(), children.end());
        return;
    }
    g_pendingRelease = &children;
    while (!children.empty()) {
        // The child is taken off the list before its release, because that release may run a
        // destructor that appends to this same vector.
        NodeProxy* child = children.back();
        children.pop_back();
        child->release();
    }
    g_pendingRelease = nullptr;
}

// ---------------------------------------------------------------- records

void NodeProxy::bindRecords() {
    // An index beyond the unit's capacity leaves the proxy without records instead of pointing
    // past them.
    if (_destroyed || _unit == nullptr || _index >= _unit->getCapacity()) {
        clearRecords();
        return;
    }
    UnitNode* unit = _unit;
    _dirty = reinterpret_cast<uint32_t*>(unit->getRecord(UnitNode::DIRTY, _index));
    _trs = reinterpret_cast<TRS*>(unit->getRecord(UnitNode::TRS, _index));
    _localMatrix = reinterpret_cast<Mat4*>(unit->getRecord(UnitNode::LOCAL_MATRIX, _index));
    _worldMatrix = reinterpret_cast<Mat4*>(unit->getRecord(UnitNode::WORLD_MATRIX, _index));
    _parentRecord = unit->getRecord(UnitNode::PARENT, _index);
    _zOrder = reinterpret_cast<int32_t*>(unit->getRecord(UnitNode::Z_ORDER, _index));
    _cullingMask = reinterpret_cast<uint32_t*>(unit->getRecord(UnitNode::CULLING_MASK, _index));
    _opacity = unit->getRecord(UnitNode::OPACITY, _index);
    _is3D = unit->getRecord(UnitNode::IS_3D, _index);
    _skew = reinterpret_cast<Skew*>(unit->getRecord(UnitNode::SKEW, _index));
    // The record holds a token, never an address: nothing reads a pointer
    // back out of script memory. Of two proxies on one record the newest owns it.
    if (unit->getProxyAt(_index) == this) {
        std::memcpy(unit->getRecord(UnitNode::NODE, _index), &_serial, sizeof(_serial));
    }
    // The sprite bit lives in the dirty record, so it has to be written again whenever the proxy
    // is bound to a record.
    applySpriteBit();
}

void NodeProxy::clearRecords() {
    _dirty = nullptr;
    _trs = nullptr;
    _localMatrix = nullptr;
    _worldMatrix = nullptr;
    _parentRecord = nullptr;
    _zOrder = nullptr;
    _cullingMask = nullptr;
    _opacity = nullptr;
    _is3D = nullptr;
    _skew = nullptr;
}

// The level entry goes first because it holds addresses of the records being given up. The proxy
// keeps its place in the tree, its children and its assembler.
void NodeProxy::unbindUnit() {
    dropLevelEntry();
    _unit = nullptr;
    clearRecords();
}

Mat4 NodeProxy::getLocalMatrix() const { return _localMatrix != nullptr ? *_localMatrix : Mat4(); }

// ---------------------------------------------------------------- tree

NodeProxy* NodeProxy::liveParent() const { return _parent != nullptr && _parent->isValid() ? _parent : nullptr; }

bool NodeProxy::isSelfOrAncestorOf(const NodeProxy* node) const {
    // Walks up from node and through this subtree in step, so the check costs
    // the shorter of the two: appending a leaf to a deep chain stays cheap.
    std::vector<const NodeProxy*> pending{this};
    // Each round takes one step up from node and one step through this subtree, and the walk that
    // ends first settles the answer. For a childless proxy, the second round finds pending empty
    // and returns false, however deep node lies.
    for (const NodeProxy* up = node;;) {
        if (up == nullptr) return false;
        if (up == this) return true;
        up = up->_parent;
        if (pending.empty()) return false;
        const NodeProxy* below = pending.back();
        pending.pop_back();
        if (below == node) return true;
        for (const NodeProxy* child : below->_children) pending.push_back(child);
    }
}

void NodeProxy::addChild(NodeProxy* child) {
    // A child that still has a parent is refused, so callers detach it first; the ancestor check
    // keeps cycles out, on which the upward walks would not end.
    if (child == nullptr || child->_parent != nullptr || child->isSelfOrAncestorOf(this)) return;
    if (_children.empty()) _children.reserve(4);
    _children.pushBack(child);
    child->_parent = this;
}

void NodeProxy::removeChild(NodeProxy* child) {
    // A child is in the list once: searching from both ends finds it as soon
    // as from the front, and a node's first or last children go fast.
    const std::vector<NodeProxy*>& list = _children.data();
    for (size_t front = 0, back = list.size(); front < back; ++front) {
        --back;
        // list.size() stands for "not at either end". With three children the first round looks at
        // 0 and 2, the second at 1, and then the ends have crossed.
        const size_t index = list[front] == child ? front : list[back] == child ? back : list.size();
        if (index == list.size()) continue;
        // The parent link is cleared before the erase, which may drop the last reference to the
        // child.
        child->_parent = nullptr;
        _children.erase(index);
        return;
    }
}

NodeProxy* NodeProxy::getChildByName(const std::string& name) const {
    // Only direct children are searched; of several with the same name the first in the current
    // order is returned.
    for (NodeProxy* child : _children) {
        if (child->_name == name) return child;
    }
    return nullptr;
}

NodeProxy* NodeProxy::getChildByID(const std::string& id) const {
    for (NodeProxy* child : _children) {
        if (child->_id == id) return child;
    }
    return nullptr;
}

void NodeProxy::notifyUpdateParent() {
    if (!isValid()) return;
    uint32_t record[2];
    std::memcpy(record, _parentRecord, sizeof(record));
    NodeProxy* newParent = nullptr;
    if (record[1] != NO_PARENT) {
        // A record naming no live proxy counts as no parent.
        NodeMemPool* pool = NodeMemPool::getInstance();
        newParent = pool != nullptr ? pool->findProxy(record[0], record[1]) : nullptr;
        // An unchanged parent ends here, without touching the child list or the levels.
        if (newParent != nullptr && newParent == _parent) return;
    }
    retain(); // the old parent may hold the last reference
    // Detaching must precede addChild, which refuses a node that has a parent. If addChild refuses
    // because of a cycle, the node is left as a root.
    if (_parent != nullptr) _parent->removeChild(this);
    if (newParent != nullptr) newParent->addChild(this);
    refreshLevel();
    release();
}

void NodeProxy::destroyImmediately() {
    if (_destroyed) return;
    retain();
    if (_parent != nullptr) _parent->removeChild(this);
    // Must run while _level still has its old value, since the entry is looked up by that level.
    dropLevelEntry();
    if (_assembler != nullptr) {
        _assembler->release();
        _assembler = nullptr;
        ++_assemblerChanges;
    }
    _level = RenderLevels::NO_LEVEL;
    if (_unit != nullptr) _unit->removeProxy(this, _index);
    _unit = nullptr;
    clearRecords();
    // Tells the destructor that the level entry and the unit registration are gone, and makes
    // later calls to relevel and bindRecords leave this proxy unbound.
    _destroyed = true;
    // The children stay attached; with this node gone they are roots.
    for (NodeProxy* child : _children) child->relevelSubtree();
    release();
}

// ---------------------------------------------------------------- levels

void NodeProxy::dropLevelEntry() {
    // An entry in a table that is no longer the current one is only forgotten: the stored pointer
    // is compared and not followed, as that table may be gone. The address of _effectiveOpacity
    // identifies the entry, since it belongs to this proxy alone.
    if (_entryTable != nullptr && _entryTable == RenderLevels::getCurrent()) {
        _entryTable->removeNodeEntry(_level, &_effectiveOpacity, _entryHint);
    }
    _entryTable = nullptr;
}

// Moves one node's entry to the level its parent implies, so the parent must be relevelled first;
// relevelSubtree keeps that order. A child of a level 2 node gets level 3.
void NodeProxy::relevel(RenderLevels* levels) {
    if (_destroyed) return;
    dropLevelEntry();
    NodeProxy* parent = liveParent();
    if (parent == nullptr) {
        _level = 0;
    } else {
        // Never a level past any table.
        _level = parent->_level + 1 >= RenderLevels::NO_LEVEL ? RenderLevels::NO_LEVEL : parent->_level + 1;
    }
    // The level is stored before this check, so descendants count correctly even below a node that
    // gets no entry. A proxy gets entries only after its first refreshLevel.
    if (levels == nullptr || !_levelled || !isValid() || _level >= RenderLevels::NO_LEVEL) return;
    RenderLevels::LevelEntry entry;
    entry.dirty = _dirty;
    // For a root the parent fields keep their defaults. The addresses taken here go out of date
    // when the parent changes, which is why the whole subtree is relevelled then.
    if (parent != nullptr) {
        entry.parentDirty = parent->_dirty;
        entry.parentWorldMatrix = parent->_worldMatrix;
        entry.parentEffectiveOpacity = &parent->_effectiveOpacity;
    }
    entry.localMatrix = _localMatrix;
    entry.worldMatrix = _worldMatrix;
    entry.opacity = _opacity;
    entry.effectiveOpacity = &_effectiveOpacity;
    _entryHint = levels->addNodeEntry(_level, entry);
    _entryTable = levels;
}

void NodeProxy::refreshLevel() {
    _levelled = true;
    relevelSubtree();
}

void NodeProxy::relevelSubtree() {
    RenderLevels* levels = RenderLevels::getCurrent();
    // Depth first in child order, without recursion: chains may be deep.
    std::vector<NodeProxy*> stack{this};
    while (!stack.empty()) {
        NodeProxy* node = stack.back();
        stack.pop_back();
        node->relevel(levels);
        // Pushed last to first, so the first child is popped next.
        for (size_t i = node->_children.size(); i-- > 0;) stack.push_back(node->_children[i]);
    }
}

void NodeProxy::refreshAllLevels() {
    NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool == nullptr) return;
    std::vector<NodeProxy*> proxies;
    for (const UnitNode* unit : pool->getNodeUnitList()) {
        if (unit != nullptr) proxies.insert(proxies.end(), unit->getProxies().begin(), unit->getProxies().end());
    }
    refreshProxies(proxies);
}

// Marks the given proxies, then relevels only those with no marked ancestor, as an ancestor's
// subtree pass reaches the rest. Given A and its child B, only A is started from.
void NodeProxy::refreshProxies(const std::vector<NodeProxy*>& proxies) {
    // A new epoch makes earlier marks void without clearing them; 0 is skipped when the counter
    // wraps.
    if (++g_markEpoch == 0) ++g_markEpoch;
    for (NodeProxy* proxy : proxies) proxy->_mark = g_markEpoch;
    for (NodeProxy* proxy : proxies) {
        bool covered = false;
        for (const NodeProxy* up = proxy->_parent; up != nullptr && !covered; up = up->_parent) {
            covered = up->_mark == g_markEpoch;
        }
        if (!covered) proxy->relevelSubtree();
    }
}

// ---------------------------------------------------------------- assembler

void NodeProxy::setAssembler(AssemblerBase* assembler) {
    if (assembler == _assembler) return;
    // The new assembler is retained before the old one is released, in case the old one holds the
    // last reference to it.
    if (assembler != nullptr) assembler->retain();
    if (_assembler != nullptr) _assembler->release();
    _assembler = assembler;
    ++_assemblerChanges;
    applySpriteBit();
}

void NodeProxy::clearAssembler() {
    if (_assembler != nullptr) _assembler->release();
    _assembler = nullptr;
    ++_assemblerChanges;
    applySpriteBit();
}

void NodeProxy::applySpriteBit() {
    // Without records there is nowhere to store the bit; bindRecords calls this again once there
    // is. A null assembler fails the cast and clears the bit.
    if (_dirty == nullptr) return;
    if (dynamic_cast<AssemblerSprite*>(_assembler) != nullptr) {
        *_dirty |= NodeDirtyFlag::SPRITE_ASSEMBLER;
    } else {
        *_dirty &= ~static_cast<uint32_t>(NodeDirtyFlag::SPRITE_ASSEMBLER);
    }
}

// ---------------------------------------------------------------- pose

void NodeProxy::getPosition(Vec3* out) const {
    if (_trs != nullptr) out->set(_trs->x, _trs->y, _trs->z);
}

void NodeProxy::getRotation(Quaternion* out) const {
    if (_trs != nullptr) out->set(_trs->qx, _trs->qy, _trs->qz, _trs->qw);
}

namespace {

// Walks the live ancestors from the parent upwards, folding their trs into
// the position and the rotation.
template <typename Fold>
void foldAncestors(const NodeProxy* node, Fold fold) {
    // Stops at the first ancestor without valid records, so nodes above it do not count.
    for (const NodeProxy* up = node->getParent(); up != nullptr && up->isValid(); up = up->getParent()) fold(up);
}

} // namespace

void NodeProxy::getWorldPosition(Vec3* out) const {
    if (!isValid()) return;
    getPosition(out);
    // Nearest ancestor first, each applying scale, rotation, then translation. A position of x = 1
    // under an unrotated parent with scale 2 at x = 5 becomes 1 * 2 + 5 = 7.
    foldAncestors(this, [out](const NodeProxy* up) {
        const TRS& t = *up->_trs;
        out->multiply(Vec3(t.sx, t.sy, t.sz));
        out->transformQuat(Quaternion(t.qx, t.qy, t.qz, t.qw));
        out->set(out->x + t.x, out->y + t.y, out->z + t.z);
    });
}

void NodeProxy::getWorldRotation(Quaternion* out) const {
    if (!isValid()) return;
    getRotation(out);
    foldAncestors(this, [out](const NodeProxy* up) {
        const TRS& t = *up->_trs;
        // The ancestor's rotation goes on the left, so the product reads from the root down to
        // this node.
        Quaternion::multiply(Quaternion(t.qx, t.qy, t.qz, t.qw), *out, out);
    });
}

void NodeProxy::getWorldPoseMatrix(Mat4* out) const {
    Vec3 position;
    Quaternion rotation;
    if (isValid()) {
        getPosition(&position);
        getRotation(&rotation);
        // Folds position and rotation in one pass. Ancestor scale moves the position but does not
        // enter the resulting matrix, which holds only translation and rotation.
        foldAncestors(this, [&position, &rotation](const NodeProxy* up) {
            const TRS& t = *up->_trs;
            const Quaternion q(t.qx, t.qy, t.qz, t.qw);
            position.multiply(Vec3(t.sx, t.sy, t.sz));
            position.transformQuat(q);
            position.set(position.x + t.x, position.y + t.y, position.z + t.z);
            Quaternion::multiply(q, rotation, &rotation);
        });
    }
    out->setIdentity();
    out->translate(position);
    Mat4 rotationMatrix;
    Mat4::createRotation(rotation, &rotationMatrix);
    out->multiply(rotationMatrix);
}

// ---------------------------------------------------------------- matrices

void NodeProxy::setWorldMatrix(const Mat4& matrix) {
    // With WORLD_DIRTY cleared, computeWorldMatrix keeps this matrix until the node is dirtied
    // again or its parent's world matrix changes. WORLD_CHANGED makes the children recompute
    // theirs.
    if (!isValid()) return;
    *_worldMatrix = matrix;
    *_dirty = (*_dirty & ~static_cast<uint32_t>(NodeDirtyFlag::WORLD_DIRTY)) | NodeDirtyFlag::WORLD_CHANGED;
}

void NodeProxy::composeLocalMatrix(const TRS& t, bool is3D, Mat4* out) {
    // The rotation's columns scaled, then the translation.
    const float sz = is3D ? t.sz : 1.0f;
    float* m = out->m;
    Mat4::createRotation(Quaternion(t.qx, t.qy, t.qz, t.qw), out);
    for (int r = 0; r < 3; ++r) {
        // The matrix is stored by columns, so the axes begin at 0, 4 and 8 and the translation at
        // 12.
        m[r] *= t.sx;
        m[4 + r] *= t.sy;
        m[8 + r] *= sz;
    }
    m[12] = t.x;
    m[13] = t.y;
    m[14] = is3D ? t.z : 0.0f;
    m[15] = 1.0f;
}

void NodeProxy::computeLocalMatrix() {
    if (!isValid()) return;
    const bool skewed = std::fabs(_skew->x) > 1e-6f || std::fabs(_skew->y) > 1e-6f;
    uint32_t& dirty = *_dirty;
    // A skewed node is rebuilt on each call, even with LOCAL_DIRTY clear, and so marks its world
    // matrix dirty each time.
    if ((dirty & NodeDirtyFlag::LOCAL_DIRTY) == 0 && !skewed) return;

    composeLocalMatrix(*_trs, *_is3D != 0, _localMatrix);
    float* m = _localMatrix->m;

    if (skewed) {
        // The four values are copied first because each result mixes both columns. With an
        // identity matrix, an x skew of 45 and no y skew, tx is about 1 and the second column
        // turns from (0, 1) into (1, 1).
        const float a = m[0], b = m[1], c = m[4], d = m[5];
        const float tx = std::tan(_skew->x * DEG_TO_RAD);
        const float ty = std::tan(_skew->y * DEG_TO_RAD);
        m[0] = a + c * ty;
        m[1] = b + d * ty;
        m[4] = c + a * tx;
        m[5] = d + b * tx;
    }
    // Swaps one bit for the other, which is why this has to run before computeWorldMatrix.
    dirty = (dirty & ~static_cast<uint32_t>(NodeDirtyFlag::LOCAL_DIRTY)) | NodeDirtyFlag::WORLD_DIRTY;
}

void NodeProxy::computeWorldMatrix() {
    if (!_updateWorldMatrix || !isValid()) return;
    uint32_t& dirty = *_dirty;
    const NodeProxy* parent = liveParent();
    if (parent != nullptr) {
        // Recomputes when either this node or its parent changed. The parent must be up to date
        // already, which the top-down walk ensures.
        if ((dirty & NodeDirtyFlag::WORLD_DIRTY) == 0 && (*parent->_dirty & NodeDirtyFlag::WORLD_CHANGED) == 0) return;
        Mat4::multiply(*parent->_worldMatrix, *_localMatrix, _worldMatrix);
    } else {
        if ((dirty & NodeDirtyFlag::WORLD_DIRTY) == 0) return;
        *_worldMatrix = *_localMatrix;
    }
    dirty = (dirty & ~static_cast<uint32_t>(NodeDirtyFlag::WORLD_DIRTY)) | NodeDirtyFlag::WORLD_CHANGED;
}

void NodeProxy::computeEffectiveOpacity() {
    if (!isValid()) return;
    uint32_t& dirty = *_dirty;
    const NodeProxy* parent = liveParent();
    if (parent != nullptr) {
        if ((dirty & NodeDirtyFlag::OPACITY_DIRTY) == 0 && (*parent->_dirty & NodeDirtyFlag::OPACITY_CHANGED) == 0) {
            return;
        }
        // Reads the parent's effective value, not its own record, so the opacity of all live
        // ancestors is carried down.
        _effectiveOpacity = combineOpacity(parent->_effectiveOpacity, *_opacity);
    } else {
        if ((dirty & NodeDirtyFlag::OPACITY_DIRTY) == 0) return;
        _effectiveOpacity = *_opacity;
    }
    dirty = (dirty & ~static_cast<uint32_t>(NodeDirtyFlag::OPACITY_DIRTY)) | NodeDirtyFlag::OPACITY_CHANGED;
}

void NodeProxy::sortChildren() {
    if (!isValid() || (*_dirty & NodeDirtyFlag::REORDER_CHILDREN) == 0) return;
    // A child without records sorts as if its z order were 0.
    auto key = [](const NodeProxy* node) { return node->_zOrder != nullptr ? *node->_zOrder : 0; };
    std::sort(_children.begin(), _children.end(),
              [&key](const NodeProxy* a, const NodeProxy* b) { return key(a) < key(b); });
    *_dirty &= ~static_cast<uint32_t>(NodeDirtyFlag::REORDER_CHILDREN);
}

// ---------------------------------------------------------------- traversal

// The node's own part of a traversal, before its children; false when the
// node and its subtree are skipped.
bool NodeProxy::enterTraversal(bool visiting, ModelBatcher* batcher, Scene* scene) {
    // The number is taken even by nodes that are then skipped.
    _traversalOrder = _globalTraversalOrder++;
    if (!_needVisit || !isValid()) return false;
    if (visiting) {
        // Opacity comes first, so a fully transparent node costs no matrix work and its subtree is
        // left out. In render mode the value computed earlier is used as it stands.
        computeEffectiveOpacity();
        if (_effectiveOpacity == 0) return false;
        computeLocalMatrix();
        computeWorldMatrix();
    } else if (_effectiveOpacity == 0) {
        return false;
    }
    const bool render = (*_dirty & NodeDirtyFlag::RENDER) != 0;
    if (render != _lastRender) {
        // When the RENDER bit flips, the assembler is told that its vertex opacity is out of date,
        // which beginNodeCommit checks on the next draw.
        if (_assembler != nullptr) _assembler->enableDirty(AssemblerBase::VERTICES_OPACITY_CHANGED);
        _lastRender = render;
    }
    if (_assembler != nullptr && render) _assembler->renderNode(this, batcher, scene);
    // Must happen before runWalk reads the first child, or this frame would draw in the old order.
    sortChildren();
    return true;
}

void NodeProxy::leaveTraversal(ModelBatcher* batcher, Scene* scene) {
    // Validity is tested again because the subtree has run since the node was entered and may have
    // taken its records away.
    if (_assembler != nullptr && isValid() && (*_dirty & NodeDirtyFlag::POST_RENDER) != 0) {
        _assembler->postRenderNode(this, batcher, scene);
    }
}

// Both traversals walk the subtree depth first with a stack of their own, so
// a deep tree cannot exhaust the native stack. Under visit every child is
// visited; under render each child goes by its own traverse function.
void NodeProxy::traverse(NodeProxy* root, bool visiting, ModelBatcher* batcher, Scene* scene) {
    walk({root, nullptr, batcher, scene, 0, visiting});
}

namespace {
// One stack per nesting level (a child's own traverse function may start
// another walk), kept from frame to frame so that a steady frame allocates
// nothing here; a deque keeps the outer levels' stacks in place.
size_t g_walkDepth = 0;
} // namespace

void NodeProxy::walk(const WalkFrame& first) {
    static std::deque<std::vector<WalkFrame>> stacks;
    // The depth grows by one per nested walk, so at most one stack is missing. Clearing a vector
    // keeps its capacity for the next frame.
    if (stacks.size() <= g_walkDepth) stacks.emplace_back();
    std::vector<WalkFrame>& stack = stacks[g_walkDepth];
    stack.clear();
    struct Nesting {
        // Saves the outer walk's stack and puts it back in the destructor, so work left after a
        // nested walk ends goes to the outer one again.
        explicit Nesting(std::vector<WalkFrame>* stack) : outer(_runningWalk) {
            _runningWalk = stack;
            ++g_walkDepth;
        }
        ~Nesting() {
            --g_walkDepth;
            _runningWalk = outer;
        }
        std::vector<WalkFrame>* outer;
    } nesting(&stack);
    // A null node marks a frame that carries work instead; it goes straight onto the stack.
    if (first.node != nullptr) {
        enterWalk(stack, first.node, first.visiting, first.batcher, first.scene);
    } else {
        stack.push_back(first);
    }
    runWalk(stack);
}

void NodeProxy::enterWalk(std::vector<WalkFrame>& stack, NodeProxy* node, bool visiting, ModelBatcher* batcher,
                          Scene* scene) {
    // The node's frame goes on first: work its assembler leaves lands above
    // it and runs before its children. A node not entered left no work.
    const size_t at = stack.size();
    stack.push_back({node, nullptr, batcher, scene, 0, visiting});
    if (!node->enterTraversal(visiting, batcher, scene)) stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(at));
}

void NodeProxy::runWalk(std::vector<WalkFrame>& stack) {
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        // A copy: entering a node or a step of work pushes onto the stack.
        const WalkFrame frame = stack[top];
        if (frame.work != nullptr) {
            // True from resume means the work is finished. It is erased by position, not popped,
            // since resume may have pushed nodes above it; if it returned false, it is resumed
            // once those are done.
            if (frame.work->resume()) stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(top));
            continue;
        }
        NodeProxy* node = frame.node;
        if (frame.next >= node->_children.size()) {
            // Popped before leaveTraversal, so work left by postRenderNode lands on the parent's
            // frame and runs before the next sibling.
            stack.pop_back();
            node->leaveTraversal(frame.batcher, frame.scene);
            continue;
        }
        NodeProxy* child = node->_children[frame.next];
        // Advanced in the stack itself, not in the copy, and before the child is entered, since
        // pushing may move the frames.
        ++stack[top].next;
        bool childVisiting = frame.visiting;
        // Under visit the child's own function is not consulted. Under render, a child set to
        // visit switches its whole subtree to visiting, another function is called directly, and a
        // null one skips the child.
        if (!childVisiting) {
            const TraverseFunc traverseChild = child->traverseFunction;
            if (traverseChild == &NodeProxy::visit) {
                childVisiting = true;
            } else if (traverseChild != &NodeProxy::render) {
                if (traverseChild != nullptr) traverseChild(child, frame.batcher, frame.scene);
                continue;
            }
        }
        enterWalk(stack, child, childVisiting, frame.batcher, frame.scene);
    }
}

// Inside a walk the work is only queued and runs after the current step returns; outside one it is
// finished before this returns. The work object must live until its resume returns true.
void NodeProxy::leaveToWalk(WalkWork* work) {
    if (std::vector<WalkFrame>* stack = _runningWalk) {
        stack->push_back({nullptr, work, nullptr, nullptr, 0, false});
    } else {
        walk({nullptr, work, nullptr, nullptr, 0, false});
    }
}

void NodeProxy::visitNext(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    // Inside a walk the node's own part runs now and its children follow when the loop goes on;
    // outside one the whole subtree is done on return.
    if (std::vector<WalkFrame>* stack = _runningWalk) {
        enterWalk(*stack, node, true, batcher, scene);
    } else {
        visit(node, batcher, scene);
    }
}

// The addresses of visit and render also serve as mode marks: runWalk compares a child's traverse
// function with them and continues on the same stack without calling them.
void NodeProxy::visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene) { traverse(node, true, batcher, scene); }

void NodeProxy::render(NodeProxy* node, ModelBatcher* batcher, Scene* scene) { traverse(node, false, batcher, scene); }

} // namespace renderer
} // namespace engine
