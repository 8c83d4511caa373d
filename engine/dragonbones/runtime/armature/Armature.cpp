/*
 * Carries one armature from init to its return to the pool. Each advance runs the animation first,
 * then settles the slot order, then updates the bones, then the slots, and last runs the queued
 * actions and tells the proxy. Bones, slots, constraints and actions belong to the armature: they
 * are marked held on entering its lists and released before going back to the pool. _lockUpdate
 * and _disposed keep out nested advances and those after dispose().
 */
#include "engine/dragonbones/runtime/armature/Armature.h"

#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Constraint.h"
#include "engine/dragonbones/runtime/armature/IArmatureProxy.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/UserData.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

namespace {

// getName() returns a reference, so an armature without data needs a string that outlives the
// call.
const std::string kEmpty;

// An object another armature owns would be freed under this one with it.
template <class T>
void addOwned(const Armature* armature, std::vector<T*>& list, T* value, const Armature* owner, const char* kind) {
    // The duplicate test comes first: an object already in this list is held too, and would be
    // logged as foreign by the next test.
    if (value == nullptr || std::find(list.begin(), list.end(), value) != list.end()) return;
    if (value->_isHeld() || owner != armature) {
        engine::log("DragonBones: a %s of another armature is not added to armature \"%s\"", kind,
                    armature->getName().c_str());
        return;
    }
    list.push_back(value);
    value->_setHeld(true);
}

template <class T>
void returnOwned(std::vector<T*>& list) {
    // The list is emptied before the first object goes back, so code reached from returnToPool()
    // finds no returned entries in it.
    std::vector<T*> owned;
    owned.swap(list);
    for (T* object : owned) {
        object->_setHeld(false);
        object->returnToPool();
    }
}

} // namespace

void Armature::init(ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones) {
    if (_armatureData != nullptr || armatureData == nullptr) return;
    _armatureData = armatureData;
    _useData(armatureData);
    _proxy = proxy;
    _display = display;
    _dragonBones = dragonBones;
    _animation = BaseObject::borrowObject<Animation>();
    _animation->_setHeld(true);
    // The proxy is called before the animation is initialised: getAnimation() is already set
    // during dbInit, but has not yet been given its armature.
    if (_proxy != nullptr) _proxy->dbInit(this);
    _animation->init(this);
}

const std::string& Armature::getName() const { return _armatureData != nullptr ? _armatureData->name : kEmpty; }

IEventDispatcher* Armature::getEventDispatcher() const { return _proxy; }

void Armature::dispose() {
    if (_armatureData == nullptr || _disposed) return;
    _disposed = true;
    _lockUpdate = true;
    // With a runtime the object stays alive until the buffer is released, so a dispose() from
    // inside an update leaves the running loops valid.
    if (_dragonBones != nullptr) {
        _dragonBones->bufferObject(this);
    } else {
        returnToPool();
    }
}

void Armature::advanceTime(float passedTime) {
    // The lock doubles as a re-entry guard: an advance requested while the animation, bones or
    // slots are updating is dropped.
    if (_lockUpdate || _disposed || _armatureData == nullptr) return;
    if (!std::isfinite(passedTime)) passedTime = 0.0f;
    if (passedTime < 0.0f) passedTime = -passedTime;
    _lockUpdate = true;
    _animation->advanceTime(passedTime);
    // The animation may change the order several times in one step. Sorting once here, outside any
    // walk over _slots, gives the slot loop below the final order.
    if (_zOrderDirty) {
        _zOrderDirty = false;
        _sortSlots();
    }
    // Bones run in the order they were added, and nothing here sorts them. A parent must come
    // before its children, or a child composes with its parent's matrix from the previous advance.
    for (Bone* bone : _bones) bone->update(_cacheFrameIndex);
    for (Slot* slot : _slots) slot->update(_cacheFrameIndex);
    if (_disposed) return;
    // The lock opens before the actions run, because the advance that a play action asks for would
    // be dropped otherwise.
    _lockUpdate = false;
    _runActions();
    // An action may have disposed of the armature, so the flag is tested again.
    if (_proxy != nullptr && !_disposed) _proxy->dbUpdate();
}

