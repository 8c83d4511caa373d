/*
 * Builds small image files in memory, so that decoders can be fed known input. Two families share
 * the work: the make functions and gzip run pixels or bytes through the real format libraries,
 * while the container builders lay out headers by hand. Those builders start from a zeroed buffer
 * of header plus payload and then write fields at fixed offsets with the put helpers, so a field
 * they do not write reads as zero. Header values are taken from the arguments as given and are not
 * checked against the payload, so the two can disagree.
 */
#include "ImageFixtures.h"

#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

namespace image_fixtures {

// Each channel is a function of the pixel index i alone, cut to a byte. Pixel 0 is 10, 200, 0, 128
// and pixel 1 is 17, 197, 11, 255. Values wrap modulo 256: red at i = 36 is 262, stored as 6.
// Width matters only through the pixel count, so rows simply continue the sequence.
Bytes rgbaPattern(int width, int height) {
    Bytes out(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        out[i * 4 + 0] = uint8_t(10 + i * 7);
        out[i * 4 + 1] = uint8_t(200 - i * 3);
        out[i * 4 + 2] = uint8_t(i * 11);
        out[i * 4 + 3] = uint8_t(i % 2 ? 255 : 128);
    }
    return out;
}

// Derives the sample layout for each kind from rgbaPattern, except the palette and 16-bit kinds,
// which alternate two fixed values. Throws with libpng's own message when encoding fails.
Bytes makePng(PngKind kind, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    const Bytes rgba = rgbaPattern(width, height);
    Bytes pixels;
    Bytes colormap;
    switch (kind) {
        case PngKind::Gray:
            image.format = PNG_FORMAT_GRAY;
            // Gray takes the red channel of the pattern, so pixel 1 is expected to decode to 17.
            for (size_t i = 0; i < rgba.size(); i += 4) pixels.push_back(rgba[i]);
            break;
        case PngKind::GrayAlpha:
            image.format = PNG_FORMAT_GA;
            for (size_t i = 0; i < rgba.size(); i += 4) {
                pixels.push_back(rgba[i]);
                pixels.push_back(rgba[i + 3]);
            }
            break;
        case PngKind::Rgb:
            image.format = PNG_FORMAT_RGB;
            for (size_t i = 0; i < rgba.size(); i += 4) pixels.insert(pixels.end(), &rgba[i], &rgba[i] + 3);
            break;
        case PngKind::Rgba:
            image.format = PNG_FORMAT_RGBA;
            pixels = rgba;
            break;
        case PngKind::PaletteWithAlpha:
            // Two entries, the second half transparent: written as PLTE + tRNS.
            image.format = PNG_FORMAT_RGBA_COLORMAP;
            image.colormap_entries = 2;
            // Entries are four bytes each in RGBA order. Even pixels use index 0, opaque red, and
            // odd pixels index 1, blue with alpha 128. For the other kinds this vector stays empty
            // and a null colormap is passed.
            colormap = {255, 0, 0, 255, 0, 0, 255, 128};
            for (int i = 0; i < width * height; ++i) pixels.push_back(uint8_t(i % 2));
            break;
        case PngKind::Gray16: {
            image.format = PNG_FORMAT_LINEAR_Y;
            pixels.resize(size_t(width) * height * 2);
            // The simplified libpng API reads linear samples as native 16-bit integers, so the
            // byte vector is sized at two bytes per pixel and filled through a 16-bit pointer.
            uint16_t* p = reinterpret_cast<uint16_t*>(pixels.data());
            for (int i = 0; i < width * height; ++i) p[i] = i % 2 ? 65535 : 0;
            break;
        }
    }
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call then writes into a
    // buffer of that size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                              colormap.empty() ? nullptr : colormap.data());
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                   colormap.empty() ? nullptr : colormap.data())) {
        throw std::runtime_error(image.message);
    }
    out.resize(size);
    return out;
}

// Pixels must be tightly packed with the given number of components: 1 is taken as gray, and
// anything else is declared as RGB. JPEG stays lossy even at quality 100, so decoded values can
// differ slightly from the input.
Bytes makeJpeg(const Bytes& pixels, int width, int height, int components) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow its own with malloc. The final
    // pointer and size are set by jpeg_finish_compress, so they may be read only after it, and the
    // buffer is the caller's to free.
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

// Encodes through a real file in dir, reads it back and deletes it. The name is fixed, so two
// calls must not run at once on the same folder.
Bytes makeTiff(const Bytes& rgba, int width, int height, const std::string& dir) {
    const std::string path = dir + "/fixture.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("TIFFOpen");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    // RGB photometric accounts for three of the four samples. The fourth has to be declared as an
    // extra one, here as alpha that is not premultiplied.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    for (int y = 0; y < height; ++y) {
        TIFFWriteScanline(tif, const_cast<unsigned char*>(rgba.data() + size_t(y) * width * 4), uint32_t(y), 0);
    }
    // Closing writes out the remaining data and the directory, so it has to come before the file
    // is read back.
    TIFFClose(tif);
    FILE* fp = std::fopen(path.c_str(), "rb");
    Bytes out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(fp);
    std::remove(path.c_str());
    return out;
}

