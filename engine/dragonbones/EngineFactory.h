#pragma once

#include "engine/dragonbones/runtime/factory/BaseFactory.h"
#include "engine/middleware/MiddlewareManager.h"

#include <string>

namespace dragonBones {

class Armature;
class EngineArmatureDisplay;
class EngineTextureAtlasData;

// The engine's factory: skeleton and atlas data by name, armatures built with
// the engine's displays, slots and atlas records, and, once a frame through
// the middleware manager, the process-wide runtime's clock advanced and its
// armatures rendered. The first factory made creates the runtime object and
// drives it; later ones share it.
class EngineFactory : public BaseFactory, public engine::middleware::IMiddleware {
public:
    // The shared factory, made on first call.
    static EngineFactory* getFactory();
    static bool isInit();
    // Ends the shared factory and the runtime object together; factories
    // still alive lose the runtime object and do nothing with it, and
    // armatures still alive return straight to the pool. Called during the
    // runtime's update (from an event callback), it waits for its end.
    static void destroyFactory();
    static WorldClock* getClock();

    EngineFactory();
    // Leaves the middleware manager first.
    ~EngineFactory() override;

    // A skeleton file: a path holding ".json" is read as text, any other as
    // bytes (JSON or "DBDT" binary). The data under a non-empty name already
    // loaded is returned as it is. Null for a missing or malformed file.
    DragonBonesData* loadDragonBonesFile(const std::string& filePath, const std::string& name = "", float scale = 1.0f);
    // As above for a path holding ".dbbin"; anything else is the JSON text itself.
    DragonBonesData* parseDragonBonesDataByPath(const std::string& filePath, const std::string& name = "",
                                                float scale = 1.0f);
    // An atlas JSON file without texture; its regions' image paths start at
    // the file's folder. Null for a missing or empty file.
    TextureAtlasData* loadTextureAtlasFile(const std::string& filePath, const std::string& name = "",
                                           float scale = 1.0f);
    // The built armature's display, null when nothing was built.
    EngineArmatureDisplay* buildArmatureDisplay(const std::string& armatureName,
                                                const std::string& dragonBonesName = "",
                                                const std::string& skinName = "",
                                                const std::string& textureAtlasName = "");
    // The runtime's event manager (it receives every sound event).
    EngineArmatureDisplay* getSoundEventManager() const;
    DragonBones* getDragonBones() const { return _dragonBones; }

    void add(Armature* armature);
    void remove(Armature* armature);
    void setTimeScale(float timeScale);
    float getTimeScale() const;

    // The first record under the name whose texture has that script index.
    EngineTextureAtlasData* getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const;
    // Takes that record out of the list (not pooled); an emptied name goes.
    void removeTextureAtlasDataByIndex(const std::string& name, int textureIndex);
    // Every skeleton whose name contains uuid, pooled with disposeData.
    void removeDragonBonesDataByUUID(const std::string& uuid, bool disposeData = true);

    void stopSchedule();

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() override { return 0; }

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) override;
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) override;
    Slot* _buildSlot(const BuildArmaturePackage& dataPackage, const SlotData* slotData, Armature* armature) override;

private:
    DragonBonesData* parseFileBytes(const std::string& fullPath, const std::string& name, float scale);

    std::string _prevPath;
};

} // namespace dragonBones