void Armature::_runActions() {
    // A play action advances the armature at once, and the animation it starts
    // can queue a play action again: those wait for the next advance instead of
    // running inside this walk (which would recurse without end and swap the
    // list being walked).
    if (_actions.empty() || _actionsRunning) return;
    _actionsRunning = true;
    _runningActions.swap(_actions);
    for (EventObject* action : _runningActions) {
        // Every action is released and returned, including those that are not Play and those left
        // over after a dispose().
        action->_setHeld(false);
        const ActionData* data = action->actionData;
        if (data != nullptr && data->type == ActionType::Play && !_disposed) {
            // The narrowest target wins: a slot's child armature, else the children of the slots
            // directly on the bone, else this armature. Slots on bones further down the tree are
            // not reached.
            if (action->slot != nullptr) {
                if (Armature* child = action->slot->getChildArmature()) child->getAnimation()->fadeIn(data->name);
            } else if (action->bone != nullptr) {
                for (Slot* slot : _slots) {
                    if (slot->getParent() != action->bone) continue;
                    if (Armature* child = slot->getChildArmature()) child->getAnimation()->fadeIn(data->name);
                }
            } else if (_animation != nullptr) {
                _animation->fadeIn(data->name);
            }
        }
        action->returnToPool();
    }
    _runningActions.clear();
    _actionsRunning = false;
}

void Armature::render() {
    if (_proxy != nullptr) _proxy->dbRender();
}

void Armature::setClock(WorldClock* value) {
    // Equal clocks end the call before the children are visited, so a child given its own clock
    // keeps it until the parent's clock really changes.
    if (_clock == value) return;
    WorldClock::_switchClock(this, _clock, value);
    // Child armatures run on the same clock as their parent.
    for (Slot* slot : _slots) {
        if (Armature* child = slot->getChildArmature()) child->setClock(value);
    }
}

void Armature::invalidUpdate(const std::string& boneName, bool updateSlot) {
    if (boneName.empty()) {
        for (Bone* bone : _bones) bone->invalidUpdate();
        if (updateSlot) {
            for (Slot* slot : _slots) slot->invalidUpdate();
        }
        return;
    }
    // Marks the slots directly on this bone only. Child bones need no mark, since Bone::update()
    // passes the change down; an unknown name does nothing.
    Bone* bone = getBone(boneName);
    if (bone == nullptr) return;
    bone->invalidUpdate();
    if (!updateSlot) return;
    for (Slot* slot : _slots) {
        if (slot->getParent() == bone) slot->invalidUpdate();
    }
}

Slot* Armature::containsPoint(float x, float y) const {
    // After a sort the list runs from the lowest z order up, so of two overlapping slots the lower
    // one is returned.
    for (Slot* slot : _slots) {
        if (slot->containsPoint(x, y)) return slot;
    }
    return nullptr;
}

Slot* Armature::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                  Point* intersectionPointB, Point* normalRadians) const {
    // Returns the first slot hit in list order, which need not be the one nearest to the segment's
    // start.
    for (Slot* slot : _slots) {
        if (slot->intersectsSegment(xA, yA, xB, yB, intersectionPointA, intersectionPointB, normalRadians) > 0) {
            return slot;
        }
    }
    return nullptr;
}

Bone* Armature::getBone(const std::string& name) const {
    for (Bone* bone : _bones) {
        if (bone->getName() == name) return bone;
    }
    return nullptr;
}

Bone* Armature::getBoneByDisplay(const void* display) const {
    Slot* slot = getSlotByDisplay(display);
    return slot != nullptr ? slot->getParent() : nullptr;
}

Slot* Armature::getSlot(const std::string& name) const {
    for (Slot* slot : _slots) {
        if (slot->getName() == name) return slot;
    }
    return nullptr;
}

Slot* Armature::getSlotByDisplay(const void* display) const {
    // Without this test a null would match the first slot whose display is null.
    if (display == nullptr) return nullptr;
    for (Slot* slot : _slots) {
        if (slot->getDisplay() == display) return slot;
    }
    return nullptr;
}

void Armature::setFlipX(bool value) {
    _flipX = value;
    // The flips are read only while a bone rebuilds its matrix, so every bone has to be marked.
    // The default arguments leave the slots unmarked.
    invalidUpdate();
}

void Armature::setFlipY(bool value) {
    _flipY = value;
    invalidUpdate();
}

unsigned int Armature::getCacheFrameRate() const {
    return _armatureData != nullptr ? _armatureData->cacheFrameRate : 0;
}

void Armature::setCacheFrameRate(unsigned int value) {
    // The rate lives in the armature data, so the change reaches every armature using the same
    // data.
    if (_armatureData != nullptr) _armatureData->cacheFrameRate = value;
}

void Armature::_bufferAction(EventObject* action, bool append) {
    // Tested before the held check, since an action already queued here is held by this armature.
    if (action == nullptr || std::find(_actions.begin(), _actions.end(), action) != _actions.end()) return;
    // An event being dispatched or queued by another armature goes back to
    // its pool without asking this one.
    if (action->_isHeld() || action->_isQueued() || action->isInPool()) {
        engine::log("DragonBones: an event held elsewhere is not queued on armature \"%s\"", getName().c_str());
        return;
    }
    if (append) {
        _actions.push_back(action);
    } else {
        // Each insertion goes before the earlier ones: A and then B added this way run as B, A.
        _actions.insert(_actions.begin(), action);
    }
    action->_setHeld(true);
}

