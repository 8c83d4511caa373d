// libjpeg, libtiff and libwebp opened at the first call into each, and calls
// reaching the real functions with their arguments and answers intact.

#include "engine/platform/images/ImageLibraries.h"
#include "tests/support/TempDir.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Looks for the name in Linux's list of files mapped into this process. A substring is enough:
// "libjpeg.so" also matches a path ending in "libjpeg.so.62".
bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

// A 4x2 grey ramp, one byte a pixel.
const std::vector<uint8_t> kRamp = {0, 40, 80, 120, 160, 200, 240, 255};

// `pub` has to stay the first member: libjpeg knows only the jpeg_error_mgr, and jumpBack casts
// that pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jumpBack(j_common_ptr cinfo) {
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // Leaves through longjmp since error_exit may not return. The message is formatted before it,
    // while cinfo is still in its failed state, and the 1 makes setjmp take its failure branch.
    longjmp(err->jump, 1);
}

// Decodes `data`; false with libjpeg's message in `err` on failure.
bool decodeJpeg(const std::vector<uint8_t>& data, std::vector<uint8_t>* pixels, JpegError* err) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    // Comes after jpeg_std_error, which would overwrite it with the default that exits the
    // process.
    err->pub.error_exit = jumpBack;
    // Armed before the first call that can fail; even creating the decompressor raises an error
    // when the library is missing.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The source reads from `data` in place, so the vector must outlive the decoding.
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_calc_output_dimensions(&cinfo);
    jpeg_start_decompress(&cinfo);
    // One byte a pixel, enough for the grey image encoded in this test; a colour image would need
    // as many bytes as it has components.
    pixels->resize(cinfo.output_width * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline is moved on by each successful read, so for the ramp the rows land at
        // offsets 0 and 4.
        JSAMPROW row = pixels->data() + cinfo.output_scanline * cinfo.output_width;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

TEST(ImageLibraries, JpegOpenedAtTheFirstCallEncodesDecodesAndReportsErrors) {
    // Holds only while nothing in the process has loaded libjpeg, so this check has to precede the
    // first libjpeg call.
    EXPECT_FALSE(mapped("libjpeg.so"));
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    EXPECT_TRUE(mapped("libjpeg.so"));
    EXPECT_TRUE(engine::platform::jpegAvailable());
    jpeg_create_compress(&cinfo);
    // Starting from null makes jpeg_mem_dest allocate the buffer, which the caller frees. Pointer
    // and size are final only after jpeg_finish_compress.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = 4;
    cinfo.image_height = 2;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // Needs in_color_space and input_components already set, as the defaults are chosen from them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < 2; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(kRamp.data()) + y * 4;
        EXPECT_EQ(jpeg_write_scanlines(&cinfo, &row, 1), 1u);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::vector<uint8_t> encoded(out, out + outSize);
    std::free(out);

    std::vector<uint8_t> pixels;
    JpegError decodeErr{};
    ASSERT_TRUE(decodeJpeg(encoded, &pixels, &decodeErr)) << decodeErr.message;
    ASSERT_EQ(pixels.size(), kRamp.size());
    // JPEG is lossy even at quality 100, hence a tolerance and no exact match.
    for (size_t i = 0; i < kRamp.size(); ++i) EXPECT_NEAR(pixels[i], kRamp[i], 8) << i;

    // Not a JPEG: libjpeg's own error comes back through the caller's handler.
    EXPECT_FALSE(decodeJpeg({'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, &pixels, &decodeErr));
    EXPECT_STRNE(decodeErr.message, "");
}

TEST(ImageLibraries, TiffOpenedAtTheFirstCallWritesAndReadsItsFields) {
    EXPECT_FALSE(mapped("libtiff.so"));
    const std::string dir = testsupport::makeTempDir("tiff-library-");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "ramp.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    EXPECT_TRUE(mapped("libtiff.so"));
    EXPECT_TRUE(engine::platform::tiffAvailable());
    // Fields of each width the variadic forms carry: 32-bit and 16-bit.
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u), 1);
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u), 1);
    // A plain int is right for a 16-bit field: smaller integers are promoted to int when passed
    // through `...`.
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8), 1);
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1), 1);
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK), 1);
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG), 1);
    for (uint32_t y = 0; y < 2; ++y)
        EXPECT_EQ(TIFFWriteScanline(tif, const_cast<uint8_t*>(kRamp.data()) + y * 4, y, 0), 1);
    // Closing writes the directory holding the fields, so it must come before the file is opened
    // for reading.
    TIFFClose(tif);

    tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, height = 0;
    // Types must match the field widths, because libtiff writes through these pointers: a 16-bit
    // field fills a uint16_t.
    uint16_t bits = 0, samples = 0;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples), 1);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 1);
    std::vector<uint32_t> raster(8);
    // Top-left orientation puts the file's first pixel at raster[0]; libtiff's default raster
    // starts at the bottom row.
    ASSERT_EQ(TIFFReadRGBAImageOriented(tif, 4, 2, raster.data(), ORIENTATION_TOPLEFT, 1), 1);
    // Grey is expanded to equal red, green and blue, so red alone shows the ramp value.
    for (size_t i = 0; i < kRamp.size(); ++i) EXPECT_EQ(TIFFGetR(raster[i]), kRamp[i]) << i;
    TIFFClose(tif);
    testsupport::removeTree(dir);
}

TEST(ImageLibraries, WebpOpenedAtTheFirstCallEncodesAndDecodesLosslessly) {
    // libtiff needs libwebp itself: after a TIFF test of this process it is there.
    if (!mapped("libtiff.so")) {
        EXPECT_FALSE(mapped("libwebp.so"));
    }
    std::vector<uint8_t> rgba;
    // A ramp value of 40 becomes {40, 215, 7, 41}. `v | 1` keeps alpha above 0, which matters
    // because the encoder's default settings may change the colour of fully transparent pixels,
    // and the comparison below is exact.
    for (uint8_t v : kRamp) rgba.insert(rgba.end(), {v, static_cast<uint8_t>(255 - v), 7, static_cast<uint8_t>(v | 1)});
    uint8_t* out = nullptr;
    // The stride is in bytes: 4 pixels of 4 bytes make 16.
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 4, 2, 16, &out);
    ASSERT_GT(size, 0u);
    EXPECT_TRUE(mapped("libwebp.so"));
    EXPECT_TRUE(engine::platform::webpAvailable());

    WebPBitstreamFeatures features;
    // An inline function of libwebp's header that calls WebPGetFeaturesInternal, the entry point
    // defined for it.
    ASSERT_EQ(WebPGetFeatures(out, size, &features), VP8_STATUS_OK);
    EXPECT_EQ(features.width, 4);
    EXPECT_EQ(features.height, 2);
    EXPECT_TRUE(features.has_alpha);
    WebPDecoderConfig config;
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    // Set after the initialisation, which resets the whole config.
    config.output.colorspace = MODE_RGBA;
    ASSERT_EQ(WebPDecode(out, size, &config), VP8_STATUS_OK);
    // Copied out before WebPFreeDecBuffer releases the pixels.
    const std::vector<uint8_t> decoded(config.output.u.RGBA.rgba, config.output.u.RGBA.rgba + rgba.size());
    EXPECT_EQ(decoded, rgba);
    WebPFreeDecBuffer(&config.output);
    WebPFree(out);

    // A failure is libwebp's own status.
    const uint8_t junk[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'J', 'U', 'N', 'K'};
    // The junk has the RIFF tag but not the WEBP one after the size.
    EXPECT_NE(WebPGetFeatures(junk, sizeof junk, &features), VP8_STATUS_OK);
}

} // namespace
