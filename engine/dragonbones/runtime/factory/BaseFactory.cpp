#include "engine/dragonbones/runtime/factory/BaseFactory.h"

#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace dragonBones {

BaseFactory::BaseFactory(DataParser* dataParser)
    : _dataParser(dataParser != nullptr ? dataParser : ObjectDataParser::getInstance()) {}

BaseFactory::~BaseFactory() { clear(false); }

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, const std::string& name, float scale) {
    const std::size_t length = rawData != nullptr ? std::strlen(rawData) : 0;
    return _parse(rawData, length, nullptr, name, scale);
}

DragonBonesData* BaseFactory::parseDragonBonesData(std::unique_ptr<char[]> rawData, std::size_t length,
                                                   const std::string& name, float scale) {
    const char* bytes = rawData.get();
    return _parse(bytes, length, std::move(rawData), name, scale);
}

DragonBonesData* BaseFactory::_parse(const char* rawData, std::size_t length, std::unique_ptr<char[]> buffer,
                                     const std::string& name, float scale) {
    DataParser* parser = _dataParser;
    if (BinaryDataParser::isBinary(rawData, length)) parser = BinaryDataParser::getInstance();
    DragonBonesData* data = buffer != nullptr ? parser->parseDragonBonesData(std::move(buffer), length, scale)
                                              : parser->parseDragonBonesData(rawData, length, scale);
    if (data == nullptr) return nullptr;

    // Embedded atlases: all or none.
    std::vector<TextureAtlasData*> atlases;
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
    for (TextureAtlasData* atlas : atlases) addTextureAtlasData(atlas, name);
    addDragonBonesData(data, name);
    return data;
}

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
    const std::string& key = name.empty() ? data->name : name;
    const auto it = _dragonBonesDataMap.find(key);
    if (it != _dragonBonesDataMap.end()) {
        if (it->second != data) engine::log("DragonBones: data named \"%s\" is already added", key.c_str());
        return;
    }
    _dragonBonesDataMap[key] = data;
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData) {
    const auto it = _dragonBonesDataMap.find(name);
    if (it == _dragonBonesDataMap.end()) return;
    DragonBonesData* data = it->second;
    _dragonBonesDataMap.erase(it);
    if (disposeData && data != nullptr) data->returnToPool();
}

void BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name) {
    if (data == nullptr) return;
    auto& list = _textureAtlasDataMap[name.empty() ? data->name : name];
    if (std::find(list.begin(), list.end(), data) == list.end()) list.push_back(data);
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData) {
    const auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) return;
    std::vector<TextureAtlasData*> list;
    list.swap(it->second);
    _textureAtlasDataMap.erase(it);
    if (disposeData) {
        for (TextureAtlasData* atlas : list) atlas->returnToPool();
    }
}

ArmatureData* BaseFactory::getArmatureData(const std::string& name, const std::string& dragonBonesName) {
    BuildArmaturePackage dataPackage;
    return _fillBuildArmaturePackage(dataPackage, dragonBonesName, name, "", "") ? dataPackage.armature : nullptr;
}

void BaseFactory::clear(bool disposeData) {
    std::map<std::string, DragonBonesData*> data;
    std::map<std::string, std::vector<TextureAtlasData*>> atlases;
    data.swap(_dragonBonesDataMap);
    atlases.swap(_textureAtlasDataMap);
    if (!disposeData) return;
    for (const auto& entry : data) {
        if (entry.second != nullptr) entry.second->returnToPool();
    }
    for (const auto& entry : atlases) {
        for (TextureAtlasData* atlas : entry.second) atlas->returnToPool();
    }
}

DragonBonesData* BaseFactory::getDragonBonesData(const std::string& name) const {
    const auto it = _dragonBonesDataMap.find(name);
    return it != _dragonBonesDataMap.end() ? it->second : nullptr;
}

std::vector<TextureAtlasData*>* BaseFactory::getTextureAtlasData(const std::string& name) {
    const auto it = _textureAtlasDataMap.find(name);
    return it != _textureAtlasDataMap.end() ? &it->second : nullptr;
}

TextureData* BaseFactory::_getTextureData(const std::string& textureAtlasName, const std::string& textureName) const {
    const auto named = _textureAtlasDataMap.find(textureAtlasName);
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
    if (armature == nullptr && (dragonBonesName.empty() || autoSearch)) {
        for (const auto& entry : _dragonBonesDataMap) {
            armature = entry.second != nullptr ? entry.second->getArmature(armatureName) : nullptr;
            if (armature != nullptr) {
                dataName = entry.first;
                data = entry.second;
                break;
            }
        }
    }
    if (armature == nullptr) return false;
    dataPackage.dataName = dataName;
    dataPackage.textureAtlasName = textureAtlasName.empty() ? dataName : textureAtlasName;
    dataPackage.data = data;
    dataPackage.armature = armature;
    SkinData* skin = skinName.empty() ? nullptr : armature->getSkin(skinName);
    dataPackage.skin = skin != nullptr ? skin : armature->defaultSkin;
    return true;
}

} // namespace dragonBones
