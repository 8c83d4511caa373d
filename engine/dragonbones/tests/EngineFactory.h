/*
 * Puts the engine's own atlas records and slots under the recording factory, so tests reach the
 * real texture and sprite frame handling. Armatures and their recording proxies still come from
 * the base class. The atlas hook replaces the plain one without calling it, so atlasHookCalls
 * stays empty here.
 */
#pragma once

#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"
#include "engine/middleware/Texture2D.h"

namespace dbtest {

// The runtime's recording factory, with the engine's atlas records and slots.
class EngineFactory : public RuntimeFactory {
protected:
    dragonBones::TextureAtlasData* _buildTextureAtlasData(dragonBones::TextureAtlasData* record,
                                                          void* texture) override {
        if (record == nullptr) return dragonBones::BaseObject::borrowObject<dragonBones::EngineTextureAtlasData>();
        // Both casts are unchecked: the record must come from this hook, and the void pointer must
        // be a middleware Texture2D or null.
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
    // The new object starts with one reference, which belongs to the caller, who must release()
    // it.
    auto* texture = new engine::middleware::Texture2D();
    texture->setPixelsWide(width);
    texture->setPixelsHigh(height);
    return texture;
}

} // namespace dbtest
