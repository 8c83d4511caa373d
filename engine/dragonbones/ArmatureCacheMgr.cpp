/*
 * Shares armature caches between displays by keeping them in a map from armature key to cache. The
 * map holds its own reference on each, so removing an entry does not end a cache that a display
 * has retained.
 */
#include "engine/dragonbones/ArmatureCacheMgr.h"

#include "engine/dragonbones/ArmatureCache.h"

namespace dragonBones {

namespace {
ArmatureCacheMgr* instance = nullptr;
}

ArmatureCacheMgr* ArmatureCacheMgr::getInstance() {
    if (instance == nullptr) instance = new ArmatureCacheMgr();
    return instance;
}

void ArmatureCacheMgr::destroyInstance() {
    delete instance;
    instance = nullptr;
}

ArmatureCacheMgr::ArmatureCacheMgr() { _caches.max_load_factor(1.0f); }

ArmatureCacheMgr::~ArmatureCacheMgr() {
    for (auto& entry : _caches) {
        if (entry.second != nullptr) entry.second->release();
    }
    _caches.clear();
}

// Only the key is looked up. For a known key the armature name and atlas are ignored and the
// existing cache is returned.
ArmatureCache* ArmatureCacheMgr::buildArmatureCache(const std::string& armatureName, const std::string& armatureKey,
                                                    const std::string& atlasUUID) {
    const auto it = _caches.find(armatureKey);
    if (it != _caches.end() && it->second != nullptr) return it->second;
    auto* cache = new ArmatureCache(armatureName, armatureKey, atlasUUID);
    // This reference belongs to the map, while autorelease below gives up the one from creation.
    // Callers who keep the cache must retain it.
    cache->retain();
    if (it != _caches.end()) {
        if (it->second != nullptr) it->second->release();
        it->second = cache;
    } else {
        _caches.emplace(armatureKey, cache);
    }
    cache->autorelease();
    return cache;
}

void ArmatureCacheMgr::removeArmatureCache(const std::string& armatureKey) {
    for (auto it = _caches.begin(); it != _caches.end();) {
        // Matches by substring, so "hero" also removes "hero2".
        if (it->first.find(armatureKey) == std::string::npos) {
            ++it;
            continue;
        }
        if (it->second != nullptr) it->second->release();
        it = _caches.erase(it);
    }
}

} // namespace dragonBones
