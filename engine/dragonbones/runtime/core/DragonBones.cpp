/*
 * Runs the runtime's update in a fixed order: queued objects go back to their pools, events
 * buffered since the last update are delivered, then the clock advances. Each list is swapped with
 * an empty one before it is walked, so callbacks can buffer more without disturbing the walk. The
 * held and queued marks live on the objects themselves and keep an object from entering the same
 * list twice.
 */
#include "engine/dragonbones/runtime/core/DragonBones.h"

#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/IArmatureProxy.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/event/EventObject.h"

#include <algorithm>

namespace dragonBones {

bool DragonBones::yDown = false;

// The clock is created and deleted with this object; the event manager is only borrowed.
DragonBones::DragonBones(IEventDispatcher* eventManager) : _clock(new WorldClock()), _eventManager(eventManager) {}

DragonBones::~DragonBones() {
    // Comes first, while the clock and the lists still exist, because returning an armature can
    // queue further objects here.
    returnPending();
    // Nothing is deleted in this walk: every listed object is alive.
    for (BaseObject* object : BaseObject::getAllObjects()) {
        auto* armature = dynamic_cast<Armature*>(object);
        if (armature != nullptr && armature->getDragonBones() == this) armature->_forgetRuntime();
    }
    // Told before the delete, so a listener still gets a valid pointer; the owner is null because
    // the clock is not inside a pooled object.
    BaseObject::announceMember(_clock, nullptr, BaseObject::Destroy);
    delete _clock;
}

void DragonBones::_returnQueued() {
    // Returning an armature can queue more (its child armatures): repeat.
    while (!_objects.empty()) {
        _returning.swap(_objects);
        for (BaseObject* object : _returning) {
            // The mark has to go first: returnToPool leaves a queued object alone.
            object->_setQueued(false);
            object->returnToPool();
        }
        _returning.clear();
    }
}

void DragonBones::returnPending() {
    for (EventObject* event : _events) {
        event->_setHeld(false);
        bufferObject(event);
    }
    _events.clear();
    _returnQueued();
}

void DragonBones::returnAllObjects(DragonBones* runtime) {
    // A snapshot, because returning objects changes their state during the walk. Its pointers stay
    // valid only while no pool deletes anything, hence the unbounded pools.
    const std::vector<BaseObject*> objects = BaseObject::getAllObjects();
    if (runtime != nullptr) runtime->returnPending();
    for (BaseObject* object : objects) {
        if (!object->isInPool() && dynamic_cast<Armature*>(object) != nullptr) object->returnToPool();
        // A slot's clearing disposes the child armature it shows.
        if (runtime != nullptr) runtime->returnPending();
    }
    for (BaseObject* object : objects) {
        if (!object->isInPool()) object->returnToPool();
    }
    if (runtime != nullptr) runtime->returnPending();
}

void DragonBones::advanceTime(float passedTime) {
    // Raised until the clock is done, so isAdvancing is true inside event handlers as well as
    // during the clock's advance.
    ++_advanceDepth;
    _returnQueued();
    if (!_events.empty()) {
        _dispatching.swap(_events);
        for (EventObject* event : _dispatching) {
            Armature* armature = event->armature;
            // Checked for each event, since a handler run earlier in this loop may have cleared
            // the armature. Such an event is recycled without being delivered.
            if (armature != nullptr && armature->getArmatureData() != nullptr) {
                if (IArmatureProxy* proxy = armature->getProxy()) proxy->dispatchDBEvent(event->type, event);
                if (event->type == EventObject::SOUND_EVENT && _eventManager != nullptr) {
                    _eventManager->dispatchDBEvent(event->type, event);
                }
            }
            event->_setHeld(false);
            // This update's returns have already run, so the event stays readable until the next
            // advanceTime.
            bufferObject(event);
        }
        _dispatching.clear();
    }
    _clock->advanceTime(passedTime);
    --_advanceDepth;
}

void DragonBones::render() { _clock->render(); }

void DragonBones::bufferEvent(EventObject* value) {
    // Held while buffered: a second buffering and an early return do nothing.
    if (value == nullptr || value->_isHeld() || value->isInPool()) return;
    value->_setHeld(true);
    _events.push_back(value);
}

void DragonBones::bufferObject(BaseObject* value) {
    if (value == nullptr || value->isInPool() || value->_isQueued()) return;
    value->_setQueued(true);
    _objects.push_back(value);
}

void DragonBones::forgetArmature(const Armature* armature) {
    // Both lists are searched because an armature can be cleared by a handler while its later
    // events are still waiting in the batch being dispatched.
    for (EventObject* event : _events) {
        if (event->armature == armature) event->armature = nullptr;
    }
    for (EventObject* event : _dispatching) {
        if (event->armature == armature) event->armature = nullptr;
    }
}

void DragonBones::unbufferObject(BaseObject* value) {
    if (value == nullptr || !value->_isQueued()) return;
    const auto it = std::find(_objects.begin(), _objects.end(), value);
    if (it != _objects.end()) _objects.erase(it);
    value->_setQueued(false);
}

} // namespace dragonBones
