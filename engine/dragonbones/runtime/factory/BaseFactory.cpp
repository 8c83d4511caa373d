/*
 * Parses skeleton and atlas data, keeps it by name, and builds armatures from it. A build first
 * resolves names into a package of data, armature, skin and atlas name, then creates bones,
 * constraints and slots, and fills each slot's display list; a display that is itself an armature
 * leads back into buildArmature. Each registration counts as one use of its record, so data can be
 * removed here while armatures still read it. The build stack and the pending child actions are
 * members shared across that recursion.
 */
#include "engine/dragonbones/runtime/factory/BaseFactory.h"

#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Constraint.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"
#include "engine/dragonbones/runtime/model/UserData.h"
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace dragonBones {

namespace {

// A display keeps the region found for it: its data keeps the region's atlas.
void keepAtlas(DisplayData* display, TextureData* texture) {
    // A display whose root is not skeleton data, or that has no root, is skipped. The texture may
    // be null here, when the search found no region.
    if (auto* data = dynamic_cast<DragonBonesData*>(display->_getRoot())) data->_useAtlasOf(texture);
}

} // namespace

// The parser is borrowed and not deleted here; null selects the shared object parser.
BaseFactory::BaseFactory(DataParser* dataParser)
    : _dataParser(dataParser != nullptr ? dataParser : ObjectDataParser::getInstance()) {}

// Only drops the factory's uses: a record goes back to its pool here only if its return was
// already asked for and this was the last use.
BaseFactory::~BaseFactory() { clear(false); }

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, const std::string& name, float scale) {
    // The length ends at the first zero byte, so data that may contain zeros belongs in the
    // overload that takes a length.
    const std::size_t length = rawData != nullptr ? std::strlen(rawData) : 0;
    return _parse(rawData, length, nullptr, name, scale);
}

DragonBonesData* BaseFactory::parseDragonBonesData(std::unique_ptr<char[]> rawData, std::size_t length,
                                                   const std::string& name, float scale) {
    // Read before the move, which leaves rawData empty.
    const char* bytes = rawData.get();
    return _parse(bytes, length, std::move(rawData), name, scale);
}

DragonBonesData* BaseFactory::_parse(const char* rawData, std::size_t length, std::unique_ptr<char[]> buffer,
                                     const std::string& name, float scale) {
    DataParser* parser = _dataParser;
    // The content decides: binary data goes to the binary parser whatever parser the factory was
    // given.
    if (BinaryDataParser::isBinary(rawData, length)) parser = BinaryDataParser::getInstance();
    DragonBonesData* data = buffer != nullptr ? parser->parseDragonBonesData(std::move(buffer), length, scale)
                                              : parser->parseDragonBonesData(rawData, length, scale);
    if (data == nullptr) return nullptr;

    // Embedded atlases: all or none.
    std::vector<TextureAtlasData*> atlases;
    // Null input asks the parser for the next embedded atlas. False with an empty error means
    // there are no more; false with an error discards the data and the atlases read so far. With
    // two embedded atlases the third record borrowed goes straight back, and the loop ends with
    // two.
    while (TextureAtlasData* atlas = _buildTextureAtlasData(nullptr, nullptr)) {
        if (parser->parseTextureAtlasData(nullptr, 0, *atlas, scale)) {
            atlases.push_back(atlas);
            continue;
        }
        atlas->returnToPool();
        if (!parser->getLastError().empty()) {
            for (TextureAtlasData* parsed : atlases) parsed->returnToPool();
            data->returnToPool();
            return nullptr;
        }
        break;
    }
    // Nothing is registered until everything has parsed, so a failure leaves both maps as they
    // were.
    for (TextureAtlasData* atlas : atlases) addTextureAtlasData(atlas, name);
    addDragonBonesData(data, name);
    return data;
}

