/*
 * Runs the single skeleton runtime shared by all factories and builds armatures whose display and
 * slots are the engine's own classes. The first factory creates the runtime with its event manager
 * and registers with the middleware manager, whose update and render calls then advance and draw
 * it; later factories just point to the same runtime. destroyFactory takes it down in a fixed
 * order and waits if the runtime is in the middle of an update. Once the runtime is gone,
 * surviving factories hold a null pointer and their clock calls do nothing.
 */
#include "engine/dragonbones/EngineFactory.h"

#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/foundation/Data.h"
#include "engine/host/FileUtils.h"
#include "engine/middleware/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace dragonBones {

namespace {

EngineFactory* sharedFactory = nullptr;
DragonBones* runtimeObject = nullptr;
// The runtime's event manager, held while the runtime object lives.
EngineArmatureDisplay* eventManager = nullptr;
// Set when destroyFactory is called from inside the runtime's update (an
// event callback): the runtime object goes when the update is over.
bool destroyPending = false;
// Every factory alive: destroyFactory takes the runtime object from them all.
// Never destroyed: a factory may be deleted during static destruction.
std::vector<EngineFactory*>& liveFactories() {
    static auto* const factories = new std::vector<EngineFactory*>();
    return *factories;
}

} // namespace

// Creates on demand, so a call after destroyFactory starts a new factory and, with it, a new
// runtime. Use isInit to ask without creating.
EngineFactory* EngineFactory::getFactory() {
    if (sharedFactory == nullptr) sharedFactory = new EngineFactory();
    return sharedFactory;
}

bool EngineFactory::isInit() { return sharedFactory != nullptr; }

void EngineFactory::destroyFactory() {
    // Deleting the runtime now would pull it from under its own advanceTime call, so the request
    // is just noted and update carries it out.
    if (runtimeObject != nullptr && runtimeObject->isAdvancing()) {
        destroyPending = true;
        return;
    }
    destroyPending = false;
    // Factories not owned by this function outlive the runtime, so their pointers are cleared
    // before it is deleted.
    for (EngineFactory* factory : liveFactories()) factory->_dragonBones = nullptr;
    if (runtimeObject != nullptr) {
        delete runtimeObject;
        runtimeObject = nullptr;
    }
    // The runtime was built with a pointer to the event manager, which is why this reference is
    // dropped only after the runtime is deleted.
    if (eventManager != nullptr) {
        eventManager->release();
        eventManager = nullptr;
    }
    if (sharedFactory != nullptr) {
        EngineFactory* factory = sharedFactory;
        // Cleared before the delete, so nothing reached from the destructor can find the dying
        // factory through the shared pointer.
        sharedFactory = nullptr;
        delete factory;
    }
}

// Null while no runtime exists; the callers below test for that on every use.
WorldClock* EngineFactory::getClock() { return runtimeObject != nullptr ? runtimeObject->getClock() : nullptr; }

EngineFactory::EngineFactory() {
    if (runtimeObject == nullptr) {
        eventManager = EngineArmatureDisplay::create();
        // create returns an autoreleased display, and this retain is what keeps it alive until
        // destroyFactory releases it.
        eventManager->retain();
        runtimeObject = new DragonBones(eventManager);
        engine::middleware::MiddlewareManager::getInstance()->addMiddleware(this);
    }
    _dragonBones = runtimeObject;
    liveFactories().push_back(this);
}

// Unregisters first, so that neither the manager nor liveFactories keeps a pointer to a deleted
// factory. When destroyFactory is the caller, _dragonBones is already null by the time clear runs.
EngineFactory::~EngineFactory() {
    stopSchedule();
    auto& live = liveFactories();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (sharedFactory == this) sharedFactory = nullptr;
    clear(false);
}

DragonBonesData* EngineFactory::parseFileBytes(const std::string& fullPath, const std::string& name, float scale) {
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.getSize() <= 0) return nullptr;
    const auto size = static_cast<std::size_t>(data.getSize());
    // The parser takes ownership of a char array, while the file data belongs to a local object
    // that ends with this function; hence the copy.
    std::unique_ptr<char[]> bytes(new char[size]);
    std::memcpy(bytes.get(), data.getBytes(), size);
    return parseDragonBonesData(std::move(bytes), size, name, scale);
}

