/*
 * Turns encoded bytes into a pixel or compressed buffer that the image owns, and writes pixels
 * back out as PNG or JPEG. Input passes through at most one ECZ or gzip unwrapping, then signature
 * detection picks the one reader to run, with TGA tried when no signature matches. Saving goes the
 * other way: alpha is dropped or divided out into a temporary buffer, which an encoder then writes
 * to a stream opened by the caller's chosen destination. The buffer, size, render format and
 * mipmap rows are shared state that must change together, so new data is prepared before the old
 * buffer is released.
 */
#include "engine/host/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/CompressionUtils.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Log.h"
#include "engine/host/Configuration.h"
#include "engine/host/FileUtils.h"
#include "engine/host/ImageInternal.h"
#include "engine/platform/files/AtomicFile.h"
#include "engine/platform/gl/GLDispatch.h"

namespace engine {

namespace {

// GL enums, kept here so the decoder needs no GL headers.
constexpr uint32_t GL_ALPHA_ = 0x1906;
constexpr uint32_t GL_RGB_ = 0x1907;
constexpr uint32_t GL_RGBA_ = 0x1908;
constexpr uint32_t GL_LUMINANCE_ = 0x1909;
constexpr uint32_t GL_LUMINANCE_ALPHA_ = 0x190A;
constexpr uint32_t GL_BGRA_ = 0x80E1;
constexpr uint32_t GL_UNSIGNED_BYTE_ = 0x1401;
constexpr uint32_t GL_UNSIGNED_SHORT_4_4_4_4_ = 0x8033;
constexpr uint32_t GL_UNSIGNED_SHORT_5_5_5_1_ = 0x8034;
constexpr uint32_t GL_UNSIGNED_SHORT_5_6_5_ = 0x8363;
// Stands in for the format and type of compressed rows, which have only an internal format.
constexpr uint32_t NO_GL_ENUM = 0xFFFFFFFF;

using PF = Image::PixelFormat;

const Image::PixelFormatInfoMap& buildInfoMap() {
    // Each row reads: internal format, format, type, bits per pixel, compressed, alpha. The map is
    // built on the first call and lives until exit, so references to its rows stay valid.
    static const Image::PixelFormatInfoMap map = {
        {PF::BGRA8888, {GL_BGRA_, GL_BGRA_, GL_UNSIGNED_BYTE_, 32, false, true}},
        {PF::RGBA8888, {GL_RGBA_, GL_RGBA_, GL_UNSIGNED_BYTE_, 32, false, true}},
        {PF::RGBA4444, {GL_RGBA_, GL_RGBA_, GL_UNSIGNED_SHORT_4_4_4_4_, 16, false, true}},
        {PF::RGB5A1, {GL_RGBA_, GL_RGBA_, GL_UNSIGNED_SHORT_5_5_5_1_, 16, false, true}},
        {PF::RGB565, {GL_RGB_, GL_RGB_, GL_UNSIGNED_SHORT_5_6_5_, 16, false, false}},
        {PF::RGB888, {GL_RGB_, GL_RGB_, GL_UNSIGNED_BYTE_, 24, false, false}},
        {PF::A8, {GL_ALPHA_, GL_ALPHA_, GL_UNSIGNED_BYTE_, 8, false, false}},
        {PF::I8, {GL_LUMINANCE_, GL_LUMINANCE_, GL_UNSIGNED_BYTE_, 8, false, false}},
        {PF::AI88, {GL_LUMINANCE_ALPHA_, GL_LUMINANCE_ALPHA_, GL_UNSIGNED_BYTE_, 16, false, true}},
        {PF::PVRTC2, {0x8C01, NO_GL_ENUM, NO_GL_ENUM, 2, true, false}},
        {PF::PVRTC2A, {0x8C03, NO_GL_ENUM, NO_GL_ENUM, 2, true, true}},
        {PF::PVRTC4, {0x8C00, NO_GL_ENUM, NO_GL_ENUM, 4, true, false}},
        {PF::PVRTC4A, {0x8C02, NO_GL_ENUM, NO_GL_ENUM, 4, true, true}},
        {PF::ETC2_RGB, {0x9274, NO_GL_ENUM, NO_GL_ENUM, 4, true, false}},
        {PF::ETC2_RGBA, {0x9278, NO_GL_ENUM, NO_GL_ENUM, 8, true, true}},
        // The DDS and PKM readers produce these too, and every decoded image
        // must have a row.
        {PF::ETC, {0x8D64 /* GL_ETC1_RGB8_OES */, NO_GL_ENUM, NO_GL_ENUM, 4, true, false}},
        {PF::S3TC_DXT1, {0x83F1 /* COMPRESSED_RGBA_S3TC_DXT1 */, NO_GL_ENUM, NO_GL_ENUM, 4, true, true}},
        {PF::S3TC_DXT3, {0x83F2 /* COMPRESSED_RGBA_S3TC_DXT3 */, NO_GL_ENUM, NO_GL_ENUM, 8, true, true}},
        {PF::S3TC_DXT5, {0x83F3 /* COMPRESSED_RGBA_S3TC_DXT5 */, NO_GL_ENUM, NO_GL_ENUM, 8, true, true}},
    };
    return map;
}

bool isPng(const unsigned char* d, ssize_t n) {
    // The length test in the return comes first, so a short buffer is rejected before any
    // signature byte is read.
    static const unsigned char sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return n > 8 && std::memcmp(d, sig, 8) == 0;
}

bool isJpg(const unsigned char* d, ssize_t n) { return n >= 5 && d[0] == 0xFF && d[1] == 0xD8; }

bool isTiff(const unsigned char* d, ssize_t n) {
    // The byte order mark decides how the number 42 after it is stored: 2A 00 after "II", 00 2A
    // after "MM".
    return n > 4 && ((std::memcmp(d, "II", 2) == 0 && d[2] == 0x2A && d[3] == 0x00) ||
                     (std::memcmp(d, "MM", 2) == 0 && d[2] == 0x00 && d[3] == 0x2A));
}

bool isWebp(const unsigned char* d, ssize_t n) {
    // Bytes 4 to 7 hold the RIFF chunk size, which varies by file and is left out of the test.
    return n > 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}

bool isPvr(const unsigned char* d, ssize_t n) {
    // Two header layouts are accepted: one with "PVR!" at byte 44, the other with "PVR" and the
    // value 3 at the start. Requiring 52 bytes keeps the read at 44 to 47 in range.
    return n > 51 && (std::memcmp(d + 44, "PVR!", 4) == 0 || (std::memcmp(d, "PVR", 3) == 0 && d[3] == 3));
}

// The 128 bytes required are the four-byte magic plus the 124-byte DDS header.
bool isS3tc(const unsigned char* d, ssize_t n) { return n >= 128 && std::memcmp(d, "DDS", 3) == 0; }

} // namespace

namespace image_detail {

// Null means the device cannot be asked yet; getDevicePixelFormat answers NONE for the gated
// formats in that case.
Configuration* deviceConfiguration() {
    // Gathering reads GL through the dispatch table, which is empty until loaded.
    return gl::isLoaded() ? Configuration::getInstance() : nullptr;
}

// Bytes 01 02 give 0x0102, which is 258. The caller must have checked that two bytes are there.
uint16_t readBE16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }

uint32_t readLE32(const unsigned char* p) {
    // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int. Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The low word comes first; the high word is widened before the shift, as shifting a 32-bit value
// by 32 is undefined.
uint64_t readLE64(const unsigned char* p) { return uint64_t(readLE32(p)) | (uint64_t(readLE32(p + 4)) << 32); }

// Returns 10 or 20 for a PKM header whose fields agree with each other, and 0 for everything else,
// so a bare "PKM " prefix is not enough to pick a reader.
int pkmVersion(const unsigned char* d, ssize_t n) {
    if (n < 16 || std::memcmp(d, "PKM ", 4) != 0) {
        return 0;
    }
    int version = 0;
    if (d[4] == '1' && d[5] == '0') {
        version = 10;
    } else if (d[4] == '2' && d[5] == '0') {
        version = 20;
    } else {
        return 0;
    }
    const uint16_t format = readBE16(d + 6);
    // Version 10 allows format 0 only, version 20 allows 1 or 3; other values make the file
    // undetected.
    if (version == 10 ? format != 0 : (format != 1 && format != 3)) {
        return 0;
    }
    const uint16_t encodedWidth = readBE16(d + 8);
    const uint16_t encodedHeight = readBE16(d + 10);
    const uint16_t width = readBE16(d + 12);
    const uint16_t height = readBE16(d + 14);
    // The encoded size is the real one padded to whole 4-pixel blocks, so it may exceed it by 0 to
    // 3. A width of 30 stored as 32 passes; 30 stored as 36 fails. Testing for smaller first keeps
    // the difference from being negative.
    if (encodedWidth < width || encodedWidth - width >= 4 || encodedHeight < height || encodedHeight - height >= 4) {
        return 0;
    }
    return version;
}

} // namespace image_detail

// The mipmap rows have no default initializer in the class, so they are cleared here.
Image::Image() { std::memset(_mipmaps, 0, sizeof(_mipmaps)); }

// The buffer is released with free, so every reader must hand over memory that came from malloc.
Image::~Image() { std::free(_data); }

// Drops the buffer and the mipmap rows but leaves size, render format and alpha flag, which the
// caller must set afresh. Callers have the replacement buffer ready first, so a failed allocation
// does not cost the old image.
void Image::resetData() {
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
    _numberOfMipmaps = 0;
    std::memset(_mipmaps, 0, sizeof(_mipmaps));
}

const Image::PixelFormatInfoMap& Image::getPixelFormatInfoMap() { return buildInfoMap(); }

const Image::PixelFormatInfo& Image::getPixelFormatInfo() const {
    // A static row lets the function return a reference even for a format without an entry, such
    // as NONE; its zeros read as no alpha and not compressed.
    static const PixelFormatInfo none = {0, 0, 0, 0, false, false};
    const auto& map = getPixelFormatInfoMap();
    auto it = map.find(_renderFormat);
    return it == map.end() ? none : it->second;
}

// Only PVRTC and ETC depend on the device here; every other format is returned unchanged.
Image::PixelFormat Image::getDevicePixelFormat(PixelFormat format) {
    switch (format) {
        case PF::PVRTC4:
        case PF::PVRTC4A:
        case PF::PVRTC2:
        case PF::PVRTC2A: {
            // Relabelling would hand compressed bytes to GL as RGBA and read past them.
            Configuration* conf = image_detail::deviceConfiguration();
            return conf && conf->supportsPVRTC() ? format : PF::NONE;
        }
        case PF::ETC: {
            Configuration* conf = image_detail::deviceConfiguration();
            return conf && conf->supportsETC() ? format : PF::NONE;
        }
        default: return format;
    }
}

Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLen) {
    // The signature tests below read from the pointer without checking it, so null is turned away
    // here.
    if (!data || dataLen <= 0) {
        return Format::UNKNOWN;
    }
    if (isPng(data, dataLen)) {
        return Format::PNG;
    }
    if (isJpg(data, dataLen)) {
        return Format::JPG;
    }
    if (isTiff(data, dataLen)) {
        return Format::TIFF;
    }
    if (isWebp(data, dataLen)) {
        return Format::WEBP;
    }
    if (isPvr(data, dataLen)) {
        return Format::PVR;
    }
    // One header check serves both ETC containers, and the version it returns separates them.
    switch (image_detail::pkmVersion(data, dataLen)) {
        case 10: return Format::ETC;
        case 20: return Format::ETC2;
        default: break;
    }
    if (isS3tc(data, dataLen)) {
        return Format::S3TC;
    }
    return Format::UNKNOWN;
}

