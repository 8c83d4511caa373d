/*
 * Builds and tears down an armature's setup data. The add methods register a record by name, mark
 * the armature as its owner and, for bones, slots and constraints, also append it to an ordered
 * list; the getters read the name maps. Bones and constraints have to be added before sortBones,
 * which reorders the bone list from their links. Clearing returns records through the maps, so the
 * ordered lists are just emptied.
 */
#include "engine/dragonbones/runtime/model/ArmatureData.h"

#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/CanvasData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/model/UserData.h"

#include <unordered_map>

namespace dragonBones {

namespace {

// A record that already belongs to another owner is refused: it would go
// back twice.
template <class T>
bool addNamed(std::map<std::string, T*>& map, T* value, BaseObject* owner) {
    // All checks come before the first change, so a refused record is left untouched and still
    // belongs to the caller.
    if (value == nullptr || value->_getOwner() != nullptr || map.count(value->name) != 0) return false;
    map[value->name] = value;
    value->_setOwner(owner);
    return true;
}

template <class T>
T* findNamed(const std::map<std::string, T*>& map, const std::string& name) {
    const auto it = map.find(name);
    return it != map.end() ? it->second : nullptr;
}

template <class Container>
void returnAll(Container& objects) {
    for (auto* object : objects) object->returnToPool();
    objects.clear();
}

template <class T>
void returnAllValues(std::map<std::string, T*>& map) {
    for (const auto& entry : map) entry.second->returnToPool();
    map.clear();
}

} // namespace

// Sweeps the list repeatedly, placing each bone whose parent and IK targets are already placed.
// With the list [child, parent], the first sweep skips the child and places the parent, the second
// places the child, giving [parent, child].
bool ArmatureData::sortBones() {
    const std::size_t total = sortedBones.size();
    std::unordered_map<const BoneData*, std::size_t> indexOf;
    for (std::size_t i = 0; i < total; ++i) indexOf[sortedBones[i]] = i;
    // Bones outside this armature place no condition.
    std::vector<bool> placed(total, false);
    const auto isPlaced = [&](const BoneData* bone) {
        const auto it = indexOf.find(bone);
        return it == indexOf.end() || placed[it->second];
    };
    // Collects, for each bone index, the targets of the constraints rooted at that bone; a
    // constraint lacking either end adds no condition.
    std::vector<std::vector<const BoneData*>> targetsOf(total);
    for (const ConstraintData* constraint : sortedConstraints) {
        if (constraint->root == nullptr || constraint->target == nullptr) continue;
        const auto it = indexOf.find(constraint->root);
        if (it != indexOf.end()) targetsOf[it->second].push_back(constraint->target);
    }

    std::vector<BoneData*> sorted;
    sorted.reserve(total);
    // Once dropped, the target conditions stay off for all bones still unplaced; those placed
    // earlier keep their positions.
    bool useTargets = true;
    while (sorted.size() < total) {
        bool progress = false;
        for (std::size_t i = 0; i < total; ++i) {
            BoneData* bone = sortedBones[i];
            if (placed[i] || (bone->parent != nullptr && !isPlaced(bone->parent))) continue;
            bool waits = false;
            if (useTargets) {
                for (const BoneData* target : targetsOf[i]) waits = waits || !isPlaced(target);
            }
            if (waits) continue;
            // Marking the bone at once lets its children follow in the same sweep, so a list
            // already in order needs one sweep.
            placed[i] = true;
            sorted.push_back(bone);
            progress = true;
        }
        // A sweep that places nothing would repeat forever. The first such stall drops the IK
        // targets; a stall on parents alone means they form a circle, and returning before the
        // swap leaves sortedBones as it was.
        if (!progress) {
            if (!useTargets) return false;
            useTargets = false;
        }
    }
    sortedBones.swap(sorted);
    return true;
}

bool ArmatureData::addBone(BoneData* value) {
    if (!addNamed(bones, value, this)) return false;
    sortedBones.push_back(value);
    return true;
}

bool ArmatureData::addSlot(SlotData* value) {
    if (!addNamed(slots, value, this)) return false;
    sortedSlots.push_back(value);
    return true;
}

bool ArmatureData::addConstraint(ConstraintData* value) {
    if (!addNamed(constraints, value, this)) return false;
    sortedConstraints.push_back(value);
    return true;
}

// The first skin added becomes the default; later ones do not replace it.
bool ArmatureData::addSkin(SkinData* value) {
    if (!addNamed(skins, value, this)) return false;
    if (defaultSkin == nullptr) defaultSkin = value;
    return true;
}

// The name is copied into animationNames here, so the record must have its final name before it is
// added.
bool ArmatureData::addAnimation(AnimationData* value) {
    if (!addNamed(animations, value, this)) return false;
    value->parent = this;
    animationNames.push_back(value->name);
    if (defaultAnimation == nullptr) defaultAnimation = value;
    return true;
}

// Unlike the named records, actions get no duplicate or owner check. Add each one once only,
// because clearing returns every entry of both lists.
void ArmatureData::addAction(ActionData* value, bool isDefault) {
    if (value == nullptr) return;
    (isDefault ? defaultActions : actions).push_back(value);
}

BoneData* ArmatureData::getBone(const std::string& boneName) const { return findNamed(bones, boneName); }

SlotData* ArmatureData::getSlot(const std::string& slotName) const { return findNamed(slots, slotName); }

ConstraintData* ArmatureData::getConstraint(const std::string& constraintName) const {
    return findNamed(constraints, constraintName);
}

SkinData* ArmatureData::getSkin(const std::string& skinName) const { return findNamed(skins, skinName); }

MeshDisplayData* ArmatureData::getMesh(const std::string& skinName, const std::string& slotName,
                                       const std::string& meshName) const {
    const SkinData* skin = getSkin(skinName);
    DisplayData* display = skin != nullptr ? skin->getDisplay(slotName, meshName) : nullptr;
    // The type check is what makes the downcast valid; a missing skin, a missing display or
    // another display type gives null.
    return display != nullptr && display->type == DisplayType::Mesh ? static_cast<MeshDisplayData*>(display) : nullptr;
}

AnimationData* ArmatureData::getAnimation(const std::string& animationName) const {
    return findNamed(animations, animationName);
}

void ArmatureData::setUserData(UserData* value) { replacePooled(userData, value); }

// Each record goes back once, through its map or action list. The default skin and animation are
// plain references to records in the maps, so they are only set to null.
void ArmatureData::_onClear() {
    returnAll(defaultActions);
    returnAll(actions);
    returnAllValues(bones);
    returnAllValues(slots);
    returnAllValues(constraints);
    returnAllValues(skins);
    returnAllValues(animations);
    if (canvas != nullptr) canvas->returnToPool();
    if (userData != nullptr) userData->returnToPool();
    type = ArmatureType::Armature;
    frameRate = 0;
    cacheFrameRate = 0;
    scale = 1.0f;
    name.clear();
    aabb.clear();
    animationNames.clear();
    sortedBones.clear();
    sortedSlots.clear();
    sortedConstraints.clear();
    defaultSkin = nullptr;
    defaultAnimation = nullptr;
    canvas = nullptr;
    userData = nullptr;
    parent = nullptr;
}

void BoneData::setUserData(UserData* value) { replacePooled(userData, value); }

void BoneData::_onClear() {
    if (userData != nullptr) userData->returnToPool();
    inheritTranslation = true;
    inheritRotation = true;
    inheritScale = true;
    inheritReflection = true;
    length = 0.0f;
    name.clear();
    transform.identity();
    userData = nullptr;
    parent = nullptr;
}

ColorTransform SlotData::DEFAULT_COLOR;

// Storing the same pointer again must do nothing, or the colour would be deleted and then kept.
// DEFAULT_COLOR is a static object that was not made with new, so it must never reach delete;
// deleting null has no effect.
void SlotData::setColor(ColorTransform* value) {
    if (color == value) return;
    if (color != &DEFAULT_COLOR) delete color;
    color = value;
}

void SlotData::setUserData(UserData* value) { replacePooled(userData, value); }

void SlotData::_onClear() {
    if (userData != nullptr) userData->returnToPool();
    // Frees an own colour and leaves null, not DEFAULT_COLOR, so a reused slot data needs its
    // colour set again.
    setColor(nullptr);
    blendMode = BlendMode::Normal;
    displayIndex = 0;
    zOrder = 0;
    name.clear();
    userData = nullptr;
    parent = nullptr;
}

} // namespace dragonBones
