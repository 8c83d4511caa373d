/*
 * Opens a sound file through the first source that accepts it and hands out its samples as
 * interleaved 16-bit frames. open() asks the factory for one source after another, checks the
 * format the winner reports and only then marks the decoder opened; read() and seek() refuse to
 * work before that and afterwards go to the chosen source. A failed open() leaves the decoder
 * closed with its numbers at zero, so the same object can be opened again. The factory is the one
 * piece of state that decoders share, and a mutex guards it.
 */
#include "engine/audio/AudioDecoder.h"

#include "engine/audio/AudioSupport.h"

#include <sndfile.h>

#include <cstring>
#include <mutex>

namespace engine {

using audio::audioLog;

namespace {

const char* const kTag = "AudioDecoder";

class SndfileSource : public AudioDecoderSource {
public:
    ~SndfileSource() override {
        // The handle is still null when open() failed or was never called.
        if (_file != nullptr) sf_close(_file);
    }

    bool open(const std::string& path, Info* info, long* error) override {
        SF_INFO sfinfo;
        // libsndfile expects the format field to be zero when a file is opened for reading.
        std::memset(&sfinfo, 0, sizeof sfinfo);
        _file = sf_open(path.c_str(), SFM_READ, &sfinfo);
        // With no handle to ask, sf_error(nullptr) gives the error of the failed sf_open.
        if (_file == nullptr) {
            *error = sf_error(nullptr);
            return false;
        }
        info->frames = sfinfo.frames;
        info->sampleRate = sfinfo.samplerate;
        info->channels = sfinfo.channels;
        return true;
    }

    uint32_t read(int16_t* buf, uint32_t frames) override {
        // Counts are in frames, not samples: 100 stereo frames fill 200 int16_t, so buf must hold
        // frames times channels.
        const sf_count_t got = sf_readf_short(_file, buf, frames);
        return got > 0 ? static_cast<uint32_t>(got) : 0;
    }

    bool seek(int64_t frame) override { return sf_seek(_file, frame, SEEK_SET) == frame; }

private:
    SNDFILE* _file = nullptr;
};

std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}

AudioDecoder::SourceFactory& sourceFactory() {
    static AudioDecoder::SourceFactory factory;
    return factory;
}

std::unique_ptr<AudioDecoderSource> defaultSource(int attempt) { return attempt == 0 ? makeSndfileSource() : nullptr; }

} // namespace

std::unique_ptr<AudioDecoderSource> makeSndfileSource() { return std::make_unique<SndfileSource>(); }

void AudioDecoder::setSourceFactory(const SourceFactory& factory) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    sourceFactory() = factory;
}

AudioDecoder::~AudioDecoder() { close(); }

bool AudioDecoder::open(const char* path) {
    // The previous file goes first, so a path that is refused below leaves nothing of it behind.
    close();
    if (path == nullptr || std::strlen(path) == 0) {
        audioLog('E', kTag, 57, "(path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return false;
    }
    // The factory is copied under the lock and called without it, so a slow file open does not
    // hold up other threads, and a replacement set meanwhile counts from the next open().
    SourceFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        factory = sourceFactory();
    }
    if (!factory) factory = defaultSource;

    AudioDecoderSource::Info info;
    long firstError = 0;
    bool opened = false;
    // Attempts are numbered from 0 until a source opens the path or the factory returns null. Info
    // is reset for each one so that a failed source leaves no values for the next, and the log
    // reports the error of attempt 0 only.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<AudioDecoderSource> source = factory(attempt);
        if (!source) break;
        long error = 0;
        info = AudioDecoderSource::Info();
        if (source->open(path, &info, &error)) {
            _source = std::move(source);
            opened = true;
            break;
        }
        if (attempt == 0) firstError = error;
    }
    if (!opened) {
        audioLog('E', kTag, 65, "(status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = %ld",
                 firstError);
        close();
        return false;
    }
    if (info.channels > 2) {
        audioLog('E', kTag, 73,
                 "(fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel count is greater "
                 "than stereo!");
        close();
        return false;
    }
    // A negative value becomes 0 here, since the cast alone would turn it into a huge unsigned
    // number.
    _sampleRate = info.sampleRate > 0 ? static_cast<uint32_t>(info.sampleRate) : 0;
    _channelCount = info.channels > 0 ? static_cast<uint32_t>(info.channels) : 0;
    // Two bytes per 16-bit sample: 2 for mono, 4 for stereo.
    _bytesPerFrame = 2 * _channelCount;
    if (info.frames <= 0 || _channelCount == 0) {
        audioLog('E', kTag, 99, "(totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: %s",
                 path);
        close();
        return false;
    }
    // Frame indexes are 32-bit here, with the last value reserved.
    if (info.frames >= static_cast<int64_t>(INVALID_FRAME_INDEX)) {
        audioLog('E', kTag, 100,
                 "(totalFrames >= INVALID_FRAME_INDEX) failed, message: Too many frames, unsupported audio file: %s",
                 path);
        close();
        return false;
    }
    // The two checks above bound the count on both sides, so the cast cannot cut it.
    _totalFrames = static_cast<uint32_t>(info.frames);
    _opened = true;
    return true;
}

uint32_t AudioDecoder::read(uint32_t framesToRead, char* pcmBuf) {
    if (!isOpened()) {
        audioLog('E', kTag, 136, "(!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (framesToRead == 0) {
        audioLog('E', kTag, 138, "(framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (framesToRead == INVALID_FRAME_INDEX) {
        audioLog('E', kTag, 137,
                 "(framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX");
        return 0;
    }
    if (pcmBuf == nullptr) {
        audioLog('E', kTag, 139, "(pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    const uint32_t got = _source->read(reinterpret_cast<int16_t*>(pcmBuf), framesToRead);
    // readFramesPadded() subtracts this count from what it still needs, so a larger one would wrap
    // its unsigned arithmetic.
    return got > framesToRead ? framesToRead : got;
}

uint32_t AudioDecoder::readFramesPadded(uint32_t framesToRead, char* pcmBuf) {
    uint32_t done = 0;
    while (done < framesToRead) {
        // For 1000 stereo frames where the source gives 600, 300 and then 0, the second read
        // writes at byte 2400, the loop stops at 900 and the last 400 bytes are zeroed.
        const uint32_t got = read(framesToRead - done, pcmBuf + static_cast<size_t>(done) * _bytesPerFrame);
        if (got == 0) break;
        done += got;
    }
    // read() answers a null buffer with 0, so that case arrives here with nothing done and must
    // skip the fill.
    if (done < framesToRead && pcmBuf != nullptr) {
        std::memset(pcmBuf + static_cast<size_t>(done) * _bytesPerFrame, 0,
                    static_cast<size_t>(framesToRead - done) * _bytesPerFrame);
    }
    return done;
}

bool AudioDecoder::seek(uint32_t frameOffset) {
    if (!isOpened()) {
        audioLog('E', kTag, 179, "(!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frameOffset == INVALID_FRAME_INDEX) {
        audioLog('E', kTag, 180,
                 "(frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX");
        return false;
    }
    return _source->seek(frameOffset);
}

void AudioDecoder::close() {
    // Destroying the source also closes its file; a second close() finds nothing left to do.
    _source.reset();
    _opened = false;
    _totalFrames = 0;
    _bytesPerFrame = 0;
    _sampleRate = 0;
    _channelCount = 0;
}

} // namespace engine
