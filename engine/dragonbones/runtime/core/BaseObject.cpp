/*
 * Keeps spare objects in one pool per class and links every tracked object, pooled or not, into a
 * list that the constructor and destructor maintain. returnToPool clears an object and stores it,
 * or destroys it when the pool is full; _takeFromPool hands it out again. While UsedRecords counts
 * uses of an object its return is only noted, and the last _releaseUse carries it out. All of this
 * shares one PoolState without locking, so calls belong on one thread.
 */
#include "engine/dragonbones/runtime/core/BaseObject.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace dragonBones {

namespace {

constexpr unsigned int kDefaultMaxCount = 3000;

struct PoolState {
    std::unordered_map<std::size_t, std::vector<BaseObject*>> pools;
    std::unordered_map<std::size_t, unsigned int> maxCounts;
    unsigned int defaultMaxCount = kDefaultMaxCount;
    BaseObject::RecycleOrDestroyCallback callback;
    BaseObject::MemberRecycleOrDestroyCallback memberCallback;
    std::vector<std::pair<int, BaseObject::RecycleOrDestroyCallback>> observers;
    int nextObserverId = 1;
    BaseObject* firstLive = nullptr;
    BaseObject* lastLive = nullptr;
    std::size_t liveCount = 0;
    std::size_t nextHashCode = 0;
    bool checkInPool = true;
    bool unbounded = false;
};

// Never destroyed: objects may outlive static destruction at exit.
PoolState& state() {
    static PoolState* const s = new PoolState();
    return *s;
}

// A limit set for the class beats the default. A limit of 0 keeps nothing: each returned object is
// destroyed.
unsigned int maxCountOf(const PoolState& s, std::size_t classTypeIndex) {
    const auto it = s.maxCounts.find(classTypeIndex);
    return it != s.maxCounts.end() ? it->second : s.defaultMaxCount;
}

} // namespace

// Appends at the tail, so the list runs in order of construction. Trips through the pool do not
// change an object's place.
BaseObject::BaseObject() : hashCode(state().nextHashCode++) {
    auto& s = state();
    _previousLive = s.lastLive;
    if (s.lastLive != nullptr) {
        s.lastLive->_nextLive = this;
    } else {
        s.firstLive = this;
    }
    s.lastLive = this;
    _listed = true;
    ++s.liveCount;
}

BaseObject::~BaseObject() {
    // After forgetAllObjects the links are null and the count is 0; unlinking would wipe the ends
    // of the new list and wrap the count.
    if (!_listed) return;
    auto& s = state();
    if (_previousLive != nullptr) {
        _previousLive->_nextLive = _nextLive;
    } else {
        s.firstLive = _nextLive;
    }
    if (_nextLive != nullptr) {
        _nextLive->_previousLive = _previousLive;
    } else {
        s.lastLive = _previousLive;
    }
    --s.liveCount;
}

void BaseObject::returnToPool() {
    // Marked before clearing, so a second return from inside the clearing
    // (or any later one) is ignored.
    if (_isInPool || _held || _queued) return;
    // An owner clearing itself is already marked as pooled.
    if (_owner != nullptr && !_owner->_isInPool) return;
    // With two uses, the return is only noted; the first release leaves one use, and the second
    // calls returnToPool again.
    if (_useCount != 0) {
        _returnPending = true;
        return;
    }
    _isInPool = true;
    _returnPending = false;
    _owner = nullptr;
    _onClear();
    auto& s = state();
    const std::size_t classTypeIndex = getClassTypeIndex();
    // The size is read after _onClear, so objects of this class that the clearing sent back
    // already count towards the limit.
    auto& pool = s.pools[classTypeIndex];
    if (s.unbounded || pool.size() < maxCountOf(s, classTypeIndex)) {
        pool.push_back(this);
        _announce(Recycle);
    } else {
        // The object is deleted here, so a caller must not touch it after returnToPool.
        _destroy(this);
    }
}

// Uses are counted on the topmost owner: while that stays out of the pool, returnToPool turns away
// the objects it owns.
BaseObject* BaseObject::_getRoot() {
    BaseObject* root = this;
    while (root->_owner != nullptr) root = root->_owner;
    return root;
}

void BaseObject::_releaseUse() {
    if (_useCount > 0) --_useCount;
    if (_useCount == 0 && _returnPending) returnToPool();
}

void UsedRecords::use(BaseObject* record) {
    if (record == nullptr) return;
    BaseObject* root = record->_getRoot();
    // Several records under one root add a single use, matching the single release in releaseAll.
    if (std::find(_roots.begin(), _roots.end(), root) != _roots.end()) return;
    root->_retainUse();
    _roots.push_back(root);
}

void UsedRecords::releaseAll() {
    std::vector<BaseObject*> roots;
    // Emptied before releasing, because a release can clear objects; a call that comes back here
    // finds nothing to release twice.
    roots.swap(_roots);
    for (BaseObject* root : roots) root->_releaseUse();
}

