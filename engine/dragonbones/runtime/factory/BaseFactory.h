#pragma once

#include "engine/dragonbones/runtime/core/Constants.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dragonBones {

class ActionData;
class Armature;
class ArmatureData;
class BaseObject;
class DataParser;
class DisplayData;
class DragonBones;
class DragonBonesData;
class SkinData;
class Slot;
class SlotData;
class TextureAtlasData;
class TextureData;
class WorldClock;

// What one armature build works from.
class BuildArmaturePackage {
public:
    // The key the skeleton data is stored under, and the atlas name the
    // build looks textures up by (the data's key unless one was given).
    std::string dataName;
    std::string textureAtlasName;
    DragonBonesData* data = nullptr;
    ArmatureData* armature = nullptr;
    SkinData* skin = nullptr;
};

// Parses skeleton and atlas data, keeps them by name and builds armatures
// through three hooks the engine's factory fills: the atlas record, the
// armature and the slot it builds with.
class BaseFactory {
public:
    // Null uses the runtime's JSON parser; "DBDT" data always go to the binary one.
    explicit BaseFactory(DataParser* dataParser = nullptr);
    virtual ~BaseFactory();
    BaseFactory(const BaseFactory&) = delete;
    BaseFactory& operator=(const BaseFactory&) = delete;

    // Whether a build that names no data, or data without the armature,
    // looks through every data and atlas.
    bool autoSearch = false;

    // Skeleton text up to its first zero byte, or binary bytes given so
    // (which end there too); the bytes are not kept.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, const std::string& name = "",
                                                  float scale = 1.0f);
    // `length` bytes, read no further. Binary data keep the block and free it
    // with themselves; otherwise it is freed when the parse ends. The data's
    // embedded atlases are stored under `name` (or their own names); then the
    // data is stored as addDragonBonesData does. Null when anything in the
    // file is malformed (nothing is kept).
    virtual DragonBonesData* parseDragonBonesData(std::unique_ptr<char[]> rawData, std::size_t length,
                                                  const std::string& name = "", float scale = 1.0f);
    // Atlas JSON up to its first zero byte: a record from the atlas hook
    // (null, null), filled, handed back with the texture, stored.
    virtual TextureAtlasData* parseTextureAtlasData(const char* rawData, void* textureAtlas,
                                                    const std::string& name = "", float scale = 1.0f);
    // Under `name`, or the data's own name when empty; a different data
    // already under that key is kept and this one is not stored.
    virtual void addDragonBonesData(DragonBonesData* data, const std::string& name = "");
    // With disposeData the data goes back to its pool.
    virtual void removeDragonBonesData(const std::string& name, bool disposeData = true);
    // Appended to the list under `name` (or its own name) unless already there.
    virtual void addTextureAtlasData(TextureAtlasData* data, const std::string& name = "");
    virtual void removeTextureAtlasData(const std::string& name, bool disposeData = true);
    virtual ArmatureData* getArmatureData(const std::string& name, const std::string& dragonBonesName = "");
    // Empties both maps, handing everything back to the pool with disposeData.
    virtual void clear(bool disposeData = true);

    // Builds the armature through the hooks: bones in sorted order with their
    // constraints, slots with their display lists (child armatures built
    // too, except one that would contain itself: its place stays empty), the
    // default actions queued, and the setup pose computed by advanceTime(0).
    // Null when the data or armature is not found.
    virtual Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                                    const std::string& skinName = "", const std::string& textureAtlasName = "");
    // Puts the display at `displayIndex` of the slot (its current index for -1).
    virtual void replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex = -1);
    // The named display of the named armature's skin, put into the slot.
    virtual bool replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                    const std::string& slotName, const std::string& displayName, Slot* slot,
                                    int displayIndex = -1);
    // Each slot not in `exclude` shows the skin's displays; a slot the skin
    // lacks keeps its own, or with isOverride shows nothing.
    virtual bool replaceSkin(Armature* armature, SkinData* skin, bool isOverride = false,
                             const std::vector<std::string>& exclude = std::vector<std::string>());
    // The armature's animations become the data's (added to its own unless isReplaceAll).
    virtual bool replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isReplaceAll = true);
    // The clock of the runtime instance the armatures run on (null without one).
    WorldClock* getClock() const;

    // The entry of that name (null when absent).
    DragonBonesData* getDragonBonesData(const std::string& name) const;
    std::vector<TextureAtlasData*>* getTextureAtlasData(const std::string& name);
    const std::map<std::string, DragonBonesData*>& getAllDragonBonesData() const { return _dragonBonesDataMap; }
    const std::map<std::string, std::vector<TextureAtlasData*>>& getAllTextureAtlasData() const {
        return _textureAtlasDataMap;
    }

protected:
    // Atlas-record hook: with a null record, a new record of the engine's
    // kind; with one, the record completed with the texture.
    virtual TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) = 0;
    virtual Armature* _buildArmature(const BuildArmaturePackage& dataPackage) = 0;
    virtual Slot* _buildSlot(const BuildArmaturePackage& dataPackage, const SlotData* slotData, Armature* armature) = 0;

    // The region of that name in the named atlases (in every atlas when
    // searching automatically).
    TextureData* _getTextureData(const std::string& textureAtlasName, const std::string& textureName) const;
    // Data, armature and skin (the named one, else the default) for a build.
    bool _fillBuildArmaturePackage(BuildArmaturePackage& dataPackage, const std::string& dragonBonesName,
                                   const std::string& armatureName, const std::string& skinName,
                                   const std::string& textureAtlasName) const;

    // The maps use what they list: a record given back while listed goes
    // when it leaves the map (and no armature uses it).
    std::map<std::string, DragonBonesData*> _dragonBonesDataMap;
    std::map<std::string, std::vector<TextureAtlasData*>> _textureAtlasDataMap;
    // The runtime instance whose clock drives the armatures built here.
    DragonBones* _dragonBones = nullptr;
    DataParser* _dataParser = nullptr;

    // A record leaving a map: given back with disposeData, and no longer used by the map.
    static void _letGo(BaseObject* record, bool disposeData);

    void _buildBones(const BuildArmaturePackage& dataPackage, Armature* armature) const;
    void _buildSlots(const BuildArmaturePackage& dataPackage, Armature* armature);
    // The display list entry for one display data.
    std::pair<void*, DisplayType> _getSlotDisplay(const BuildArmaturePackage& dataPackage, DisplayData* displayData,
                                                  Slot* slot);

private:
    void _setDisplays(const BuildArmaturePackage& dataPackage, Slot* slot, const std::vector<DisplayData*>* displays);

    // The armatures being built, outermost first: a child naming one of
    // them would contain itself.
    std::vector<const ArmatureData*> _building;
    // Replace the default actions of the child armature being built.
    const std::vector<ActionData*>* _childActions = nullptr;

    DragonBonesData* _parse(const char* rawData, std::size_t length, std::unique_ptr<char[]> buffer,
                            const std::string& name, float scale);
};

} // namespace dragonBones
