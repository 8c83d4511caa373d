#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"

#include <string>
#include <vector>

namespace dragonBones {

class BoneData;
class SlotData;

// Numbers and strings an event or a record carries for the game.
class UserData : public BaseObject {
    BIND_CLASS_TYPE(UserData)

public:
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;

    void addInt(int value) { ints.push_back(value); }
    void addFloat(float value) { floats.push_back(value); }
    void addString(const std::string& value) { strings.push_back(value); }
    // 0, 0 or "" past the end.
    int getInt(unsigned int index = 0) const { return index < ints.size() ? ints[index] : 0; }
    float getFloat(unsigned int index = 0) const { return index < floats.size() ? floats[index] : 0.0f; }
    std::string getString(unsigned int index = 0) const { return index < strings.size() ? strings[index] : ""; }

    const std::vector<int>& getInts() const { return ints; }
    const std::vector<float>& getFloats() const { return floats; }
    const std::vector<std::string>& getStrings() const { return strings; }

protected:
    void _onClear() override {
        ints.clear();
        floats.clear();
        strings.clear();
    }
};

// One action of a key frame or an armature: play an animation, or raise a
// frame or sound event, optionally tied to a bone or slot.
class ActionData : public BaseObject {
    BIND_CLASS_TYPE(ActionData)

public:
    ActionType type = ActionType::Play;
    std::string name;
    const BoneData* bone = nullptr;
    const SlotData* slot = nullptr;
    // Owned.
    UserData* data = nullptr;

    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<ActionType>(value); }
    const BoneData* getBone() const { return bone; }
    void setBone(const BoneData* value) { bone = value; }
    const SlotData* getSlot() const { return slot; }
    void setSlot(const SlotData* value) { slot = value; }
    UserData* getData() const { return data; }
    // Takes ownership; the previous data goes back to its pool.
    void setData(UserData* value) { replacePooled(data, value); }

protected:
    void _onClear() override {
        if (data != nullptr) data->returnToPool();
        type = ActionType::Play;
        name.clear();
        bone = nullptr;
        slot = nullptr;
        data = nullptr;
    }
};

} // namespace dragonBones
