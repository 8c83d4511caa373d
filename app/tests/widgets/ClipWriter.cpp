/*
 * Encodes a generated moving pattern with FFmpeg and muxes it into a file. writeClip sets up the
 * container, stream, encoder and frame in turn, then passes each frame to encode, which drains the
 * encoder's packets into the container. One ok flag runs through the stages: after a failure the
 * later ones are skipped, but the release at the end still runs.
 */
#include "app/tests/widgets/ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace widgetstest {

namespace {
// Sends a frame (null flushes) and writes every packet that comes out.
bool encode(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = packet != nullptr;
    while (ok) {
        const int status = avcodec_receive_packet(codec, packet);
        // Neither is a failure: EAGAIN means the encoder wants another frame first, EOF that the
        // flush has drained it.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
        if (status < 0) {
            ok = false;
            break;
        }
        // Writing the header may change the stream's time base, so timestamps are converted from
        // the encoder's for each packet.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ok = av_interleaved_write_frame(format, packet) >= 0;
    }
    av_packet_free(&packet);
    return ok;
}
} // namespace

bool writeClip(const std::string& path, int frames, int fps) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = encoder ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* codec = stream ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    bool ok = codec && frame;
    if (ok) {
        codec->width = 64;
        codec->height = 48;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, fps};
        codec->framerate = AVRational{fps, 1};
        codec->gop_size = 12;
        // Has to be set before the encoder opens, since that is when it decides where its headers
        // go.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    }
    if (ok) {
        stream->time_base = codec->time_base;
        ok = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    }
    if (ok) {
        frame->format = codec->pix_fmt;
        frame->width = codec->width;
        frame->height = codec->height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the last frame's buffer; this copies it if so.
        ok = av_frame_make_writable(frame) >= 0;
        // A grey ramp that moves, so every frame differs.
        for (int plane = 0; ok && plane < 3; ++plane) {
            const int h = plane == 0 ? codec->height : codec->height / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < frame->linesize[plane]; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] =
                        static_cast<uint8_t>(plane == 0 ? x + y + i * 3 : 128);
        }
        // Counted in units of 1/fps: at 25 fps, frame 5 shows at 0.2 seconds.
        frame->pts = i;
        ok = ok && encode(codec, frame, format, stream);
    }
    // The flush comes before the trailer, or the packets the encoder still holds would be missing.
    if (ok) ok = encode(codec, nullptr, format, stream) && av_write_trailer(format) >= 0;
    if (format->pb) avio_closep(&format->pb);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return ok;
}

} // namespace widgetstest
