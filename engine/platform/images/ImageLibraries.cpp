/*
 * Defines libjpeg, libtiff and libwebp functions under their own names, so code built against the
 * libraries' headers needs no direct link to them. A call enters the entry point, which on first
 * use asks its library's lookup for the real function; the lookup opens the library if that has
 * not happened yet. The answer is kept in a function-local static, a null one too, so a failed
 * open is not tried again. When there is no real function, libjpeg calls fail through the caller's
 * error manager, and libtiff and libwebp calls return the values those libraries use for failure.
 */
#include "engine/platform/images/ImageLibraries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "engine/platform/loader/LazyLibraries.h"

namespace engine {
namespace platform {

// Three sets of one library, so a missing libtiff leaves JPEG and WebP working. The soname carries
// the binary interface number and must fit the headers compiled in here, because structs such as
// jpeg_decompress_struct are laid out by the caller and filled by the library.
LAZY_LIBRARY(jpegSymbol, jpegAvailable, "libjpeg", "libjpeg.so.62")
LAZY_LIBRARY(tiffSymbol, tiffAvailable, "libtiff", "libtiff.so.6")
LAZY_LIBRARY(webpSymbol, webpAvailable, "libwebp", "libwebp.so.7")

namespace {

// Without libjpeg its error manager still answers: the message says why, and
// an error with no handler of the caller's ends the process as libjpeg's own
// default does.
void jpegMissingMessage(j_common_ptr, char* buffer) {
    // JMSG_LENGTH_MAX is the buffer size libjpeg's contract asks of format_message callers; the
    // buffer below and the one in the test's JpegError have it.
    std::snprintf(buffer, JMSG_LENGTH_MAX, "libjpeg is not available");
}
// Formats through cinfo->err instead of using the text directly, so a format_message the caller
// has installed still decides the wording.
void jpegMissingOutput(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(stderr, "%s\n", message);
}
// The default error_exit when libjpeg is missing. It prints through output_message, which the
// caller may have replaced, and then ends the process.
[[noreturn]] void jpegMissingExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    // error_exit must not return: jpegFailed would return too, and the entry point would then hand
    // back a zero result as if the call had merely made no progress.
    std::exit(EXIT_FAILURE);
}
// Does nothing, but keeps emit_message callable: a null pointer there would crash whoever calls
// it. The same goes for the reset below.
void jpegMissingEmit(j_common_ptr, int) {}
void jpegMissingReset(j_common_ptr) {}

} // namespace

// libjpeg reports a failure through the caller's error_exit, which does not
// return (it jumps back to the caller's recovery point).
void jpegFailed(j_common_ptr cinfo) { (*cinfo->err->error_exit)(cinfo); }

} // namespace platform
} // namespace engine

using engine::platform::jpegSymbol;
using engine::platform::tiffSymbol;
using engine::platform::webpSymbol;

// libjpeg
extern "C" struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* err) {
    // Written out by hand because the fallback has to fill the caller's struct, which the single
    // failure expression of LAZY_FORWARD does not suit. It must work without the library, since
    // the other libjpeg entry points report their failure through the manager set up here.
    static const auto real = reinterpret_cast<decltype(&jpeg_std_error)>(jpegSymbol("jpeg_std_error"));
    if (real) return real(err);
    // Clears the fields not assigned below, such as the message code, the warning count and the
    // message tables, so they hold zero or null and not leftover stack bytes.
    std::memset(err, 0, sizeof *err);
    // Callers commonly replace error_exit right after this call. Their handler then gets control
    // at the first jpeg_create_* call when the library is missing, the same way as for a corrupt
    // image.
    err->error_exit = engine::platform::jpegMissingExit;
    err->emit_message = engine::platform::jpegMissingEmit;
    err->output_message = engine::platform::jpegMissingOutput;
    err->format_message = engine::platform::jpegMissingMessage;
    err->reset_error_mgr = engine::platform::jpegMissingReset;
    // The argument comes back, as from the real function, so `cinfo.err = jpeg_std_error(&err)`
    // works either way.
    return err;
}

// The failure expression runs jpegFailed first and then yields result(), which only gives the
// return statement its type: void() for void, 0 for int. The cast to j_common_ptr holds because
// compress and decompress structs begin with the same common fields. cinfo->err must be set before
// any of these calls, as the failure path reads it.
#define JPEG_FORWARD(result, name, params, args, cinfo)                                                                \
    LAZY_FORWARD(jpegSymbol, result, name, params, args,                                                               \
                 (engine::platform::jpegFailed(reinterpret_cast<j_common_ptr>(cinfo)), result()))

// jpeg_create_decompress is a header macro that passes the header's version and struct size, and
// both go on unchanged for the real function to check. The two destroy calls use LAZY_FORWARD_VOID
// and do nothing without the library: they are called from recovery code after a longjmp, and
// raising the error again there would jump back to the same setjmp without end.
JPEG_FORWARD(void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t size), (cinfo, version, size),
             cinfo)
