/*
 * Keeps an ordered display list per slot name and pools the displays when the skin is cleared. A
 * display is claimed through its owner field on adding, so one that already has an owner leaves
 * the lists unchanged.
 */
#include "engine/dragonbones/runtime/model/SkinData.h"

#include "engine/dragonbones/runtime/model/DisplayData.h"

namespace dragonBones {

void SkinData::addDisplay(const std::string& slotName, DisplayData* value) {
    if (value != nullptr) {
        if (value->_getOwner() != nullptr) return;
        value->parent = this;
        value->_setOwner(this);
    }
    // Indexing creates the list on first use, even for null: getDisplays then returns a list with
    // one empty place, not nullptr.
    displays[slotName].push_back(value);
}

DisplayData* SkinData::getDisplay(const std::string& slotName, const std::string& displayName) const {
    const auto it = displays.find(slotName);
    if (it == displays.end()) return nullptr;
    for (DisplayData* display : it->second) {
        if (display != nullptr && display->name == displayName) return display;
    }
    return nullptr;
}

std::vector<DisplayData*>* SkinData::getDisplays(const std::string& slotName) {
    const auto it = displays.find(slotName);
    return it != displays.end() ? &it->second : nullptr;
}

void SkinData::_onClear() {
    for (const auto& entry : displays) {
        for (DisplayData* display : entry.second) {
            if (display != nullptr) display->returnToPool();
        }
    }
    name.clear();
    displays.clear();
}

} // namespace dragonBones