// Uses the factory's own parser, without the binary check made for skeleton data. The record is
// built empty, filled from the text, and only then given the caller's texture, so a parse failure
// returns it before any texture is involved.
TextureAtlasData* BaseFactory::parseTextureAtlasData(const char* rawData, void* textureAtlas, const std::string& name,
                                                     float scale) {
    TextureAtlasData* atlas = _buildTextureAtlasData(nullptr, nullptr);
    if (atlas == nullptr) return nullptr;
    const std::size_t length = rawData != nullptr ? std::strlen(rawData) : 0;
    if (rawData == nullptr || !_dataParser->parseTextureAtlasData(rawData, length, *atlas, scale)) {
        atlas->returnToPool();
        return nullptr;
    }
    _buildTextureAtlasData(atlas, textureAtlas);
    addTextureAtlasData(atlas, name);
    return atlas;
}

void BaseFactory::addDragonBonesData(DragonBonesData* data, const std::string& name) {
    if (data == nullptr) return;
    // An empty name falls back to the name stored in the data.
    const std::string& key = name.empty() ? data->name : name;
    const auto it = _dragonBonesDataMap.find(key);
    if (it != _dragonBonesDataMap.end()) {
        // The first data under a name stays. Adding the same data again is silent and adds no use;
        // different data is logged and not registered.
        if (it->second != data) engine::log("DragonBones: data named \"%s\" is already added", key.c_str());
        return;
    }
    _dragonBonesDataMap[key] = data;
    // One use per map entry, given up in _letGo; data registered under two names holds two.
    data->_retainUse();
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData) {
    const auto it = _dragonBonesDataMap.find(name);
    if (it == _dragonBonesDataMap.end()) return;
    DragonBonesData* data = it->second;
    _dragonBonesDataMap.erase(it);
    _letGo(data, disposeData);
}

void BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name) {
    if (data == nullptr) return;
    // One name can hold several atlases, searched in the order they were added. A repeated atlas
    // is ignored, so its use is counted once per name.
    auto& list = _textureAtlasDataMap[name.empty() ? data->name : name];
    if (std::find(list.begin(), list.end(), data) != list.end()) return;
    list.push_back(data);
    data->_retainUse();
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData) {
    const auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) return;
    // The list is taken out and the entry erased before any atlas is let go, so whatever a return
    // sets off no longer finds them here.
    std::vector<TextureAtlasData*> list;
    list.swap(it->second);
    _textureAtlasDataMap.erase(it);
    for (TextureAtlasData* atlas : list) _letGo(atlas, disposeData);
}

ArmatureData* BaseFactory::getArmatureData(const std::string& name, const std::string& dragonBonesName) {
    BuildArmaturePackage dataPackage;
    // An empty data name searches all registered data. The empty skin and atlas names have no
    // effect on which armature is found.
    return _fillBuildArmaturePackage(dataPackage, dragonBonesName, name, "", "") ? dataPackage.armature : nullptr;
}

void BaseFactory::clear(bool disposeData) {
    std::map<std::string, DragonBonesData*> data;
    std::map<std::string, std::vector<TextureAtlasData*>> atlases;
    // The maps are emptied before the first record is let go, so callbacks running during the
    // returns see a factory without data.
    data.swap(_dragonBonesDataMap);
    atlases.swap(_textureAtlasDataMap);
    for (const auto& entry : data) _letGo(entry.second, disposeData);
    for (const auto& entry : atlases) {
        for (TextureAtlasData* atlas : entry.second) _letGo(atlas, disposeData);
    }
}

void BaseFactory::_letGo(BaseObject* record, bool disposeData) {
    if (record == nullptr) return;
    // Asked first: the return waits while this list and armatures use it.
    if (disposeData) record->returnToPool();
    // With the factory and one armature using the record, this lowers the count from 2 to 1 and a
    // requested return waits for the armature; as the last use it carries the return out.
    record->_releaseUse();
}