DragonBonesData* EngineFactory::loadDragonBonesFile(const std::string& filePath, const std::string& name, float scale) {
    // A name already loaded wins over the arguments: asking for "hero" again with another path or
    // scale returns the first data unchanged. An empty name skips this lookup.
    if (!name.empty()) {
        if (DragonBonesData* loaded = getDragonBonesData(name)) return loaded;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filePath);
    if (!files->isFileExist(filePath)) return nullptr;
    // Text and binary data take different parsers; a resolved path without ".json" in it is read
    // as binary.
    if (fullPath.find(".json") != std::string::npos) {
        const std::string text = files->getStringFromFile(filePath);
        if (text.empty()) return nullptr;
        return parseDragonBonesData(text.c_str(), name, scale);
    }
    return parseFileBytes(fullPath, name, scale);
}

DragonBonesData* EngineFactory::parseDragonBonesDataByPath(const std::string& filePath, const std::string& name,
                                                           float scale) {
    if (!name.empty()) {
        if (DragonBonesData* loaded = getDragonBonesData(name)) return loaded;
    }
    // The argument has two meanings: with ".dbbin" in it, it is the path of a binary file;
    // otherwise it is the JSON text itself and goes straight to the parser.
    if (filePath.find(".dbbin") != std::string::npos) {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        const std::string fullPath = files->fullPathForFilename(filePath);
        if (!files->isFileExist(filePath)) return nullptr;
        return parseFileBytes(fullPath, name, scale);
    }
    return parseDragonBonesData(filePath.c_str(), name, scale);
}

TextureAtlasData* EngineFactory::loadTextureAtlasFile(const std::string& filePath, const std::string& name,
                                                      float scale) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Stored before parsing because _buildTextureAtlasData, called during the parse, takes the
    // image's folder from it.
    _prevPath = files->fullPathForFilename(filePath);
    const std::string text = files->getStringFromFile(filePath);
    if (text.empty()) return nullptr;
    return parseTextureAtlasData(text.c_str(), nullptr, name, scale);
}

EngineArmatureDisplay* EngineFactory::buildArmatureDisplay(const std::string& armatureName,
                                                           const std::string& dragonBonesName,
                                                           const std::string& skinName,
                                                           const std::string& textureAtlasName) {
    Armature* armature = buildArmature(armatureName, dragonBonesName, skinName, textureAtlasName);
    if (armature == nullptr) return nullptr;
    // The cast relies on _buildArmature, which gives its armatures an EngineArmatureDisplay as
    // display. The caller receives no reference of its own: the armature's hold keeps the display
    // alive until dbClear.
    return static_cast<EngineArmatureDisplay*>(armature->getDisplay());
}

EngineArmatureDisplay* EngineFactory::getSoundEventManager() const {
    if (_dragonBones == nullptr) return nullptr;
    return dynamic_cast<EngineArmatureDisplay*>(_dragonBones->getEventManager());
}

void EngineFactory::add(Armature* armature) {
    if (WorldClock* clock = getClock()) clock->add(armature);
}

void EngineFactory::remove(Armature* armature) {
    if (WorldClock* clock = getClock()) clock->remove(armature);
}

// Acts on the shared clock, so it changes the speed of every armature on it, whichever factory
// built them. Without a runtime the value is dropped.
void EngineFactory::setTimeScale(float timeScale) {
    if (WorldClock* clock = getClock()) clock->timeScale = timeScale;
}

float EngineFactory::getTimeScale() const {
    WorldClock* clock = getClock();
    return clock != nullptr ? clock->timeScale : 1.0f;
}

EngineTextureAtlasData* EngineFactory::getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const {
    const auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) return nullptr;
    // An atlas without a texture yet is passed over, and the first one with the wanted index is
    // returned.
    for (TextureAtlasData* record : it->second) {
        auto* atlas = static_cast<EngineTextureAtlasData*>(record);
        if (atlas->getRenderTexture() != nullptr && atlas->getRenderTexture()->getRealTextureIndex() == textureIndex) {
            return atlas;
        }
    }
    return nullptr;
}

