/*
 * Chooses the attachment loader a reader works with, frees it only when owned, and loads whole
 * files for the derived readers.
 */
#include "engine/spine/runtime/SkeletonReader.h"

#include "engine/spine/runtime/AttachmentLoader.h"

namespace spine {

SkeletonReader::SkeletonReader(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _ownsLoader(true), _scale(1) {}

SkeletonReader::SkeletonReader(AttachmentLoader* attachmentLoader, bool ownsLoader)
    : _attachmentLoader(attachmentLoader), _ownsLoader(ownsLoader), _scale(1) {}

SkeletonReader::~SkeletonReader() {
    if (_ownsLoader) delete _attachmentLoader;
}

char* SkeletonReader::readFile(const String& path, int& length) {
    length = 0;
    char* bytes = SpineExtension::readFile(path, &length);
    // An empty file fails like an unreadable one. Its buffer is freed here because the caller gets
    // null and could not free it.
    if (bytes == nullptr || length <= 0) {
        SpineExtension::free(bytes, __FILE__, __LINE__);
        _error = "Unable to read skeleton file: ";
        _error.append(path);
        return nullptr;
    }
    return bytes;
}

} // namespace spine