bool Image::initWithImageFile(const std::string& path) {
    // Stored before loading, so the path is kept even when the load fails.
    _filePath = path;
    FileUtils* files = FileUtils::getInstance();
    if (!files) {
        return false;
    }
    Data data = files->getDataFromFile(path);
    if (data.isNull()) {
        return false;
    }
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen <= 0) {
        return false;
    }
    // Stays null unless an inflater supplies a buffer, which this function then owns and must
    // free.
    unsigned char* unpacked = nullptr;
    ssize_t unpackedLen = 0;
    if (CompressionUtils::isECZBuffer(data, dataLen)) {
        // Enciphered ECZ is deciphered in place; the caller's bytes stay as given.
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(size_t(dataLen)));
        if (!copy) {
            return false;
        }
        std::memcpy(copy, data, size_t(dataLen));
        unpackedLen = CompressionUtils::inflateECZBuffer(copy, dataLen, &unpacked);
        std::free(copy);
    } else if (CompressionUtils::isGZipBuffer(data, dataLen)) {
        unpackedLen = CompressionUtils::inflateMemory(data, dataLen, &unpacked);
    } else {
        // Plain input is decoded straight from the caller's bytes, without a copy.
        return decode(data, dataLen);
    }
    // Freeing null does nothing, so one exit covers both a missing and an empty result.
    if (!unpacked || unpackedLen <= 0) {
        std::free(unpacked);
        return false;
    }
    // Goes to decode rather than back to this method, so a second layer of compression is not
    // unwrapped. The unpacked bytes are freed right after, so a reader must not keep pointers into
    // them.
    const bool ok = decode(unpacked, unpackedLen);
    std::free(unpacked);
    return ok;
}

