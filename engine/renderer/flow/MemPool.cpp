/*
 * Keeps native units for arrays that the scripts own, found by id, and lets each node unit's
 * proxies point straight into those arrays. An update finds or makes the unit, attaches the arrays
 * and, when something changed, works out the unit's capacity again, rebinds its proxies and
 * refreshes them. Common units and node units are matched by id, so a change to a common unit also
 * rebinds the node unit with the same id. New ids must come without gaps, because a unit can only
 * be appended right after the last entry.
 */
#include "engine/renderer/flow/MemPool.h"

#include "engine/renderer/flow/NodeProxy.h"

#include <algorithm>

namespace engine {
namespace renderer {

// Bytes per node, in the order of UnitNode::Array. Node 3's TRS record, at 40 bytes each, starts
// at byte 120.
const size_t UnitNode::RECORD_SIZE[UnitNode::ARRAY_COUNT] = {4, 40, 64, 64, 8, 4, 4, 1, 1, 8, 8};

namespace {

// Finds the unit for an id: the id one past the end appends a new unit, an
// id inside the list reuses (or refills) its entry, an id further out gives
// null. created tells whether a unit was made.
template <typename Unit>
Unit* findOrCreateUnit(std::vector<Unit*>& list, uint64_t unitID, bool* created) {
    *created = false;
    if (unitID > list.size()) return nullptr;
    // With 2 entries, id 2 appends, id 1 uses its entry again and id 3 is refused.
    if (unitID == list.size()) list.push_back(nullptr);
    Unit*& entry = list[unitID];
    // A removed unit leaves a null entry, so the other ids keep their positions and this one can
    // be filled again.
    if (entry == nullptr) {
        entry = new Unit();
        *created = true;
    }
    return entry;
}

template <typename Unit>
Unit* unitAt(const std::vector<Unit*>& list, uint64_t unitID) {
    return unitID < list.size() ? list[unitID] : nullptr;
}

} // namespace

// ---------------------------------------------------------------- UnitNode

UnitNode::~UnitNode() = default;

size_t UnitNode::getRecordCount(Array array) const {
    const ArraySlot& slot = arrays[array];
    const size_t size = RECORD_SIZE[array];
    // Multi-byte records are read in place as floats and 32-bit words.
    const size_t align = size >= 4 ? 4 : 1;
    // A count of 0 brings the whole unit's capacity to 0 in unitChanged.
    if (slot.data() == nullptr || reinterpret_cast<uintptr_t>(slot.data()) % align != 0) return 0;
    // A partial record at the end is not counted: 100 bytes of TRS data hold 2 records.
    return slot.length() / size;
}

NodeProxy* UnitNode::getProxyAt(uint64_t index) const {
    auto it = _proxyByIndex.find(index);
    return it != _proxyByIndex.end() ? it->second : nullptr;
}

// The proxy stores its position in the list so that removeProxy needs no search. A later proxy at
// the same index takes over the map entry, while the earlier one stays in the list and is still
// rebound.
void UnitNode::addProxy(NodeProxy* proxy, uint64_t index) {
    proxy->_unitSlot = _proxies.size();
    _proxies.push_back(proxy);
    _proxyByIndex[index] = proxy;
}

void UnitNode::removeProxy(NodeProxy* proxy, uint64_t index) {
    const size_t slot = proxy->_unitSlot;
    // A slot that does not name this proxy is ignored, as when deleteUnit has already emptied the
    // list.
    if (slot < _proxies.size() && _proxies[slot] == proxy) {
        // The last proxy fills the gap, so its stored slot must change with it; the list's order
        // is not kept.
        _proxies[slot] = _proxies.back();
        _proxies[slot]->_unitSlot = slot;
        _proxies.pop_back();
    }
    auto named = _proxyByIndex.find(index);
    // A newer proxy may own this index by now, and its entry must stay.
    if (named != _proxyByIndex.end() && named->second == proxy) _proxyByIndex.erase(named);
}

// ---------------------------------------------------------------- MemPool

MemPool::~MemPool() {
    // _commonList holds the same pointers, so only this list deletes them.
    for (UnitCommon* unit : _commonUnitList) delete unit;
}

void MemPool::updateCommonData(uint64_t unitID, se::Object* header, se::Object* slotTable) {
    bool created = false;
    UnitCommon* unit = findOrCreateUnit(_commonUnitList, unitID, &created);
    if (unit == nullptr) return;
    if (created) _commonList.push_back(unit);
    unit->unitID = unitID;
    bool changed = unit->header.attach(header);
    // attach stands before the || so that it runs even when the header has already changed.
    changed = unit->slotTable.attach(slotTable) || changed;
    if (changed || created) commonUnitChanged(unitID);
}

void MemPool::removeCommonData(uint64_t unitID) {
    UnitCommon* unit = unitAt(_commonUnitList, unitID);
    if (unit == nullptr) return;
    auto it = std::find_if(_commonList.begin(), _commonList.end(),
                           [unitID](const UnitCommon* u) { return u->unitID == unitID; });
    if (it != _commonList.end()) _commonList.erase(it);
    delete unit;
    // Cleared before the call below, so that unitChanged finds no common unit and sets the
    // capacity to 0.
    _commonUnitList[unitID] = nullptr;
    commonUnitChanged(unitID);
}

UnitCommon* MemPool::getCommonUnit(uint64_t unitID) const { return unitAt(_commonUnitList, unitID); }

// ---------------------------------------------------------------- NodeMemPool

NodeMemPool* NodeMemPool::_instance = nullptr;

NodeMemPool::NodeMemPool() { _instance = this; }

NodeMemPool::~NodeMemPool() {
    for (UnitNode*& unit : _nodeUnitList) {
        // Through deleteUnit, so that proxies let go of the unit before its memory does.
        if (unit != nullptr) deleteUnit(unit);
        unit = nullptr;
    }
    // A pool made later may have become the instance; it stays.
    if (_instance == this) _instance = nullptr;
}

void NodeMemPool::updateNodeData(uint64_t unitID, se::Object* dirty, se::Object* trs, se::Object* localMatrix,
                                 se::Object* worldMatrix, se::Object* parent, se::Object* zOrder,
                                 se::Object* cullingMask, se::Object* opacity, se::Object* is3D, se::Object* node,
                                 se::Object* skew) {
    bool created = false;
    UnitNode* unit = findOrCreateUnit(_nodeUnitList, unitID, &created);
    if (unit == nullptr) return;
    unit->unitID = unitID;
    // The order must match UnitNode::Array, since i picks both the object and its slot.
    se::Object* const objects[UnitNode::ARRAY_COUNT] = {dirty,       trs,     localMatrix, worldMatrix, parent, zOrder,
                                                        cullingMask, opacity, is3D,        node,        skew};
    bool changed = created;
    for (size_t i = 0; i < UnitNode::ARRAY_COUNT; ++i) changed = unit->arrays[i].attach(objects[i]) || changed;
    if (changed) unitChanged(unit);
}

void NodeMemPool::removeNodeData(uint64_t unitID) {
    UnitNode* unit = unitAt(_nodeUnitList, unitID);
    if (unit == nullptr) return;
    deleteUnit(unit);
    _nodeUnitList[unitID] = nullptr;
}

UnitNode* NodeMemPool::getUnit(uint64_t unitID) const { return unitAt(_nodeUnitList, unitID); }

size_t NodeMemPool::getCapacity(uint64_t unitID) const {
    UnitNode* unit = getUnit(unitID);
    return unit != nullptr ? unit->getCapacity() : 0;
}

NodeProxy* NodeMemPool::findProxy(uint64_t unitID, uint64_t index) const {
    UnitNode* unit = getUnit(unitID);
    NodeProxy* proxy = unit != nullptr ? unit->getProxyAt(index) : nullptr;
    return proxy != nullptr && proxy->isValid() ? proxy : nullptr;
}

void NodeMemPool::commonUnitChanged(uint64_t unitID) {
    UnitNode* unit = getUnit(unitID);
    // Without a node unit there is nothing to rebind; updateNodeData works out the capacity when
    // it makes one.
    if (unit != nullptr) unitChanged(unit);
}

// No pointer into an array that was let go may outlive this call: the proxies
// of the unit take their records again and their level entries are rebuilt.
void NodeMemPool::unitChanged(UnitNode* unit) {
    size_t capacity = 0;
    const UnitCommon* common = getCommonUnit(unit->unitID);
    if (common != nullptr && common->header.length() >= 4 && common->slotTable.length() >= 4) {
        capacity = common->getSlotCount();
        for (size_t i = 0; i < UnitNode::ARRAY_COUNT; ++i) {
            // The shortest array decides: 256 slots with only 200 dirty words give a capacity of
            // 200.
            capacity = std::min(capacity, unit->getRecordCount(static_cast<UnitNode::Array>(i)));
        }
    }
    unit->_capacity = capacity;
    // The new capacity is stored first, and every proxy is rebound before any is refreshed.
    for (NodeProxy* proxy : unit->_proxies) proxy->bindRecords();
    NodeProxy::refreshProxies(unit->_proxies);
}

void NodeMemPool::deleteUnit(UnitNode* unit) {
    std::vector<NodeProxy*> proxies;
    // Taking the list out first means that a removal during unbindUnit cannot change the list this
    // loop walks.
    proxies.swap(unit->_proxies);
    unit->_proxyByIndex.clear();
    for (NodeProxy* proxy : proxies) proxy->unbindUnit();
    NodeProxy::refreshProxies(proxies);
    delete unit;
}

} // namespace renderer
} // namespace engine
