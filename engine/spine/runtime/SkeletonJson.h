#pragma once

// Reads Spine 3.8 skeleton JSON. Any failure fails the whole read: null, the
// reason in getError(), everything made so far freed.
#include "engine/spine/runtime/SkeletonReader.h"

namespace spine {

class SkeletonData;

class SkeletonJson : public SkeletonReader {
public:
    explicit SkeletonJson(Atlas* atlas) : SkeletonReader(atlas) {}
    explicit SkeletonJson(AttachmentLoader* attachmentLoader, bool ownsLoader = false)
        : SkeletonReader(attachmentLoader, ownsLoader) {}

    SkeletonData* readSkeletonDataFile(const String& path);
    // NUL-terminated text, or text of that length.
    SkeletonData* readSkeletonData(const char* json);
    SkeletonData* readSkeletonData(const char* json, size_t length);
};

} // namespace spine