bool Image::decode(const unsigned char* data, ssize_t dataLen) {
    // Recorded before the reader runs, so the detected type remains even if decoding then fails.
    _fileType = detectFormat(data, dataLen);
    switch (_fileType) {
        case Format::PNG: return initWithPngData(data, dataLen);
        case Format::JPG: return initWithJpgData(data, dataLen);
        case Format::TIFF: return initWithTiffData(data, dataLen);
        case Format::WEBP: return initWithWebpData(data, dataLen);
        case Format::PVR: return initWithPVRData(data, dataLen);
        case Format::ETC: return initWithETCData(data, dataLen);
        case Format::ETC2: return initWithETC2Data(data, dataLen);
        case Format::S3TC: return initWithS3TCData(data, dataLen);
        default:
            // TGA has no leading signature to detect, so its reader is the last attempt, and the
            // type is set only once it succeeds.
            if (initWithTGAData(data, dataLen)) {
                _fileType = Format::TGA;
                return true;
            }
            return false;
    }
}

bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int /*bitsPerComponent*/,
                            bool preMulti) {
    if (!data || width <= 0 || height <= 0) {
        return false;
    }
    // Worked out in 64 bits: 30000 by 30000 pixels need 3,600,000,000 bytes, more than an int
    // holds.
    const int64_t needed = int64_t(width) * int64_t(height) * 4;
    // The image layer prints nothing of its own: a refusal is a false result.
    if (dataLen < needed) {
        return false;
    }
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size_t(needed)));
    if (!copy) {
        return false;
    }
    // Copies only the bytes needed and ignores any surplus. It comes before resetData, so the
    // source may even be this image's own buffer.
    std::memcpy(copy, data, size_t(needed));
    resetData();
    _data = copy;
    _dataLen = needed;
    _width = width;
    _height = height;
    _hasPremultipliedAlpha = preMulti;
    _renderFormat = PF::RGBA8888;
    return true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) {
    // The writers take 8-bit RGB or RGBA rows only, so compressed and packed formats are refused.
    if (!_data || _width <= 0 || _height <= 0 || (_renderFormat != PF::RGBA8888 && _renderFormat != PF::RGB888)) {
        return false;
    }
    const int64_t bpp = _renderFormat == PF::RGBA8888 ? 4 : 3;
    if (_dataLen < int64_t(_width) * _height * bpp) {
        return false;
    }
    std::string lower = filename;
    // The lowered copy serves the extension test alone; the file keeps the name it was given. The
    // unsigned parameter matters because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Matches anywhere in the name, so "shot.PNG.bak" is written as PNG too. The isToRGB flag has
    // no effect on the JPEG branch.
    if (lower.find(".png") != std::string::npos) {
        return saveImageToPNG(filename, isToRGB);
    }
    return saveImageToJPG(filename);
}

