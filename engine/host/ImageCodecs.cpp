// PNG, JPEG, TIFF and WebP through their libraries, and the PNG and JPEG
// writers. libpng and libjpeg report errors by longjmp: each setjmp sits in a
// function whose frame holds no object with a destructor, and all state that
// must survive the jump lives in a plain struct reached through a pointer.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE declared first; jerror.h gives the message codes.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "engine/host/Image.h"
#include "engine/host/ImageInternal.h"

namespace engine {

namespace {

// Compares by dividing the limit, so no product can overflow: both sides are at most INT32_MAX and
// their product fits 64 bits. At 4 bytes per pixel the bound is 67,108,864 pixels, so 8192 by 8192
// just passes. The bytes per pixel must not be zero.
bool fitsDecodeLimit(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           width * height <= uint64_t(Image::MAX_DECODED_BYTES) / bytesPerPixel;
}

// ---- PNG ----

struct PngSource {
    // Borrowed from the caller; it must stay valid until decoding ends.
    const unsigned char* data;
    size_t size;
    // Never goes past size, which keeps the subtraction in pngReadCallback from wrapping.
    size_t offset;
};

struct PngDecode {
    // The struct must be zeroed before use, because the error path frees pixels and rows whether
    // or not they were allocated.
    png_structp png;
    png_infop info;
    PngSource src;
    // Belongs to the caller after a successful decode; freed and set to null on failure.
    unsigned char* pixels;
    png_bytep* rows;
    size_t rowBytes;
    uint32_t width;
    uint32_t height;
    // The colour type after the transformations, not the one stored in the file.
    int colorType;
};

void pngReadCallback(png_structp png, png_bytep out, png_size_t length) {
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to the offset, so a huge length cannot wrap.
    // png_error does not return, so the copy below runs only when all the bytes are there.
    if (!src || length > src->size - src->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    std::memcpy(out, src->data + src->offset, length);
    src->offset += length;
}

// Jumps without printing the message. libpng requires that an error handler does not return.
[[noreturn]] void pngErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings are dropped and decoding goes on.
void pngWarningCallback(png_structp, png_const_charp) {}

bool decodePng(PngDecode* st) {
    st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorCallback, pngWarningCallback);
    if (!st->png) {
        return false;
    }
    st->info = png_create_info_struct(st->png);
    if (!st->info) {
        png_destroy_read_struct(&st->png, nullptr, nullptr);
        return false;
    }
    // From here on any libpng error, including those raised below through png_error, lands in this
    // block. Setting the pointers to null after freeing leaves nothing stale for the caller.
    if (setjmp(png_jmpbuf(st->png))) {
        std::free(st->pixels);
        st->pixels = nullptr;
        std::free(st->rows);
        st->rows = nullptr;
        png_destroy_read_struct(&st->png, &st->info, nullptr);
        return false;
    }
    png_set_read_fn(st->png, &st->src, pngReadCallback);
    png_read_info(st->png, st->info);

    const png_byte bitDepth = png_get_bit_depth(st->png, st->info);
    const png_byte colorType = png_get_color_type(st->png, st->info);
    // The transformations that follow reduce every PNG variety to 8-bit grey, grey with alpha, RGB
    // or RGBA, the four layouts initWithPngData can label.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(st->png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(st->png);
    }
    // Transparency given as a separate chunk becomes a real alpha channel, so a palette image with
    // it comes out as RGBA.
    if (png_get_valid(st->png, st->info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(st->png);
    }
    // Keeps the high byte of each sample, so 0x1234 becomes 0x12.
    if (bitDepth == 16) {
        png_set_strip_16(st->png);
    }
    if (bitDepth < 8) {
        png_set_packing(st->png);
    }
    png_set_interlace_handling(st->png);
    // Makes the getters below report the transformed layout. It must follow every transformation
    // request and precede the row size query, or the buffer would be sized for the file's layout.
    png_read_update_info(st->png, st->info);

    st->width = png_get_image_width(st->png, st->info);
    st->height = png_get_image_height(st->png, st->info);
    st->colorType = png_get_color_type(st->png, st->info);
    st->rowBytes = png_get_rowbytes(st->png, st->info);
    // The first check bounds the buffer in bytes, the second the dimensions themselves, so both
    // later fit an int.
    if (st->rowBytes == 0 || !fitsDecodeLimit(st->rowBytes, st->height, 1) ||
        !fitsDecodeLimit(st->width, st->height, 1)) {
        png_error(st->png, "image too large");
    }
    st->pixels = static_cast<unsigned char*>(std::malloc(st->rowBytes * st->height));
    st->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * st->height));
    if (!st->pixels || !st->rows) {
        png_error(st->png, "out of memory");
    }
    for (uint32_t i = 0; i < st->height; ++i) {
        // Rows lie back to back with no padding, which makes the buffer one tight block of
        // rowBytes times height.
        st->rows[i] = st->pixels + i * st->rowBytes;
    }
    png_read_image(st->png, st->rows);
    // Reads the chunks after the pixels too; an error there rejects the whole image.
    png_read_end(st->png, nullptr);

