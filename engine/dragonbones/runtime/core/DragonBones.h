#pragma once

#include <vector>

namespace dragonBones {

class Armature;
class BaseObject;
class EventObject;
class IEventDispatcher;
class WorldClock;

// One runtime instance: its world clock, the events armatures raised since
// the last update and the objects waiting to go back to the pool.
class DragonBones {
public:
    // The y axis of the output: false (our default) gives y-up global
    // matrices, every root bone flipped in y, and image pivots measured from
    // the bottom; true keeps the data's y-down space. Process-wide.
    static bool yDown;

    explicit DragonBones(IEventDispatcher* eventManager);
    // Returns what is pending; armatures still pointing here forget it.
    ~DragonBones();
    DragonBones(const DragonBones&) = delete;
    DragonBones& operator=(const DragonBones&) = delete;

    // Returns what was queued, dispatches the buffered events (a sound event
    // to the event manager too) and keeps them until the next call, then
    // advances the clock.
    void advanceTime(float passedTime);
    // Renders the clock's armatures.
    void render();
    // Delivered at the start of the next advanceTime; null is refused.
    void bufferEvent(EventObject* value);
    // Returned to its pool at the start of the next advanceTime; null and an
    // object already queued are refused.
    void bufferObject(BaseObject* value);
    // Returns the buffered events and everything queued, until nothing is
    // queued (returning an armature can queue its child armatures).
    void returnPending();
    // Every live runtime object back to its pool: what `runtime` (if any)
    // queued first, then armatures, then the rest (owners return what they
    // own). For an exit with pools unbounded (BaseObject::setPoolsUnbounded):
    // nothing is deleted on the way and a second return of a pooled object is
    // ignored. The caller then lets go of the factories and empties the pools.
    static void returnAllObjects(DragonBones* runtime);
    // True inside advanceTime: the runtime object must not be deleted then.
    bool isAdvancing() const { return _advanceDepth != 0; }
    // Forgets a queued object that is being returned some other way.
    void unbufferObject(BaseObject* value);
    // Events of an armature that is being cleared are not delivered.
    void forgetArmature(const Armature* armature);

    WorldClock* getClock() const { return _clock; }
    IEventDispatcher* getEventManager() const { return _eventManager; }

private:
    void _returnQueued();

    WorldClock* _clock;
    IEventDispatcher* _eventManager;
    std::vector<EventObject*> _events;
    std::vector<BaseObject*> _objects;
    std::vector<BaseObject*> _returning;
    std::vector<EventObject*> _dispatching;
    int _advanceDepth = 0;
};

} // namespace dragonBones
