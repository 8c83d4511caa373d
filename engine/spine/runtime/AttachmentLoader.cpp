/*
 * Makes attachments for the skeleton readers out of a texture atlas. A region or mesh request
 * looks its path up in the atlas; a miss leaves a message in the base class's error string and
 * returns null, while a hit copies the region's UVs, offsets and sizes into a new attachment. The
 * other four kinds draw nothing from the atlas and start with just a name. Completed attachments
 * come back through configureAttachment, which passes them on to an overridable hook.
 */
#include "engine/spine/runtime/AttachmentLoader.h"

#include "engine/spine/runtime/Atlas.h"
#include "engine/spine/runtime/Attachments.h"

namespace spine {

AttachmentLoader::~AttachmentLoader() = default;

void AttachmentLoader::configureAttachment(Attachment*) {}

AtlasAttachmentLoader::AtlasAttachmentLoader(Atlas* atlas) : _atlas(atlas) {}

AtlasAttachmentLoader::~AtlasAttachmentLoader() = default;

// The error is written on a miss and a later hit doesn't clear it, so it means something only
// right after a null return. A null atlas reads as a miss. A mesh "head" with path "img/head"
// gives "Region not found in atlas: img/head (mesh attachment: head)".
AtlasRegion* AtlasAttachmentLoader::findRegion(const char* kind, const String& name, const String& path) {
    AtlasRegion* region = _atlas != nullptr ? _atlas->findRegion(path) : nullptr;
    if (region == nullptr) {
        _error = "Region not found in atlas: ";
        _error.append(path);
        _error.append(" (");
        _error.append(kind);
        _error.append(" attachment: ");
        _error.append(name);
        _error.append(")");
    }
    return region;
}

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const String& name, const String& path) {
    AtlasRegion* region = findRegion("region", name, path);
    if (region == nullptr) return nullptr;
    RegionAttachment* attachment = new (__FILE__, __LINE__) RegionAttachment(name);
    // The attachment gets the atlas's own region object, not a copy of it.
    attachment->setRendererObject(region);
    attachment->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    // These sizes only feed updateOffset, which must still run once the attachment's own size,
    // scale and rotation are set; until then its corners are all zero.
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth(static_cast<float>(region->width));
    attachment->setRegionHeight(static_cast<float>(region->height));
    attachment->setRegionOriginalWidth(static_cast<float>(region->originalWidth));
    attachment->setRegionOriginalHeight(static_cast<float>(region->originalHeight));
    return attachment;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const String& name, const String& path) {
    AtlasRegion* region = findRegion("mesh", name, path);
    if (region == nullptr) return nullptr;
    MeshAttachment* attachment = new (__FILE__, __LINE__) MeshAttachment(name);
    attachment->setRendererObject(region);
    attachment->setRegionU(region->u);
    attachment->setRegionV(region->v);
    attachment->setRegionU2(region->u2);
    attachment->setRegionV2(region->v2);
    attachment->setRegionRotate(region->rotate);
    // MeshAttachment::updateUVs picks its mapping by the degrees, not by the rotate flag, so they
    // must be set before it runs.
    attachment->setRegionDegrees(region->degrees);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth(static_cast<float>(region->width));
    attachment->setRegionHeight(static_cast<float>(region->height));
    attachment->setRegionOriginalWidth(static_cast<float>(region->originalWidth));
    attachment->setRegionOriginalHeight(static_cast<float>(region->originalHeight));
    return attachment;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) BoundingBoxAttachment(name);
}

PathAttachment* AtlasAttachmentLoader::newPathAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) PathAttachment(name);
}

PointAttachment* AtlasAttachmentLoader::newPointAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) PointAttachment(name);
}

ClippingAttachment* AtlasAttachmentLoader::newClippingAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) ClippingAttachment(name);
}

void AtlasAttachmentLoader::configureAttachment(Attachment* attachment) { prepareAttachment(attachment); }

void AtlasAttachmentLoader::prepareAttachment(Attachment*) {}

} // namespace spine
