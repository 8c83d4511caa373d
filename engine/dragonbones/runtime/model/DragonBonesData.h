#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dragonBones {

class ArmatureData;
class UserData;

// One skeleton file: its armatures and the flat arrays every armature's
// meshes and key frames point into.
//
// The six arrays lie in one block, in this order (each int16 array padded to
// an even length): intArray (mesh, weight and colour records), floatArray
// (mesh vertices and UVs, weight triples), frameIntArray (colour offsets, IK
// values, deform headers), frameFloatArray (bone and deform key-frame values),
// frameArray (key-frame records) and timelineArray (timeline headers). Offsets
// stored in 16-bit entries wrap past 32767: readers add 65536 to a negative
// float, colour or mesh offset. Every offset and count in them was checked
// against the arrays when the data was parsed.
class DragonBonesData : public BaseObject {
    BIND_CLASS_TYPE(DragonBonesData)

public:
    bool autoSearch = false;
    unsigned int frameRate = 0;
    std::string version;
    std::string name;
    // Per timeline of two or more key frames, frameCount + 1 entries: the key
    // frame active at each frame (TimelineData::frameIndicesOffset says where).
    std::vector<unsigned int> frameIndices;
    // Run-time cache storage.
    std::vector<float> cachedFrames;
    std::vector<std::string> armatureNames;
    std::map<std::string, ArmatureData*> armatures;

    // The block the arrays lie in (owned).
    const char* binary = nullptr;
    const int16_t* intArray = nullptr;
    const float* floatArray = nullptr;
    const int16_t* frameIntArray = nullptr;
    const float* frameFloatArray = nullptr;
    const int16_t* frameArray = nullptr;
    const uint16_t* timelineArray = nullptr;
    // Element counts of the six arrays.
    std::size_t intArrayLength = 0;
    std::size_t floatArrayLength = 0;
    std::size_t frameIntArrayLength = 0;
    std::size_t frameFloatArrayLength = 0;
    std::size_t frameArrayLength = 0;
    std::size_t timelineArrayLength = 0;

    // Owned.
    UserData* userData = nullptr;

    // False (and nothing kept) for null or a name already present.
    bool addArmature(ArmatureData* value);
    ArmatureData* getArmature(const std::string& armatureName) const;
    const std::vector<std::string>& getArmatureNames() const { return armatureNames; }
    std::vector<unsigned int>* getFrameIndices() { return &frameIndices; }

    UserData* getUserData() const { return userData; }
    // Takes ownership; the previous user data goes back to its pool.
    void setUserData(UserData* value);

    // Keeps the block the arrays point into; freed when the data is cleared.
    void adoptBuffer(std::unique_ptr<char[]> buffer) { _buffer = std::move(buffer); }
    // The displays keep the regions a build found for them: their atlases
    // stay while this data does.
    void _useAtlasOf(BaseObject* texture) { _usedAtlases.use(texture); }

protected:
    void _onClear() override;

private:
    std::unique_ptr<char[]> _buffer;
    UsedRecords _usedAtlases;
};

} // namespace dragonBones
