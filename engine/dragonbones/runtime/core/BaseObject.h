#pragma once

#include "engine/foundation/ScriptSlot.h"

#include <cstddef>
#include <functional>
#include <typeinfo>
#include <vector>

namespace dragonBones {

// Gives a pooled class its type index (the hash code of its type information,
// computed once) and the query the pool keys on, and makes its construction
// and destruction run its clearing hook; leaves the access public. Every
// concrete class needs it: the pool casts by this key.
#define BIND_CLASS_TYPE(CLASS)                                                                                         \
    BIND_CLASS_TYPE_INDEX(CLASS)                                                                                       \
    CLASS() { _onClear(); }                                                                                            \
    ~CLASS() override { _onClear(); }

// The type index alone, for a class with a constructor or destructor of its own.
#define BIND_CLASS_TYPE_INDEX(CLASS)                                                                                   \
public:                                                                                                                \
    static std::size_t getTypeIndex() {                                                                                \
        static const std::size_t typeIndex = typeid(CLASS).hash_code();                                                \
        return typeIndex;                                                                                              \
    }                                                                                                                  \
    std::size_t getClassTypeIndex() const override { return CLASS::getTypeIndex(); }

// Every runtime object. Objects are borrowed from a pool per class and given
// back with returnToPool, which clears them; a pool holds at most its class's
// maximum and deletes what does not fit. Main thread only. The script
// binding keeps its handle in the object's slot.
class BaseObject : public engine::HasScriptSlot {
public:
    // What the recycle-or-destroy callback is told.
    enum RecycleOrDestroyReason : int {
        Recycle = 0, // the object is in its pool now and will be handed out again
        Destroy = 1, // the object is about to be deleted
    };
    using RecycleOrDestroyCallback = std::function<void(BaseObject*, int)>;
    // A member inside an object that bindings hand out on its own (a bone's
    // Transform, a clock), told with its owner (null for none) and a reason.
    using MemberRecycleOrDestroyCallback = std::function<void(void*, BaseObject*, int)>;

    // Process-wide counter of constructions; a reused object keeps its number.
    const std::size_t hashCode;

    virtual ~BaseObject();

    virtual std::size_t getClassTypeIndex() const = 0;

    // Clears the object and keeps it for the next borrow of its class, or
    // deletes it when the pool is full. An object already in its pool, one a
    // live owner still holds and one queued for a later return are left alone;
    // one in use goes back when its last user lets it go.
    void returnToPool();

    // Set by the owner that keeps the object alive (an armature's bones and
    // slots, an animation's states); while held, returnToPool does nothing.
    void _setHeld(bool value) { _held = value; }
    bool _isHeld() const { return _held; }
    // Set while the runtime keeps the object for a return at its next update.
    void _setQueued(bool value) { _queued = value; }
    bool _isQueued() const { return _queued; }
    // A data record belongs to the record that added it (an armature data to
    // its skeleton data, a texture to its atlas): it goes back with that
    // owner and not on its own. Null for a root record.
    void _setOwner(BaseObject* value) { _owner = value; }
    BaseObject* _getOwner() const { return _owner; }
    // The record at the top of the owner chain.
    BaseObject* _getRoot();
    // Armatures use the root records they read: a return while in use waits
    // for the last user.
    void _retainUse() { ++_useCount; }
    void _releaseUse();
    bool _isInUse() const { return _useCount != 0; }

    // Whether the object waits in its pool. Only meaningful on a pointer the
    // caller knows to be alive: a full pool deletes what it is given, which
    // the callback announces.
    bool isInPool() const { return _isInPool; }

    template <class T>
    static T* borrowObject() {
        if (BaseObject* object = _takeFromPool(T::getTypeIndex())) {
            return static_cast<T*>(object);
        }
        return new T();
    }

    // classTypeIndex 0: the maximum of every class (explicit ones included),
    // every pool trimmed; otherwise that class's maximum and pool.
    static void setMaxCount(std::size_t classTypeIndex, unsigned int maxCount);
    // Deletes the pooled objects of one class, or of every class for 0.
    static void clearPool(std::size_t classTypeIndex = 0);
    static std::size_t getPoolCount(std::size_t classTypeIndex);

    // Called for every object that goes back to its pool and every object the
    // pool deletes (an empty function removes it).
    static void setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback);
    // Further callbacks told the same as the one above, for engine objects that
    // keep runtime pointers; the id removes it again. An observer adds or
    // removes no observer from inside its call.
    static int addRecycleOrDestroyObserver(RecycleOrDestroyCallback callback);
    static void removeRecycleOrDestroyObserver(int id);
    // Called for the members an object hands out, just before the object's own call.
    static void setMemberRecycleOrDestroyCallback(MemberRecycleOrDestroyCallback callback);
    // Tells the member callback about a member that is not inside a pooled object.
    static void announceMember(void* member, BaseObject* owner, int reason);

    // Every constructed object not yet deleted, pooled ones included, oldest first.
    static std::vector<BaseObject*> getAllObjects();
    static std::size_t getAllObjectsCount();
    // Forgets the objects listed so far without deleting them (a leak report's last step).
    static void forgetAllObjects();

    // While unbounded, no return deletes an object (pools take all), so a
    // mass return touches only live objects; clearPool deletes them after.
    static void setPoolsUnbounded(bool value);

    // Kept for callers that switch it around a mass return. Returning an
    // object that is already pooled is ignored whatever it says: the mark
    // is on the object, so the check costs nothing.
    static void setCheckInPool(bool value);
    static bool getCheckInPool();

protected:
    BaseObject();

    // Resets every field to its initial value and hands owned objects back.
    virtual void _onClear() = 0;
    // The members bindings hand out on their own: up to `capacity` addresses
    // into `members`, the count as result.
    virtual std::size_t _getMembers(void** members, std::size_t capacity) {
        (void)members;
        (void)capacity;
        return 0;
    }

private:
    static BaseObject* _takeFromPool(std::size_t classTypeIndex);
    static void _destroy(BaseObject* object);
    static void _trim(std::vector<BaseObject*>& pool, std::size_t maxCount);

    void _announce(int reason);

    bool _isInPool = false;
    bool _listed = false;
    bool _held = false;
    bool _queued = false;
    bool _returnPending = false;
    unsigned int _useCount = 0;
    BaseObject* _owner = nullptr;
    // The live list: every object, in construction order.
    BaseObject* _previousLive = nullptr;
    BaseObject* _nextLive = nullptr;

    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;
};

// The root records an object reads, each used once and let go together.
class UsedRecords {
public:
    // The root of `record` (null is ignored).
    void use(BaseObject* record);
    // A root whose return was asked for goes back now if nothing else uses it.
    void releaseAll();

private:
    std::vector<BaseObject*> _roots;
};

// A borrowed object that goes back to its pool when the holder ends, unless
// released to an owner first: failure paths give back what they took.
template <class T>
class Borrowed {
public:
    Borrowed() : _object(BaseObject::borrowObject<T>()) {}
    explicit Borrowed(T* object) : _object(object) {}
    ~Borrowed() {
        if (_object != nullptr) _object->returnToPool();
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    T* release() {
        T* object = _object;
        _object = nullptr;
        return object;
    }

private:
    T* _object;
};

// Puts `value` into a field that owns what it points to; what the field held
// goes back to its pool.
template <class T>
void replacePooled(T*& field, T* value) {
    if (field == value) return;
    if (field != nullptr) field->returnToPool();
    field = value;
}

} // namespace dragonBones
