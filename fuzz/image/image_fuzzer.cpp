// The image decoder fuzzers: one executable per row of kDecoders, built with
// IMAGE_DECODER naming its row (fuzz/image/CMakeLists.txt reads the rows).
// Each checks, after its decoder ran, that the input was refused or decoded
// without reading past the bytes given, and that a decoded image claims no
// more levels or pixels than its data holds.

#include "engine/host/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using Decode = void (*)(engine::Image& image, const uint8_t* data, ssize_t size);

struct Decoder {
    const char* name;
    Decode decode;
};

// clang-format off
const Decoder kDecoders[] = {
    {"dds", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithS3TCData(d, n); }},
    {"detect", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithImageData(d, n); }},
    {"jpeg", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithJpgData(d, n); }},
    {"pkm", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithETCData(d, n); i.initWithETC2Data(d, n); }},
    {"png", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithPngData(d, n); }},
    {"pvr2", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithPVRv2Data(d, n); }},
    {"pvr3", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithPVRv3Data(d, n); }},
    {"tga", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithTGAData(d, n); }},
    {"tiff", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithTiffData(d, n); }},
    {"webp", [](engine::Image& i, const uint8_t* d, ssize_t n) { i.initWithWebpData(d, n); }},
};
// clang-format on

Decode chosenDecoder() {
    for (const Decoder& d : kDecoders) {
        if (std::strcmp(d.name, IMAGE_DECODER) == 0) return d.decode;
    }
    __builtin_trap();
}

const Decode s_decode = chosenDecoder();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Image* image = new engine::Image();
    s_decode(*image, data, ssize_t(size));
    const engine::Image::MipmapInfo* levels = image->getMipmaps();
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
        if (int64_t(levels[i].offset) + levels[i].len > image->getDataLen()) __builtin_trap();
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
