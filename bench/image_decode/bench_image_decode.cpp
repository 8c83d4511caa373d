// Decode throughput of a 1024x1024 PNG and JPEG through engine::Image, beside
// the same decode by the library alone (the floor).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/host/Image.h"

namespace {

// Generates a fixed pixel pattern, encodes it in memory as PNG and as JPEG, and times decoding
// those bytes. The encoded images are function-local statics built on first use, and each
// benchmark fetches its image before its timed loop, so the encoding is not measured. The engine
// and library benchmarks of a format share the same bytes. Each iteration is a complete decode
// with its own output memory, and setRate turns the iteration count into megapixels per second.
constexpr int kSize = 1024;
// Decimal megapixels: 1024 * 1024 / 1e6 = 1.048576 per decoded image.
constexpr double kMegapixels = kSize * kSize / 1e6;

using Bytes = std::vector<unsigned char>;

// A picture-like pattern: smooth gradients with some texture, so neither
// codec sees a trivially compressible image.
Bytes makePixels(int channels) {
    Bytes px(size_t(kSize) * kSize * channels);
    uint32_t noise = 12345;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The fixed seed and the wrapping 32-bit arithmetic give the same picture on every
            // run. The texture below uses bits 16 to 19, because the lowest bits of such a
            // generator repeat after very few steps.
            noise = noise * 1103515245u + 12345u;
            unsigned char* p = &px[(size_t(y) * kSize + x) * channels];
            const int n = int((noise >> 16) & 15);
            // Wraps instead of clamping: x = 1020 with n = 15 gives 255 + 15 = 270, stored as 14.
            p[0] = uint8_t((x / 4 + n) & 255);
            p[1] = uint8_t((y / 4 + n) & 255);
            p[2] = uint8_t(((x + y) / 8) & 255);
            // Alpha stays within 192..255; x = 5, y = 3 gives 255 - 6 = 249.
            if (channels == 4) p[3] = uint8_t(255 - ((x ^ y) & 63));
        }
    }
    return px;
}

const Bytes& pngFile() {
    static const Bytes file = [] {
        const Bytes px = makePixels(4);
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = kSize;
        image.height = kSize;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only reports the size needed; the second call writes the data
        // and sets size to the bytes used, which the resize then applies.
        png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
        Bytes out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return file;
}

const Bytes& jpegFile() {
    static const Bytes file = [] {
        const Bytes px = makePixels(3);
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        // The error handler must be in place before jpeg_create_compress, which may already report
        // through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        // Starting from a null buffer, libjpeg allocates the output itself. buf and size are final
        // only after jpeg_finish_compress, and the caller has to free buf.
        jpeg_mem_dest(&cinfo, &buf, &size);
        cinfo.image_width = kSize;
        cinfo.image_height = kSize;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so it is set first; they also reset the quality,
        // so that comes after.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg advances next_scanline itself. The cast is needed because its row type is
            // not const, though compression only reads the row.
            JSAMPROW row = const_cast<JSAMPROW>(&px[size_t(cinfo.next_scanline) * kSize * 3]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        Bytes out(buf, buf + size);
        std::free(buf);
        return out;
    }();
    return file;
}

void setRate(benchmark::State& state) {
    // kIsRate divides by the measured time: 100 iterations in 0.5 s give 104.8576 / 0.5, about 210
    // MP/s.
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One engine::Image decode of `file` an iteration, whatever its container.
void decodeWithEngineImage(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        engine::Image* image = new engine::Image();
        if (!image->initWithImageData(file.data(), ssize_t(file.size()))) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    setRate(state);
}

void BM_PngEngineImage(benchmark::State& state) { decodeWithEngineImage(state, pngFile()); }

void BM_PngLibraryAlone(benchmark::State& state) {
    const Bytes& file = pngFile();
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Must come after the header read, which sets the file's own format, and before the size
        // is computed: 1024 * 1024 * 4 = 4194304 bytes.
        image.format = PNG_FORMAT_RGBA;
        unsigned char* px = static_cast<unsigned char*>(std::malloc(PNG_IMAGE_SIZE(image)));
        if (!png_image_finish_read(&image, nullptr, px, 0, nullptr)) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
    setRate(state);
}

void BM_JpegEngineImage(benchmark::State& state) { decodeWithEngineImage(state, jpegFile()); }

void BM_JpegLibraryAlone(benchmark::State& state) {
    const Bytes& file = jpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // jpeg_read_header picks a default output colour space, so the override goes between it
        // and jpeg_start_decompress, which fixes the output dimensions used for the stride: 1024 *
        // 3 = 3072 bytes.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
        unsigned char* px = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = px + size_t(cinfo.output_scanline) * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
    setRate(state);
}

} // namespace

BENCHMARK(BM_PngEngineImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibraryAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEngineImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibraryAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