// The alpha flag also sets the expected input layout: four bytes per pixel with it, three without.
// Lossless mode lets tests compare exact values for the pattern's pixels.
Bytes makeWebp(const Bytes& pixels, int width, int height, bool alpha) {
    uint8_t* out = nullptr;
    const size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out)
                              : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &out);
    Bytes b(out, out + size);
    WebPFree(out);
    return b;
}

Bytes gzip(const Bytes& in) {
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer instead of
    // the zlib ones.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so one deflate call with Z_FINISH can complete the
    // stream. The buffer is then cut to total_out.
    Bytes out(deflateBound(&zs, uLong(in.size())) + 32);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The put helpers overwrite bytes in place and never grow the vector, so the whole field must
// already lie inside it.
void putLE16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void putLE32(Bytes& b, size_t at, uint32_t v) {
    // Lowest byte first: 124 becomes 7C 00 00 00, and 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void putLE64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void putBE16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// The payload counts 0, 1, 2 and so on, restarting after 255, so a test can tell from a byte's
// value whether it was read from the right offset.
static Bytes payloadAfter(size_t header, size_t payload) {
    Bytes b(header + payload, 0);
    for (size_t i = 0; i < payload; ++i) b[header + i] = uint8_t(i);
    return b;
}

// dataLength goes into the header as is, while payload decides how many bytes really follow.
// Height is stored before width.
Bytes pvr2(uint32_t width, uint32_t height, uint8_t code, uint32_t dataLength, size_t payload) {
    Bytes b = payloadAfter(52, payload);
    putLE32(b, 0, 52);
    putLE32(b, 4, height);
    putLE32(b, 8, width);
    b[16] = code;
    putLE32(b, 20, dataLength);
    std::memcpy(&b[44], "PVR!", 4);
    putLE32(b, 48, 1);
    return b;
}

Bytes pvr3(uint32_t width, uint32_t height, uint64_t code, uint32_t mipCount, uint32_t flags, uint32_t metaLength,
           size_t payload) {
    // Metadata sits between the fixed header and the payload: with metaLength 8 the payload starts
    // at byte 60. The 0xEE filling below makes metadata read as pixels easy to spot.
    Bytes b = payloadAfter(52 + metaLength, payload);
    putLE32(b, 0, 0x03525650);
    putLE32(b, 4, flags);
    putLE64(b, 8, code);
    putLE32(b, 24, height);
    putLE32(b, 28, width);
    putLE32(b, 32, 1);
    putLE32(b, 36, 1);
    putLE32(b, 40, 1);
    putLE32(b, 44, mipCount);
    putLE32(b, 48, metaLength);
    for (uint32_t i = 0; i < metaLength; ++i) b[52 + i] = 0xEE;
    return b;
}

// Fields here are big-endian, unlike the other containers. The encoded size and the visible size
// are separate arguments, and neither is rounded or compared.
Bytes pkm(const char version[2], uint16_t format, uint16_t encW, uint16_t encH, uint16_t w, uint16_t h,
          size_t payload) {
    Bytes b = payloadAfter(16, payload);
    std::memcpy(&b[0], "PKM ", 4);
    b[4] = uint8_t(version[0]);
    b[5] = uint8_t(version[1]);
    putBE16(b, 6, format);
    putBE16(b, 8, encW);
    putBE16(b, 10, encH);
    putBE16(b, 12, w);
    putBE16(b, 14, h);
    return b;
}

Bytes dds(uint32_t width, uint32_t height, uint32_t mipCount, const char fourcc[4], size_t payload) {
    // 128 is the 4-byte tag plus the 124-byte header whose length is stored at offset 4.
    Bytes b = payloadAfter(128, payload);
    std::memcpy(&b[0], "DDS ", 4);
    putLE32(b, 4, 124);
    putLE32(b, 12, height);
    putLE32(b, 16, width);
    putLE32(b, 28, mipCount);
    // Copies exactly four characters, so fourcc needs no terminator.
    std::memcpy(&b[84], fourcc, 4);
    return b;
}

Bytes tga(uint8_t type, int16_t width, int16_t height, uint8_t depth, uint8_t descriptor, const Bytes& pixels) {
    Bytes b(18 + pixels.size(), 0);
    // The check matters because with no pixels the vector holds 18 bytes, and index 18 would be
    // out of range.
    if (!pixels.empty()) std::memcpy(&b[18], pixels.data(), pixels.size());
    b[2] = type;
    // Signed sizes let a test write a negative one: -1 is stored as FF FF.
    putLE16(b, 12, uint16_t(width));
    putLE16(b, 14, uint16_t(height));
    b[16] = depth;
    b[17] = descriptor;
    return b;
}

std::string tempDir() {
    std::string d = testsupport::makeTempDir("image_tests_");
    if (d.empty()) throw std::runtime_error("mkdtemp");
    // Drops the last character, the separator, since makeTiff adds its own "/" after the folder.
    d.pop_back();
    return d;
}

} // namespace image_fixtures