DragonBonesData* BaseFactory::getDragonBonesData(const std::string& name) const {
    const auto it = _dragonBonesDataMap.find(name);
    return it != _dragonBonesDataMap.end() ? it->second : nullptr;
}

std::vector<TextureAtlasData*>* BaseFactory::getTextureAtlasData(const std::string& name) {
    const auto it = _textureAtlasDataMap.find(name);
    // Points into the map, so it is valid only until that name is removed or the factory is
    // cleared.
    return it != _textureAtlasDataMap.end() ? &it->second : nullptr;
}

TextureData* BaseFactory::_getTextureData(const std::string& textureAtlasName, const std::string& textureName) const {
    const auto named = _textureAtlasDataMap.find(textureAtlasName);
    // The named atlases take precedence. With autoSearch on, every atlas is then tried in order of
    // name and the first region with that name wins, so equal region names in different atlases
    // depend on this order.
    if (named != _textureAtlasDataMap.end()) {
        for (const TextureAtlasData* atlas : named->second) {
            if (TextureData* texture = atlas->getTexture(textureName)) return texture;
        }
    }
    if (!autoSearch) return nullptr;
    for (const auto& entry : _textureAtlasDataMap) {
        for (const TextureAtlasData* atlas : entry.second) {
            if (TextureData* texture = atlas->getTexture(textureName)) return texture;
        }
    }
    return nullptr;
}

bool BaseFactory::_fillBuildArmaturePackage(BuildArmaturePackage& dataPackage, const std::string& dragonBonesName,
                                            const std::string& armatureName, const std::string& skinName,
                                            const std::string& textureAtlasName) const {
    std::string dataName = dragonBonesName;
    DragonBonesData* data = dragonBonesName.empty() ? nullptr : getDragonBonesData(dragonBonesName);
    ArmatureData* armature = data != nullptr ? data->getArmature(armatureName) : nullptr;
    // A name that was given but lacks the armature is searched past only when autoSearch is on; an
    // empty name always searches. The first match in order of name wins.
    if (armature == nullptr && (dragonBonesName.empty() || autoSearch)) {
        for (const auto& entry : _dragonBonesDataMap) {
            armature = entry.second != nullptr ? entry.second->getArmature(armatureName) : nullptr;
            if (armature != nullptr) {
                // The name follows the data actually used: if "a" was asked for but the armature
                // was found in "b", child armatures and, without an explicit atlas name, textures
                // are looked up under "b".
                dataName = entry.first;
                data = entry.second;
                break;
            }
        }
    }
    // The package is left untouched on failure.
    if (armature == nullptr) return false;
    dataPackage.dataName = dataName;
    dataPackage.textureAtlasName = textureAtlasName.empty() ? dataName : textureAtlasName;
    dataPackage.data = data;
    dataPackage.armature = armature;
    SkinData* skin = skinName.empty() ? nullptr : armature->getSkin(skinName);
    // An unknown skin name quietly gives the default skin, which may itself be null, so users of
    // the package check for that.
    dataPackage.skin = skin != nullptr ? skin : armature->defaultSkin;
    return true;
}

