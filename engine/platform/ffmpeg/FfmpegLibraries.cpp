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

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {
namespace platform {

namespace {

enum Library { Util, Resample, Codec, Format, LibraryCount };

constexpr int kUnavailable = AVERROR(ENOSYS);

// The sonames of the headers built against, in dependency order.
const char* const kSonames[LibraryCount] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

struct Libraries {
    void* handles[LibraryCount] = {};
    std::string error;

    Libraries() {
        for (int i = 0; i < LibraryCount; ++i) {
            // Never closed: decoders may run until the process ends.
            handles[i] = dlopen(kSonames[i], RTLD_NOW | RTLD_LOCAL);
            if (!handles[i]) {
                const char* message = dlerror();
                error = message ? message : kSonames[i];
                std::fprintf(stderr, "FFmpeg is not available: %s\n", error.c_str());
                return;
            }
        }
    }
};

const Libraries& libraries() {
    static const Libraries loaded;
    return loaded;
}

void* symbol(Library library, const char* name) {
    void* handle = libraries().handles[library];
    return handle ? dlsym(handle, name) : nullptr;
}

} // namespace

bool ffmpegAvailable(std::string* error) {
    const Libraries& loaded = libraries();
    if (error) *error = loaded.error;
    return loaded.error.empty();
}

} // namespace platform
} // namespace engine

using engine::platform::kUnavailable;
using engine::platform::symbol;

// Each entry point resolves its real function once; without the libraries it
// fails the way the function itself reports failure.
#define FFMPEG_FORWARD(library, result, name, params, args, failed)                                                    \
    extern "C" result name params {                                                                                    \
        static const auto real = reinterpret_cast<decltype(&name)>(symbol(engine::platform::library, #name));          \
        if (!real) return failed;                                                                                      \
        return real args;                                                                                              \
    }
#define FFMPEG_FORWARD_VOID(library, name, params, args)                                                               \
    extern "C" void name params {                                                                                      \
        static const auto real = reinterpret_cast<decltype(&name)>(symbol(engine::platform::library, #name));          \
        if (real) real args;                                                                                           \
    }

// libavutil
FFMPEG_FORWARD(Util, AVFrame*, av_frame_alloc, (void), (), nullptr)
FFMPEG_FORWARD_VOID(Util, av_frame_free, (AVFrame * *frame), (frame))
FFMPEG_FORWARD_VOID(Util, av_frame_unref, (AVFrame * frame), (frame))
FFMPEG_FORWARD(Util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq), 0)
FFMPEG_FORWARD(Util, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),
               (pm, key, value, flags), kUnavailable)
FFMPEG_FORWARD_VOID(Util, av_dict_free, (AVDictionary * *m), (m))
FFMPEG_FORWARD_VOID(Util, av_log_set_level, (int level), (level))

extern "C" int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
    static const auto real = reinterpret_cast<decltype(&av_strerror)>(symbol(engine::platform::Util, "av_strerror"));
    if (real) return real(errnum, errbuf, errbuf_size);
    if (errbuf && errbuf_size > 0) std::snprintf(errbuf, errbuf_size, "FFmpeg is not available");
    return 0;
}

// libswresample
FFMPEG_FORWARD(Resample, int, swr_alloc_set_opts2,
               (SwrContext * *ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt,
                int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,
                int in_sample_rate, int log_offset, void* log_ctx),
               (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate,
                log_offset, log_ctx),
               kUnavailable)
FFMPEG_FORWARD(Resample, int, swr_init, (SwrContext * s), (s), kUnavailable)
FFMPEG_FORWARD_VOID(Resample, swr_free, (SwrContext * *s), (s))
FFMPEG_FORWARD(Resample, int, swr_get_out_samples, (SwrContext * s, int in_samples), (s, in_samples), kUnavailable)
FFMPEG_FORWARD(Resample, int, swr_convert,
               (SwrContext * s, uint8_t** out, int out_count, const uint8_t** in, int in_count),
               (s, out, out_count, in, in_count), kUnavailable)

// libavcodec
FFMPEG_FORWARD(Codec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), nullptr)
FFMPEG_FORWARD(Codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), nullptr)
FFMPEG_FORWARD_VOID(Codec, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
FFMPEG_FORWARD(Codec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
               (codec, par), kUnavailable)
FFMPEG_FORWARD(Codec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
               (avctx, codec, options), kUnavailable)
FFMPEG_FORWARD_VOID(Codec, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
FFMPEG_FORWARD(Codec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt),
               kUnavailable)
FFMPEG_FORWARD(Codec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame),
               kUnavailable)
FFMPEG_FORWARD(Codec, AVPacket*, av_packet_alloc, (void), (), nullptr)
FFMPEG_FORWARD_VOID(Codec, av_packet_free, (AVPacket * *pkt), (pkt))
FFMPEG_FORWARD_VOID(Codec, av_packet_unref, (AVPacket * pkt), (pkt))

// libavformat
FFMPEG_FORWARD(Format, AVFormatContext*, avformat_alloc_context, (void), (), nullptr)
FFMPEG_FORWARD(Format, int, avformat_open_input,
               (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
               (ps, url, fmt, options), kUnavailable)
FFMPEG_FORWARD(Format, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options),
               kUnavailable)
FFMPEG_FORWARD_VOID(Format, avformat_close_input, (AVFormatContext * *s), (s))
FFMPEG_FORWARD(Format, int, av_find_best_stream,
               (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                const AVCodec** decoder_ret, int flags),
               (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags), kUnavailable)
FFMPEG_FORWARD(Format, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt), kUnavailable)
FFMPEG_FORWARD(Format, int, av_seek_frame, (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),
               (s, stream_index, timestamp, flags), kUnavailable)
