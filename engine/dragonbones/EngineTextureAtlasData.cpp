/*
 * Gives atlas regions sprite frames of one shared texture, held by reference counts. createTexture
 * makes every region an EngineTextureData, which is what lets setRenderTexture cast the map's
 * entries.
 */
#include "engine/dragonbones/EngineTextureAtlasData.h"

#include "engine/middleware/SpriteFrame.h"
#include "engine/middleware/Texture2D.h"

#include <utility>

namespace dragonBones {

void EngineTextureData::setSpriteFrame(engine::middleware::SpriteFrame* value) {
    if (value == _spriteFrame) return;
    if (value != nullptr) value->retain();
    if (_spriteFrame != nullptr) _spriteFrame->release();
    _spriteFrame = value;
}

void EngineTextureData::_onClear() {
    TextureData::_onClear();
    setSpriteFrame(nullptr);
}

TextureData* EngineTextureAtlasData::createTexture() const { return BaseObject::borrowObject<EngineTextureData>(); }

void EngineTextureAtlasData::setRenderTexture(engine::middleware::Texture2D* value) {
    // Setting the same texture again does nothing, so regions have to be in the map before the
    // texture is set.
    if (value == _renderTexture) return;
    if (_renderTexture != nullptr) _renderTexture->release();
    _renderTexture = value;
    if (value != nullptr) value->retain();
    // The map is ordered by name: regions get their frames in name order.
    for (const auto& entry : textures) {
        auto* region = static_cast<EngineTextureData*>(entry.second);
        if (value == nullptr) {
            region->setSpriteFrame(nullptr);
            continue;
        }
        if (region->getSpriteFrame() != nullptr) continue;
        float width = region->region.width;
        float height = region->region.height;
        // The region has the size it takes up in the atlas, the frame the upright size: a rotated
        // 30 by 40 region gives a 40 by 30 frame.
        if (region->rotated) std::swap(width, height);
        region->setSpriteFrame(engine::middleware::SpriteFrame::createWithTexture(
            value, engine::Rect(region->region.x, region->region.y, width, height), region->rotated,
            engine::Vec2(0.0f, 0.0f), engine::Size(width, height)));
    }
}

void EngineTextureAtlasData::_onClear() {
    TextureAtlasData::_onClear();
    if (_renderTexture != nullptr) _renderTexture->release();
    _renderTexture = nullptr;
}

} // namespace dragonBones
