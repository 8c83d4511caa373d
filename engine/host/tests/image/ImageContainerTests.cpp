/*
 * Checks how an image object reads PVR, PKM, DDS and TGA containers, whose headers describe the
 * pixels that follow. Fixtures build a header and a payload of chosen size, one helper loads the
 * bytes, and another checks the mipmap table against the data buffer. Tables of valid headers pin
 * formats and level sizes; tables of bad headers must fail to load. Some formats also depend on
 * what the GL configuration reports, so the last test creates a context and compares the outcome
 * with it. The pixel format table is checked row by row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "engine/host/Configuration.h"
#include "engine/host/Image.h"
#include "engine/platform/gl/EGLContext.h"

using engine::Image;
using Fmt = Image::Format;
using PF = Image::PixelFormat;
using namespace image_fixtures;

namespace {

// Returns the byte length of each mipmap level and checks on the way that its address matches its
// offset and that it ends within the data. The sum is taken in 64 bits so that a bad offset cannot
// overflow and slip through.
std::vector<int> levelLengths(Image* img) {
    std::vector<int> out;
    for (int i = 0; i < img->getNumberOfMipmaps(); ++i) {
        const auto& m = img->getMipmaps()[i];
        EXPECT_EQ(m.address, img->getData() + m.offset);
        EXPECT_LE(int64_t(m.offset) + m.len, img->getDataLen()) << "level " << i << " past the data";
        out.push_back(m.len);
    }
    return out;
}

// Goes through the general entry point, so the container type has to be detected before its header
// is read.
bool load(ImageHolder& img, const Bytes& b) { return img->initWithImageData(b.data(), ssize_t(b.size())); }

// The low four bytes are the letters r, g, b, a, lowest byte first, and the high four give 8 bits
// for each of them.
constexpr uint64_t PVR3_RGBA8888 = 0x0808080861626772ULL;

} // namespace

TEST(ImagePvr2, LevelTables) {
    // A 4×4 RGBA level takes 64 bytes. The next is 2×2 with 16, and the 1×1 levels are padded to
    // 16 as well, so four levels need 64 + 3 * 16 = 112. The unpadded chain is 64 + 16 + 4 = 84. A
    // length field of zero yields no level entries, though the payload is still loaded as the
    // image.
    const struct {
        const char* name;
        uint32_t dataLength;
        size_t payload;
        std::vector<int> levels;
    } cases[] = {
        {"one level", 64, 64, {64}},
        // The 2×2 block minimum pads the small levels.
        {"four levels", 112, 112, {64, 16, 16, 16}},
        // The last level may be shorter than the padding, not than its pixels.
        {"real chain", 84, 84, {64, 16, 4}},
        {"no length", 0, 64, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder img;
        ASSERT_TRUE(load(img, pvr2(4, 4, 0x12, c.dataLength, c.payload)));
        EXPECT_EQ(img->getFileType(), Fmt::PVR);
        EXPECT_EQ(img->getRenderFormat(), PF::RGBA8888);
        EXPECT_EQ(img->getWidth(), 4);
        EXPECT_EQ(img->getDataLen(), int64_t(c.payload));
        EXPECT_FALSE(img->hasPremultipliedAlpha());
        EXPECT_EQ(levelLengths(img.img), c.levels);
        EXPECT_EQ(img->getData()[1], 1); // bytes copied from offset 52
    }
}

TEST(ImagePvr2, HostileHeadersFail) {
    // In the second row 64 of the 70 bytes go to the first level, and the 6 left cannot hold a 2×2
    // level of 16. A zero length field does not lift the size check: 4×4 RGBA needs 64 bytes, so
    // 63 fail. Width 0x80000000 is negative as a signed 32-bit value. The BGRA row expects a
    // configuration that reports no BGRA support.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"length field past the data", pvr2(4, 4, 0x12, 112, 64)},
        {"level shorter than its pixels", pvr2(4, 4, 0x12, 70, 70)},
        {"no length, data too short", pvr2(4, 4, 0x12, 0, 63)},
        {"unknown code", pvr2(4, 4, 0x14, 64, 64)},
        {"zero width", pvr2(0, 4, 0x12, 64, 64)},
        {"negative width", pvr2(0x80000000u, 4, 0x12, 64, 64)},
        {"BGRA without device support", pvr2(4, 4, 0x1A, 64, 64)},
    };
    for (const auto& c : cases) {
        ImageHolder img;
        EXPECT_FALSE(load(img, c.bytes)) << c.name;
        // A refused file must leave no buffer behind, not even a partly filled one.
        EXPECT_EQ(img->getData(), nullptr) << c.name;
    }
}

TEST(ImagePvr2, LevelsCappedAtTheTable) {
    // 1×1 RGBA: every level is padded to 16 bytes; the length field asks for 40.
    ImageHolder img;
    ASSERT_TRUE(load(img, pvr2(1, 1, 0x12, 40 * 16, 40 * 16)));
    EXPECT_EQ(img->getNumberOfMipmaps(), Image::MIPMAP_MAX);
    // Called for its checks alone: each level kept after the cut must still lie within the data.
    levelLengths(img.img);
}

TEST(ImagePvr, PvrtcWithoutDeviceSupportFailsWithALogLine) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* kind;
    } cases[] = {
        {"v2 PVRTC 4bpp", pvr2(8, 8, 0x19, 32, 32), "PVRTC"},
        {"v2 PVRTC 2bpp", pvr2(16, 8, 0x18, 32, 32), "PVRTC"},
        {"v3 PVRTC", pvr3(8, 8, 2, 1, 0, 0, 32), "PVRTC"},
        {"v3 ETC1", pvr3(8, 8, 6, 1, 0, 0, 32), "ETC1"},
    };
    for (const auto& c : cases) {
        // Capture has to start before loading, because the log line is printed during the load.
        testing::internal::CaptureStdout();
        ImageHolder img;
        const bool ok = load(img, c.bytes);
        // Capture ends before the first expectation, so a failure message reaches the real output
        // instead of the captured text.
        const std::string out = testing::internal::GetCapturedStdout();
        // llvmpipe and a process without GL have neither PVRTC nor ETC1.
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(out.find(std::string("no support for ") + c.kind), std::string::npos) << c.name << ": " << out;
        // The render format must not be set for a format that the device cannot take.
        EXPECT_EQ(img->getRenderFormat(), PF::NONE) << c.name;
    }
}

TEST(ImagePvr3, HeaderFields) {
    ImageHolder pre;
    // The fifth argument is the flags field: 2 marks the colours as premultiplied, and 0 in the
    // next case does not.
    ASSERT_TRUE(load(pre, pvr3(4, 4, PVR3_RGBA8888, 1, 2, 0, 64)));
    EXPECT_TRUE(pre->hasPremultipliedAlpha());
    EXPECT_EQ(levelLengths(pre.img), (std::vector<int>{64}));

    // Metadata of 10 bytes: the data starts at byte 62.
    ImageHolder meta;
    const Bytes m = pvr3(4, 4, PVR3_RGBA8888, 2, 0, 10, 80);
    ASSERT_TRUE(load(meta, m));
    EXPECT_FALSE(meta->hasPremultipliedAlpha());
    EXPECT_EQ(meta->getDataLen(), 80);
    // The header is 52 bytes, and 10 bytes of metadata move the pixels to 62. The 80 bytes there
    // are two levels, 4×4 with 64 and 2×2 with 16.
    EXPECT_EQ(0, std::memcmp(meta->getData(), m.data() + 62, 80));
    EXPECT_EQ(levelLengths(meta.img), (std::vector<int>{64, 16}));

    // The codes follow the same pattern as the constant above: 0x0005060500626772 holds r, g, b in
    // its low bytes and 5, 6, 5 bits in its high bytes. The 64-byte payload is more than a 2×2
    // image needs, and the surplus is accepted.
    const struct {
        uint64_t code;
        PF format;
    } formats[] = {
        {0x0404040461626772ULL, PF::RGBA4444}, {0x0105050561626772ULL, PF::RGB5A1}, {0x0005060500626772ULL, PF::RGB565},
        {0x0008080800626772ULL, PF::RGB888},   {0x0000000800000061ULL, PF::A8},     {0x000000080000006CULL, PF::I8},
        {0x000008080000616CULL, PF::AI88},
    };
    for (const auto& f : formats) {
        ImageHolder img;
        ASSERT_TRUE(load(img, pvr3(2, 2, f.code, 1, 0, 0, 64))) << f.code;
        EXPECT_EQ(img->getRenderFormat(), f.format);
    }
}

TEST(ImagePvr3, HostileHeadersFail) {
    // Sizes are checked for each declared level: two levels of 4×4 RGBA need 64 + 16 = 80 bytes,
    // so 64 fail. A mip count of zero does not skip the check either, as the row with 10 bytes
    // shows.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"code 7", pvr3(4, 4, 7, 1, 0, 0, 64)},
        {"code 4", pvr3(4, 4, 4, 1, 0, 0, 64)},
        {"metadata past the end",
         [] {
             Bytes b = pvr3(4, 4, PVR3_RGBA8888, 1, 0, 0, 64);
             // Byte 48 of the header holds the metadata length; 1000 reaches far beyond the 64
             // bytes that follow.
             putLE32(b, 48, 1000);
             return b;
         }()},
        {"metadata length wraps",
         [] {
             Bytes b = pvr3(4, 4, PVR3_RGBA8888, 1, 0, 0, 64);
             // Added to the 52 header bytes in 32 bits, this wraps to 36, an offset inside the
             // file. The check must therefore use a wider type or subtract instead.
             putLE32(b, 48, 0xFFFFFFF0u);
             return b;
         }()},
        {"second level missing", pvr3(4, 4, PVR3_RGBA8888, 2, 0, 0, 64)},
        {"first level short", pvr3(4, 4, PVR3_RGBA8888, 1, 0, 0, 63)},
        {"no mip count, data short", pvr3(4, 4, PVR3_RGBA8888, 0, 0, 0, 10)},
        {"BGRA without device support", pvr3(4, 4, 0x0808080861726762ULL, 1, 0, 0, 64)},
        {"header only", Bytes(pvr3(4, 4, PVR3_RGBA8888, 1, 0, 0, 0))},
    };
    for (const auto& c : cases) {
        ImageHolder img;
        EXPECT_FALSE(load(img, c.bytes)) << c.name;
    }
    // Mip counts beyond the table are cut to it.
    ImageHolder many;
    // The payload has room for 16 bytes per level, so the cut comes from the table size and not
    // from missing data.
    ASSERT_TRUE(load(many, pvr3(1, 1, PVR3_RGBA8888, 100, 0, 0, 16 * 16)));
    EXPECT_EQ(many->getNumberOfMipmaps(), Image::MIPMAP_MAX);
}

TEST(ImagePkm, Etc1AndEtc2) {
    ImageHolder etc1;
    // The header gives an encoded size of 8×4 and a real size of 7×3. Loading fails for lack of
    // ETC1 support, yet the type and the real size are already set.
    EXPECT_FALSE(load(etc1, pkm("10", 0, 8, 4, 7, 3, 16)));
    EXPECT_EQ(etc1->getFileType(), Fmt::ETC);
    EXPECT_EQ(etc1->getWidth(), 7);
    EXPECT_EQ(etc1->getHeight(), 3);

    ImageHolder rgba;
    // 30 × 4: 8 × 1 blocks of 16 bytes.
    ASSERT_TRUE(load(rgba, pkm("20", 3, 32, 4, 30, 4, 128)));
    EXPECT_EQ(rgba->getFileType(), Fmt::ETC2);
    EXPECT_EQ(rgba->getRenderFormat(), PF::ETC2_RGBA);
    EXPECT_EQ(rgba->getWidth(), 30);
    EXPECT_EQ(rgba->getDataLen(), 128);
    // A single image without a mip chain leaves the level count at zero.
    EXPECT_EQ(rgba->getNumberOfMipmaps(), 0);
    EXPECT_TRUE(rgba->isCompressed());

    ImageHolder rgb;
    ASSERT_TRUE(load(rgb, pkm("20", 1, 4, 4, 4, 4, 8)));
    EXPECT_EQ(rgb->getRenderFormat(), PF::ETC2_RGB);
    // A block of 8 bytes covers 4×4 pixels, and 64 bits over 16 pixels make 4 bits per pixel.
    EXPECT_EQ(rgb->getBitPerPixel(), 4);

    // The encoded width must be the real width rounded up to a multiple of 4, so 30 allows only
    // 32. The 34 and 28 rows carry 256 bytes, so that a short payload cannot be the reason for
    // refusal. The truncated row is one byte below the 128 needed.
    const struct {
        const char* name;
        Bytes bytes;
    } bad[] = {
        {"encoded width 4 past", pkm("20", 3, 34, 4, 30, 4, 256)},
        {"encoded width below", pkm("20", 3, 28, 4, 30, 4, 256)},
        {"zero width", pkm("20", 1, 0, 4, 0, 4, 8)},
        {"truncated", pkm("20", 3, 32, 4, 30, 4, 127)},
        {"format 2", pkm("20", 2, 4, 4, 4, 4, 16)},
    };
    for (const auto& c : bad) {
        ImageHolder img;
        EXPECT_FALSE(load(img, c.bytes)) << c.name;
    }
}

TEST(ImageDds, LevelTables) {
    // DXT1 uses 8 bytes per 4×4 block and DXT3 and DXT5 use 16. An 8×8 DXT1 image has four blocks,
    // 32 bytes, and its 4×4, 2×2 and 1×1 levels take one block each: 32 + 3 * 8 = 56. A count of 0
    // is read as one level.
    const struct {
        const char* name;
        uint32_t w, h, count;
        const char* fourcc;
        size_t payload;
        PF format;
        std::vector<int> levels;
    } cases[] = {
        {"DXT1 8x8 four levels", 8, 8, 4, "DXT1", 56, PF::S3TC_DXT1, {32, 8, 8, 8}},
        {"DXT5 no count", 8, 8, 0, "DXT5", 64, PF::S3TC_DXT5, {64}},
        {"DXT3 count 1", 4, 4, 1, "DXT3", 16, PF::S3TC_DXT3, {16}},
        // The chain ends at 1×1: a larger count adds no empty levels.
        {"count past 1x1", 2, 2, 9, "DXT1", 16, PF::S3TC_DXT1, {8, 8}},
        {"count past the table", 65535, 1, 40, "DXT1", 400000, PF::S3TC_DXT1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder img;
        ASSERT_TRUE(load(img, dds(c.w, c.h, c.count, c.fourcc, c.payload)));
        EXPECT_EQ(img->getFileType(), Fmt::S3TC);
        EXPECT_EQ(img->getRenderFormat(), c.format);
        EXPECT_TRUE(img->isCompressed());
        const auto levels = levelLengths(img.img);
        // An empty list marks the row where only the number of levels matters; its chain must fill
        // the table exactly.
        if (!c.levels.empty()) {
            EXPECT_EQ(levels, c.levels);
        } else {
            EXPECT_EQ(levels.size(), size_t(Image::MIPMAP_MAX));
        }
    }
    // The truncated row has 55 bytes, one less than the four levels of the 8×8 image need.
    const struct {
        const char* name;
        Bytes bytes;
    } bad[] = {
        {"unknown code", dds(4, 4, 1, "ATI2", 16)},
        {"truncated level", dds(8, 8, 4, "DXT1", 55)},
        {"zero size", dds(0, 0, 1, "DXT1", 16)},
        {"no data", dds(4, 4, 1, "DXT5", 0)},
    };
    for (const auto& c : bad) {
        ImageHolder img;
        EXPECT_FALSE(load(img, c.bytes)) << c.name;
    }
}

TEST(ImageTga, DecodesPixels) {
    ImageHolder rle;
    // One run packet of two pixels, stored BGR.
    ASSERT_TRUE(load(rle, tga(10, 2, 1, 24, 0, {0x81, 1, 2, 3})));
    EXPECT_EQ(rle->getFileType(), Fmt::TGA);
    EXPECT_EQ(rle->getRenderFormat(), PF::RGB888);
    EXPECT_EQ(Bytes(rle->getData(), rle->getData() + 6), (Bytes{3, 2, 1, 3, 2, 1}));

    ImageHolder raw;
    // Packet byte 0x02 has the high bit clear: three literal pixels of four bytes follow. Blue and
    // red change places while alpha stays fourth.
    ASSERT_TRUE(load(raw, tga(10, 3, 1, 32, 0, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
    EXPECT_EQ(raw->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(Bytes(raw->getData(), raw->getData() + 12), (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}));

    ImageHolder flipped;
    // Bit 5 set: the first stored row ends up last.
    ASSERT_TRUE(load(flipped, tga(3, 2, 3, 8, 0x20, {1, 1, 2, 2, 3, 3})));
    EXPECT_EQ(flipped->getRenderFormat(), PF::I8);
    EXPECT_EQ(Bytes(flipped->getData(), flipped->getData() + 6), (Bytes{3, 3, 2, 2, 1, 1}));
    ImageHolder kept;
    ASSERT_TRUE(load(kept, tga(3, 2, 3, 8, 0, {1, 1, 2, 2, 3, 3})));
    EXPECT_EQ(kept->getData()[0], 1);
}

TEST(ImageTga, SixteenBitIsRepackedForGl) {
    // A1 R5 G5 B5: red = 31, green = 1, blue = 2; attribute bit clear.
    const uint16_t stored = (31 << 10) | (1 << 5) | 2;
    const Bytes px = {uint8_t(stored), uint8_t(stored >> 8)};
    const struct {
        // The low bits of the descriptor give the number of attribute bits. GL's 5551 layout keeps
        // alpha in bit 0, so each colour moves up one bit: the result is 0xF845 when opaque and
        // 0xF844 when the alpha bit is clear.
        uint8_t descriptor;
        uint16_t expected;
    } cases[] = {
        {0x00, uint16_t((31 << 11) | (1 << 6) | (2 << 1) | 1)}, // no attribute bits: opaque
        {0x01, uint16_t((31 << 11) | (1 << 6) | (2 << 1) | 0)}, // one alpha bit, clear
    };
    for (const auto& c : cases) {
        ImageHolder img;
        ASSERT_TRUE(load(img, tga(2, 1, 1, 16, c.descriptor, px)));
        EXPECT_EQ(img->getRenderFormat(), PF::RGB5A1);
        uint16_t v;
        std::memcpy(&v, img->getData(), 2);
        EXPECT_EQ(v, c.expected) << int(c.descriptor);
    }
}

TEST(ImageTga, HostileHeadersFail) {
    // A TGA header is 18 bytes, so 17 are too few. Raw 2×2 at 24 bits needs 12 bytes and gets 11.
    // A run of two cannot fill four pixels, and packet 0x01 promises two literal pixels, 6 bytes,
    // but only 4 follow. The huge row asks for more than 4 billion bytes, while its single run
    // covers 128 pixels.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"short header", Bytes(17, 0)},
        {"indexed", tga(1, 1, 1, 8, 0, {0})},
        {"rle grey", tga(11, 1, 1, 8, 0, {0, 0})},
        {"zero width", tga(2, 0, 1, 24, 0, {1, 2, 3})},
        {"negative height", tga(2, 1, -1, 24, 0, {1, 2, 3})},
        {"depth 15", tga(2, 1, 1, 15, 0, {1, 2})},
        {"depth 64", tga(2, 1, 1, 64, 0, Bytes(8, 0))},
        {"grey depth 16", tga(3, 1, 1, 16, 0, {1, 2})},
        {"raw truncated", tga(2, 2, 2, 24, 0, Bytes(11, 0))},
        {"rle ends mid run", tga(10, 4, 1, 24, 0, {0x81, 1, 2, 3})},
        {"rle ends mid pixel", tga(10, 2, 1, 24, 0, {0x81, 1, 2})},
        {"rle raw packet short", tga(10, 2, 1, 24, 0, {0x01, 1, 2, 3, 4})},
        {"rle huge", tga(10, 32767, 32767, 32, 0, {0xFF, 1, 2, 3, 4})},
    };
    for (const auto& c : cases) {
        ImageHolder img;
        EXPECT_FALSE(load(img, c.bytes)) << c.name;
        EXPECT_EQ(img->getData(), nullptr) << c.name;
    }
}

TEST(ImageInfo, Table) {
    const auto& map = Image::getPixelFormatInfoMap();
    // Together with the 19 distinct rows looked up below, this count proves that the map holds
    // those formats and no others.
    EXPECT_EQ(map.size(), 19u);
    EXPECT_EQ(map.count(PF::NONE), 0u);
    EXPECT_EQ(map.count(PF::AUTO), 0u);
    // Uncompressed rows use the same GL value for internal format and format. Compressed rows have
    // no format or type and carry 0xFFFFFFFF in both.
    const struct {
        PF format;
        uint32_t internal, fmt, type;
        int bpp;
        bool compressed, alpha;
    } rows[] = {
        {PF::BGRA8888, 0x80E1, 0x80E1, 0x1401, 32, false, true},
        {PF::RGBA8888, 0x1908, 0x1908, 0x1401, 32, false, true},
        {PF::RGBA4444, 0x1908, 0x1908, 0x8033, 16, false, true},
        {PF::RGB5A1, 0x1908, 0x1908, 0x8034, 16, false, true},
        {PF::RGB565, 0x1907, 0x1907, 0x8363, 16, false, false},
        {PF::RGB888, 0x1907, 0x1907, 0x1401, 24, false, false},
        {PF::A8, 0x1906, 0x1906, 0x1401, 8, false, false},
        {PF::I8, 0x1909, 0x1909, 0x1401, 8, false, false},
        {PF::AI88, 0x190A, 0x190A, 0x1401, 16, false, true},
        {PF::PVRTC2, 0x8C01, 0xFFFFFFFF, 0xFFFFFFFF, 2, true, false},
        {PF::PVRTC2A, 0x8C03, 0xFFFFFFFF, 0xFFFFFFFF, 2, true, true},
        {PF::PVRTC4, 0x8C00, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, false},
        {PF::PVRTC4A, 0x8C02, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, true},
        {PF::ETC2_RGB, 0x9274, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, false},
        {PF::ETC2_RGBA, 0x9278, 0xFFFFFFFF, 0xFFFFFFFF, 8, true, true},
        {PF::ETC, 0x8D64, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, false},
        {PF::S3TC_DXT1, 0x83F1, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, true},
        {PF::S3TC_DXT3, 0x83F2, 0xFFFFFFFF, 0xFFFFFFFF, 8, true, true},
        {PF::S3TC_DXT5, 0x83F3, 0xFFFFFFFF, 0xFFFFFFFF, 8, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.format));
        auto it = map.find(r.format);
        // Stops the test for a missing row, since the iterator is dereferenced right after.
        ASSERT_NE(it, map.end());
        EXPECT_EQ(it->second.internalFormat, r.internal);
        EXPECT_EQ(it->second.format, r.fmt);
        EXPECT_EQ(it->second.type, r.type);
        EXPECT_EQ(it->second.bpp, r.bpp);
        EXPECT_EQ(it->second.compressed, r.compressed);
        EXPECT_EQ(it->second.alpha, r.alpha);
    }

    ImageHolder rgb565;
    ASSERT_TRUE(load(rgb565, pvr2(2, 2, 0x13, 8, 8)));
    EXPECT_EQ(rgb565->getBitPerPixel(), 16);
    EXPECT_FALSE(rgb565->hasAlpha());
    ImageHolder a8;
    ASSERT_TRUE(load(a8, pvr2(2, 2, 0x1B, 4, 4)));
    EXPECT_EQ(a8->getRenderFormat(), PF::A8);
    // A8 counts as having no alpha here, in line with its row in the table above.
    EXPECT_FALSE(a8->hasAlpha());
    EXPECT_EQ(a8->getPixelFormatInfo().internalFormat, 0x1906u);
}

TEST(ImageDevice, ReadsTheGlConfigurationWhenGlIsUp) {
    // The context is held in a local until the test ends, so it outlives the configuration lookup
    // and the loads that depend on it.
    auto context = engine::platform::EGLContext::create();
    if (!context) {
        GTEST_SKIP() << "no EGL context on this machine";
    }
    engine::Configuration* conf = engine::Configuration::getInstance();
    ASSERT_NE(conf, nullptr);
    ImageHolder rgba;
    EXPECT_TRUE(load(rgba, pvr2(4, 4, 0x12, 64, 64)));
    ImageHolder pvrtc;
    // The result is compared with the configuration instead of a fixed value, so the test holds on
    // devices with and without the feature.
    EXPECT_EQ(load(pvrtc, pvr3(8, 8, 2, 1, 0, 0, 32)), conf->supportsPVRTC());
    ImageHolder bgra;
    EXPECT_EQ(load(bgra, pvr3(4, 4, 0x0808080861726762ULL, 1, 0, 0, 64)), conf->supportsBGRA8888());
    // ETC1 is never handed to the device here.
    ImageHolder etc1;
    EXPECT_FALSE(load(etc1, pvr3(8, 8, 6, 1, 0, 0, 32)));
}
