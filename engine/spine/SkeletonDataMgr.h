#pragma once

// Skeleton data shared by asset uuid: each entry holds the data with the atlas
// and loader it was read with, and the script-side texture indices its atlas
// uses. The last release erases the entry, reports each index to the destroy
// callback and then frees data, atlas and loader. An entry is its data's
// keeper: a display that uses the data retains the entry.
#include "engine/foundation/Ref.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

class SkeletonDataMgr;

class SkeletonDataInfo : public engine::Ref {
public:
    SkeletonDataInfo(SkeletonData* inData, Atlas* inAtlas, AttachmentLoader* inLoader, std::vector<int> indices);
    ~SkeletonDataInfo() override;

    SkeletonData* data = nullptr;
    Atlas* atlas = nullptr;
    AttachmentLoader* attachmentLoader = nullptr;
    std::vector<int> textureIndices;

private:
    friend class SkeletonDataMgr;
    // The manager that maps the entry, under `uuid`; null for data a display
    // read from files itself.
    SkeletonDataMgr* _manager = nullptr;
    std::string _uuid;
    // The references that scripts hold (the loader's included).
    unsigned int _scriptReferences = 0;
};

class SkeletonDataMgr {
public:
    using DestroyCallback = std::function<void(int)>;

    // The process-wide manager, never destroyed: its entries and callback
    // outlive restarts of the script engine.
    static SkeletonDataMgr* getInstance();

    SkeletonDataMgr() = default;
    virtual ~SkeletonDataMgr();
    SkeletonDataMgr(const SkeletonDataMgr&) = delete;
    SkeletonDataMgr& operator=(const SkeletonDataMgr&) = delete;

    bool isRegistered(const std::string& uuid) const { return _dataMap.count(uuid) != 0; }
    // Takes ownership of data, atlas and loader; one reference. A uuid already
    // registered first gives up the reference its loader held.
    void registerData(const std::string& uuid, SkeletonData* data, Atlas* atlas, AttachmentLoader* loader,
                      const std::vector<int>& textureIndices);
    // One more reference, or null (and nothing changed) for an unknown uuid.
    SkeletonData* acquireData(const std::string& uuid);
    // One reference less; nothing for an unknown uuid.
    void releaseData(const std::string& uuid);
    // The same for scripts, which can give back only the references they
    // took this way and the one the loader's registration gave them: one
    // more release finds nothing to give back and does nothing.
    SkeletonData* acquireScriptData(const std::string& uuid);
    void releaseScriptData(const std::string& uuid);
    // An empty function clears the callback.
    void setDestroyCallback(const DestroyCallback& callback) { _destroyCallback = callback; }

    // The entry's reference count, 0 for an unknown uuid.
    unsigned int getReferenceCount(const std::string& uuid) const;

private:
    friend class SkeletonDataInfo;
    // An entry at its end: erased and reported while it is still the one mapped.
    void forgetEntry(SkeletonDataInfo* info);

    DestroyCallback _destroyCallback;
    std::map<std::string, SkeletonDataInfo*> _dataMap;
};

} // namespace spine