namespace {

// Queues the play actions of a list on the armature.
void queuePlayActions(Armature* armature, const std::vector<ActionData*>& actions) {
    for (ActionData* action : actions) {
        if (action == nullptr || action->type != ActionType::Play) continue;
        // A fresh event for each action, since the armature gets its own instance while the action
        // record stays shared.
        auto* queued = BaseObject::borrowObject<EventObject>();
        EventObject::actionDataToInstance(action, queued, armature);
        // A play action would otherwise carry the frame event type that actionDataToInstance just
        // gave it.
        queued->type.clear();
        armature->_bufferAction(queued, true);
    }
}

// The child armatures built for a display list the slot refused.
void disposeUnlisted(const std::vector<Slot::DisplayPair>& list, const Slot* slot) {
    const auto& kept = slot->getDisplayList();
    for (const Slot::DisplayPair& pair : list) {
        if (pair.second != DisplayType::Armature || pair.first == nullptr) continue;
        // Compares with what the slot really holds, so a child armature that did make it into the
        // slot's list is not disposed under it.
        if (std::find(kept.begin(), kept.end(), pair) == kept.end()) static_cast<Armature*>(pair.first)->dispose();
    }
}

} // namespace

Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName, const std::string& textureAtlasName) {
    // Works as a hidden argument from _getSlotDisplay. It is taken and cleared before anything can
    // return, so neither a failed build nor the child armatures built further down pick up these
    // actions.
    const std::vector<ActionData*>* childActions = _childActions;
    _childActions = nullptr;
    BuildArmaturePackage dataPackage;
    if (!_fillBuildArmaturePackage(dataPackage, dragonBonesName, armatureName, skinName, textureAtlasName)) {
        engine::log("DragonBones: no armature \"%s\" in data \"%s\"", armatureName.c_str(), dragonBonesName.c_str());
        return nullptr;
    }
    // A display that names its own armature or an ancestor would recurse without end.
    if (std::find(_building.begin(), _building.end(), dataPackage.armature) != _building.end()) {
        engine::log("DragonBones: armature \"%s\" contains itself; its display is left empty", armatureName.c_str());
        return nullptr;
    }
    // Each level of child armatures is a level of recursion, here and in
    // every later walk through them.
    if (_building.size() > std::size_t(Slot::kMaxChildArmatureDepth)) {
        engine::log("DragonBones: armature \"%s\" nests child armatures deeper than %d; its display is left empty",
                    armatureName.c_str(), Slot::kMaxChildArmatureDepth);
        return nullptr;
    }
    Armature* armature = _buildArmature(dataPackage);
    if (armature == nullptr) return nullptr;
    // Child armatures are built inside _buildSlots, so the entry must stay until that ends. While
    // B is built inside A the stack is A, B, and a display in B that names A is refused.
    _building.push_back(dataPackage.armature);
    _buildBones(dataPackage, armature);
    _buildSlots(dataPackage, armature);
    _building.pop_back();
    // A display's own actions replace the child armature's default actions; the two lists are not
    // merged, and an empty list leaves the defaults in force.
    queuePlayActions(armature, childActions != nullptr && !childActions->empty()
                                   ? *childActions
                                   : dataPackage.armature->defaultActions);
    armature->invalidUpdate("", true);
    // A step of zero seconds updates the armature before the caller sees it without using up
    // playing time. Child armatures have already had the same step in their own build.
    armature->advanceTime(0.0f);
    return armature;
}

void BaseFactory::_buildBones(const BuildArmaturePackage& dataPackage, Armature* armature) const {
    // Bones go in following sortedBones, and constraints only afterwards, so a constraint is
    // initialised against an armature that already has all its bones.
    for (const BoneData* boneData : dataPackage.armature->sortedBones) {
        auto* bone = BaseObject::borrowObject<Bone>();
        bone->init(boneData, armature);
        armature->_addBone(bone);
    }
    for (const ConstraintData* constraintData : dataPackage.armature->sortedConstraints) {
        // Tested before borrowing, so an unsupported kind takes no object from a pool.
        if (constraintData->getConstraintType() != ConstraintType::IK) continue;
        auto* constraint = BaseObject::borrowObject<IKConstraint>();
        constraint->init(constraintData, armature);
        armature->_addConstraint(constraint);
    }
}

void BaseFactory::_setDisplays(const BuildArmaturePackage& dataPackage, Slot* slot,
                               const std::vector<DisplayData*>* displays) {
    std::vector<Slot::DisplayPair> list;
    if (displays != nullptr) {
        // Null entries are kept as well, so each position in the list matches the same position in
        // the display data.
        for (DisplayData* displayData : *displays) list.push_back(_getSlotDisplay(dataPackage, displayData, slot));
    }
    slot->setRawDisplayDatas(displays);
    // A false result does not tell which child armatures were taken, so the slot's own list
    // decides what is disposed.
    if (!slot->setDisplayList(list)) disposeUnlisted(list, slot);
}

