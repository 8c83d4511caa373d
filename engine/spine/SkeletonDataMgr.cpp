#include "engine/spine/SkeletonDataMgr.h"

#include "engine/spine/RuntimeKeepers.h"
#include "engine/spine/runtime/Atlas.h"
#include "engine/spine/runtime/AttachmentLoader.h"
#include "engine/spine/runtime/SkeletonData.h"

#include <utility>

namespace spine {

SkeletonDataInfo::SkeletonDataInfo(SkeletonData* inData, Atlas* inAtlas, AttachmentLoader* inLoader,
                                   std::vector<int> indices)
    : data(inData), atlas(inAtlas), attachmentLoader(inLoader), textureIndices(std::move(indices)) {
    registerKeeper(data, this);
}

SkeletonDataInfo::~SkeletonDataInfo() {
    if (_manager != nullptr) _manager->forgetEntry(this);
    forgetKeeper(data, this);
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
    std::map<std::string, SkeletonDataInfo*> entries;
    entries.swap(_dataMap);
    for (auto& entry : entries) {
        entry.second->_manager = nullptr;
        entry.second->release();
    }
}

void SkeletonDataMgr::registerData(const std::string& uuid, SkeletonData* data, Atlas* atlas, AttachmentLoader* loader,
                                   const std::vector<int>& textureIndices) {
    if (isRegistered(uuid)) releaseData(uuid);
    auto* info = new SkeletonDataInfo(data, atlas, loader, textureIndices);
    info->_manager = this;
    info->_uuid = uuid;
    // The loader's reference is the scripts' to give back.
    info->_scriptReferences = 1;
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
    // The entry's end erases it (displays that hold it may be the last).
    if (found != _dataMap.end()) found->second->release();
}

SkeletonData* SkeletonDataMgr::acquireScriptData(const std::string& uuid) {
    auto found = _dataMap.find(uuid);
    if (found == _dataMap.end()) return nullptr;
    ++found->second->_scriptReferences;
    return acquireData(uuid);
}

void SkeletonDataMgr::releaseScriptData(const std::string& uuid) {
    auto found = _dataMap.find(uuid);
    if (found == _dataMap.end() || found->second->_scriptReferences == 0) return;
    --found->second->_scriptReferences;
    releaseData(uuid);
}

void SkeletonDataMgr::forgetEntry(SkeletonDataInfo* info) {
    auto found = _dataMap.find(info->_uuid);
    if (found == _dataMap.end() || found->second != info) return;
    _dataMap.erase(found);
    // Looked up before each call: a callback may clear or replace itself.
    for (int index : info->textureIndices) {
        if (!_destroyCallback) break;
        DestroyCallback callback = _destroyCallback;
        callback(index);
    }
}

unsigned int SkeletonDataMgr::getReferenceCount(const std::string& uuid) const {
    auto found = _dataMap.find(uuid);
    return found == _dataMap.end() ? 0 : found->second->getReferenceCount();
}

} // namespace spine