    // Only the row table goes; the pixels pass to the caller.
    std::free(st->rows);
    st->rows = nullptr;
    png_destroy_read_struct(&st->png, &st->info, nullptr);
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg keeps a pointer to it, and the handlers cast that
    // pointer back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Set by jpegEmitMessage when the input runs out early, and read by decodeJpeg after each row.
    bool truncated;
};

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // Borrowed for the length of the decode.
    const unsigned char* data;
    unsigned long size;
    unsigned char* pixels;
    // Held here and not in a local, so that its value survives a longjmp.
    JSAMPROW row;
    size_t rowBytes;
    uint32_t width;
    uint32_t height;
    int components;
};

// libjpeg expects this handler not to return. The text is formatted into the struct and nothing is
// printed.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // The library pads a truncated stream and goes on; we refuse it instead.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
    }
}

void jpegOutputMessage(j_common_ptr) {}

// Returns true with pixels owned by the caller, or false with everything released. The struct must
// come in zeroed apart from data and size.
bool decodeJpeg(JpegDecode* st) {
    st->cinfo.err = jpeg_std_error(&st->err.pub);
    st->err.pub.error_exit = jpegErrorExit;
    st->err.pub.emit_message = jpegEmitMessage;
    st->err.pub.output_message = jpegOutputMessage;
    // Set before the decompressor is created, since creation itself can raise an error.
    if (setjmp(st->err.jump)) {
        std::free(st->pixels);
        st->pixels = nullptr;
        jpeg_destroy_decompress(&st->cinfo);
        return false;
    }
    jpeg_create_decompress(&st->cinfo);
    jpeg_mem_src(&st->cinfo, st->data, st->size);
    jpeg_read_header(&st->cinfo, TRUE);
    // Grey files keep one channel and all others are asked for as RGB, which leaves just the two
    // layouts that initWithJpgData labels.
    st->cinfo.out_color_space = st->cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    // The output size is not filled in by reading the header, so it is computed here for the limit
    // check.
    jpeg_calc_output_dimensions(&st->cinfo);
    // Checked before start, which allocates whole-image buffers for progressive files.
    if (!fitsDecodeLimit(st->cinfo.output_width, st->cinfo.output_height, uint64_t(st->cinfo.out_color_components))) {
        jpeg_destroy_decompress(&st->cinfo);
        return false;
    }
    jpeg_start_decompress(&st->cinfo);
    st->rowBytes = size_t(st->cinfo.output_width) * size_t(st->cinfo.output_components);
    st->pixels = static_cast<unsigned char*>(std::malloc(st->rowBytes * st->cinfo.output_height));
    if (!st->pixels) {
        jpeg_destroy_decompress(&st->cinfo);
        return false;
    }
    while (st->cinfo.output_scanline < st->cinfo.output_height) {
        // The library counts the finished rows, so the target address follows from its counter:
        // with 300-byte rows, row 2 starts at byte 600.
        st->row = st->pixels + size_t(st->cinfo.output_scanline) * st->rowBytes;
        // Stop at the first padded row rather than decode a stream that has ended.
        if (jpeg_read_scanlines(&st->cinfo, &st->row, 1) != 1 || st->err.truncated) {
            break;
        }
    }
    // Tests the flag again because the input may end on the very last row, when the row count
    // alone looks complete.
    if (st->err.truncated || st->cinfo.output_scanline < st->cinfo.output_height) {
        std::free(st->pixels);
        st->pixels = nullptr;
        jpeg_destroy_decompress(&st->cinfo);
        return false;
    }
    st->width = st->cinfo.output_width;
    st->height = st->cinfo.output_height;
    st->components = st->cinfo.output_components;
    jpeg_destroy_decompress(&st->cinfo);
    return true;
}

