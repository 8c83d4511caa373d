/*
 * Maps region names to regions and keeps replaced regions alive while the atlas is in use. A
 * region taken out by addTexture is either pooled at once or parked in _replaced, which _onClear
 * empties along with the map.
 */
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"

namespace dragonBones {

void TextureAtlasData::addTexture(TextureData* value) {
    if (value == nullptr || value->_getOwner() != nullptr) return;
    // A reference into the map: a new name gets a null entry here, which the assignment below
    // fills.
    TextureData*& entry = textures[value->name];
    if (entry != nullptr) {
        // Slots may show the region it replaces: that one stays with the
        // atlas while armatures use it.
        if (_isInUse()) {
            _replaced.push_back(entry);
        } else {
            entry->_setOwner(nullptr);
            entry->returnToPool();
        }
    }
    entry = value;
    value->parent = this;
    value->_setOwner(this);
}

TextureData* TextureAtlasData::getTexture(const std::string& textureName) const {
    const auto it = textures.find(textureName);
    return it != textures.end() ? it->second : nullptr;
}

void TextureAtlasData::copyFrom(const TextureAtlasData& value) {
    autoSearch = value.autoSearch;
    format = value.format;
    width = value.width;
    height = value.height;
    scale = value.scale;
    name = value.name;
    imagePath = value.imagePath;
}

void TextureAtlasData::_onClear() {
    for (const auto& entry : textures) entry.second->returnToPool();
    for (TextureData* texture : _replaced) texture->returnToPool();
    _replaced.clear();
    autoSearch = false;
    format = TextureFormat::DEFAULT;
    width = 0;
    height = 0;
    scale = 1.0f;
    name.clear();
    imagePath.clear();
    textures.clear();
}

void TextureData::setFrame(Rectangle* value) {
    // Without this test, setting the same frame again would delete it and keep a dangling pointer.
    if (frame == value) return;
    delete frame;
    frame = value;
}

void TextureData::copyFrom(const TextureData& value) {
    rotated = value.rotated;
    name = value.name;
    region = value.region;
    parent = value.parent;
    // The copy is made before setFrame deletes the old frame, so copying a region onto itself also
    // works.
    setFrame(value.frame != nullptr ? new Rectangle(*value.frame) : nullptr);
}

void TextureData::_onClear() {
    rotated = false;
    name.clear();
    region.clear();
    setFrame(nullptr);
    parent = nullptr;
}

} // namespace dragonBones
