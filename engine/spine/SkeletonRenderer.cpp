#include "engine/spine/SkeletonRenderer.h"

#include "engine/middleware/IOTypedArray.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/VertexEffectDelegate.h"
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/SkeletonBinary.h"
#include "engine/spine/runtime/SkeletonClipping.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/SkeletonJson.h"
#include "engine/spine/runtime/Slot.h"

#include <algorithm>
#include <cfloat>
#include <typeinfo>
#include <vector>

namespace spine {

namespace {

// Atlases that a display reads from files get no page textures: no provider
// is set while they load.
EngineTextureLoader& fileTextureLoader() {
    static EngineTextureLoader loader;
    return loader;
}

template <typename T>
void dropRetained(T*& field) {
    if (field != nullptr) field->release();
    field = nullptr;
}

} // namespace

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas) {
    initWithSkeleton(skeleton, ownsSkeleton, ownsSkeletonData, ownsAtlas);
}

SkeletonRenderer::SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData) {
    _ownsSkeleton = true;
    createSkeletonFromData(skeletonData, ownsSkeletonData);
    initialize();
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithJsonFile(skeletonDataFile, atlas, scale);
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale) {
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer() {
    dropRetained(_effectDelegate);
    if (_skeleton != nullptr) {
        SkeletonData* data = _skeleton->getData();
        // The data's attachments go before the skeleton's slots let go of theirs.
        if (_ownsSkeletonData) delete data;
        if (_ownsSkeleton) delete _skeleton;
    }
    if (_ownsAtlas) delete _atlas;
    delete _attachmentLoader;
    if (!_uuid.empty()) SkeletonDataMgr::getInstance()->releaseData(_uuid);
    delete _clipper;
    delete _debugBuffer;
    dropRetained(_nodeProxy);
    dropRetained(_effect);
    SkeletonRenderer::stopSchedule();
}

void SkeletonRenderer::createSkeletonFromData(SkeletonData* data, bool ownsSkeletonData) {
    _ownsSkeletonData = ownsSkeletonData;
    // Null data makes no skeleton: the display then does nothing.
    if (data != nullptr) _skeleton = new Skeleton(data);
}

void SkeletonRenderer::initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas) {
    _skeleton = skeleton;
    _ownsSkeleton = ownsSkeleton;
    _ownsSkeletonData = ownsSkeletonData;
    _ownsAtlas = ownsAtlas;
    initialize();
}

void SkeletonRenderer::initWithUUID(const std::string& uuid) {
    _ownsSkeleton = true;
    SkeletonData* data = SkeletonDataMgr::getInstance()->acquireData(uuid);
    // Only a reference taken is given back at destruction.
    if (data != nullptr) _uuid = uuid;
    createSkeletonFromData(data, false);
    initialize();
}

template <typename Reader>
void SkeletonRenderer::initWithFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    _atlas = atlas;
    _attachmentLoader = new EngineAtlasAttachmentLoader(_atlas);
    Reader reader(_attachmentLoader);
    reader.setScale(scale);
    SkeletonData* data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
    _ownsSkeleton = true;
    createSkeletonFromData(data, true);
    initialize();
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithFile<SkeletonJson>(skeletonDataFile, atlas, scale);
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                        float scale) {
    initWithFile<SkeletonJson>(skeletonDataFile, ownAtlasFile(atlasFile), scale);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithFile<SkeletonBinary>(skeletonDataFile, atlas, scale);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                          float scale) {
    initWithFile<SkeletonBinary>(skeletonDataFile, ownAtlasFile(atlasFile), scale);
}

Atlas* SkeletonRenderer::ownAtlasFile(const std::string& atlasFile) {
    _ownsAtlas = true;
    return new Atlas(atlasFile.c_str(), &fileTextureLoader(), true);
}

void SkeletonRenderer::initialize() {
    if (_clipper == nullptr) _clipper = new SkeletonClipping();
    if (_skeleton != nullptr) {
        _skeleton->setToSetupPose();
        _skeleton->updateWorldTransform();
    }
    beginSchedule();
}

void SkeletonRenderer::beginSchedule() { engine::middleware::MiddlewareManager::getInstance()->addMiddleware(this); }

