#pragma once

#include "engine/dragonbones/runtime/animation/IAnimatable.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/geom/Point.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dragonBones {

class Animation;
class ArmatureData;
class Bone;
class Constraint;
class DragonBones;
class EventObject;
class IArmatureProxy;
class IEventDispatcher;
class Slot;
class TextureAtlasData;

// One built armature: bones, slots, constraints and the animation that
// moves them, shown through its proxy (the engine's display).
class Armature : public BaseObject, public IAnimatable {
    BIND_CLASS_TYPE(Armature)

public:
    // A child armature follows its parent's animation time scale and plays
    // the animations its parent plays.
    bool inheritAnimation = true;
    void* userData = nullptr;

    // Sets up the armature and calls the proxy's dbInit; ignored when it
    // already has data.
    void init(ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones);
    // Locks the armature and hands it to the runtime, which returns it to
    // the pool at its next update; one without data is left alone.
    void dispose();
    // A negative step counts as positive, NaN and infinity as 0.
    void advanceTime(float passedTime) override;
    // Calls the proxy's dbRender.
    void render() override;
    WorldClock* getClock() const override { return _clock; }
    void setClock(WorldClock* value) override;
    // "" marks every bone (and, with updateSlot, every slot) for update.
    void invalidUpdate(const std::string& boneName = "", bool updateSlot = false);
    // The first slot whose bounding box holds the point.
    Slot* containsPoint(float x, float y) const;
    Slot* intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                            Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) const;

    Bone* getBone(const std::string& name) const;
    Bone* getBoneByDisplay(const void* display) const;
    Slot* getSlot(const std::string& name) const;
    Slot* getSlotByDisplay(const void* display) const;
    const std::vector<Bone*>& getBones() const { return _bones; }
    const std::vector<Slot*>& getSlots() const { return _slots; }
    const std::vector<Constraint*>& getConstraints() const { return _constraints; }
    bool getFlipX() const { return _flipX; }
    bool getFlipY() const { return _flipY; }
    void setFlipX(bool value);
    void setFlipY(bool value);
    unsigned int getCacheFrameRate() const;
    void setCacheFrameRate(unsigned int value);
    const std::string& getName() const;
    ArmatureData* getArmatureData() const { return _armatureData; }
    Animation* getAnimation() const { return _animation; }
    IArmatureProxy* getProxy() const { return _proxy; }
    // The proxy's dispatcher part; null without a proxy.
    IEventDispatcher* getEventDispatcher() const;
    IAnimatable* getAnimatable() { return this; }
    void* getDisplay() const { return _display; }
    // The slot showing this armature; null for a top-level armature.
    Slot* getParent() const { return _parent; }
    DragonBones* getDragonBones() const { return _dragonBones; }
    // The engine's texture, kept untyped: the runtime only holds it for the engine.
    void* getReplacedTexture() const { return _replacedTexture; }
    void setReplacedTexture(void* value) { _replacedTexture = value; }

    // Queued for this armature's next update, at the end (append) or the
    // front; an action already queued stays where it is; null and an event
    // another owner holds are refused.
    void _bufferAction(EventObject* action, bool append);
    // Take ownership unless already present; null and an object of another
    // armature are refused.
    void _addBone(Bone* value);
    void _addSlot(Slot* value);
    void _addConstraint(Constraint* value);
    // Draws the slots in the order of a z-order key frame: `count` indices
    // into the data's slots; null (or 0) restores the setup order.
    void _sortZOrder(const int16_t* slotIndices, unsigned int count);
    // Buffers an event to the runtime when the proxy listens for its type (a
    // sound event always); the event goes back to the pool otherwise.
    void _bufferEvent(EventObject* value);
    bool _hasEventListener(const char* type) const;
    // Keeps the root record of `record` (its skeleton data or atlas) from
    // going back to its pool until this armature is cleared; null is ignored.
    void _useData(BaseObject* record) { _usedData.use(record); }
    // The runtime object is going: the armature leaves its clock and returns
    // straight to the pool from now on.
    void _forgetRuntime();

    bool _lockUpdate = false;
    bool _actionsRunning = false;
    bool _disposed = false;
    bool _zOrderDirty = false;
    bool _flipX = false;
    bool _flipY = false;
    int _cacheFrameIndex = -1;
    Slot* _parent = nullptr;
    // Every slot whose display list holds this armature, shown or not: a
    // returned armature leaves them all.
    std::vector<Slot*> _holders;

protected:
    void _onClear() override;

private:
    void _sortSlots();
    void _runActions();

    std::vector<Bone*> _bones;
    std::vector<Slot*> _slots;
    std::vector<Constraint*> _constraints;
    std::vector<EventObject*> _actions;
    std::vector<EventObject*> _runningActions;
    UsedRecords _usedData;
    ArmatureData* _armatureData = nullptr;
    Animation* _animation = nullptr;
    IArmatureProxy* _proxy = nullptr;
    void* _display = nullptr;
    void* _replacedTexture = nullptr;
    DragonBones* _dragonBones = nullptr;
    WorldClock* _clock = nullptr;
};

} // namespace dragonBones
