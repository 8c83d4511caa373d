#pragma once

// Reads Spine 3.8 skeleton JSON. Any failure fails the whole read: null, the
// reason in getError(), everything made so far freed.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

class SkeletonJson : public SpineObject {
public:
    // Over an atlas, with an AtlasAttachmentLoader of its own.
    explicit SkeletonJson(Atlas* atlas);
    // Over the caller's loader, which the reader deletes only when told to.
    explicit SkeletonJson(AttachmentLoader* attachmentLoader, bool ownsLoader = false);
    ~SkeletonJson() override;

    SkeletonData* readSkeletonDataFile(const String& path);
    // NUL-terminated text, or text of that length.
    SkeletonData* readSkeletonData(const char* json);
    SkeletonData* readSkeletonData(const char* json, size_t length);

    // Multiplies lengths and positions (never angles, scales, weights, mixes).
    void setScale(float scale) { _scale = scale; }
    const String& getError() const { return _error; }

private:
    AttachmentLoader* _attachmentLoader;
    bool _ownsLoader;
    float _scale;
    String _error;
};

} // namespace spine