JPEG_FORWARD(void, jpeg_CreateCompress, (j_compress_ptr cinfo, int version, size_t size), (cinfo, version, size), cinfo)
LAZY_FORWARD_VOID(jpegSymbol, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
LAZY_FORWARD_VOID(jpegSymbol, jpeg_destroy_compress, (j_compress_ptr cinfo), (cinfo))
JPEG_FORWARD(void, jpeg_mem_src, (j_decompress_ptr cinfo, const unsigned char* buffer, unsigned long size),
             (cinfo, buffer, size), cinfo)
JPEG_FORWARD(void, jpeg_mem_dest, (j_compress_ptr cinfo, unsigned char** buffer, unsigned long* size),
             (cinfo, buffer, size), cinfo)
JPEG_FORWARD(void, jpeg_stdio_dest, (j_compress_ptr cinfo, FILE* file), (cinfo, file), cinfo)
JPEG_FORWARD(int, jpeg_read_header, (j_decompress_ptr cinfo, boolean image), (cinfo, image), cinfo)
JPEG_FORWARD(void, jpeg_calc_output_dimensions, (j_decompress_ptr cinfo), (cinfo), cinfo)
JPEG_FORWARD(boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo), cinfo)
JPEG_FORWARD(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count),
             (cinfo, rows, count), cinfo)
JPEG_FORWARD(void, jpeg_set_defaults, (j_compress_ptr cinfo), (cinfo), cinfo)
JPEG_FORWARD(void, jpeg_set_quality, (j_compress_ptr cinfo, int quality, boolean baseline), (cinfo, quality, baseline),
             cinfo)
JPEG_FORWARD(void, jpeg_start_compress, (j_compress_ptr cinfo, boolean all), (cinfo, all), cinfo)
JPEG_FORWARD(JDIMENSION, jpeg_write_scanlines, (j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count),
             (cinfo, rows, count), cinfo)
JPEG_FORWARD(void, jpeg_finish_compress, (j_compress_ptr cinfo), (cinfo), cinfo)

// libtiff: without it nothing opens, so no TIFF* reaches the rest.
LAZY_FORWARD(tiffSymbol, TIFF*, TIFFOpen, (const char* name, const char* mode), (name, mode), nullptr)
LAZY_FORWARD(tiffSymbol, TIFF*, TIFFClientOpenExt,
             (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
              TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap,
              TIFFOpenOptions* options),
             (name, mode, handle, read, write, seek, close, size, map, unmap, options), nullptr)
LAZY_FORWARD_VOID(tiffSymbol, TIFFClose, (TIFF * tif), (tif))
LAZY_FORWARD(tiffSymbol, TIFFOpenOptions*, TIFFOpenOptionsAlloc, (void), (), nullptr)
LAZY_FORWARD_VOID(tiffSymbol, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options))
LAZY_FORWARD_VOID(tiffSymbol, TIFFOpenOptionsSetMaxSingleMemAlloc, (TIFFOpenOptions * options, tmsize_t bytes),
                  (options, bytes))
LAZY_FORWARD_VOID(tiffSymbol, TIFFOpenOptionsSetErrorHandlerExtR,
                  (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data), (options, handler, data))
LAZY_FORWARD_VOID(tiffSymbol, TIFFOpenOptionsSetWarningHandlerExtR,
                  (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data), (options, handler, data))
LAZY_FORWARD(tiffSymbol, int, TIFFReadRGBAImageOriented,
             (TIFF * tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation, int stop),
             (tif, width, height, raster, orientation, stop), 0)
LAZY_FORWARD(tiffSymbol, int, TIFFWriteScanline, (TIFF * tif, void* row, uint32_t index, uint16_t sample),
             (tif, row, index, sample), -1)
LAZY_FORWARD(tiffSymbol, int, TIFFVGetField, (TIFF * tif, uint32_t tag, va_list args), (tif, tag, args), 0)
LAZY_FORWARD(tiffSymbol, int, TIFFVSetField, (TIFF * tif, uint32_t tag, va_list args), (tif, tag, args), 0)

// The variadic fields go through libtiff's own va_list forms.
#define TIFF_FIELD(name, forward)                                                                                      \
    extern "C" int name(TIFF* tif, uint32_t tag, ...) {                                                                \
        va_list args;                                                                                                  \
        va_start(args, tag);                                                                                           \
        const int result = forward(tif, tag, args);                                                                    \
        va_end(args);                                                                                                  \
        return result;                                                                                                 \
    }
TIFF_FIELD(TIFFGetField, TIFFVGetField)
TIFF_FIELD(TIFFSetField, TIFFVSetField)

// libwebp
LAZY_FORWARD(webpSymbol, VP8StatusCode, WebPGetFeaturesInternal,
             (const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version),
             (data, size, features, version), VP8_STATUS_UNSUPPORTED_FEATURE)
LAZY_FORWARD(webpSymbol, int, WebPInitDecoderConfigInternal, (WebPDecoderConfig * config, int version),
             (config, version), 0)
LAZY_FORWARD(webpSymbol, VP8StatusCode, WebPDecode, (const uint8_t* data, size_t size, WebPDecoderConfig* config),
             (data, size, config), VP8_STATUS_UNSUPPORTED_FEATURE)
LAZY_FORWARD_VOID(webpSymbol, WebPFreeDecBuffer, (WebPDecBuffer * buffer), (buffer))
LAZY_FORWARD(webpSymbol, size_t, WebPEncodeLosslessRGB,
             (const uint8_t* rgb, int width, int height, int stride, uint8_t** output),
             (rgb, width, height, stride, output), 0)
LAZY_FORWARD(webpSymbol, size_t, WebPEncodeLosslessRGBA,
             (const uint8_t* rgba, int width, int height, int stride, uint8_t** output),
             (rgba, width, height, stride, output), 0)
LAZY_FORWARD_VOID(webpSymbol, WebPFree, (void* pointer), (pointer))