void SkeletonRenderer::stopSchedule() {
    // Without a manager there is nothing to leave.
    if (auto* manager = engine::middleware::MiddlewareManager::peekInstance()) manager->removeMiddleware(this);
    if (_debugBuffer != nullptr) {
        _debugBuffer->reset();
        std::fill(_debugBuffer->getBuffer(), _debugBuffer->getBuffer() + _debugBuffer->getCapacity(), 0);
    }
}

void SkeletonRenderer::update(float) {}

void SkeletonRenderer::render(float) {}

uint32_t SkeletonRenderer::getRenderOrder() { return _nodeProxy != nullptr ? _nodeProxy->getTraversalOrder() : 0; }

engine::Rect SkeletonRenderer::getBoundingBox() {
    if (_skeleton == nullptr) return engine::Rect(0, 0, 0, 0);
    static std::vector<float> scratch(256);
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    Vector<Slot*>& slots = _skeleton->getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot* slot = slots[i];
        Attachment* attachment = slot->getAttachment();
        if (attachment == nullptr) continue;
        size_t count = 0;
        if (typeid(*attachment) == typeid(RegionAttachment)) {
            count = 8;
            scratch.resize(std::max(scratch.size(), count));
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), scratch.data(), 0, 2);
        } else if (typeid(*attachment) == typeid(MeshAttachment)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            count = mesh->getWorldVerticesLength();
            if (count < 1) continue;
            scratch.resize(std::max(scratch.size(), count));
            mesh->computeWorldVertices(*slot, 0, count, scratch.data(), 0, 2);
        } else {
            continue;
        }
        for (size_t k = 0; k + 1 < count; k += 2) {
            minX = std::min(minX, scratch[k]);
            minY = std::min(minY, scratch[k + 1]);
            maxX = std::max(maxX, scratch[k]);
            maxY = std::max(maxY, scratch[k + 1]);
        }
    }
    if (minX == FLT_MAX) return engine::Rect(0, 0, 0, 0);
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

void SkeletonRenderer::updateWorldTransform() {
    if (_skeleton != nullptr) _skeleton->updateWorldTransform();
}

void SkeletonRenderer::setToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setToSetupPose();
}

void SkeletonRenderer::setBonesToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setBonesToSetupPose();
}

void SkeletonRenderer::setSlotsToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setSlotsToSetupPose();
}

Bone* SkeletonRenderer::findBone(const std::string& boneName) const {
    return _skeleton != nullptr ? _skeleton->findBone(boneName.c_str()) : nullptr;
}

Slot* SkeletonRenderer::findSlot(const std::string& slotName) const {
    return _skeleton != nullptr ? _skeleton->findSlot(slotName.c_str()) : nullptr;
}

Attachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    return _skeleton != nullptr ? _skeleton->getAttachment(slotName.c_str(), attachmentName.c_str()) : nullptr;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    return setAttachment(slotName, attachmentName.empty() ? nullptr : attachmentName.c_str());
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName) {
    if (_skeleton != nullptr) _skeleton->setAttachment(slotName.c_str(), attachmentName);
    return true;
}

void SkeletonRenderer::setSkin(const std::string& skinName) { setSkin(skinName.empty() ? nullptr : skinName.c_str()); }

void SkeletonRenderer::setSkin(const char* skinName) {
    if (_skeleton == nullptr) return;
    _skeleton->setSkin(String(skinName));
    _skeleton->setSlotsToSetupPose();
}

void SkeletonRenderer::setVertexEffectDelegate(VertexEffectDelegate* effectDelegate) {
    engine::renderer::assignRetained(_effectDelegate, effectDelegate);
}

void SkeletonRenderer::bindNodeProxy(engine::renderer::NodeProxy* node) {
    engine::renderer::assignRetained(_nodeProxy, node);
}

void SkeletonRenderer::setEffect(engine::renderer::EffectVariant* effect) {
    engine::renderer::assignRetained(_effect, effect);
}

se::Object* SkeletonRenderer::getDebugData() const {
    return _debugBuffer != nullptr ? _debugBuffer->getTypedArray() : nullptr;
}

} // namespace spine
