// The second decoder source: what libsndfile does not read (AAC, M4A, ...)
// through libavformat and libavcodec, converted by libswresample. Seeks are
// exact: back to the start when needed, then decoding and discarding.
#include "engine/audio/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// The codec delivers frames in sizes of its own while callers ask for any count, so _pending keeps
// the interleaved samples of the last decoded frame, _pendingAt the next one not yet handed out
// (in frames), and _position the frames delivered since the start. read() drains _pending and
// refills it through decodeMore(); seek() is built on read().
class FfmpegSource : public AudioDecoderSource {
public:
    ~FfmpegSource() override {
        // Each of these calls accepts a pointer that is still null, so an object whose open()
        // stopped halfway is released the same way.
        swr_free(&_swr);
        av_frame_free(&_frame);
        av_packet_free(&_packet);
        avcodec_free_context(&_codec);
        avformat_close_input(&_format);
    }

    bool open(const std::string& path, Info* info, long* error) override {
        int status = avformat_open_input(&_format, path.c_str(), nullptr, nullptr);
        if (status < 0) return fail(status, error);
        status = avformat_find_stream_info(_format, nullptr);
        if (status < 0) return fail(status, error);
        const AVCodec* decoder = nullptr;
        _stream = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (_stream < 0) return fail(_stream, error);
        AVStream* stream = _format->streams[_stream];
        _codec = avcodec_alloc_context3(decoder);
        if (_codec == nullptr) return fail(AVERROR(ENOMEM), error);
        status = avcodec_parameters_to_context(_codec, stream->codecpar);
        if (status >= 0) status = avcodec_open2(_codec, decoder, nullptr);
        if (status < 0) return fail(status, error);
        _channels = _codec->ch_layout.nb_channels;
        _rate = _codec->sample_rate;
        if (_channels <= 0 || _rate <= 0) return fail(AVERROR_INVALIDDATA, error);
        // Layout and rate are the same on both sides; only the sample format changes, to
        // interleaved 16-bit, so the frame count stays as decoded.
        status = swr_alloc_set_opts2(&_swr, &_codec->ch_layout, AV_SAMPLE_FMT_S16, _rate, &_codec->ch_layout,
                                     _codec->sample_fmt, _rate, 0, nullptr);
        if (status >= 0) status = swr_init(_swr);
        if (status < 0) return fail(status, error);
        _frame = av_frame_alloc();
        _packet = av_packet_alloc();
        if (_frame == nullptr || _packet == nullptr) return fail(AVERROR(ENOMEM), error);

        int64_t frames = 0;
        // The length comes from the stream's duration, or else the container's, not from decoding.
        // A duration of 2500 in units of 1/1000 s at 44100 Hz gives 110250 frames. With neither
        // known it stays 0, which AudioDecoder::open() rejects.
        if (stream->duration != AV_NOPTS_VALUE) {
            frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, _rate});
        } else if (_format->duration != AV_NOPTS_VALUE) {
            frames = av_rescale_q(_format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, _rate});
        }
        info->frames = frames;
        info->sampleRate = _rate;
        info->channels = _channels;
        return true;
    }

    uint32_t read(int16_t* buf, uint32_t frames) override {
        uint32_t done = 0;
        while (done < frames) {
            // Refills only when the pending samples are used up. With codec frames of 1024, a
            // request for 1500 takes 1024 and then 476 of the next, leaving 548 for the following
            // call.
            if (_pendingAt == pendingFrames() && !decodeMore()) break;
            const uint32_t n = std::min<uint32_t>(frames - done, static_cast<uint32_t>(pendingFrames() - _pendingAt));
            std::memcpy(buf + static_cast<size_t>(done) * _channels,
                        _pending.data() + static_cast<size_t>(_pendingAt) * _channels,
                        static_cast<size_t>(n) * _channels * sizeof(int16_t));
            _pendingAt += n;
            done += n;
        }
        // Frames that seek() throws away are counted here too, which is what ends its loop.
        _position += done;
        return done;
    }

    bool seek(int64_t frame) override {
        // Only a target behind the current position needs the rewind. From 10000, a seek to 12000
        // decodes 2000 frames onward, while a seek to 4000 starts over and decodes 4000.
        if (frame < _position) {
            if (av_seek_frame(_format, _stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
            // The codec's buffered frames and the pending samples belong to the old position. The
            // flush also lets a codec that was drained take packets again, so both end flags are
            // cleared with it.
            avcodec_flush_buffers(_codec);
            _pending.clear();
            _pendingAt = 0;
            _position = 0;
            _ended = false;
            _drained = false;
        }
        std::vector<int16_t> discard(4096 * static_cast<size_t>(_channels));
        while (_position < frame) {
            // Works in blocks of at most 4096 frames to fit the buffer: a distance of 10000 is
            // read as 4096, 4096 and 1808.
            const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(4096, frame - _position));
            // Past the end the position stays at the last frame.
            if (read(discard.data(), want) == 0) return false;
        }
        return true;
    }

private:
    bool fail(int status, long* error) {
        *error = status;
        return false;
    }

    int64_t pendingFrames() const { return static_cast<int64_t>(_pending.size()) / _channels; }

    // Decodes the next frame into the pending samples; false at the end.
    bool decodeMore() {
        _pending.clear();
        _pendingAt = 0;
        for (;;) {
            const int got = avcodec_receive_frame(_codec, _frame);
            if (got == 0) {
                // This is an upper bound for the output; the vector is cut to the converted count
                // afterwards.
                const int outFrames = swr_get_out_samples(_swr, _frame->nb_samples);
                _pending.resize(static_cast<size_t>(std::max(outFrames, 0)) * _channels);
                uint8_t* out = reinterpret_cast<uint8_t*>(_pending.data());
                const int converted = swr_convert(
                    _swr, &out, outFrames, const_cast<const uint8_t**>(_frame->extended_data), _frame->nb_samples);
                av_frame_unref(_frame);
                if (converted < 0) return false;
                _pending.resize(static_cast<size_t>(converted) * _channels);
                // A frame that yields no samples is skipped, so true means at least one pending
                // frame, and read() advances on every pass.
                if (converted > 0) return true;
                continue;
            }
            if (got == AVERROR_EOF || _drained) return false;
            if (got != AVERROR(EAGAIN)) return false;
            // The codec wants input but the file has none left. One null packet tells it to give
            // up the frames it still holds; _drained keeps that from being sent twice.
            if (_ended) {
                avcodec_send_packet(_codec, nullptr);
                _drained = true;
                continue;
            }
            const int status = av_read_frame(_format, _packet);
            // Any read failure counts as the end of the file, so what was decoded up to there is
            // still delivered.
            if (status < 0) {
                _ended = true;
                continue;
            }
            // Packets of other streams, such as cover art, are dropped. The unref below is needed
            // either way, because av_read_frame hands over a reference with each packet.
            if (_packet->stream_index == _stream) avcodec_send_packet(_codec, _packet);
            av_packet_unref(_packet);
        }
    }

    AVFormatContext* _format = nullptr;
    AVCodecContext* _codec = nullptr;
    SwrContext* _swr = nullptr;
    AVFrame* _frame = nullptr;
    AVPacket* _packet = nullptr;
    int _stream = -1;
    int _channels = 0;
    int _rate = 0;
    std::vector<int16_t> _pending;
    int64_t _pendingAt = 0;
    int64_t _position = 0;
    bool _ended = false;
    bool _drained = false;
};

} // namespace

std::unique_ptr<AudioDecoderSource> makeFfmpegSource() { return std::make_unique<FfmpegSource>(); }

} // namespace engine
