/*
 * Builds a whole PNG in memory and then writes it out. The rows are flipped and stripped of alpha,
 * packed by zlib into one IDAT chunk, and framed by chunk, which relies on put32 for its numbers.
 * The file is opened only after compression has worked, so earlier failures leave an existing file
 * alone.
 */
#include "engine/platform/PngWriter.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace engine {
namespace platform {

namespace {
// Most significant byte first, as PNG requires: 258 becomes 0, 0, 1, 2.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put32(out, static_cast<uint32_t>(size));
    // The checksum covers type and data but not the length, so it starts here.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}
} // namespace

bool writePngFromGLPixels(const std::string& path, const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 3 + 1;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* dst = raw.data() + static_cast<size_t>(y) * rowBytes;
        *dst++ = 0; // filter: none
        for (int x = 0; x < width; ++x, src += 4) {
            *dst++ = src[0];
            *dst++ = src[1];
            *dst++ = src[2];
        }
    }
    // Goes in as the buffer's capacity and comes back as the bytes used, which is what IDAT must
    // take.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter set, no interlace
    chunk(file, "IHDR", header.data(), header.size());
    chunk(file, "IDAT", packed.data(), packedSize);
    chunk(file, "IEND", nullptr, 0);

    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) return false;
    if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return false;
    // Buffered bytes may fail only now, for example on a full disk.
    return std::fflush(out.get()) == 0;
}

} // namespace platform
} // namespace engine
