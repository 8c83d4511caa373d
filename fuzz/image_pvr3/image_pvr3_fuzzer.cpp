#include <cstddef>
#include <cstdint>

#include "engine/host/Image.h"

// Every input must be refused or decoded without reading past the bytes
// given; a decoded image must not claim more levels than its data holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    engine::Image *image = new engine::Image();
    image->initWithPVRv3Data(data, ssize_t(size));
    const engine::Image::MipmapInfo *levels = image->getMipmaps();
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
        if (int64_t(levels[i].offset) + levels[i].len > image->getDataLen()) {
            __builtin_trap();
        }
    }
    if (image->getData() && image->getDataLen() > 0) {
        // Touch the last byte: ASan reports a buffer shorter than dataLen.
        volatile unsigned char last = image->getData()[image->getDataLen() - 1];
        (void)last;
        // Uncompressed pixels must cover the whole image.
        if (!image->isCompressed() &&
            image->getDataLen() < int64_t(image->getWidth()) * image->getHeight() *
                                      image->getBitPerPixel() / 8) {
            __builtin_trap();
        }
    }
    image->release();
    return 0;
}
