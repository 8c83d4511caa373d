#pragma once

#include <string>
#include <unordered_map>

namespace dragonBones {

class ArmatureCache;

// The shared frame caches, one per armature key; the manager holds one
// reference on each.
class ArmatureCacheMgr {
public:
    static ArmatureCacheMgr* getInstance();
    // Releases the manager's references; caches displays still hold live on.
    static void destroyInstance();

    // The cache under the key, made on first request (autoreleased then).
    ArmatureCache* buildArmatureCache(const std::string& armatureName, const std::string& armatureKey,
                                      const std::string& atlasUUID);
    // Every cache whose key contains the argument (every one for "").
    void removeArmatureCache(const std::string& armatureKey);

    std::size_t getCacheCount() const { return _caches.size(); }

private:
    ArmatureCacheMgr();
    ~ArmatureCacheMgr();

    std::unordered_map<std::string, ArmatureCache*> _caches;
};

} // namespace dragonBones