bool Image::saveImageToPNG(const std::string& filePath, bool isToRGB) {
    const bool alpha = hasAlpha();
    const bool writeAlpha = alpha && !isToRGB;
    const size_t pixels = size_t(_width) * size_t(_height);
    unsigned char* converted = nullptr;
    const unsigned char* src = _data;
    // Colours are copied as stored, so premultiplied pixels keep their darkening when alpha is
    // dropped.
    if (alpha && !writeAlpha) {
        converted = static_cast<unsigned char*>(std::malloc(pixels * 3));
        if (!converted) {
            return false;
        }
        image_detail::dropAlpha(_data, pixels, converted);
        src = converted;
    } else if (writeAlpha && _hasPremultipliedAlpha) {
        // PNG holds straight alpha.
        converted = static_cast<unsigned char*>(std::malloc(pixels * 4));
        if (!converted) {
            return false;
        }
        image_detail::unpremultiply(_data, pixels, converted);
        src = converted;
    }
    const int width = _width;
    const int height = _height;
    const bool ok = platform::writeFileAtomically(
        filePath, [&](FILE* fp) { return image_detail::writePng(fp, src, width, height, writeAlpha); });
    // Released only after the writer has returned, since src may point into it. When no conversion
    // was needed this frees null.
    std::free(converted);
    return ok;
}

