/*
 * Checks how an image object recognises, decodes and saves PNG, JPEG, TIFF and WebP data, and how
 * it takes raw pixels. Fixtures build the encoded bytes in memory, the image decodes them, and the
 * tests compare type, pixel format, length and pixels with the source. Cut or damaged input must
 * make the decode return false. The save tests write into a temporary directory, read the file
 * back and decode it again, so they rely on the decoders tested earlier. They delete their own
 * files because the directory can only be removed once it is empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ImageFixtures.h"
#include "engine/host/Image.h"

using engine::Image;
using Fmt = Image::Format;
using PF = Image::PixelFormat;
using namespace image_fixtures;

namespace {

// Returns an empty buffer when the file cannot be opened, so a caller sees a missing file as size
// 0 or as a failed decode.
Bytes readFile(const std::string& path) {
    Bytes out;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(fp);
    return out;
}

// Returns void because ASSERT_NE needs that; a failed open ends only this helper, and the calling
// test goes on.
void writeFile(const std::string& path, const Bytes& b) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(b.data(), 1, b.size(), fp);
    std::fclose(fp);
}

// Every strict prefix of a valid file must be refused, never decoded partly.
void expectPrefixesFail(const Bytes& file, size_t step) {
    // Samples lengths 0, step, 2 * step and so on, to keep the number of decodes low. Each round
    // takes a new holder, so no state from an earlier attempt can affect the result.
    for (size_t n = 0; n < file.size(); n += step) {
        ImageHolder img;
        EXPECT_FALSE(img->initWithImageData(file.data(), ssize_t(n))) << "prefix " << n << " of " << file.size();
    }
    // The loop can step over the longest prefix: with 100 bytes and a step of 7 it ends at 98 and
    // misses 99. The file must not be empty, or size() - 1 would wrap.
    ImageHolder last;
    EXPECT_FALSE(last->initWithImageData(file.data(), ssize_t(file.size() - 1)));
}

} // namespace

// Pins the shortest input that detection accepts as well as the signatures. The PNG signature
// alone is 8 bytes and stays UNKNOWN, while a ninth byte makes it PNG; a JPEG start is UNKNOWN at
// 4 bytes and JPG at 6. Container rows with no pixel data are still recognised, so detection does
// not depend on the payload.
TEST(ImageDetect, FrontDoorTable) {
    const struct {
        const char* name;
        Bytes bytes;
        Fmt expected;
    } cases[] = {
        {"png signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, Fmt::PNG},
        {"png signature only (8 bytes)", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Fmt::UNKNOWN},
        {"jpeg 6 bytes", {0xFF, 0xD8, 0, 0, 0, 0}, Fmt::JPG},
        {"jpeg 4 bytes", {0xFF, 0xD8, 0, 0}, Fmt::UNKNOWN},
        {"tiff II", {'I', 'I', 0x2A, 0, 8}, Fmt::TIFF},
        {"tiff MM", {'M', 'M', 0, 0x2A, 8}, Fmt::TIFF},
        {"webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 0}, Fmt::WEBP},
        {"pvr2", pvr2(4, 4, 0x12, 0, 0), Fmt::PVR},
        {"pvr3", pvr3(4, 4, 0x0808080861626772ULL, 1, 0, 0, 0), Fmt::PVR},
        {"pkm 10", pkm("10", 0, 4, 4, 4, 4, 0), Fmt::ETC},
        {"pkm 20", pkm("20", 1, 4, 4, 4, 4, 0), Fmt::ETC2},
        {"pkm 10 with ETC2 format", pkm("10", 1, 4, 4, 4, 4, 0), Fmt::UNKNOWN},
        {"dds", dds(4, 4, 1, "DXT1", 0), Fmt::S3TC},
        {"dds short", Bytes{'D', 'D', 'S', ' ', 0, 0}, Fmt::UNKNOWN},
        {"four bytes", {1, 2, 3, 4}, Fmt::UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), ssize_t(c.bytes.size())), c.expected) << c.name;
    }
}

TEST(ImageDetect, FailedDecodesKeepTheDetectedType) {
    // Six bytes are enough to be detected as JPG but hold no image, so detection succeeds and
    // decoding fails. The type must survive that failure while the data pointer stays null.
    const Bytes jpg = {0xFF, 0xD8, 0, 0, 0, 0};
    ImageHolder a;
    EXPECT_FALSE(a->initWithImageData(jpg.data(), ssize_t(jpg.size())));
    EXPECT_EQ(a->getFileType(), Fmt::JPG);
    EXPECT_EQ(a->getData(), nullptr);

    const Bytes four = {1, 2, 3, 4};
    ImageHolder b;
    EXPECT_FALSE(b->initWithImageData(four.data(), 4));
    EXPECT_EQ(b->getFileType(), Fmt::UNKNOWN);

    ImageHolder c;
    // A null pointer is refused even with a positive length, and a valid pointer is refused with a
    // length of zero or below.
    EXPECT_FALSE(c->initWithImageData(nullptr, 10));
    EXPECT_FALSE(c->initWithImageData(four.data(), 0));
    EXPECT_FALSE(c->initWithImageData(four.data(), -1));
}

TEST(ImageNew, Defaults) {
    ImageHolder img;
    EXPECT_EQ(img->getData(), nullptr);
    EXPECT_EQ(img->getDataLen(), 0);
    EXPECT_EQ(img->getWidth(), 0);
    EXPECT_EQ(img->getFileType(), Fmt::UNKNOWN);
    EXPECT_EQ(img->getRenderFormat(), PF::NONE);
    EXPECT_EQ(img->getNumberOfMipmaps(), 0);
    EXPECT_FALSE(img->hasPremultipliedAlpha());
    // Reads a late slot to show that the level table starts zeroed beyond its first entry.
    EXPECT_EQ(img->getMipmaps()[15].len, 0);
    // No row for NONE: the accessors answer zero instead of failing.
    EXPECT_EQ(img->getBitPerPixel(), 0);
    EXPECT_FALSE(img->hasAlpha());
}

// Sixteen-bit grey is reduced to one byte per pixel and a palette with alpha is expanded to four.
// The odd width of 5 makes row padding visible: grey must give 5 * 3 = 15 bytes, whereas rows
// padded to 8 would give 24.
TEST(ImagePng, KindsDecodeToTheirFormats) {
    const struct {
        PngKind kind;
        PF format;
        int bytesPerPixel;
    } cases[] = {
        {PngKind::Gray, PF::I8, 1},
        {PngKind::GrayAlpha, PF::AI88, 2},
        {PngKind::Rgb, PF::RGB888, 3},
        {PngKind::Rgba, PF::RGBA8888, 4},
        {PngKind::PaletteWithAlpha, PF::RGBA8888, 4},
        {PngKind::Gray16, PF::I8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const Bytes png = makePng(c.kind, 5, 3);
        ImageHolder img;
        ASSERT_TRUE(img->initWithImageData(png.data(), ssize_t(png.size())));
        EXPECT_EQ(img->getFileType(), Fmt::PNG);
        EXPECT_EQ(img->getRenderFormat(), c.format);
        EXPECT_EQ(img->getWidth(), 5);
        EXPECT_EQ(img->getHeight(), 3);
        EXPECT_EQ(img->getDataLen(), 5 * 3 * c.bytesPerPixel);
        EXPECT_FALSE(img->hasPremultipliedAlpha());
    }
}

// Compares bytes exactly, which proves that colours are not multiplied by alpha. The second
// palette pixel shows it: blue stays 255 beside an alpha of 128, where premultiplying would have
// made it 128.
TEST(ImagePng, PixelsStayStraight) {
    const Bytes rgba = rgbaPattern(5, 3);
    const Bytes png = makePng(PngKind::Rgba, 5, 3);
    ImageHolder img;
    ASSERT_TRUE(img->initWithImageData(png.data(), ssize_t(png.size())));
    EXPECT_EQ(Bytes(img->getData(), img->getData() + img->getDataLen()), rgba);

    const Bytes pal = makePng(PngKind::PaletteWithAlpha, 2, 1);
    ImageHolder p;
    ASSERT_TRUE(p->initWithImageData(pal.data(), ssize_t(pal.size())));
    EXPECT_EQ(Bytes(p->getData(), p->getData() + 8), (Bytes{255, 0, 0, 255, 0, 0, 255, 128}));

    const Bytes g16 = makePng(PngKind::Gray16, 2, 1);
    ImageHolder g;
    ASSERT_TRUE(g->initWithImageData(g16.data(), ssize_t(g16.size())));
    // Each 16-bit sample becomes one byte, so the two pixels are at indices 0 and 1.
    EXPECT_EQ(g->getData()[0], 0);
    EXPECT_EQ(g->getData()[1], 255);
}

TEST(ImagePng, GzipWrappedIsInflatedFirst) {
    const Bytes png = makePng(PngKind::Rgb, 4, 4);
    const Bytes gz = gzip(png);
    // Confirms that the fixture really is gzip, whose first byte is 0x1F; otherwise the test could
    // pass on a plain PNG.
    ASSERT_EQ(gz[0], 0x1F);
    ImageHolder img;
    ASSERT_TRUE(img->initWithImageData(gz.data(), ssize_t(gz.size())));
    // The reported type is that of the inflated content, not of the wrapper.
    EXPECT_EQ(img->getFileType(), Fmt::PNG);
    EXPECT_EQ(img->getRenderFormat(), PF::RGB888);

    Bytes broken = gz;
    // A gzip header takes at least 10 bytes, so 12 leave next to nothing of the compressed stream.
    broken.resize(12);
    ImageHolder bad;
    EXPECT_FALSE(bad->initWithImageData(broken.data(), ssize_t(broken.size())));
}

TEST(ImagePng, TruncatedAndCorruptFail) {
    const Bytes png = makePng(PngKind::Rgba, 8, 8);
    expectPrefixesFail(png, 7);
    Bytes corrupt = png;
    corrupt[png.size() / 2] ^= 0xFF; // breaks a chunk CRC
    ImageHolder img;
    EXPECT_FALSE(img->initWithImageData(corrupt.data(), ssize_t(corrupt.size())));
    // An IHDR claiming a huge image is refused before allocating it.
    Bytes huge = makePng(PngKind::Gray, 1, 1);
    // The IHDR fields follow 8 signature bytes, 4 length bytes and 4 type bytes, so width starts
    // at 16 and height at 20. Writing the high half turns a width of 1 into 0x7FFF0001.
    putBE16(huge, 16, 0x7FFF); // width high half
    putBE16(huge, 20, 0x7FFF); // height high half
    ImageHolder h;
    EXPECT_FALSE(h->initWithPngData(huge.data(), ssize_t(huge.size())));
}

TEST(ImageJpeg, RgbAndGrey) {
    // JPEG is lossy, so the decoded values are compared with a tolerance; a single flat colour
    // keeps the error small.
    Bytes rgb(8 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    const Bytes jpg = makeJpeg(rgb, 8, 8, 3);
    ImageHolder img;
    ASSERT_TRUE(img->initWithImageData(jpg.data(), ssize_t(jpg.size())));
    EXPECT_EQ(img->getFileType(), Fmt::JPG);
    EXPECT_EQ(img->getRenderFormat(), PF::RGB888);
    EXPECT_EQ(img->getDataLen(), 8 * 8 * 3);
    EXPECT_NEAR(img->getData()[0], 200, 3);
    EXPECT_NEAR(img->getData()[1], 100, 3);
    EXPECT_NEAR(img->getData()[2], 50, 3);
    EXPECT_FALSE(img->hasPremultipliedAlpha());

    const Bytes grey(6 * 4, 77);
    const Bytes gjpg = makeJpeg(grey, 6, 4, 1);
    ImageHolder g;
    ASSERT_TRUE(g->initWithImageData(gjpg.data(), ssize_t(gjpg.size())));
    EXPECT_EQ(g->getRenderFormat(), PF::I8);
    EXPECT_EQ(g->getDataLen(), 6 * 4);
    // Index 23 is the last of the 6 * 4 pixels, so the whole buffer must have been filled.
    EXPECT_NEAR(g->getData()[23], 77, 2);
}

TEST(ImageJpeg, TruncatedFails) {
    Bytes rgb(16 * 16 * 3);
    // The cast wraps at 256, so index 20 gives 260 and is stored as 4. The varied values give the
    // encoder more to store than a flat colour would.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
    const Bytes jpg = makeJpeg(rgb, 16, 16, 3);
    expectPrefixesFail(jpg, 5);
}

TEST(ImageTiff, RgbaIsPremultiplied) {
    const std::string dir = tempDir();
    const Bytes rgba = rgbaPattern(3, 2);
    const Bytes tif = makeTiff(rgba, 3, 2, dir);
    ImageHolder img;
    ASSERT_TRUE(img->initWithImageData(tif.data(), ssize_t(tif.size())));
    EXPECT_EQ(img->getFileType(), Fmt::TIFF);
    EXPECT_EQ(img->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(img->getDataLen(), 3 * 2 * 4);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    // Alpha must come through exactly, while colour may differ by 1 because the rounding is not
    // fixed: red 200 at alpha 128 is 100.4, so 100 and 101 both pass.
    for (int i = 0; i < 6; ++i) {
        const int a = rgba[i * 4 + 3];
        EXPECT_EQ(img->getData()[i * 4 + 3], a);
        EXPECT_NEAR(img->getData()[i * 4 + 0], rgba[i * 4 + 0] * a / 255.0, 1.0) << i;
    }
    rmdir(dir.c_str());
}

TEST(ImageTiff, TruncatedFails) {
    const std::string dir = tempDir();
    const Bytes tif = makeTiff(rgbaPattern(8, 8), 8, 8, dir);
    // The encoded bytes are already in memory, so the directory can go before the prefixes are
    // tried.
    rmdir(dir.c_str());
    expectPrefixesFail(tif, 3);
}

TEST(ImageWebp, AlphaIsPremultipliedRgbIsNot) {
    const Bytes rgba = rgbaPattern(4, 2);
    const Bytes w = makeWebp(rgba, 4, 2, true);
    ImageHolder img;
    ASSERT_TRUE(img->initWithImageData(w.data(), ssize_t(w.size())));
    EXPECT_EQ(img->getFileType(), Fmt::WEBP);
    EXPECT_EQ(img->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    // The first fixture pixel has alpha 128, so its red must be scaled by 128 / 255; the pixel
    // after it is opaque and keeps its value.
    EXPECT_EQ(img->getData()[3], 128);
    EXPECT_NEAR(img->getData()[0], rgba[0] * 128 / 255.0, 1.0);
    EXPECT_EQ(img->getData()[4], rgba[4]); // opaque pixel unchanged

    Bytes rgb;
    // Drops every fourth byte, leaving the same colours without alpha. The exact comparison below
    // needs an encoding without loss.
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
    const Bytes w3 = makeWebp(rgb, 4, 2, false);
    ImageHolder o;
    ASSERT_TRUE(o->initWithImageData(w3.data(), ssize_t(w3.size())));
    EXPECT_EQ(o->getRenderFormat(), PF::RGB888);
    EXPECT_FALSE(o->hasPremultipliedAlpha());
    EXPECT_EQ(Bytes(o->getData(), o->getData() + o->getDataLen()), rgb);
}

TEST(ImageWebp, TruncatedFails) {
    const Bytes w = makeWebp(rgbaPattern(8, 8), 8, 8, true);
    expectPrefixesFail(w, 3);
}

TEST(ImageRawData, ChecksTheLengthIn64Bits) {
    const Bytes rgba = rgbaPattern(3, 2);
    ImageHolder img;
    // Width, height and length are checked before anything is accepted: 3 * 2 * 4 needs 24 bytes,
    // so 23 are refused, as are a zero width and a negative height. The same holder must still
    // accept valid input after these refusals.
    EXPECT_FALSE(img->initWithRawData(rgba.data(), ssize_t(rgba.size()), 0, 2, 8));
    EXPECT_FALSE(img->initWithRawData(rgba.data(), ssize_t(rgba.size()), 3, -2, 8));
    EXPECT_FALSE(img->initWithRawData(rgba.data(), ssize_t(rgba.size() - 1), 3, 2, 8));
    // 65536 × 65536 × 4 wraps to 0 in 32 bits.
    EXPECT_FALSE(img->initWithRawData(rgba.data(), ssize_t(rgba.size()), 65536, 65536, 8));
    ASSERT_TRUE(img->initWithRawData(rgba.data(), ssize_t(rgba.size()), 3, 2, 8, true));
    EXPECT_EQ(img->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    EXPECT_EQ(img->getDataLen(), 24);
    // A different address with equal contents shows that the image holds its own copy, so the
    // caller's buffer need not outlive it.
    EXPECT_NE(img->getData(), rgba.data());
    EXPECT_EQ(Bytes(img->getData(), img->getData() + 24), rgba);
}

TEST(ImageSave, PngAndJpegRoundTrip) {
    const std::string dir = tempDir();
    const Bytes rgba = rgbaPattern(4, 3);
    ImageHolder src;
    ASSERT_TRUE(src->initWithRawData(rgba.data(), ssize_t(rgba.size()), 4, 3, 8));

    // ".png" anywhere in the name, any case, means PNG.
    const std::string pngPath = dir + "/Shot.PNG.tmp";
    ASSERT_TRUE(src->saveToFile(pngPath, false));
    const Bytes png = readFile(pngPath);
    // An unreadable file comes back empty and stops the test here, before the decoder is blamed.
    ASSERT_GT(png.size(), 8u);
    ImageHolder back;
    ASSERT_TRUE(back->initWithImageData(png.data(), ssize_t(png.size())));
    EXPECT_EQ(back->getFileType(), Fmt::PNG);
    EXPECT_EQ(back->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(Bytes(back->getData(), back->getData() + back->getDataLen()), rgba);

    // isToRGB drops alpha.
    const std::string rgbPath = dir + "/rgb.png";
    ASSERT_TRUE(src->saveToFile(rgbPath, true));
    const Bytes rgbPng = readFile(rgbPath);
    ImageHolder rgbBack;
    ASSERT_TRUE(rgbBack->initWithImageData(rgbPng.data(), ssize_t(rgbPng.size())));
    EXPECT_EQ(rgbBack->getRenderFormat(), PF::RGB888);

    const std::string jpgPath = dir + "/a.jpg";
    // JPEG has no alpha channel, so the result is RGB888 even though isToRGB is false.
    ASSERT_TRUE(src->saveToFile(jpgPath, false));
    const Bytes jpg = readFile(jpgPath);
    ImageHolder jback;
    ASSERT_TRUE(jback->initWithImageData(jpg.data(), ssize_t(jpg.size())));
    EXPECT_EQ(jback->getFileType(), Fmt::JPG);
    EXPECT_EQ(jback->getRenderFormat(), PF::RGB888);
    EXPECT_EQ(jback->getWidth(), 4);

    // Removes exactly the three files saved above. The directory removal then succeeds only if
    // saving left nothing else there.
    for (const char* name : {"/Shot.PNG.tmp", "/rgb.png", "/a.jpg"}) std::remove((dir + name).c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "no temporary files left behind";
}

TEST(ImageSave, PremultipliedIsWrittenStraight) {
    const std::string dir = tempDir();
    // 50% alpha, colours premultiplied.
    const Bytes premul = {100, 50, 0, 128, 255, 255, 255, 255};
    ImageHolder src;
    // Two pixels of four bytes make the length of 8; the final true marks the colours as already
    // premultiplied, which makes saving divide them again.
    ASSERT_TRUE(src->initWithRawData(premul.data(), 8, 2, 1, 8, true));
    const std::string path = dir + "/p.png";
    ASSERT_TRUE(src->saveToFile(path, false));
    const Bytes png = readFile(path);
    ImageHolder back;
    ASSERT_TRUE(back->initWithImageData(png.data(), ssize_t(png.size())));
    // Dividing by alpha restores the colour: 100 * 255 / 128 = 199.2 and 50 * 255 / 128 = 99.6.
    // The tolerance of 1 covers the rounding.
    EXPECT_NEAR(back->getData()[0], 199, 1);
    EXPECT_NEAR(back->getData()[1], 100, 1);
    EXPECT_EQ(back->getData()[3], 128);
    EXPECT_EQ(back->getData()[4], 255);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST(ImageSave, ReportsFailure) {
    const Bytes rgba = rgbaPattern(2, 2);
    ImageHolder src;
    ASSERT_TRUE(src->initWithRawData(rgba.data(), 16, 2, 2, 8));
    EXPECT_FALSE(src->saveToFile("/nonexistent-dir/x.png", false));
    EXPECT_FALSE(src->saveToFile("/nonexistent-dir/x.jpg", false));

    // An image that was never loaded has no pixels to write, so saving must report failure.
    ImageHolder empty;
    EXPECT_FALSE(empty->saveToFile("/tmp/never-written.png", false));

    // A grey image has no RGB layout to write.
    const Bytes g = makePng(PngKind::Gray, 2, 2);
    ImageHolder grey;
    ASSERT_TRUE(grey->initWithImageData(g.data(), ssize_t(g.size())));
    const std::string dir = tempDir();
    EXPECT_FALSE(grey->saveToFile(dir + "/g.png", false));
    // Removing the directory succeeds only if it is empty, so the refused save must not leave a
    // file behind.
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

TEST(ImageFile, LoadsThroughTheFileLayer) {
    const std::string dir = tempDir();
    const std::string path = dir + "/pic.png";
    writeFile(path, makePng(PngKind::Rgba, 2, 2));
    ImageHolder img;
    ASSERT_TRUE(img->initWithImageFile(path));
    EXPECT_EQ(img->getFilePath(), path);
    EXPECT_EQ(img->getWidth(), 2);

    ImageHolder missing;
    EXPECT_FALSE(missing->initWithImageFile(dir + "/missing.png"));
    // The path is recorded even when loading fails, so a caller can still tell which file was
    // asked for.
    EXPECT_EQ(missing->getFilePath(), dir + "/missing.png");
    std::remove(path.c_str());
    rmdir(dir.c_str());
}
