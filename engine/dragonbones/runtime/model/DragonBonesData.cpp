/*
 * Files a skeleton's armatures under their names and, on clearing, hands them back to their pools
 * with the user data. addArmature marks itself as owner and fills the name map and the name list
 * together: the map serves lookups, the list keeps the order of adding. A record that already has
 * an owner is refused, so it cannot end up in two sets of data and be pooled twice.
 */
#include "engine/dragonbones/runtime/model/DragonBonesData.h"

#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/UserData.h"

namespace dragonBones {

bool DragonBonesData::addArmature(ArmatureData* value) {
    if (value == nullptr || value->_getOwner() != nullptr || armatures.count(value->name) != 0) return false;
    value->parent = this;
    value->_setOwner(this);
    armatures[value->name] = value;
    armatureNames.push_back(value->name);
    return true;
}

ArmatureData* DragonBonesData::getArmature(const std::string& armatureName) const {
    const auto it = armatures.find(armatureName);
    return it != armatures.end() ? it->second : nullptr;
}

void DragonBonesData::setUserData(UserData* value) { replacePooled(userData, value); }

void DragonBonesData::_onClear() {
    for (const auto& entry : armatures) entry.second->returnToPool();
    if (userData != nullptr) userData->returnToPool();
    autoSearch = false;
    frameRate = 0;
    version.clear();
    name.clear();
    // Pooled data keep no storage of the file they held.
    std::vector<unsigned int>().swap(frameIndices);
    std::vector<float>().swap(cachedFrames);
    armatureNames.clear();
    armatures.clear();
    binary = nullptr;
    intArray = nullptr;
    floatArray = nullptr;
    frameIntArray = nullptr;
    frameFloatArray = nullptr;
    frameArray = nullptr;
    timelineArray = nullptr;
    intArrayLength = floatArrayLength = frameIntArrayLength = 0;
    frameFloatArrayLength = frameArrayLength = timelineArrayLength = 0;
    userData = nullptr;
    // The array pointers above are null by now, so nothing here still points into the block when
    // it is freed.
    _buffer.reset();
    _usedAtlases.releaseAll();
}

} // namespace dragonBones
