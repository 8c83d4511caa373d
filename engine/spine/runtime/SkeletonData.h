/*
 * Holds the lists and header values that a reader fills in. The list getters return the owning
 * vectors by reference, so a reader adds a new object straight to its list and the destructor
 * later deletes it from there. Slots, constraints, skins and timelines refer to entries by pointer
 * or by position, so an entry must keep its place once something refers to it.
 */
#pragma once

// Everything a reader loads: the shared setup of every skeleton made from it.
// It owns its bones, slots, skins (with their attachments), events,
// animations and constraints.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

// Names are enough here because the header only stores and returns pointers. Code that uses or
// deletes one of these needs the full header.
class Animation;
class BoneData;
class EventData;
class IkConstraintData;
class PathConstraintData;
class Skin;
class SlotData;
class TransformConstraintData;

class SkeletonData : public SpineObject {
public:
    SkeletonData();
    ~SkeletonData() override;

    // Lookups by exact name, first in list order; null or -1 when absent.
    BoneData* findBone(const String& name);
    int findBoneIndex(const String& name);
    SlotData* findSlot(const String& name);
    int findSlotIndex(const String& name);
    Skin* findSkin(const String& name);
    EventData* findEvent(const String& name);
    Animation* findAnimation(const String& name);
    IkConstraintData* findIkConstraint(const String& name);
    TransformConstraintData* findTransformConstraint(const String& name);
    PathConstraintData* findPathConstraint(const String& name);
    int findPathConstraintIndex(const String& name);

    const String& getName() const { return _name; }
    void setName(const String& v) { _name = v; }
    // The JSON reader gives each bone and slot its position in these lists as its index, so
    // sorting or removing entries would break the match.
    Vector<BoneData*>& getBones() { return _bones; }
    Vector<SlotData*>& getSlots() { return _slots; }
    Vector<Skin*>& getSkins() { return _skins; }
    Skin* getDefaultSkin() { return _defaultSkin; }
    // Stores the pointer only. The skin must also be added to getSkins(), or nothing here deletes
    // it.
    void setDefaultSkin(Skin* v) { _defaultSkin = v; }
    Vector<EventData*>& getEvents() { return _events; }
    Vector<Animation*>& getAnimations() { return _animations; }
    Vector<IkConstraintData*>& getIkConstraints() { return _ikConstraints; }
    Vector<TransformConstraintData*>& getTransformConstraints() { return _transformConstraints; }
    Vector<PathConstraintData*>& getPathConstraints() { return _pathConstraints; }

    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getWidth() const { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() const { return _height; }
    void setHeight(float v) { _height = v; }
    const String& getVersion() const { return _version; }
    void setVersion(const String& v) { _version = v; }
    const String& getHash() const { return _hash; }
    void setHash(const String& v) { _hash = v; }
    const String& getImagesPath() const { return _imagesPath; }
    void setImagesPath(const String& v) { _imagesPath = v; }
    const String& getAudioPath() const { return _audioPath; }
    void setAudioPath(const String& v) { _audioPath = v; }
    float getFps() const { return _fps; }
    void setFps(float v) { _fps = v; }

private:
    String _name;
    Vector<BoneData*> _bones;
    Vector<SlotData*> _slots;
    Vector<Skin*> _skins;
    // Refers to an entry of _skins without owning it; null until a default skin is set.
    Skin* _defaultSkin;
    Vector<EventData*> _events;
    Vector<Animation*> _animations;
    Vector<IkConstraintData*> _ikConstraints;
    Vector<TransformConstraintData*> _transformConstraints;
    Vector<PathConstraintData*> _pathConstraints;
    float _x, _y, _width, _height;
    String _version, _hash, _imagesPath, _audioPath;
    // Starts at 30, the value that the JSON reader also uses when the file gives none.
    float _fps;
};

} // namespace spine
