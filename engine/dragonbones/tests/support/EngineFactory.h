#pragma once

#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"
#include "engine/middleware/Texture2D.h"

namespace dbtest {

// The runtime's recording factory, with the engine's atlas records and slots.
class EngineFactory : public RuntimeFactory {
protected:
    dragonBones::TextureAtlasData* _buildTextureAtlasData(dragonBones::TextureAtlasData* record,
                                                          void* texture) override {
        if (record == nullptr) return dragonBones::BaseObject::borrowObject<dragonBones::EngineTextureAtlasData>();
        static_cast<dragonBones::EngineTextureAtlasData*>(record)->setRenderTexture(
            static_cast<engine::middleware::Texture2D*>(texture));
        return record;
    }
    dragonBones::Slot* _buildSlot(const dragonBones::BuildArmaturePackage&, const dragonBones::SlotData* slotData,
                                  dragonBones::Armature* armature) override {
        auto* slot = dragonBones::BaseObject::borrowObject<dragonBones::EngineSlot>();
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

// A middleware texture of the given size, held by the caller.
inline engine::middleware::Texture2D* makeTexture(int width, int height) {
    auto* texture = new engine::middleware::Texture2D();
    texture->setPixelsWide(width);
    texture->setPixelsHigh(height);
    return texture;
}

// Stores under `name` an atlas on `texture` with a region for every display
// path of the data (regions of assorted sizes, every other one rotated), so
// the engine slots of any armature built from it have texture data to use.
inline void giveEveryDisplayARegion(RuntimeFactory& factory, const dragonBones::DragonBonesData& data,
                                    const std::string& name, engine::middleware::Texture2D* texture) {
    auto* atlas = dragonBones::BaseObject::borrowObject<dragonBones::EngineTextureAtlasData>();
    atlas->name = name;
    atlas->width = 16;
    atlas->height = 16;
    unsigned int n = 0;
    for (const auto& armature : data.armatures) {
        if (armature.second == nullptr) continue;
        for (const auto& skin : armature.second->skins) {
            if (skin.second == nullptr) continue;
            for (const auto& slot : skin.second->displays) {
                for (const dragonBones::DisplayData* display : slot.second) {
                    if (display == nullptr || atlas->getTexture(display->path) != nullptr) continue;
                    dragonBones::TextureData* region = atlas->createTexture();
                    region->name = display->path;
                    region->rotated = n % 2 == 1;
                    region->region.x = float(n * 3 % 16);
                    region->region.y = float(n * 5 % 16);
                    region->region.width = float(1 + n % 7);
                    region->region.height = float(1 + n % 5);
                    atlas->addTexture(region);
                    ++n;
                }
            }
        }
    }
    atlas->setRenderTexture(texture);
    factory.addTextureAtlasData(atlas, name);
}

} // namespace dbtest
