#pragma once
// Small images made on the spot with the format libraries or byte writers.

#include "engine/host/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image_fixtures {

// Images are reference counted; tests own exactly one reference.
struct ImageHolder {
    engine::Image* img = new engine::Image();
    ~ImageHolder() { img->release(); }
    engine::Image* operator->() { return img; }
};

using Bytes = std::vector<unsigned char>;

enum class PngKind { Gray, GrayAlpha, Rgb, Rgba, PaletteWithAlpha, Gray16 };

// Pixel i of the fixtures: a different value per channel and pixel.
Bytes rgbaPattern(int width, int height);

Bytes makePng(PngKind kind, int width, int height);
Bytes makeJpeg(const Bytes& pixels, int width, int height, int components);
Bytes makeTiff(const Bytes& rgba, int width, int height, const std::string& tmpDir);
Bytes makeWebp(const Bytes& pixels, int width, int height, bool alpha);
Bytes gzip(const Bytes& in);

void putLE16(Bytes& b, size_t at, uint16_t v);
void putLE32(Bytes& b, size_t at, uint32_t v);
void putLE64(Bytes& b, size_t at, uint64_t v);
void putBE16(Bytes& b, size_t at, uint16_t v);

Bytes pvr2(uint32_t width, uint32_t height, uint8_t code, uint32_t dataLength, size_t payload);
Bytes pvr3(uint32_t width, uint32_t height, uint64_t code, uint32_t mipCount, uint32_t flags, uint32_t metaLength,
           size_t payload);
Bytes pkm(const char version[2], uint16_t format, uint16_t encW, uint16_t encH, uint16_t w, uint16_t h, size_t payload);
Bytes dds(uint32_t width, uint32_t height, uint32_t mipCount, const char fourcc[4], size_t payload);
Bytes tga(uint8_t type, int16_t width, int16_t height, uint8_t depth, uint8_t descriptor, const Bytes& pixels);

// A new folder under /tmp, without a trailing "/".
std::string tempDir();

} // namespace image_fixtures
