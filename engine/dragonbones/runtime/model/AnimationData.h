#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class ArmatureData;
class BoneData;
class ConstraintData;
class SlotData;

// A timeline: its header lies at `offset` in the timelineArray; with two or
// more key frames its frame-to-key-frame table starts at frameIndicesOffset
// in the data's frameIndices (-1 otherwise).
class TimelineData : public BaseObject {
    BIND_CLASS_TYPE(TimelineData)

public:
    TimelineType type = TimelineType::BoneAll;
    unsigned int offset = 0;
    int frameIndicesOffset = -1;

protected:
    void _onClear() override {
        type = TimelineType::BoneAll;
        offset = 0;
        frameIndicesOffset = -1;
    }
};

// One animation. Its key-frame records lie from frameOffset in the frameArray,
// its values from frameIntOffset and frameFloatOffset; timelines are kept per
// bone, slot and constraint name. Owns its timelines.
class AnimationData : public BaseObject {
    BIND_CLASS_TYPE(AnimationData)

public:
    unsigned int frameIntOffset = 0;
    unsigned int frameFloatOffset = 0;
    unsigned int frameOffset = 0;
    // Length in frames (at least 1).
    unsigned int frameCount = 0;
    // 0 loops forever.
    unsigned int playTimes = 0;
    // Seconds.
    float duration = 0.0f;
    // Time stretch: a new state's default time scale is 1 / scale.
    float scale = 1.0f;
    float fadeInTime = 0.0f;
    float cacheFrameRate = 0.0f;
    std::string name;
    // Run-time cache storage.
    std::vector<bool> cachedFrames;
    std::map<std::string, std::vector<TimelineData*>> boneTimelines;
    std::map<std::string, std::vector<TimelineData*>> slotTimelines;
    std::map<std::string, std::vector<TimelineData*>> constraintTimelines;
    std::map<std::string, std::vector<int>> boneCachedFrameIndices;
    std::map<std::string, std::vector<int>> slotCachedFrameIndices;
    // Owned.
    TimelineData* actionTimeline = nullptr;
    TimelineData* zOrderTimeline = nullptr;
    ArmatureData* parent = nullptr;

    // Each takes ownership of the timeline; null arguments are ignored.
    void addBoneTimeline(const BoneData* bone, TimelineData* value);
    void addSlotTimeline(const SlotData* slot, TimelineData* value);
    void addConstraintTimeline(const ConstraintData* constraint, TimelineData* value);

    std::vector<TimelineData*>* getBoneTimelines(const std::string& boneName);
    std::vector<TimelineData*>* getSlotTimelines(const std::string& slotName);
    std::vector<TimelineData*>* getConstraintTimelines(const std::string& constraintName);
    std::vector<int>* getBoneCachedFrameIndices(const std::string& boneName);
    std::vector<int>* getSlotCachedFrameIndices(const std::string& slotName);

    TimelineData* getActionTimeline() const { return actionTimeline; }
    // Takes ownership; the previous timeline goes back to its pool.
    void setActionTimeline(TimelineData* value) { replacePooled(actionTimeline, value); }
    TimelineData* getZOrderTimeline() const { return zOrderTimeline; }
    void setZOrderTimeline(TimelineData* value) { replacePooled(zOrderTimeline, value); }
    ArmatureData* getParent() const { return parent; }
    void setParent(ArmatureData* value) { parent = value; }

protected:
    void _onClear() override;
};

} // namespace dragonBones
