#pragma once

// Reads Spine 3.8 binary skeletons (.skel). Every count and length is checked
// against the bytes left before anything is allocated; any failure fails the
// whole read: null, the reason in getError(), everything made so far freed.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

class SkeletonBinary : public SpineObject {
public:
    explicit SkeletonBinary(Atlas* atlas);
    explicit SkeletonBinary(AttachmentLoader* attachmentLoader, bool ownsLoader = false);
    ~SkeletonBinary() override;

    SkeletonData* readSkeletonData(const unsigned char* binary, int length);
    SkeletonData* readSkeletonDataFile(const String& path);

    void setScale(float scale) { _scale = scale; }
    const String& getError() const { return _error; }

private:
    AttachmentLoader* _attachmentLoader;
    bool _ownsLoader;
    float _scale;
    String _error;
};

} // namespace spine