bool Image::saveImageToJPG(const std::string& filePath) {
    // Supplies the destination: writeJPEG passes in the encoding step, and the atomic writer runs
    // it on a file it opens.
    return writeJPEG(
        100, [&](const std::function<bool(FILE*)>& write) { return platform::writeFileAtomically(filePath, write); });
}

bool Image::encodeJPEG(int quality, std::vector<unsigned char>* out) const {
    return writeJPEG(quality, [out](const std::function<bool(FILE*)>& write) {
        char* buffer = nullptr;
        size_t length = 0;
        // The stream grows a heap buffer and sets the pointer and length only on flush or close,
        // so the stream is closed before either is read.
        FILE* fp = open_memstream(&buffer, &length);
        if (!fp) return false;
        const bool written = write(fp);
        const bool closed = std::fclose(fp) == 0;
        // The output is replaced only on full success; otherwise it keeps its earlier contents.
        if (written && closed) out->assign(buffer, buffer + length);
        std::free(buffer);
        return written && closed;
    });
}

// Prepares RGB rows, then calls withFile with a function that encodes them to whatever stream it
// is given. That call must finish before withFile returns, because the converted rows are freed
// straight after.
bool Image::writeJPEG(int quality, const std::function<bool(const std::function<bool(FILE*)>&)>& withFile) const {
    if (!_data || _width <= 0 || _height <= 0) return false;
    const size_t pixels = size_t(_width) * size_t(_height);
    unsigned char* converted = nullptr;
    const unsigned char* src = _data;
    if (hasAlpha()) {
        converted = static_cast<unsigned char*>(std::malloc(pixels * 3));
        if (!converted) {
            return false;
        }
        image_detail::dropAlpha(_data, pixels, converted);
        src = converted;
    }
    const int width = _width;
    const int height = _height;
    const bool ok = withFile([&](FILE* fp) { return image_detail::writeJpg(fp, src, width, height, quality); });
    std::free(converted);
    return ok;
}

namespace image_detail {

// The output needs three bytes per pixel against four read, so pixel 2 moves from offset 8 to
// offset 6.
void dropAlpha(const unsigned char* rgba, size_t pixels, unsigned char* rgb) {
    for (size_t i = 0; i < pixels; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
}

void unpremultiply(const unsigned char* src, size_t pixels, unsigned char* dst) {
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned a = src[i * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = src[i * 4 + c];
            // Adding half of alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. The cap handles a colour larger than its alpha, as 200 at alpha 100 would give
            // 510. Zero alpha yields black and avoids dividing by zero.
            dst[i * 4 + c] = a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (v * 255 + a / 2) / a));
        }
        dst[i * 4 + 3] = static_cast<unsigned char>(a);
    }
}

} // namespace image_detail

} // namespace engine