void EngineFactory::removeTextureAtlasDataByIndex(const std::string& name, int textureIndex) {
    const auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) return;
    std::vector<TextureAtlasData*>& list = it->second;
    for (auto record = list.begin(); record != list.end(); ++record) {
        auto* atlas = static_cast<EngineTextureAtlasData*>(*record);
        if (atlas->getRenderTexture() != nullptr && atlas->getRenderTexture()->getRealTextureIndex() == textureIndex) {
            // Taken off the list before the atlas is let go, so the list does not point to a
            // returned object. Erasing invalidates the iterator, hence the break: one atlas goes
            // per call.
            list.erase(record);
            _letGo(atlas, false);
            break;
        }
    }
    // An empty list is not kept under its name; the local reference to it is dead after this line.
    if (list.empty()) _textureAtlasDataMap.erase(it);
}

void EngineFactory::removeDragonBonesDataByUUID(const std::string& uuid, bool disposeData) {
    std::vector<std::string> names;
    for (const auto& entry : _dragonBonesDataMap) {
        // The uuid may stand anywhere in the name. Matches are collected first because removing
        // data changes the map, which would break a loop still running over it.
        if (entry.first.find(uuid) != std::string::npos) names.push_back(entry.first);
    }
    // The runtime's removal gives the data back only once no armature uses it.
    for (const std::string& name : names) removeDragonBonesData(name, disposeData);
}

void EngineFactory::stopSchedule() {
    // peekInstance may give null and is used so that a factory deleted late, after the manager,
    // does not need one to exist.
    if (auto* manager = engine::middleware::MiddlewareManager::peekInstance()) manager->removeMiddleware(this);
}

void EngineFactory::update(float dt) {
    // A factory whose pointer was cleared, or that belongs to an earlier runtime, must not drive
    // the current one.
    if (runtimeObject == nullptr || _dragonBones != runtimeObject) return;
    runtimeObject->advanceTime(dt);
    // An event callback may have asked for destruction during the advance. This must stay the last
    // statement: destroyFactory can delete this very factory. A nested update sees the runtime
    // still advancing and leaves the job to the outer one.
    if (destroyPending && !runtimeObject->isAdvancing()) destroyFactory();
}

void EngineFactory::render(float) {
    if (runtimeObject != nullptr && _dragonBones == runtimeObject) runtimeObject->render();
}

TextureAtlasData* EngineFactory::_buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) {
    // The parse calls this twice: first with null to get a blank record to fill, then with the
    // filled record to finish it.
    if (textureAtlasData == nullptr) return BaseObject::borrowObject<EngineTextureAtlasData>();
    const std::size_t slash = _prevPath.rfind('/');
    if (slash != std::string::npos) {
        // Makes the image path relative to the atlas file's folder: "res/hero/tex.json" and
        // "tex.png" give "res/hero/tex.png".
        textureAtlasData->imagePath = _prevPath.substr(0, slash + 1) + textureAtlasData->imagePath;
    }
    if (textureAtlas != nullptr) {
        // The untyped pointer is cast without a check, so callers must pass a middleware
        // Texture2D.
        static_cast<EngineTextureAtlasData*>(textureAtlasData)
            ->setRenderTexture(static_cast<engine::middleware::Texture2D*>(textureAtlas));
    }
    return textureAtlasData;
}

Armature* EngineFactory::_buildArmature(const BuildArmaturePackage& dataPackage) {
    auto* armature = BaseObject::borrowObject<Armature>();
    EngineArmatureDisplay* display = EngineArmatureDisplay::create();
    // The new display is merely autoreleased; this hold ties its life to the armature and is given
    // back in dbClear.
    display->holdForArmature();
    // One object fills both roles, as the proxy the runtime calls and as the display that
    // buildArmatureDisplay later reads back.
    armature->init(dataPackage.armature, display, display, _dragonBones);
    return armature;
}

Slot* EngineFactory::_buildSlot(const BuildArmaturePackage&, const SlotData* slotData, Armature* armature) {
    auto* slot = BaseObject::borrowObject<EngineSlot>();
    // The slot is passed as its own raw display and mesh display, so no separate display object
    // has to be created or freed.
    slot->init(slotData, armature, slot, slot);
    return slot;
}

} // namespace dragonBones
