#pragma once

#include "engine/dragonbones/runtime/model/TextureAtlasData.h"

namespace engine {
namespace middleware {
class SpriteFrame;
class Texture2D;
} // namespace middleware
} // namespace engine

namespace dragonBones {

// A region of an atlas as a sprite frame of the atlas's texture. Holds one
// reference on its frame; pooled like every runtime record.
class EngineTextureData : public TextureData {
    BIND_CLASS_TYPE(EngineTextureData)

public:
    engine::middleware::SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    // Retains the new frame (null allowed) and releases the old one.
    void setSpriteFrame(engine::middleware::SpriteFrame* value);

protected:
    void _onClear() override;

private:
    engine::middleware::SpriteFrame* _spriteFrame = nullptr;
};

// An atlas whose image is a texture the scripts made. Holds one reference on
// its render texture; its regions take frames of it as it is set.
class EngineTextureAtlasData : public TextureAtlasData {
    BIND_CLASS_TYPE(EngineTextureAtlasData)

public:
    TextureData* createTexture() const override;

    engine::middleware::Texture2D* getRenderTexture() const { return _renderTexture; }
    // Regions without a frame get one of the new texture; those with one keep
    // it. Null clears every region's frame.
    void setRenderTexture(engine::middleware::Texture2D* value);

protected:
    void _onClear() override;

private:
    engine::middleware::Texture2D* _renderTexture = nullptr;
};

} // namespace dragonBones
