// The GPU texture containers (PVR 2 and 3, PKM, DDS), copied as they are with
// a table of mip levels, and TGA, decoded into plain pixels. Every header field
// is checked against the bytes actually present before anything is copied.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"
#include "engine/host/Configuration.h"
#include "engine/host/Image.h"
#include "engine/host/ImageInternal.h"

namespace engine {

using image_detail::readLE32;
using image_detail::readLE64;
using PF = Image::PixelFormat;

namespace {

// Each decoder first checks that the input is at least its header's size, then subtracts that size
// to get the payload length. The subtraction is unsigned, so without the check it would wrap to a
// huge number.
constexpr size_t PVR_HEADER_SIZE = 52;
constexpr size_t PKM_HEADER_SIZE = 16;
constexpr size_t DDS_HEADER_SIZE = 128;
constexpr uint32_t PVR3_VERSION = 0x03525650;

// Taking 1 away clears the lowest set bit and sets the ones below it: 8 & 7 is 0, while 6 & 5 is
// 4. Zero has to be excluded by hand, since it would pass the bit test.
bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

const char* formatName(PF f) {
    switch (f) {
        case PF::PVRTC2:
        case PF::PVRTC2A:
        case PF::PVRTC4:
        case PF::PVRTC4A: return "PVRTC";
        case PF::ETC: return "ETC1";
        default: return "this";
    }
}

// The label the device takes, and its bits per pixel; false (with a log line
// for compressed data the device cannot take) when there is none, or when the
// data is BGRA and the device has no BGRA textures.
bool deviceFormat(PF format, Configuration* conf, PF* out, int* bpp) {
    // Without a configuration no optional feature is assumed, so BGRA data is refused then too.
    if (format == PF::BGRA8888 && !(conf && conf->supportsBGRA8888())) {
        return false;
    }
    const PF device = Image::getDevicePixelFormat(format);
    if (device == PF::NONE) {
        log("Image: the device has no support for %s compressed textures", formatName(format));
        return false;
    }
    const auto& map = Image::getPixelFormatInfoMap();
    auto it = map.find(device);
    // The size arithmetic depends on the bits per pixel, so a format missing from the table is
    // refused. Once this has passed, callers may look the device format up again without checking,
    // as firstLevelBytes does.
    if (it == map.end()) {
        return false;
    }
    *out = device;
    *bpp = it->second.bpp;
    return true;
}

// Levels are laid out before any memory is allocated, so their addresses stay null here and only
// offset and length count. adoptPayload fills in the addresses once the copy exists. Entries at or
// past count mean nothing.
struct LevelPlan {
    Image::MipmapInfo levels[Image::MIPMAP_MAX];
    int count = 0;
};

// Lays the PVR levels over `available` bytes. Block counts are raised to 2 each
// way as PVRTC needs; a level may be shorter than that padded size, but never
// shorter than the pixels it holds, else the file is truncated.
bool planPvrLevels(PF format, int bpp, uint32_t width, uint32_t height, uint64_t limit, int maxLevels,
                   LevelPlan* plan) {
    uint64_t offset = 0;
    uint32_t w = width;
    uint32_t h = height;
    // The walk ends when the bytes or the levels run out, whichever comes first. Version 2 passes
    // MIPMAP_MAX and lets the data length decide the count; version 3 passes the header's count
    // and compares it with plan->count afterwards.
    while (offset < limit && plan->count < maxLevels) {
        uint64_t blockSize = 1;
        uint64_t wb = w;
        uint64_t hb = h;
        bool compressed = true;
        switch (format) {
            case PF::PVRTC2:
            case PF::PVRTC2A:
                blockSize = 32;
                wb = w / 8;
                hb = h / 4;
                break;
            case PF::PVRTC4:
            case PF::PVRTC4A:
            case PF::ETC:
                blockSize = 16;
                wb = w / 4;
                hb = h / 4;
                break;
            default: compressed = false; break;
        }
        wb = wb < 2 ? 2 : wb;
        hb = hb < 2 ? 2 : hb;
        // At 4 bits per pixel a PVRTC4 block takes 16 * 4 / 8 = 8 bytes. An 8x8 level has 2x2
        // blocks, 32 bytes; a 4x4 level has one block, is raised to 2x2 and also takes 32.
        // Uncompressed formats use a block of one pixel, so only sides of 1 are raised.
        const uint64_t levelSize = wb * hb * (blockSize * uint64_t(bpp) / 8);
        // Compressed data needs the full padded size, so any cut makes it fail below. Uncompressed
        // data needs only its real pixels: a last 1x1 level at 32 bits is padded to 16 bytes but
        // passes with the 4 that are left.
        const uint64_t pixelBytes = compressed ? levelSize : uint64_t(w) * h * uint64_t(bpp) / 8;
        const uint64_t left = limit - offset;
        const uint64_t len = levelSize < left ? levelSize : left;
        if (len < pixelBytes) {
            return false;
        }
        plan->levels[plan->count] = {nullptr, int(offset), int(len)};
        ++plan->count;
        offset += len;
        // A side stops at 1 while the other goes on halving: 8x2, 4x1, 2x1, 1x1.
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
    }
    return true;
}

// Bytes of the first level: what an image without a level table must hold.
uint64_t firstLevelBytes(PF format, int bpp, uint32_t width, uint32_t height) {
    LevelPlan plan;
    // A limit no level reaches keeps planPvrLevels from clipping the length, so it returns the
    // whole padded size.
    const uint64_t huge = UINT64_MAX / 2;
    planPvrLevels(format, bpp, width, height, huge, 1, &plan);
    const uint64_t padded = uint64_t(plan.levels[0].len);
    // The format must be one that deviceFormat has accepted, because the lookup is not checked
    // against the end of the map.
    const auto& info = Image::getPixelFormatInfoMap().find(format)->second;
    return info.compressed ? padded : uint64_t(width) * height * uint64_t(bpp) / 8;
}

PF pvr2Format(uint8_t code) {
    switch (code) {
        case 0x10: return PF::RGBA4444;
        case 0x11: return PF::RGB5A1;
        case 0x12: return PF::RGBA8888;
        case 0x13: return PF::RGB565;
        case 0x15: return PF::RGB888;
        case 0x16: return PF::I8;
        case 0x17: return PF::AI88;
        case 0x18: return PF::PVRTC2A;
        case 0x19: return PF::PVRTC4A;
        case 0x1A: return PF::BGRA8888;
        case 0x1B: return PF::A8;
        default: return PF::NONE;
    }
}

// All 64 bits are compared, as the lower half alone does not settle the format: RGBA8888, RGBA4444
// and RGB5A1 share the low word 0x61626772 and differ only in the upper one. A code outside this
// list gives NONE, which the caller refuses.
PF pvr3Format(uint64_t code) {
    switch (code) {
        case 0: return PF::PVRTC2;
        case 1: return PF::PVRTC2A;
        case 2: return PF::PVRTC4;
        case 3: return PF::PVRTC4A;
        case 6: return PF::ETC;
        case 0x0808080861726762ULL: return PF::BGRA8888;
        case 0x0808080861626772ULL: return PF::RGBA8888;
        case 0x0404040461626772ULL: return PF::RGBA4444;
        case 0x0105050561626772ULL: return PF::RGB5A1;
        case 0x0005060500626772ULL: return PF::RGB565;
        case 0x0008080800626772ULL: return PF::RGB888;
        case 0x0000000800000061ULL: return PF::A8;
        case 0x000000080000006CULL: return PF::I8;
        case 0x000008080000616CULL: return PF::AI88;
        default: return PF::NONE;
    }
}

// The upper bound is there because adoptPayload stores both sides as int.
bool validSize(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX;
}

} // namespace

// Common last step of the PVR, ETC2 and DDS paths. It copies the payload into a buffer of its own,
// so the caller keeps ownership of the input. The caller must already have checked that length
// bytes are present, that each level lies inside them and that levelCount is at most MIPMAP_MAX.
// With a count of 0, levels may be null.
bool Image::adoptPayload(const unsigned char* payload, uint64_t length, uint32_t width, uint32_t height,
                         PixelFormat format, const MipmapInfo* levels, int levelCount) {
    // malloc may return null for a size of 0, which would look like a lack of memory, so at least
    // one byte is requested.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(length ? length : 1));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, payload, length);
    // The old contents are given up only after the allocation has succeeded, so a failure above
    // leaves the image as it was.
    resetData();
    _data = copy;
    _dataLen = int64_t(length);
    _width = int(width);
    _height = int(height);
    _renderFormat = format;
    for (int i = 0; i < levelCount; ++i) {
        _mipmaps[i] = levels[i];
        // Offsets count from the start of the payload, so the addresses have to be built on the
        // new buffer and not on the caller's data.
        _mipmaps[i].address = _data + levels[i].offset;
    }
    _numberOfMipmaps = levelCount;
    return true;
}

// The two versions keep their marks in different places, version 2 at byte 44 and version 3 in the
// first word, so each reader turns down the other's files by itself. A version 2 file refused for
// another reason also goes on to the second reader and must fail its mark check.
bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen) {
    return initWithPVRv2Data(data, dataLen) || initWithPVRv3Data(data, dataLen);
}

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLen) {
    // The header size is cast to the signed type because a negative dataLen compared as unsigned
    // would pass as a huge length. The length test also has to come before the memcmp, which reads
    // bytes 44 to 47. INT_MAX is the cap since level offsets and lengths are stored as int.
    if (!data || dataLen < ssize_t(PVR_HEADER_SIZE) || dataLen > INT_MAX || std::memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    Configuration* conf = image_detail::deviceConfiguration();
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    const uint8_t code = data[16];
    const uint32_t dataLength = readLE32(data + 20);
    if (!validSize(width, height)) {
        return false;
    }
    // With no configuration, non-power-of-two support counts as absent, so a 100x64 image is
    // refused.
    if (!(conf && conf->supportsNPOT()) && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        return false;
    }
    const PF format = pvr2Format(code);
    if (format == PF::NONE) {
        return false;
    }
    PF device = PF::NONE;
    int bpp = 0;
    if (!deviceFormat(format, conf, &device, &bpp)) {
        return false;
    }
    const uint64_t available = uint64_t(dataLen) - PVR_HEADER_SIZE;
    if (dataLength > available) {
        return false; // truncated
    }
    LevelPlan plan;
    // A data length of 0 means there is no level list. The first level must still be present in
    // full, and the image is adopted with a mipmap count of 0.
    if (dataLength < 1) {
        if (available < firstLevelBytes(device, bpp, width, height)) {
            return false;
        }
    } else if (!planPvrLevels(device, bpp, width, height, dataLength, MIPMAP_MAX, &plan)) {
        return false;
    }

    // Everything after the header is copied, even bytes past dataLength; the planned levels stay
    // within dataLength.
    if (!adoptPayload(data + PVR_HEADER_SIZE, available, width, height, device, plan.levels, plan.count)) {
        return false;
    }
    _hasPremultipliedAlpha = false;
    return true;
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen < ssize_t(PVR_HEADER_SIZE) || dataLen > INT_MAX || readLE32(data) != PVR3_VERSION) {
        return false;
    }
    Configuration* conf = image_detail::deviceConfiguration();
    const uint32_t flags = readLE32(data + 4);
    const PF format = pvr3Format(readLE64(data + 8));
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    const uint32_t mipCount = readLE32(data + 44);
    const uint32_t metaLength = readLE32(data + 48);
    if (format == PF::NONE || !validSize(width, height)) {
        return false;
    }
    PF device = PF::NONE;
    int bpp = 0;
    if (!deviceFormat(format, conf, &device, &bpp)) {
        return false;
    }
    const uint64_t afterHeader = uint64_t(dataLen) - PVR_HEADER_SIZE;
    // Tested before the subtraction below, which would otherwise wrap. With 100 bytes of input and
    // 16 of metadata, 48 follow the header and 32 are left for pixels.
    if (metaLength > afterHeader) {
        return false;
    }
    const uint64_t available = afterHeader - metaLength;
    // The comparison is made unsigned, before the cast, so a count above INT_MAX cannot turn
    // negative. The clamp keeps the plan inside its array.
    const int levels = mipCount > uint32_t(MIPMAP_MAX) ? MIPMAP_MAX : int(mipCount);
    // planPvrLevels also succeeds when the data ends exactly between two levels, so the count has
    // to be compared as well. At 4 bits per pixel, an 8x8 PVRTC4 file with 32 bytes and two
    // declared levels plans one level and is refused.
    LevelPlan plan;
    if (levels < 1) {
        if (available < firstLevelBytes(device, bpp, width, height)) {
            return false;
        }
    } else if (!planPvrLevels(device, bpp, width, height, available, levels, &plan) || plan.count < levels) {
        return false; // the data ends before the last level
    }

    const unsigned char* start = data + PVR_HEADER_SIZE + metaLength;
    if (!adoptPayload(start, available, width, height, device, plan.levels, plan.count)) {
        return false;
    }
    _hasPremultipliedAlpha = (flags & 2) != 0;
    return true;
}

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen) {
    if (data && image_detail::pkmVersion(data, dataLen) == 10) {
        _width = image_detail::readBE16(data + 12);
        _height = image_detail::readBE16(data + 14);
    }
    return false; // ETC1 is not decoded, and this device takes no ETC1 data
}

