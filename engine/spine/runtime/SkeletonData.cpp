/*
 * Looks up the parts of a loaded skeleton by name and frees them at the end. The finders share two
 * linear scans over the owning vectors, one giving a pointer and one a position, so a call takes
 * time in proportion to the list. The destructor empties those vectors in an order set by what
 * refers to what.
 */
#include "engine/spine/runtime/SkeletonData.h"

#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/ConstraintData.h"
#include "engine/spine/runtime/Event.h"
#include "engine/spine/runtime/Skin.h"
#include "engine/spine/runtime/SlotData.h"
#include "engine/spine/runtime/Timelines.h"

namespace spine {

namespace {
template <typename T>
T* findByName(Vector<T*>& items, const String& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getName() == name) return items[i];
    return nullptr;
}

template <typename T>
int findIndexByName(Vector<T*>& items, const String& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getName() == name) return static_cast<int>(i);
    return -1;
}

// Empties the list after the deletes, so no freed pointer stays in it. T must be a complete type
// here, or delete could not run its destructor; the headers included above see to that.
template <typename T>
void deleteAll(Vector<T*>& items) {
    for (size_t i = 0; i < items.size(); ++i) delete items[i];
    items.clear();
}
} // namespace

SkeletonData::SkeletonData() : _defaultSkin(nullptr), _x(0), _y(0), _width(0), _height(0), _fps(30) {}

SkeletonData::~SkeletonData() {
    // Animations and skins first: they refer to the rest.
    deleteAll(_animations);
    deleteAll(_skins);
    // Not deleted here: it is a second pointer to a skin that the list above owned.
    _defaultSkin = nullptr;
    deleteAll(_events);
    deleteAll(_ikConstraints);
    deleteAll(_transformConstraints);
    deleteAll(_pathConstraints);
    // Slots go before bones, since a SlotData is made with a reference to its bone.
    deleteAll(_slots);
    deleteAll(_bones);
}

BoneData* SkeletonData::findBone(const String& name) { return findByName(_bones, name); }
int SkeletonData::findBoneIndex(const String& name) { return findIndexByName(_bones, name); }
SlotData* SkeletonData::findSlot(const String& name) { return findByName(_slots, name); }
int SkeletonData::findSlotIndex(const String& name) { return findIndexByName(_slots, name); }
Skin* SkeletonData::findSkin(const String& name) { return findByName(_skins, name); }
EventData* SkeletonData::findEvent(const String& name) { return findByName(_events, name); }
Animation* SkeletonData::findAnimation(const String& name) { return findByName(_animations, name); }
IkConstraintData* SkeletonData::findIkConstraint(const String& name) { return findByName(_ikConstraints, name); }
TransformConstraintData* SkeletonData::findTransformConstraint(const String& name) {
    return findByName(_transformConstraints, name);
}
PathConstraintData* SkeletonData::findPathConstraint(const String& name) { return findByName(_pathConstraints, name); }
int SkeletonData::findPathConstraintIndex(const String& name) { return findIndexByName(_pathConstraints, name); }

} // namespace spine
