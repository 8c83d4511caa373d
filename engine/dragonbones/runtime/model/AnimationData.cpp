/*
 * Files an animation's timelines in lists keyed by bone, slot or constraint name, and finds those
 * lists again by name. The add methods read the name once, when the timeline is filed, so renaming
 * the bone later does not move its list. The getters answer a pointer into the maps, or null for
 * an unknown name, and clearing ends the life of those pointers.
 */
#include "engine/dragonbones/runtime/model/AnimationData.h"

#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"

namespace dragonBones {

namespace {

// Uses find because operator[] would add an empty entry for an unknown name. The pointer survives
// later additions, since std::map does not move its values.
template <class V>
V* findIn(std::map<std::string, V>& map, const std::string& name) {
    const auto it = map.find(name);
    return it != map.end() ? &it->second : nullptr;
}

// Sends back every listed pointer, so a timeline may be filed only once across the maps.
void returnTimelines(std::map<std::string, std::vector<TimelineData*>>& timelines) {
    for (const auto& entry : timelines) {
        for (TimelineData* timeline : entry.second) timeline->returnToPool();
    }
    timelines.clear();
}

} // namespace

void AnimationData::addBoneTimeline(const BoneData* bone, TimelineData* value) {
    if (bone != nullptr && value != nullptr) boneTimelines[bone->name].push_back(value);
}

void AnimationData::addSlotTimeline(const SlotData* slot, TimelineData* value) {
    if (slot != nullptr && value != nullptr) slotTimelines[slot->name].push_back(value);
}

void AnimationData::addConstraintTimeline(const ConstraintData* constraint, TimelineData* value) {
    if (constraint != nullptr && value != nullptr) constraintTimelines[constraint->name].push_back(value);
}

std::vector<TimelineData*>* AnimationData::getBoneTimelines(const std::string& boneName) {
    return findIn(boneTimelines, boneName);
}

std::vector<TimelineData*>* AnimationData::getSlotTimelines(const std::string& slotName) {
    return findIn(slotTimelines, slotName);
}

std::vector<TimelineData*>* AnimationData::getConstraintTimelines(const std::string& constraintName) {
    return findIn(constraintTimelines, constraintName);
}

std::vector<int>* AnimationData::getBoneCachedFrameIndices(const std::string& boneName) {
    return findIn(boneCachedFrameIndices, boneName);
}

std::vector<int>* AnimationData::getSlotCachedFrameIndices(const std::string& slotName) {
    return findIn(slotCachedFrameIndices, slotName);
}

// The owned timelines go back while their pointers are still held; parent is only forgotten, as
// the armature owns the animation and not the reverse.
void AnimationData::_onClear() {
    returnTimelines(boneTimelines);
    returnTimelines(slotTimelines);
    returnTimelines(constraintTimelines);
    if (actionTimeline != nullptr) actionTimeline->returnToPool();
    if (zOrderTimeline != nullptr) zOrderTimeline->returnToPool();
    frameIntOffset = 0;
    frameFloatOffset = 0;
    frameOffset = 0;
    frameCount = 0;
    playTimes = 0;
    duration = 0.0f;
    scale = 1.0f;
    fadeInTime = 0.0f;
    cacheFrameRate = 0.0f;
    name.clear();
    cachedFrames.clear();
    boneCachedFrameIndices.clear();
    slotCachedFrameIndices.clear();
    actionTimeline = nullptr;
    zOrderTimeline = nullptr;
    parent = nullptr;
}

} // namespace dragonBones
