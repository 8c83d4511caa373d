#pragma once

// What the skeleton readers use to make attachments. The readers call
// configureAttachment once an attachment is complete (a region with its UVs
// and offsets, a mesh with its UVs, a linked mesh once linked).
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

class Atlas;
class AtlasRegion;
class Attachment;
class BoundingBoxAttachment;
class ClippingAttachment;
class MeshAttachment;
class PathAttachment;
class PointAttachment;
class RegionAttachment;
class Skin;

class AttachmentLoader : public SpineObject {
public:
    ~AttachmentLoader() override;

    // Null fails the read; getError() may say why.
    virtual RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) = 0;
    virtual PathAttachment* newPathAttachment(Skin& skin, const String& name) = 0;
    virtual PointAttachment* newPointAttachment(Skin& skin, const String& name) = 0;
    virtual ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) = 0;
    virtual void configureAttachment(Attachment* attachment);

    const String& getError() const { return _error; }

protected:
    String _error;
};

// Region and mesh attachments whose renderer object is their atlas region.
class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(Atlas* atlas);
    ~AtlasAttachmentLoader() override;

    RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) override;
    MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) override;
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) override;
    PathAttachment* newPathAttachment(Skin& skin, const String& name) override;
    PointAttachment* newPointAttachment(Skin& skin, const String& name) override;
    ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) override;
    void configureAttachment(Attachment* attachment) override;

    Atlas* getAtlas() { return _atlas; }

    // The integration's hook, called for every attachment a reader completes.
    virtual void prepareAttachment(Attachment* attachment);

private:
    // The atlas region of that path, or null with the error set.
    AtlasRegion* findRegion(const char* kind, const String& name, const String& path);

    Atlas* _atlas;
};

} // namespace spine