bool Image::initWithETC2Data(const unsigned char* data, ssize_t dataLen) {
    if (!data || image_detail::pkmVersion(data, dataLen) != 20) {
        return false;
    }
    const uint16_t format = image_detail::readBE16(data + 6);
    const uint32_t width = image_detail::readBE16(data + 12);
    const uint32_t height = image_detail::readBE16(data + 14);
    if (width == 0 || height == 0) {
        return false;
    }
    // Format 1 is taken as RGB with 8 bytes per block; any other value is treated as RGBA with 16.
    const bool rgba = format != 1;
    // Sides are rounded up to whole 4x4 blocks: a 10x6 RGB image has 3 * 2 blocks and needs 48
    // bytes.
    const uint64_t needed = uint64_t((width + 3) / 4) * ((height + 3) / 4) * (rgba ? 16 : 8);
    const uint64_t available = uint64_t(dataLen) - PKM_HEADER_SIZE;
    if (available < needed) {
        return false; // truncated
    }
    return adoptPayload(data + PKM_HEADER_SIZE, available, width, height, rgba ? PF::ETC2_RGBA : PF::ETC2_RGB, nullptr,
                        0);
}

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen) {
    // As for PVR, the signed cast turns away negative lengths, and the INT_MAX cap lets offsets
    // fit in an int. The length test also covers the reads up to byte 87 below.
    if (!data || dataLen < ssize_t(DDS_HEADER_SIZE) || dataLen > INT_MAX || std::memcmp(data, "DDS", 3) != 0) {
        return false;
    }
    const uint32_t height = readLE32(data + 12);
    const uint32_t width = readLE32(data + 16);
    const uint32_t mipCount = readLE32(data + 28);
    PF format = PF::NONE;
    if (std::memcmp(data + 84, "DXT1", 4) == 0) {
        format = PF::S3TC_DXT1;
    } else if (std::memcmp(data + 84, "DXT3", 4) == 0) {
        format = PF::S3TC_DXT3;
    } else if (std::memcmp(data + 84, "DXT5", 4) == 0) {
        format = PF::S3TC_DXT5;
    }
    // A success without a pixel format would leave nothing to upload it as.
    if (format == PF::NONE || !validSize(width, height)) {
        return false;
    }
    const uint64_t available = uint64_t(dataLen) - DDS_HEADER_SIZE;
    // A count of 0 is read as one level, so a DDS image gets a level table even when it has no
    // smaller levels.
    const int count = mipCount <= 1 ? 1 : (mipCount > uint32_t(MIPMAP_MAX) ? MIPMAP_MAX : int(mipCount));
    const uint64_t blockBytes = format == PF::S3TC_DXT1 ? 8 : 16;

    LevelPlan plan;
    uint64_t offset = 0;
    uint64_t w = width;
    uint64_t h = height;
    // Sides are shifted down to 0 rather than held at 1, so the loop ends by itself after the 1x1
    // level. A 4x1 image goes through 4x1, 2x0 and 1x0, then stops at 0x0.
    for (int i = 0; i < count && (w != 0 || h != 0); ++i) {
        // A side that has reached 0 still takes one block. An 8x8 DXT1 chain is thus 32 + 8 + 8 +
        // 8 = 56 bytes.
        const uint64_t bw = (w + 3) / 4 > 0 ? (w + 3) / 4 : 1;
        const uint64_t bh = (h + 3) / 4 > 0 ? (h + 3) / 4 : 1;
        const uint64_t len = bw * bh * blockBytes;
        // offset never exceeds available, so this subtraction cannot wrap. Passing the test also
        // guarantees that both int casts below fit.
        if (len > available - offset) {
            return false; // truncated
        }
        plan.levels[plan.count++] = {nullptr, int(offset), int(len)};
        offset += len;
        w >>= 1;
        h >>= 1;
    }

    // Only the levels that exist: a header count past the 1x1 level adds none.
    return adoptPayload(data + DDS_HEADER_SIZE, available, width, height, format, plan.levels, plan.count);
}