// ---- TIFF ----

struct TiffSource {
    const unsigned char* data;
    uint64_t size;
    // Stays within 0 to size, as both tiffRead and tiffSeek check before moving it.
    uint64_t offset;
};

tmsize_t tiffRead(thandle_t handle, void* buf, tmsize_t size) {
    TiffSource* src = static_cast<TiffSource*>(handle);
    // All or nothing: a request beyond the remaining bytes returns 0 and leaves the position
    // alone. With 10 bytes left, asking for 12 reads none.
    if (size <= 0 || src->offset > src->size || uint64_t(size) > src->size - src->offset) {
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(buf);
    uint64_t left = uint64_t(size);
    while (left > 0) {
        // Copies at most 2 GiB per pass.
        const uint64_t chunk = left < (uint64_t(1) << 31) ? left : (uint64_t(1) << 31);
        std::memcpy(out, src->data + src->offset, chunk);
        out += chunk;
        src->offset += chunk;
        left -= chunk;
    }
    return size;
}

// The handle is opened for reading, but the open call takes a write callback as well.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    TiffSource* src = static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = src->offset;
    } else if (whence == SEEK_END) {
        base = src->size;
    }
    // A negative offset arrives as its two's complement; the sum wraps back.
    const uint64_t pos = base + offset;
    // Landing exactly on the end is allowed. A seek before the start wraps to a huge number and is
    // refused by the same test.
    if (pos > src->size) {
        return static_cast<toff_t>(-1);
    }
    src->offset = pos;
    return pos;
}

// Nothing to release: the bytes belong to the caller and the source struct is a local of
// initWithTiffData.
int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

// Zero says that mapping is not available, so libtiff reads through tiffRead instead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }

void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: nothing printed
}

// ---- PNG and JPEG writers ----

struct PngWrite {
    png_structp png;
    png_infop info;
    // A table of pointers into the caller's pixels; only the table is freed here.
    png_bytep* rows;
};

// Expects tight rows of 8-bit RGB, or RGBA when alpha is true. The stream stays open for the
// caller on both success and failure, and a failed run may leave partial output in it.
bool writePngRows(PngWrite* st, FILE* fp, const unsigned char* pixels, int width, int height, bool alpha) {
    st->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorCallback, pngWarningCallback);
    if (!st->png) {
        return false;
    }
    st->info = png_create_info_struct(st->png);
    if (!st->info) {
        png_destroy_write_struct(&st->png, nullptr);
        return false;
    }
    // Takes every libpng error from here on, write errors and the out of memory case below
    // included. The row table is null until allocated, so freeing it early does no harm.
    if (setjmp(png_jmpbuf(st->png))) {
        std::free(st->rows);
        st->rows = nullptr;
        png_destroy_write_struct(&st->png, &st->info);
        return false;
    }
    png_init_io(st->png, fp);
    png_set_IHDR(st->png, st->info, uint32_t(width), uint32_t(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(st->png, st->info);
    st->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height)));
    if (!st->rows) {
        png_error(st->png, "out of memory");
    }
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (int i = 0; i < height; ++i) {
        // libpng's type is not const, but no transformation is requested, so the pixels are only
        // read.
        st->rows[i] = const_cast<png_bytep>(pixels + size_t(i) * rowBytes);
    }
    png_write_image(st->png, st->rows);
    png_write_end(st->png, st->info);
    std::free(st->rows);
    st->rows = nullptr;
    png_destroy_write_struct(&st->png, &st->info);
    return true;
}