// Members are announced before the object that holds them. Observers must not be added or removed
// from inside a callback, since the loop runs over the vector itself.
void BaseObject::_announce(int reason) {
    auto& s = state();
    if (s.memberCallback) {
        void* members[4];
        const std::size_t count = _getMembers(members, 4);
        for (std::size_t i = 0; i < count; ++i) s.memberCallback(members[i], this, reason);
    }
    if (s.callback) s.callback(this, reason);
    for (const auto& observer : s.observers) observer.second(this, reason);
}

void BaseObject::announceMember(void* member, BaseObject* owner, int reason) {
    auto& s = state();
    if (s.memberCallback) s.memberCallback(member, owner, reason);
}

void BaseObject::setMemberRecycleOrDestroyCallback(MemberRecycleOrDestroyCallback callback) {
    state().memberCallback = std::move(callback);
}

// Hands out the object returned last, already cleared by returnToPool, or null when the caller has
// to construct one.
BaseObject* BaseObject::_takeFromPool(std::size_t classTypeIndex) {
    auto& s = state();
    const auto it = s.pools.find(classTypeIndex);
    if (it == s.pools.end() || it->second.empty()) return nullptr;
    BaseObject* object = it->second.back();
    it->second.pop_back();
    object->_isInPool = false;
    return object;
}

void BaseObject::_destroy(BaseObject* object) {
    // Announced before the delete, while _getMembers can still reach the derived class's members.
    object->_announce(Destroy);
    delete object;
}

void BaseObject::_trim(std::vector<BaseObject*>& pool, std::size_t maxCount) {
    // Map values stay where they are when a callback adds pools, so the
    // reference holds.
    while (pool.size() > maxCount) {
        BaseObject* object = pool.back();
        pool.pop_back();
        _destroy(object);
    }
}

// Index 0 stands for all classes: it replaces the default and drops the classes' own limits. With
// a limit of 10, a pool of 25 loses 15.
void BaseObject::setMaxCount(std::size_t classTypeIndex, unsigned int maxCount) {
    auto& s = state();
    if (classTypeIndex != 0) {
        s.maxCounts[classTypeIndex] = maxCount;
        _trim(s.pools[classTypeIndex], maxCount);
        return;
    }
    s.defaultMaxCount = maxCount;
    s.maxCounts.clear();
    // The keys are copied because a callback in _trim may add a pool, which can invalidate
    // iterators into the map.
    std::vector<std::size_t> types;
    for (const auto& entry : s.pools) types.push_back(entry.first);
    for (const std::size_t type : types) _trim(s.pools[type], maxCount);
}

// The pools are emptied before anything is destroyed, so callbacks do not find doomed objects in
// them. Index 0 clears every pool.
void BaseObject::clearPool(std::size_t classTypeIndex) {
    auto& s = state();
    std::vector<BaseObject*> doomed;
    if (classTypeIndex != 0) {
        const auto it = s.pools.find(classTypeIndex);
        if (it != s.pools.end()) doomed.swap(it->second);
    } else {
        for (auto& entry : s.pools) {
            doomed.insert(doomed.end(), entry.second.begin(), entry.second.end());
            entry.second.clear();
        }
    }
    for (BaseObject* object : doomed) _destroy(object);
}

std::size_t BaseObject::getPoolCount(std::size_t classTypeIndex) {
    const auto& s = state();
    const auto it = s.pools.find(classTypeIndex);
    return it != s.pools.end() ? it->second.size() : 0;
}

int BaseObject::addRecycleOrDestroyObserver(RecycleOrDestroyCallback callback) {
    auto& s = state();
    const int id = s.nextObserverId++;
    s.observers.emplace_back(id, std::move(callback));
    return id;
}

void BaseObject::removeRecycleOrDestroyObserver(int id) {
    auto& s = state();
    for (auto it = s.observers.begin(); it != s.observers.end(); ++it) {
        if (it->first == id) {
            s.observers.erase(it);
            return;
        }
    }
}

void BaseObject::setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback) {
    state().callback = std::move(callback);
}

// A copy, with pooled objects included, so the list may change while the caller goes through it.
std::vector<BaseObject*> BaseObject::getAllObjects() {
    const auto& s = state();
    std::vector<BaseObject*> objects;
    objects.reserve(s.liveCount);
    for (BaseObject* object = s.firstLive; object != nullptr; object = object->_nextLive) objects.push_back(object);
    return objects;
}

std::size_t BaseObject::getAllObjectsCount() { return state().liveCount; }

// Ends the tracking only: nothing is deleted, and the pools keep their objects.
void BaseObject::forgetAllObjects() {
    auto& s = state();
    BaseObject* object = s.firstLive;
    while (object != nullptr) {
        BaseObject* next = object->_nextLive;
        object->_previousLive = nullptr;
        object->_nextLive = nullptr;
        object->_listed = false;
        object = next;
    }
    s.firstLive = nullptr;
    s.lastLive = nullptr;
    s.liveCount = 0;
}

// Read only when an object returns. Turning it off does not shrink pools that grew meanwhile;
// setMaxCount does.
void BaseObject::setPoolsUnbounded(bool value) { state().unbounded = value; }

void BaseObject::setCheckInPool(bool value) { state().checkInPool = value; }

bool BaseObject::getCheckInPool() { return state().checkInPool; }

} // namespace dragonBones