// ---- TGA ----

namespace {

// Inside this file only TGA_OK is told apart from the rest. The compressed-file value stands for
// every type other than 1, 2, 3 and 10.
enum TgaStatus {
    TGA_OK = 0,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_COMPRESSED_FILE = 5,
};

constexpr size_t TGA_HEADER_SIZE = 18;

// The status starts as an error, so a record that was never filled in counts as failed. imageData
// comes from malloc and belongs to whoever called tgaLoad, even when the status is an error.
struct TgaRecord {
    int status = TGA_ERROR_MEMORY;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    uint8_t descriptor = 0;
    int width = 0;
    int height = 0;
    unsigned char* imageData = nullptr;
    bool flipped = false;
};

// Expands run-length packets until the given number of pixels is written. The low 7 bits of a
// packet byte hold the count less one; the high bit tells a run from plain pixels. 0x83 repeats
// the next pixel 4 times, and 0x02 copies the next 3 pixels.
bool tgaReadRle(const unsigned char* data, size_t len, size_t bytesPerPixel, size_t pixels, unsigned char* out) {
    size_t pos = TGA_HEADER_SIZE;
    size_t done = 0;
    while (done < pixels) {
        if (pos >= len) {
            return false;
        }
        const uint8_t packet = data[pos++];
        size_t count = size_t(packet & 0x7F) + 1;
        // The last packet may promise more pixels than the image has; cutting it keeps the writes
        // inside out.
        if (count > pixels - done) {
            count = pixels - done;
        }
        if (packet & 0x80) {
            if (len - pos < bytesPerPixel) {
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(out + (done + i) * bytesPerPixel, data + pos, bytesPerPixel);
            }
            pos += bytesPerPixel;
        } else {
            // pos is at most len here, so the subtraction cannot wrap; the run branch relies on
            // the same.
            if ((len - pos) / bytesPerPixel < count) {
                return false;
            }
            std::memcpy(out + done * bytesPerPixel, data + pos, count * bytesPerPixel);
            pos += count * bytesPerPixel;
        }
        done += count;
    }
    return true;
}

void tgaFlipRows(TgaRecord* rec, size_t rowBytes) {
    unsigned char* row = static_cast<unsigned char*>(std::malloc(rowBytes));
    if (!row) {
        rec->status = TGA_ERROR_MEMORY;
        return;
    }
    // With an odd height the middle row stays where it is: for 5 rows, 0 and 4 are swapped, then 1
    // and 3.
    for (int y = 0; y < rec->height / 2; ++y) {
        unsigned char* a = rec->imageData + size_t(y) * rowBytes;
        unsigned char* b = rec->imageData + size_t(rec->height - 1 - y) * rowBytes;
        std::memcpy(row, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row, rowBytes);
    }
    std::free(row);
    rec->flipped = false;
}

// Reads the header, refuses what it cannot decode, then allocates, unpacks, reorders the channels
// and flips if asked. The result is reported through rec->status alone.
void tgaLoad(const unsigned char* data, size_t len, TgaRecord* rec) {
    if (len < TGA_HEADER_SIZE) {
        rec->status = TGA_ERROR_MEMORY;
        return;
    }
    rec->type = data[2];
    // The cast to a signed 16-bit value turns sizes above 32767 negative, and the size check below
    // refuses them.
    rec->width = int16_t(uint16_t(data[12] | (data[13] << 8)));
    rec->height = int16_t(uint16_t(data[14] | (data[15] << 8)));
    rec->pixelDepth = data[16];
    rec->descriptor = data[17];
    rec->flipped = (rec->descriptor & 0x20) != 0;
    if (rec->type == 1) {
        rec->status = TGA_ERROR_INDEXED_COLOR;
        return;
    }
    if (rec->type != 2 && rec->type != 3 && rec->type != 10) {
        rec->status = TGA_ERROR_COMPRESSED_FILE;
        return;
    }
    const size_t bytesPerPixel = rec->pixelDepth / 8;
    if (rec->width <= 0 || rec->height <= 0 || bytesPerPixel == 0 || rec->pixelDepth % 8 != 0 || bytesPerPixel > 4) {
        rec->status = TGA_ERROR_MEMORY;
        return;
    }
    // At the largest size, 32767x32767 with 4 bytes per pixel, this gives 4294705156 bytes, which
    // still fits in 32 bits.
    const size_t pixels = size_t(rec->width) * size_t(rec->height);
    const size_t bytes = pixels * bytesPerPixel;
    const size_t payload = len - TGA_HEADER_SIZE;
    // A run packet of 1 + bytesPerPixel bytes makes at most 128 pixels.
    const bool fits = rec->type == 10 ? pixels / 128 <= payload / (1 + bytesPerPixel) : bytes <= payload;
    // Refused before the allocation, so a short file cannot claim a large buffer. For run-length
    // data this is only a lower bound: 512x512 at 24 bits needs at least 2048 packets of 4 bytes.
    // tgaReadRle finds the exact point where the data ends.
    if (!fits || bytes > size_t(Image::MAX_DECODED_BYTES)) {
        rec->status = TGA_ERROR_READING_FILE;
        return;
    }
    rec->imageData = static_cast<unsigned char*>(std::malloc(bytes));
    if (!rec->imageData) {
        rec->status = TGA_ERROR_MEMORY;
        return;
    }
    if (rec->type == 10) {
        if (!tgaReadRle(data, len, bytesPerPixel, pixels, rec->imageData)) {
            rec->status = TGA_ERROR_READING_FILE; // truncated run-length data
            return;
        }
    } else {
        std::memcpy(rec->imageData, data + TGA_HEADER_SIZE, bytes);
    }
    // TGA keeps blue first, so the first and third bytes of each pixel are swapped. 16-bit pixels
    // are left for tgaRepack16, and 8-bit ones have a single channel.
    if (rec->pixelDepth >= 24) {
        for (size_t i = 0; i < bytes; i += bytesPerPixel) {
            const unsigned char t = rec->imageData[i];
            rec->imageData[i] = rec->imageData[i + 2];
            rec->imageData[i + 2] = t;
        }
    }
    // Set before the flip, because tgaFlipRows replaces it with an error when it gets no row
    // buffer.
    rec->status = TGA_OK;
    if (rec->flipped) {
        tgaFlipRows(rec, size_t(rec->width) * bytesPerPixel);
    }
}

// TGA stores A1 R5 G5 B5 from the high bit down; GL_UNSIGNED_SHORT_5_5_5_1
// wants R5 G5 B5 A1. Without declared attribute bits the pixel is opaque.
void tgaRepack16(unsigned char* pixels, size_t count, bool hasAlphaBits) {
    for (size_t i = 0; i < count; ++i) {
        // Built byte by byte, low byte first, so the value read does not depend on the host's byte
        // order.
        const uint16_t v = uint16_t(pixels[i * 2] | (pixels[i * 2 + 1] << 8));
        const uint16_t r = (v >> 10) & 0x1F;
        const uint16_t g = (v >> 5) & 0x1F;
        const uint16_t b = v & 0x1F;
        const uint16_t a = hasAlphaBits ? (v >> 15) & 1 : 1;
        // Pure red without attribute bits, 0x7C00, has r = 31 and a = 1 and becomes 0xF801.
        const uint16_t out = uint16_t((r << 11) | (g << 6) | (b << 1) | a);
        std::memcpy(pixels + i * 2, &out, 2); // native order, as GL reads it
    }
}

} // namespace

