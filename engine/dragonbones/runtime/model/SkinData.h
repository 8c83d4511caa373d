#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class DisplayData;

// Per slot name, the display list a skin gives that slot; null entries keep
// empty places. Owns its displays.
class SkinData : public BaseObject {
    BIND_CLASS_TYPE(SkinData)

public:
    std::string name;
    std::map<std::string, std::vector<DisplayData*>> displays;

    // Appends to the slot's list (null keeps a place); takes ownership.
    void addDisplay(const std::string& slotName, DisplayData* value);
    // The first display of that name in the slot's list.
    DisplayData* getDisplay(const std::string& slotName, const std::string& displayName) const;
    std::vector<DisplayData*>* getDisplays(const std::string& slotName);

protected:
    void _onClear() override;
};

} // namespace dragonBones