void BaseFactory::_buildSlots(const BuildArmaturePackage& dataPackage, Armature* armature) {
    SkinData* skin = dataPackage.skin;
    SkinData* defaultSkin = dataPackage.armature->defaultSkin;
    for (const SlotData* slotData : dataPackage.armature->sortedSlots) {
        std::vector<DisplayData*>* displays = skin != nullptr ? skin->getDisplays(slotData->name) : nullptr;
        // The fallback works per slot: one that the chosen skin does not list shows the default
        // skin's displays, while the other slots keep the chosen skin. With no default skin
        // either, the slot gets an empty list.
        if (displays == nullptr && defaultSkin != nullptr && defaultSkin != skin) {
            displays = defaultSkin->getDisplays(slotData->name);
        }
        Slot* slot = _buildSlot(dataPackage, slotData, armature);
        if (slot == nullptr) continue;
        armature->_addSlot(slot);
        _setDisplays(dataPackage, slot, displays);
        // Set last, when the list it indexes is in place.
        slot->setDisplayIndex(slotData->displayIndex);
    }
}

std::pair<void*, DisplayType> BaseFactory::_getSlotDisplay(const BuildArmaturePackage& dataPackage,
                                                           DisplayData* displayData, Slot* slot) {
    // Keeps an empty position in the list, so later display indices do not shift.
    if (displayData == nullptr) return {nullptr, DisplayType::Image};
    switch (displayData->type) {
        case DisplayType::Image: {
            auto* image = static_cast<ImageDisplayData*>(displayData);
            // The region is stored in the shared data, so later builds reuse it whatever atlas
            // name they ask for. A region that was not found stays null and is searched for again
            // next time.
            if (image->texture == nullptr) {
                image->texture = _getTextureData(dataPackage.textureAtlasName, image->path);
                keepAtlas(image, image->texture);
            }
            // All image entries of a slot share its one raw display; the display data at the
            // current index tells them apart.
            return {slot->_rawDisplay, DisplayType::Image};
        }
        case DisplayType::Mesh: {
            auto* mesh = static_cast<MeshDisplayData*>(displayData);
            if (mesh->texture == nullptr) {
                mesh->texture = _getTextureData(dataPackage.textureAtlasName, mesh->path);
                keepAtlas(mesh, mesh->texture);
            }
            // Meshes use the slot's separate mesh display, again one object for all mesh entries.
            return {slot->_meshDisplay, DisplayType::Mesh};
        }
        case DisplayType::Armature: {
            auto* armatureDisplay = static_cast<ArmatureDisplayData*>(displayData);
            _childActions = &armatureDisplay->actions;
            // The child is looked up under the parent's data name and uses the parent's atlas
            // name; the empty skin name selects its default skin. It is null for an unknown,
            // recursive or too deeply nested armature, and the entry then stays empty.
            Armature* child =
                buildArmature(armatureDisplay->path, dataPackage.dataName, "", dataPackage.textureAtlasName);
            _childActions = nullptr;
            if (child != nullptr) child->inheritAnimation = armatureDisplay->inheritAnimation;
            return {child, DisplayType::Armature};
        }
        default: return {nullptr, displayData->type};
    }
}

