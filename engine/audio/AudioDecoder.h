#pragma once
// Turns a sound file into 16-bit signed native-endian PCM. libsndfile reads
// what it knows; anything else goes to FFmpeg's decoders behind the same
// source interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// One opened file, as the decoder reads it.
class AudioDecoderSource {
public:
    struct Info {
        int64_t frames = 0;
        int sampleRate = 0;
        int channels = 0;
    };
    virtual ~AudioDecoderSource() = default;
    // False with the library's error number in *error.
    virtual bool open(const std::string& path, Info* info, long* error) = 0;
    // Frames delivered into buf (channels interleaved), 0 at the end or on error.
    virtual uint32_t read(int16_t* buf, uint32_t frames) = 0;
    virtual bool seek(int64_t frame) = 0;
};

class AudioDecoder {
public:
    static constexpr uint32_t INVALID_FRAME_INDEX = 0xFFFFFFFFu;

    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    bool open(const char* path);
    bool isOpened() const { return _opened; }
    uint32_t read(uint32_t framesToRead, char* pcmBuf);
    // Reads until the request is complete or a read delivers nothing, then
    // zero-fills the rest; returns the frames really read.
    uint32_t readFramesPadded(uint32_t framesToRead, char* pcmBuf);
    bool seek(uint32_t frameOffset);
    void close();

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

    // Which sources open a path, in order; the default is libsndfile then FFmpeg.
    using SourceFactory = std::function<std::unique_ptr<AudioDecoderSource>(int attempt)>;
    static void setSourceFactory(const SourceFactory& factory);

private:
    bool _opened = false;
    std::unique_ptr<AudioDecoderSource> _source;
    uint32_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
};

std::unique_ptr<AudioDecoderSource> makeSndfileSource();
std::unique_ptr<AudioDecoderSource> makeFfmpegSource();

} // namespace engine
