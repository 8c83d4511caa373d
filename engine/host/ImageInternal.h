#pragma once
// Helpers shared by the image decoders and writers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace engine {
class Configuration;
namespace image_detail {

// The GL configuration, or null when no GL has been loaded in this process
// (headless tools, tests): then no optional GL feature is assumed.
Configuration* deviceConfiguration();

uint16_t readBE16(const unsigned char* p);
uint32_t readLE32(const unsigned char* p);
uint64_t readLE64(const unsigned char* p);

// 10 or 20 for a valid PKM header of that version, else 0.
int pkmVersion(const unsigned char* data, ssize_t dataLen);

void dropAlpha(const unsigned char* rgba, size_t pixels, unsigned char* rgb);
void unpremultiply(const unsigned char* src, size_t pixels, unsigned char* dst);

// Straight RGBA (alpha) or RGB rows, top row first.
bool writePng(FILE* fp, const unsigned char* pixels, int width, int height, bool alpha);
// RGB rows, top row first; quality 0 to 100.
bool writeJpg(FILE* fp, const unsigned char* pixels, int width, int height, int quality = 100);

} // namespace image_detail
} // namespace engine
