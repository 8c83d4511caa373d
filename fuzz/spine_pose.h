#pragma once

// What the skeleton fuzzers do with every input that loads: pose it in each
// skin and compute the world vertices of every attachment, so that a check a
// reader missed shows where the data is used.
#include "engine/spine/runtime/spine.h"

#include <memory>
#include <vector>

namespace spinefuzz {

// Attachments with a plausible region and no atlas.
class FuzzLoader : public spine::AttachmentLoader {
public:
    spine::RegionAttachment* newRegionAttachment(spine::Skin&, const spine::String& name,
                                                 const spine::String&) override {
        auto* region = new spine::RegionAttachment(name);
        region->setUVs(0.25f, 0.25f, 0.75f, 0.5f, name.length() % 2 == 1);
        region->setRegionWidth(16);
        region->setRegionHeight(8);
        region->setRegionOriginalWidth(name.length() % 3 == 0 ? 0 : 20);
        region->setRegionOriginalHeight(10);
        region->setRegionOffsetX(2);
        region->setRegionOffsetY(1);
        return region;
    }
    spine::MeshAttachment* newMeshAttachment(spine::Skin&, const spine::String& name, const spine::String&) override {
        auto* mesh = new spine::MeshAttachment(name);
        mesh->setRegionU(0.25f);
        mesh->setRegionV(0.25f);
        mesh->setRegionU2(0.75f);
        mesh->setRegionV2(0.5f);
        mesh->setRegionDegrees(static_cast<int>(name.length() % 4) * 90);
        mesh->setRegionWidth(16);
        mesh->setRegionHeight(name.length() % 5 == 0 ? 0 : 8);
        mesh->setRegionOriginalWidth(20);
        mesh->setRegionOriginalHeight(10);
        return mesh;
    }
    spine::BoundingBoxAttachment* newBoundingBoxAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::BoundingBoxAttachment(name);
    }
    spine::PathAttachment* newPathAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::PathAttachment(name);
    }
    spine::PointAttachment* newPointAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::PointAttachment(name);
    }
    spine::ClippingAttachment* newClippingAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::ClippingAttachment(name);
    }
};

inline void worldVertices(spine::Slot& slot, spine::Attachment* attachment, spine::Vector<float>& out) {
    if (auto* vertices = dynamic_cast<spine::VertexAttachment*>(attachment)) {
        vertices->computeWorldVertices(slot, out);
    } else if (auto* region = dynamic_cast<spine::RegionAttachment*>(attachment)) {
        region->computeWorldVertices(slot.getBone(), out, 0, 2);
    } else if (auto* point = dynamic_cast<spine::PointAttachment*>(attachment)) {
        float x, y;
        point->computeWorldPosition(slot.getBone(), x, y);
        point->computeWorldRotation(slot.getBone());
    }
}

inline void pose(spine::SkeletonData& data) {
    std::unique_ptr<spine::Skeleton> skeleton(new spine::Skeleton(&data));
    spine::Vector<float> out;
    std::vector<spine::Skin*> skins(data.getSkins().begin(), data.getSkins().end());
    skins.push_back(nullptr);
    for (spine::Skin* skin : skins) {
        if (skin != nullptr) skeleton->setSkin(skin);
        skeleton->setToSetupPose();
        skeleton->updateWorldTransform();
        for (spine::Slot* slot : skeleton->getSlots()) worldVertices(*slot, slot->getAttachment(), out);
        if (skin == nullptr) continue;
        for (size_t i = 0; i < skin->getSlotTableSize(); ++i)
            for (const spine::Skin::Entry& entry : skin->getEntries(i))
                worldVertices(*skeleton->getSlots()[i], entry.attachment, out);
    }
    // Every curve of every timeline, sampled.
    for (spine::Animation* animation : data.getAnimations()) {
        for (spine::Timeline* timeline : animation->getTimelines()) {
            animation->hasTimeline(timeline->getPropertyId());
            if (auto* curve = dynamic_cast<spine::CurveTimeline*>(timeline))
                for (size_t i = 0; i + 1 < curve->getFrameCount(); ++i) curve->getCurvePercent(i, 0.5f);
        }
    }
    // Skins copied into a new one: every attachment copied or linked.
    spine::Skin merged("merged");
    merged.setSlotLimit(data.getSlots().size());
    for (spine::Skin* skin : data.getSkins()) merged.copySkin(skin);
}

} // namespace spinefuzz