void BaseFactory::replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex) {
    if (slot == nullptr || slot->getArmature() == nullptr) return;
    // A negative index means the display now shown: -1 replaces entry 2 while 2 is shown, and
    // entry 0 while nothing is shown.
    if (displayIndex < 0) displayIndex = slot->getDisplayIndex() >= 0 ? slot->getDisplayIndex() : 0;
    BuildArmaturePackage dataPackage;
    const ArmatureData* armatureData = slot->getArmature()->getArmatureData();
    if (armatureData != nullptr) {
        const DragonBonesData* data = armatureData->parent;
        for (const auto& entry : _dragonBonesDataMap) {
            // Armature data knows its parent but not the name it was registered under, so the map
            // is searched by pointer. If it is not registered the name stays empty: a child
            // armature is then sought in all data, and textures depend on autoSearch.
            if (entry.second == data) dataPackage.dataName = entry.first;
        }
        dataPackage.textureAtlasName = dataPackage.dataName;
    }
    slot->replaceDisplayData(displayData, displayIndex);
    std::vector<Slot::DisplayPair> list = slot->getDisplayList();
    // Index 4 on a list of two grows it to five entries; positions 2 and 3 are empty image
    // displays.
    if (list.size() <= std::size_t(displayIndex)) list.resize(std::size_t(displayIndex) + 1);
    list[std::size_t(displayIndex)] = _getSlotDisplay(dataPackage, displayData, slot);
    if (!slot->setDisplayList(list)) disposeUnlisted(list, slot);
}

bool BaseFactory::replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                     const std::string& slotName, const std::string& displayName, Slot* slot,
                                     int displayIndex) {
    if (slot == nullptr) return false;
    BuildArmaturePackage dataPackage;
    // With no skin name given, the display comes from the default skin of the named armature,
    // which may be missing.
    if (!_fillBuildArmaturePackage(dataPackage, dragonBonesName, armatureName, "", "") || dataPackage.skin == nullptr) {
        return false;
    }
    DisplayData* displayData = dataPackage.skin->getDisplay(slotName, displayName);
    if (displayData == nullptr) return false;
    replaceDisplay(slot, displayData, displayIndex);
    return true;
}

bool BaseFactory::replaceSkin(Armature* armature, SkinData* skin, bool isOverride,
                              const std::vector<std::string>& exclude) {
    if (armature == nullptr || skin == nullptr) return false;
    // The slots are about to receive pointers into the skin's display lists, so the armature is
    // told of the skin before any slot takes one.
    armature->_useData(skin);
    BuildArmaturePackage dataPackage;
    const ArmatureData* armatureData = armature->getArmatureData();
    if (armatureData != nullptr) {
        for (const auto& entry : _dragonBonesDataMap) {
            if (entry.second == armatureData->parent) dataPackage.dataName = entry.first;
        }
        dataPackage.textureAtlasName = dataPackage.dataName;
    }
    for (Slot* slot : armature->getSlots()) {
        if (std::find(exclude.begin(), exclude.end(), slot->getName()) != exclude.end()) continue;
        std::vector<DisplayData*>* displays = skin->getDisplays(slot->getName());
        // Without override, a slot the skin does not mention keeps its displays; with override it
        // is given an empty list.
        if (displays == nullptr && !isOverride) continue;
        // Read before the list is exchanged and set again afterwards, so the slot goes on showing
        // the same position.
        const int index = slot->getDisplayIndex();
        _setDisplays(dataPackage, slot, displays);
        slot->setDisplayIndex(index);
    }
    return true;
}

bool BaseFactory::replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isReplaceAll) {
    if (armature == nullptr || armatureData == nullptr || armature->getAnimation() == nullptr) return false;
    Animation* animation = armature->getAnimation();
    std::map<std::string, AnimationData*> animations;
    // The current animations are copied before reset. Names in both sets take the new data: walk
    // and run combined with a new run and jump give walk, the new run and jump, while replacing
    // all gives only run and jump.
    if (!isReplaceAll) animations = animation->getAnimations();
    for (const auto& entry : armatureData->animations) animations[entry.first] = entry.second;
    animation->reset();
    animation->setAnimations(animations);
    return true;
}

// Null for a factory without a runtime instance.
WorldClock* BaseFactory::getClock() const { return _dragonBones != nullptr ? _dragonBones->getClock() : nullptr; }

} // namespace dragonBones
