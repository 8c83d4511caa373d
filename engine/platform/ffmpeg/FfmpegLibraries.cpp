/*
 * Defines FFmpeg functions under their own names, each forwarding to the real function in a shared
 * library that is opened at run time. A call asks one of the four symbol helpers, which index into
 * the single LazyLibraries object held by libraries(). When the libraries cannot be opened,
 * callers get a fallback: null for pointers, a negative error code for most integer results, and a
 * readable text from av_strerror. The rest of the program can therefore call FFmpeg as usual and
 * handle its absence as an ordinary failure.
 */
#include "engine/platform/ffmpeg/FfmpegLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "engine/platform/loader/LazyLibraries.h"

#include <cerrno>
#include <cstdio>

namespace engine {
namespace platform {

namespace {

// Negative, as FFmpeg's own errors are, so a caller that tests for a result below zero takes a
// missing library as a failed call.
constexpr int kUnavailable = AVERROR(ENOSYS);

// The sonames of the headers built against, in dependency order.
const LazyLibraries& libraries() {
    // The first caller constructs the object, and C++ makes other threads wait until that is done.
    // It is allocated and kept for the life of the process, so a forwarder called while static
    // objects are destroyed still finds it. Each name ends in the major version of the headers: a
    // major of 58 gives "libavutil.so.58". The versions must match because the layouts of structs
    // such as AVFrame are compiled into this program and FFmpeg keeps them compatible only within
    // a major version.
    static const LazyLibraries& loaded =
        *new LazyLibraries("FFmpeg", {
                                         "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                         "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                                         "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                         "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
                                     });
    return loaded;
}

// The values are positions in the list above, from Util = 0 for libavutil to Format = 3 for
// libavformat. Reordering either one alone would look names up in the wrong library.
enum Library { Util, Resample, Codec, Format };

// A forwarder must use the helper of the library that exports its function, which the prefix does
// not tell: av_packet_alloc starts with "av_" but lives in libavcodec, and av_read_frame in
// libavformat.
void* utilSymbol(const char* name) { return libraries().symbol(Util, name); }
void* resampleSymbol(const char* name) { return libraries().symbol(Resample, name); }
void* codecSymbol(const char* name) { return libraries().symbol(Codec, name); }
void* formatSymbol(const char* name) { return libraries().symbol(Format, name); }

} // namespace

// Uses the same object as the forwarders, so its answer holds for them too. On success the error
// string ends up empty even if it held text before.
bool ffmpegAvailable(std::string* error) { return libraries().available(error); }

} // namespace platform
} // namespace engine

using engine::platform::codecSymbol;
using engine::platform::formatSymbol;
using engine::platform::kUnavailable;
using engine::platform::resampleSymbol;
using engine::platform::utilSymbol;

// libavutil
LAZY_FORWARD(utilSymbol, AVFrame*, av_frame_alloc, (void), (), nullptr)
LAZY_FORWARD_VOID(utilSymbol, av_frame_free, (AVFrame * *frame), (frame))
LAZY_FORWARD_VOID(utilSymbol, av_frame_unref, (AVFrame * frame), (frame))
LAZY_FORWARD(utilSymbol, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq), 0)
LAZY_FORWARD(utilSymbol, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),
             (pm, key, value, flags), kUnavailable)
LAZY_FORWARD_VOID(utilSymbol, av_dict_free, (AVDictionary * *m), (m))
LAZY_FORWARD_VOID(utilSymbol, av_log_set_level, (int level), (level))

extern "C" int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
    // Looked up at the first call and kept, a null result included, so later calls cost no lookup.
    // The type comes from FFmpeg's own declaration, which keeps the cast in step with the header.
    static const auto real = reinterpret_cast<decltype(&av_strerror)>(utilSymbol("av_strerror"));
    if (real) return real(errnum, errbuf, errbuf_size);
    // The forwarding macros return a fixed value, but here the caller's buffer has to be filled,
    // hence the handwritten body. snprintf cuts the text to fit and terminates it: a buffer of 7
    // bytes receives "FFmpeg" and the terminator.
    if (errbuf && errbuf_size > 0) std::snprintf(errbuf, errbuf_size, "FFmpeg is not available");
    // Zero is what av_strerror returns when it found a description, so callers go on to show the
    // text just written.
    return 0;
}

// libswresample
LAZY_FORWARD(resampleSymbol, int, swr_alloc_set_opts2,
             (SwrContext * *ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate,
              AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset,
              void* log_ctx),
             (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate,
              log_offset, log_ctx),
             kUnavailable)
LAZY_FORWARD(resampleSymbol, int, swr_init, (SwrContext * s), (s), kUnavailable)
LAZY_FORWARD_VOID(resampleSymbol, swr_free, (SwrContext * *s), (s))
LAZY_FORWARD(resampleSymbol, int, swr_get_out_samples, (SwrContext * s, int in_samples), (s, in_samples), kUnavailable)
LAZY_FORWARD(resampleSymbol, int, swr_convert,
             (SwrContext * s, uint8_t** out, int out_count, const uint8_t** in, int in_count),
             (s, out, out_count, in, in_count), kUnavailable)

// libavcodec
LAZY_FORWARD(codecSymbol, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), nullptr)
LAZY_FORWARD(codecSymbol, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), nullptr)
LAZY_FORWARD_VOID(codecSymbol, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
LAZY_FORWARD(codecSymbol, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
             (codec, par), kUnavailable)
LAZY_FORWARD(codecSymbol, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
             (avctx, codec, options), kUnavailable)
LAZY_FORWARD_VOID(codecSymbol, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
LAZY_FORWARD(codecSymbol, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt),
             kUnavailable)
LAZY_FORWARD(codecSymbol, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame),
             kUnavailable)
LAZY_FORWARD(codecSymbol, AVPacket*, av_packet_alloc, (void), (), nullptr)
LAZY_FORWARD_VOID(codecSymbol, av_packet_free, (AVPacket * *pkt), (pkt))
LAZY_FORWARD_VOID(codecSymbol, av_packet_unref, (AVPacket * pkt), (pkt))

// libavformat
LAZY_FORWARD(formatSymbol, AVFormatContext*, avformat_alloc_context, (void), (), nullptr)
LAZY_FORWARD(formatSymbol, int, avformat_open_input,
             (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
             (ps, url, fmt, options), kUnavailable)
LAZY_FORWARD(formatSymbol, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options),
             (ic, options), kUnavailable)
LAZY_FORWARD_VOID(formatSymbol, avformat_close_input, (AVFormatContext * *s), (s))
LAZY_FORWARD(formatSymbol, int, av_find_best_stream,
             (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
              const AVCodec** decoder_ret, int flags),
             (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags), kUnavailable)
LAZY_FORWARD(formatSymbol, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt), kUnavailable)
LAZY_FORWARD(formatSymbol, int, av_seek_frame, (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),
             (s, stream_index, timestamp, flags), kUnavailable)
