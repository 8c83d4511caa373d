#pragma once

#include "engine/renderer/flow/ArraySlot.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

class NodeProxy;

// Bits of a node's dirty word that native code reads or writes; every other
// bit belongs to the scripts.
struct NodeDirtyFlag {
    enum : uint32_t {
        LOCAL_DIRTY = 0x4,
        WORLD_DIRTY = 0x8,
        OPACITY_DIRTY = 0x20,
        RENDER = 0x80,
        POST_RENDER = 0x200,
        SPRITE_ASSEMBLER = 0x10000000,
        REORDER_CHILDREN = 0x20000000,
        WORLD_CHANGED = 0x40000000,
        OPACITY_CHANGED = 0x80000000,
    };
};

class UnitBase {
public:
    virtual ~UnitBase() = default;

    uint64_t unitID = 0;
};

// Which node slots of a unit are in use: a header whose uint16 at offset 2
// counts live slots, and one 4-byte entry per slot.
class UnitCommon : public UnitBase {
public:
    ArraySlot header;
    ArraySlot slotTable;

    size_t getSlotCount() const { return slotTable.length() / 4; }
};

// The per-node arrays of one unit, shared with the scripts. Node i lies at
// record i of every array.
class UnitNode : public UnitBase {
public:
    enum Array {
        DIRTY,
        TRS,
        LOCAL_MATRIX,
        WORLD_MATRIX,
        PARENT,
        Z_ORDER,
        CULLING_MASK,
        OPACITY,
        IS_3D,
        NODE,
        SKEW,
        ARRAY_COUNT
    };
    static const size_t RECORD_SIZE[ARRAY_COUNT];

    ~UnitNode() override;

    ArraySlot arrays[ARRAY_COUNT];

    // Record index of one array; callers keep index below getCapacity().
    uint8_t* getRecord(Array array, size_t index) const { return arrays[array].data() + index * RECORD_SIZE[array]; }
    // Records of an array, 0 when it is missing or not aligned for its records.
    size_t getRecordCount(Array array) const;
    // How many nodes every array and the slot table can hold; 0 while the
    // unit's common arrays are missing or too short. Kept by the pool.
    size_t getCapacity() const { return _capacity; }

    // Proxies that point into this unit, and the newest live one per index.
    const std::vector<NodeProxy*>& getProxies() const { return _proxies; }
    NodeProxy* getProxyAt(uint64_t index) const;

private:
    friend class NodeMemPool;
    friend class NodeProxy;

    void addProxy(NodeProxy* proxy, uint64_t index);
    void removeProxy(NodeProxy* proxy, uint64_t index);

    size_t _capacity = 0;
    std::vector<NodeProxy*> _proxies;
    std::unordered_map<uint64_t, NodeProxy*> _proxyByIndex;
};

// Common units by unit id, and in creation order.
class MemPool {
public:
    MemPool() = default;
    virtual ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    void updateCommonData(uint64_t unitID, se::Object* header, se::Object* slotTable);
    void removeCommonData(uint64_t unitID);
    UnitCommon* getCommonUnit(uint64_t unitID) const;
    const std::vector<UnitCommon*>& getCommonList() const { return _commonList; }

protected:
    // Called after a common unit's arrays changed or it was removed.
    virtual void commonUnitChanged(uint64_t /*unitID*/) {}

private:
    std::vector<UnitCommon*> _commonUnitList;
    std::vector<UnitCommon*> _commonList;
};

// The process-wide pool of node units, made by the scripts.
class NodeMemPool : public MemPool {
public:
    NodeMemPool();
    ~NodeMemPool() override;

    static NodeMemPool* getInstance() { return _instance; }

    void updateNodeData(uint64_t unitID, se::Object* dirty, se::Object* trs, se::Object* localMatrix,
                        se::Object* worldMatrix, se::Object* parent, se::Object* zOrder, se::Object* cullingMask,
                        se::Object* opacity, se::Object* is3D, se::Object* node, se::Object* skew);
    void removeNodeData(uint64_t unitID);
    UnitNode* getUnit(uint64_t unitID) const;
    const std::vector<UnitNode*>& getNodeUnitList() const { return _nodeUnitList; }

    // Nodes that unit unitID can hold (0 without the unit).
    size_t getCapacity(uint64_t unitID) const;
    // The newest live proxy at (unitID, index), or null.
    NodeProxy* findProxy(uint64_t unitID, uint64_t index) const;

protected:
    void commonUnitChanged(uint64_t unitID) override;

private:
    void unitChanged(UnitNode* unit);
    void deleteUnit(UnitNode* unit);

    std::vector<UnitNode*> _nodeUnitList;
    static NodeMemPool* _instance;
};

} // namespace renderer
} // namespace engine