bool Image::initWithTGAData(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen <= 0) {
        return false;
    }
    TgaRecord rec;
    tgaLoad(data, size_t(dataLen), &rec);
    if (rec.status != TGA_OK) {
        // The buffer may be null or partly filled here, depending on where loading stopped; free
        // accepts null.
        std::free(rec.imageData);
        return false;
    }
    PF format = PF::NONE;
    // Colour types are told apart by depth, so an 8-bit colour image finds no format. The grey
    // type is taken only at 8 bits.
    if (rec.type == 2 || rec.type == 10) {
        switch (rec.pixelDepth) {
            case 32: format = PF::RGBA8888; break;
            case 24: format = PF::RGB888; break;
            case 16: format = PF::RGB5A1; break;
            default: break;
        }
    } else if (rec.type == 3 && rec.pixelDepth == 8) {
        format = PF::I8;
    }
    if (format == PF::NONE) {
        std::free(rec.imageData);
        return false;
    }
    const size_t pixels = size_t(rec.width) * size_t(rec.height);
    if (format == PF::RGB5A1) {
        // The low four bits of the descriptor give the number of attribute bits; with 0 the top
        // bit of a pixel is ignored.
        tgaRepack16(rec.imageData, pixels, (rec.descriptor & 0x0F) != 0);
    }
    // Nothing after this point can fail, so a refused file leaves the image's earlier contents
    // alone.
    resetData();
    // The buffer passes to the image without another copy, so it must not be freed here.
    _data = rec.imageData;
    _dataLen = int64_t(pixels) * rec.pixelDepth / 8;
    _width = rec.width;
    _height = rec.height;
    _renderFormat = format;
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

} // namespace engine