struct JpegWrite {
    jpeg_compress_struct cinfo;
    JpegError err;
    // Kept in the struct for the same reason as in JpegDecode: it must survive a longjmp.
    JSAMPROW row;
};

// Expects tight rows of three bytes per pixel and leaves the stream open. Warnings keep the
// library's own handling, whose printing step is silenced through output_message.
bool writeJpgRows(JpegWrite* st, FILE* fp, const unsigned char* pixels, int width, int height, int quality) {
    st->cinfo.err = jpeg_std_error(&st->err.pub);
    st->err.pub.error_exit = jpegErrorExit;
    st->err.pub.output_message = jpegOutputMessage;
    if (setjmp(st->err.jump)) {
        jpeg_destroy_compress(&st->cinfo);
        return false;
    }
    jpeg_create_compress(&st->cinfo);
    jpeg_stdio_dest(&st->cinfo, fp);
    st->cinfo.image_width = JDIMENSION(width);
    st->cinfo.image_height = JDIMENSION(height);
    st->cinfo.input_components = 3;
    st->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&st->cinfo);
    // TRUE limits the quantization tables to baseline values, so that low qualities also give a
    // file baseline decoders can read.
    jpeg_set_quality(&st->cinfo, quality, TRUE);
    jpeg_start_compress(&st->cinfo, TRUE);
    const size_t rowBytes = size_t(width) * 3;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (st->cinfo.next_scanline < st->cinfo.image_height) {
        st->row = const_cast<JSAMPROW>(pixels + size_t(st->cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&st->cinfo, &st->row, 1);
    }
    // Writes out what the encoder still holds; without it the file would lack its end.
    jpeg_finish_compress(&st->cinfo);
    jpeg_destroy_compress(&st->cinfo);
    return true;
}

} // namespace

