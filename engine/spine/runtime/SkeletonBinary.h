#pragma once

// Reads Spine 3.8 binary skeletons (.skel). Every count and length is checked
// against the bytes left before anything is allocated; any failure fails the
// whole read: null, the reason in getError(), everything made so far freed.
#include "engine/spine/runtime/SkeletonReader.h"

namespace spine {

class SkeletonData;

class SkeletonBinary : public SkeletonReader {
public:
    explicit SkeletonBinary(Atlas* atlas) : SkeletonReader(atlas) {}
    explicit SkeletonBinary(AttachmentLoader* attachmentLoader, bool ownsLoader = false)
        : SkeletonReader(attachmentLoader, ownsLoader) {}

    SkeletonData* readSkeletonData(const unsigned char* binary, int length);
    SkeletonData* readSkeletonDataFile(const String& path);
};

} // namespace spine
