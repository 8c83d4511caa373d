#include "engine/spine/SkeletonDataMgr.h"

#include "engine/spine/runtime/Atlas.h"
#include "engine/spine/runtime/AttachmentLoader.h"
#include "engine/spine/runtime/SkeletonData.h"

#include <utility>

namespace spine {

SkeletonDataInfo::SkeletonDataInfo(SkeletonData* inData, Atlas* inAtlas, AttachmentLoader* inLoader,
                                   std::vector<int> indices)
    : data(inData), atlas(inAtlas), attachmentLoader(inLoader), textureIndices(std::move(indices)) {}

SkeletonDataInfo::~SkeletonDataInfo() {
    // The data's attachments refer to atlas regions, so the data goes first.
    delete data;
    delete atlas;
    delete attachmentLoader;
}

SkeletonDataMgr* SkeletonDataMgr::getInstance() {
    static SkeletonDataMgr* instance = new SkeletonDataMgr();
    return instance;
}

SkeletonDataMgr::~SkeletonDataMgr() {
    // Only a script-made manager is ever destroyed, and no operation gives it
    // entries; still, drop what it maps.
    for (auto& entry : _dataMap) entry.second->release();
}

void SkeletonDataMgr::registerData(const std::string& uuid, SkeletonData* data, Atlas* atlas, AttachmentLoader* loader,
                                   const std::vector<int>& textureIndices) {
    if (isRegistered(uuid)) releaseData(uuid);
    auto* info = new SkeletonDataInfo(data, atlas, loader, textureIndices);
    auto found = _dataMap.find(uuid);
    if (found != _dataMap.end()) {
        // The earlier entry is still referenced by displays: they keep it, the
        // manager forgets it.
        found->second = info;
    } else {
        _dataMap.emplace(uuid, info);
    }
}

SkeletonData* SkeletonDataMgr::acquireData(const std::string& uuid) {
    auto found = _dataMap.find(uuid);
    if (found == _dataMap.end()) return nullptr;
    found->second->retain();
    return found->second->data;
}

void SkeletonDataMgr::releaseData(const std::string& uuid) {
    auto found = _dataMap.find(uuid);
    if (found == _dataMap.end()) return;
    SkeletonDataInfo* info = found->second;
    if (info->getReferenceCount() == 1) {
        _dataMap.erase(found);
        // Looked up before each call: a callback may clear or replace itself.
        for (int index : info->textureIndices) {
            if (!_destroyCallback) break;
            DestroyCallback callback = _destroyCallback;
            callback(index);
        }
    }
    info->release();
}

unsigned int SkeletonDataMgr::getReferenceCount(const std::string& uuid) const {
    auto found = _dataMap.find(uuid);
    return found == _dataMap.end() ? 0 : found->second->getReferenceCount();
}

} // namespace spine
