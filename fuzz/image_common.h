#pragma once
// What every image fuzz target checks after its decoder has run: the input
// was refused or decoded without reading past the bytes given, and a decoded
// image claims no more levels or pixels than its data holds.

#include <cstddef>
#include <cstdint>

#include "engine/host/Image.h"

// Runs `decode` on a fresh image and traps on a result that breaks the rules.
template <typename Decode>
int fuzzImage(Decode decode) {
    engine::Image* image = new engine::Image();
    decode(*image);
    const engine::Image::MipmapInfo* levels = image->getMipmaps();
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
            image->getDataLen() < int64_t(image->getWidth()) * image->getHeight() * image->getBitPerPixel() / 8) {
            __builtin_trap();
        }
    }
    image->release();
    return 0;
}
