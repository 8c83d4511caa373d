#pragma once

// What both skeleton readers hold: the attachment loader, the scale and the
// last error.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;

class SkeletonReader : public SpineObject {
public:
    ~SkeletonReader() override;

    // Multiplies lengths and positions (never angles, scales, weights, mixes).
    void setScale(float scale) { _scale = scale; }
    const String& getError() const { return _error; }

protected:
    // Over an atlas, with an AtlasAttachmentLoader of its own.
    explicit SkeletonReader(Atlas* atlas);
    // Over the caller's loader, which the reader deletes only when told to.
    SkeletonReader(AttachmentLoader* attachmentLoader, bool ownsLoader);

    // The file's bytes through the extension (freed with SpineExtension::free),
    // or null with the error set.
    char* readFile(const String& path, int& length);

    AttachmentLoader* _attachmentLoader;
    bool _ownsLoader;
    float _scale;
    String _error;
};

} // namespace spine