namespace image_detail {

bool writePng(FILE* fp, const unsigned char* pixels, int width, int height, bool alpha) {
    // The state lives in this frame while setjmp sits in the callee, so a jump back into
    // writePngRows finds it intact.
    PngWrite st;
    std::memset(&st, 0, sizeof(st));
    return writePngRows(&st, fp, pixels, width, height, alpha);
}

bool writeJpg(FILE* fp, const unsigned char* pixels, int width, int height, int quality) {
    JpegWrite st;
    // Zeroed for a known start; the callee then installs the error handlers before it touches the
    // compressor.
    std::memset(&st, 0, sizeof(st));
    return writeJpgRows(&st, fp, pixels, width, height, quality);
}

} // namespace image_detail

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen) {
    // png_sig_cmp returns 0 on a match. The length check ensures the eight bytes it compares
    // exist.
    if (!data || dataLen < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    PngDecode st;
    std::memset(&st, 0, sizeof(st));
    st.src.data = data;
    st.src.size = size_t(dataLen);
    if (!decodePng(&st)) {
        return false;
    }
    switch (st.colorType) {
        case PNG_COLOR_TYPE_GRAY: _renderFormat = PixelFormat::I8; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: _renderFormat = PixelFormat::AI88; break;
        case PNG_COLOR_TYPE_RGB: _renderFormat = PixelFormat::RGB888; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: _renderFormat = PixelFormat::RGBA8888; break;
        // decodePng has already handed the pixels over, so they must be freed here; the old image
        // data is still in place.
        default: std::free(st.pixels); return false;
    }
    resetData();
    _data = st.pixels;
    _dataLen = int64_t(st.rowBytes) * st.height;
    _width = int(st.width);
    _height = int(st.height);
    // PNG stores straight alpha, and no premultiplying was requested.
    _hasPremultipliedAlpha = false;
    return true;
}

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen <= 0) {
        return false;
    }
    // Zeroed heap memory, so pixels is null if an error strikes before it is allocated.
    JpegDecode* st = static_cast<JpegDecode*>(std::calloc(1, sizeof(JpegDecode)));
    if (!st) {
        return false;
    }
    st->data = data;
    st->size = static_cast<unsigned long>(dataLen);
    const bool ok = decodeJpeg(st);
    if (ok) {
        // The old image is dropped only once the new pixels exist, so a failed decode leaves it as
        // it was.
        resetData();
        _renderFormat = st->components == 1 ? PixelFormat::I8 : PixelFormat::RGB888;
        _width = int(st->width);
        _height = int(st->height);
        _data = st->pixels;
        _dataLen = int64_t(st->rowBytes) * _height;
        _hasPremultipliedAlpha = false;
    }
    // Frees the working struct alone; on success its pixels now belong to the image.
    std::free(st);
    return ok;
}

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen <= 0) {
        return false;
    }
    // libtiff keeps a pointer to this local through its callbacks, so the handle must be closed
    // before the function returns.
    TiffSource src = {data, uint64_t(dataLen), 0};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        return false;
    }
    // Per-handle handlers: other threads' TIFF reads are not affected.
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffQuiet, nullptr);
    // Bounds each single allocation libtiff makes, which the size check on the raster does not
    // cover.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(MAX_DECODED_BYTES));
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &src, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                  tiffUnmap, opts);
    // The options are needed only during the open call, and are released here whether it succeeded
    // or not.
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        return false;
    }
    // Zero defaults make a file without its size tags fail the limit check below.
    uint32_t w = 0, h = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, planarConfig = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planarConfig);

    bool ok = false;
    if (fitsDecodeLimit(w, h, 4)) {
        const size_t bytes = size_t(w) * size_t(h) * 4;
        // Four bytes per pixel whatever the file holds, as libtiff converts every supported layout
        // to RGBA.
        uint32_t* raster = static_cast<uint32_t*>(std::malloc(bytes));
        // Stop at the first damaged strip or tile: a partial read is a failure.
        if (raster && TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 1)) {
            resetData();
            _data = reinterpret_cast<unsigned char*>(raster); // R, G, B, A in memory order
            _dataLen = int64_t(bytes);
            _width = int(w);
            _height = int(h);
            _renderFormat = PixelFormat::RGBA8888;
            _hasPremultipliedAlpha = true; // libtiff's RGBA output is associated alpha
            ok = true;
        } else {
            // Also reached when the allocation failed, where freeing null does nothing.
            std::free(raster);
        }
    }
    TIFFClose(tif);
    return ok;
}

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen <= 0) {
        return false;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    // Reads only the header, so size and alpha are known before any pixel memory is allocated.
    if (WebPGetFeatures(data, size_t(dataLen), &config.input) != VP8_STATUS_OK) {
        return false;
    }
    const int w = config.input.width;
    const int h = config.input.height;
    if (w <= 0 || h <= 0) {
        return false;
    }
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    if (!fitsDecodeLimit(uint64_t(w), uint64_t(h), uint64_t(bytesPerPixel))) {
        return false;
    }
    const size_t bytes = size_t(w) * size_t(h) * size_t(bytesPerPixel);
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels) {
        return false;
    }
    // The lower-case "rgb" in MODE_rgbA means colours premultiplied by alpha, which is why the
    // premultiplied flag below follows alpha.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    // WebP writes straight into our malloc buffer, which the image can then own without a copy.
    // WebPFreeDecBuffer leaves external memory alone, so the failure path frees the pixels itself.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    // Rows are tight: a width of 100 with alpha gives a stride of 400 bytes.
    config.output.u.RGBA.stride = w * bytesPerPixel;
    config.output.u.RGBA.size = bytes;
    if (WebPDecode(data, size_t(dataLen), &config) != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        std::free(pixels);
        return false;
    }
    WebPFreeDecBuffer(&config.output);
    resetData();
    _data = pixels;
    _dataLen = int64_t(bytes);
    _width = w;
    _height = h;
    _renderFormat = alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888;
    _hasPremultipliedAlpha = alpha;
    return true;
}

} // namespace engine
