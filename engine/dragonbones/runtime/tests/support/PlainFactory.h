/*
 * Gives the factory and atlas hooks the least they need to run without a renderer. A null record
 * asks for a new one from the object pool, and a later call with that record attaches the texture
 * pointer. Both kinds of call go into one log, which tests can read back. Armature and slot hooks
 * return null until a subclass overrides them.
 */
#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/factory/BaseFactory.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"

#include <vector>

namespace dbtest {

// Atlas records and a factory without an engine behind them: the hooks hand
// out plain records, and build nothing.
class PlainTextureData : public dragonBones::TextureData {
    BIND_CLASS_TYPE(PlainTextureData)

public:
};

class PlainTextureAtlasData : public dragonBones::TextureAtlasData {
    BIND_CLASS_TYPE(PlainTextureAtlasData)

public:
    dragonBones::TextureData* createTexture() const override {
        return dragonBones::BaseObject::borrowObject<PlainTextureData>();
    }
    void* texture = nullptr;

protected:
    void _onClear() override {
        TextureAtlasData::_onClear();
        // The pointer is borrowed, so it is dropped without a release; a record reused from the
        // pool then starts with no texture.
        texture = nullptr;
    }
};

class PlainFactory : public dragonBones::BaseFactory {
public:
    // (record, texture) of each hook call, in order.
    struct AtlasHookCall {
        dragonBones::TextureAtlasData* record;
        void* texture;
    };
    std::vector<AtlasHookCall> atlasHookCalls;

    // Clearing here, before the members go, lets hooks reached from clear() still find this
    // class's overrides.
    ~PlainFactory() override { clear(true); }

    using BaseFactory::_fillBuildArmaturePackage;
    using BaseFactory::_getTextureData;

protected:
    dragonBones::TextureAtlasData* _buildTextureAtlasData(dragonBones::TextureAtlasData* record,
                                                          void* texture) override {
        atlasHookCalls.push_back({record, texture});
        if (record == nullptr) return dragonBones::BaseObject::borrowObject<PlainTextureAtlasData>();
        // The cast is unchecked: the record must be one this hook handed out.
        static_cast<PlainTextureAtlasData*>(record)->texture = texture;
        return record;
    }
    dragonBones::Armature* _buildArmature(const dragonBones::BuildArmaturePackage&) override { return nullptr; }
    dragonBones::Slot* _buildSlot(const dragonBones::BuildArmaturePackage&, const dragonBones::SlotData*,
                                  dragonBones::Armature*) override {
        return nullptr;
    }
};

} // namespace dbtest