void Armature::_addBone(Bone* value) {
    addOwned(this, _bones, value, value != nullptr ? value->getArmature() : nullptr, "bone");
}

void Armature::_addSlot(Slot* value) {
    addOwned(this, _slots, value, value != nullptr ? value->getArmature() : nullptr, "slot");
}

void Armature::_addConstraint(Constraint* value) {
    addOwned(this, _constraints, value, value != nullptr ? value->_armature : nullptr, "constraint");
}

void Armature::_sortZOrder(const int16_t* slotIndices, unsigned int count) {
    if (_armatureData == nullptr) return;
    const auto& dataSlots = _armatureData->sortedSlots;
    if (slotIndices == nullptr || count == 0) {
        for (Slot* slot : _slots) slot->_setZorder(slot->getSlotData()->zOrder);
    } else {
        // The position in the list becomes the z order. With indices 2, 0, 1, data slot 2 gets 0,
        // slot 0 gets 1 and slot 1 gets 2. An index out of range leaves its number unused, and a
        // slot not listed keeps the z order it had.
        for (unsigned int i = 0; i < count; ++i) {
            const int index = slotIndices[i];
            if (index < 0 || std::size_t(index) >= dataSlots.size()) continue;
            // Looked up by name because _slots may already stand in another order than the data's
            // slots.
            if (Slot* slot = getSlot(dataSlots[std::size_t(index)]->name)) slot->_setZorder(int(i));
        }
    }
    _zOrderDirty = true;
}

void Armature::_sortSlots() {
    // Stable, so slots with equal z order keep their relative order from one sort to the next.
    std::stable_sort(_slots.begin(), _slots.end(),
                     [](const Slot* a, const Slot* b) { return a->_zOrder < b->_zOrder; });
}

bool Armature::_hasEventListener(const char* type) const {
    return _proxy != nullptr && _proxy->hasDBEventListener(type);
}

void Armature::_bufferEvent(EventObject* value) {
    if (value == nullptr) return;
    // The caller gives the event up on both paths and must not use it after the call.
    if (_dragonBones != nullptr &&
        (value->type == EventObject::SOUND_EVENT || _hasEventListener(value->type.c_str()))) {
        _dragonBones->bufferEvent(value);
    } else {
        value->returnToPool();
    }
}

void Armature::_forgetRuntime() {
    // Only the runtime's own clock is left; an armature on another clock stays there. The test
    // needs _dragonBones, so the pointer is cleared afterwards.
    if (_clock != nullptr && _dragonBones != nullptr && _clock == _dragonBones->getClock()) setClock(nullptr);
    _dragonBones = nullptr;
}

void Armature::_onClear() {
    // Done while _slots is still filled, so that the child armatures leave the clock too.
    if (_clock != nullptr) setClock(nullptr);
    // Every slot that listed this armature, the one showing it or not, keeps
    // nothing in its place.
    _parent = nullptr;
    std::vector<Slot*> holders;
    // The walk uses a separate list, so a slot that edits _holders while forgetting this armature
    // cannot disturb it.
    holders.swap(_holders);
    for (Slot* holder : holders) holder->_forgetChildArmature(this);
    if (_dragonBones != nullptr) {
        // The runtime must drop its pointers even if the armature got here without dispose() or is
        // still buffered.
        _dragonBones->forgetArmature(this);
        _dragonBones->unbufferObject(this);
    }
    // Slots and constraints go before the bones they point to.
    returnOwned(_slots);
    returnOwned(_constraints);
    returnOwned(_bones);
    returnOwned(_actions);
    if (_animation != nullptr) {
        _animation->_setHeld(false);
        _animation->returnToPool();
    }
    // During dbClear the armature data and display are still set, but the bone and slot lists are
    // already empty.
    if (_proxy != nullptr) _proxy->dbClear();
    inheritAnimation = true;
    userData = nullptr;
    _lockUpdate = false;
    _disposed = false;
    _zOrderDirty = false;
    _flipX = false;
    _flipY = false;
    _cacheFrameIndex = -1;
    _runningActions.clear();
    _armatureData = nullptr;
    _animation = nullptr;
    _proxy = nullptr;
    _display = nullptr;
    _replacedTexture = nullptr;
    _dragonBones = nullptr;
    _clock = nullptr;
    // Last: the data may go back to its pool with the last armature using it.
    _usedData.releaseAll();
}

} // namespace dragonBones
