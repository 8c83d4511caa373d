/*
 * Loads a sound file for playback through OpenAL. A sound of up to MAX_ONE_BUFFER_BYTES is decoded
 * whole into one AL buffer; for a larger one only the opening stretches are kept, in a set of
 * queue buffers. readDataTask() does the loading and ends in READY or FAILED, and by that state
 * the two add methods either queue a callback or answer it at once. Play callbacks run on the
 * loading thread under their own mutex, while load callbacks are posted to the main thread. The
 * destructor ends the liveness first, then waits for the load before it frees anything.
 */
#include "engine/audio/AudioCache.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSupport.h"
#include "engine/foundation/MainThread.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace engine {

using audio::audioLog;

namespace {

const char* const kTag = "AudioCache";
const char* const kReadDataTask = "void engine::AudioCache::readDataTask(unsigned int)";
// Atomic, so caches built on different threads never draw the same number; the increment comes
// first, so the first id is 1.
std::atomic<unsigned int> g_nextCacheId{0};

} // namespace

AudioCache::AudioCache() : _id(++g_nextCacheId) {}

// Ending the liveness makes a running load give up at its next check. The wait then needs either
// the end of readDataTask() or _readTaskSkipped, so a cache whose task will not run must have that
// flag set.
AudioCache::~AudioCache() {
    _liveness.end();
    while (!_isLoadingFinished && !_readTaskSkipped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // _isLoadingFinished turns true while readDataTask() still holds this mutex. Taking it here
    // waits until the task has let go, so the mutex is not destroyed under it.
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    if (_state == State::READY) {
        // The streamed path becomes READY without generating a buffer, so the state alone does not
        // prove there is one to delete.
        if (_alBufferId != INVALID_BUFFER && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
            _alBufferId = INVALID_BUFFER;
        }
    } else {
        audioLog('W', kTag, 143, "AudioCache (%p), id=%u, buffer isn't ready, state=%d", static_cast<void*>(this), _id,
                 static_cast<int>(_state.load()));
    }
    // Nonzero only after the streamed path was entered. A failed allocation leaves a null entry,
    // which free accepts.
    if (_queBufferFrames > 0) {
        for (auto& buffer : _queBuffers) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
}

// Holds the mutex for the whole load. Each failure breaks out of the do block to the shared
// cleanup, where any state other than READY becomes FAILED.
void AudioCache::readDataTask(unsigned int /*selfId*/) {
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    _state = State::LOADING;

    AudioDecoder decoder;
    do {
        if (!decoder.open(_fileFullPath.c_str())) break;

        const uint32_t totalFrames = decoder.getTotalFrames();
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        const uint32_t sampleRate = decoder.getSampleRate();
        const uint32_t channelCount = decoder.getChannelCount();

        _format = channelCount > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = static_cast<int>(sampleRate);
        _duration = static_cast<float>(totalFrames) / static_cast<float>(sampleRate);
        // The length the decoder states; the one-buffer path raises it when the file turns out to
        // hold more.
        _totalFrames = totalFrames;
        // 64-bit: a long file must not wrap into a small one-buffer size.
        uint64_t dataSize = static_cast<uint64_t>(totalFrames) * bytesPerFrame;

        if (dataSize > MAX_ONE_BUFFER_BYTES) {
            // A tenth of a second per buffer: 44100 Hz gives 4410 frames, or 17640 bytes at 4
            // bytes a frame. A rate below 10 Hz rounds down to 0 and fails the load.
            _queBufferFrames = static_cast<uint32_t>(static_cast<float>(sampleRate) * 0.1f);
            if (_queBufferFrames == 0) {
                audioLog('E', kTag, 283, "(_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
                break;
            }
            bool allocated = true;
            for (uint32_t i = 0; i < QUEUEBUFFER_NUM; ++i) {
                const size_t size = static_cast<size_t>(_queBufferFrames) * bytesPerFrame;
                _queBuffers[i] = static_cast<char*>(std::malloc(size));
                if (_queBuffers[i] == nullptr) {
                    allocated = false;
                    break;
                }
                _queBufferSize[i] = static_cast<uint32_t>(size);
                // The reads follow one another, so the buffers hold consecutive stretches from the
                // start of the sound.
                decoder.readFramesPadded(_queBufferFrames, _queBuffers[i]);
            }
            if (!allocated) break;
            _state = State::READY;
        } else {
            // About 0.3 seconds, 13230 frames at 44100 Hz, but no more than the sound has. An
            // empty file gives 0 and fails the load.
            const uint32_t chunk =
                std::min(totalFrames, static_cast<uint32_t>(static_cast<float>(sampleRate) * 0.1f * 3.0f));
            if (chunk == 0) break;
            // Starts at the stated end, so that whatever the loop below still reads is surplus.
            if (!decoder.seek(totalFrames)) {
                audioLog('E', kTag, 191, "(!decoder.seek(totalFrames)) failed, message: AudioDecoder::seek(%u) error",
                         totalFrames);
                break;
            }
            // Frames past the stated length still belong to the sound.
            std::vector<char> extra;
            bool tooLong = false;
            {
                std::vector<char> tmp(static_cast<size_t>(chunk) * bytesPerFrame);
                uint64_t extraFrames = 0;
                for (;;) {
                    const uint32_t got = decoder.read(chunk, tmp.data());
                    if (got == 0) break;
                    extraFrames += got;
                    // Keeps the summed frame count within 32 bits and the byte size within size_t,
                    // which the casts and pointer offsets below depend on.
                    if (static_cast<uint64_t>(totalFrames) + extraFrames >= AudioDecoder::INVALID_FRAME_INDEX ||
                        (static_cast<uint64_t>(totalFrames) + extraFrames) * bytesPerFrame > SIZE_MAX / 2) {
                        tooLong = true;
                        break;
                    }
                    extra.insert(extra.end(), tmp.begin(), tmp.begin() + static_cast<size_t>(got) * bytesPerFrame);
                }
            }
            if (tooLong) break;
            const uint32_t extraFrames = static_cast<uint32_t>(extra.size() / bytesPerFrame);
            // With 1000 stated frames, 24 extra and 4 bytes a frame, this is 1024 frames and
            // dataSize becomes 4096.
            const uint32_t adjustFrames = totalFrames + extraFrames;
            if (extraFrames > 0) {
                _totalFrames = adjustFrames;
                dataSize = static_cast<uint64_t>(adjustFrames) * bytesPerFrame;
            }
            // The search for extra frames left the decoder at the end, so it goes back for the
            // main read.
            if (!decoder.seek(0)) {
                audioLog('E', kTag, 223, "(!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
                break;
            }
            _pcmData = static_cast<char*>(std::calloc(static_cast<size_t>(dataSize), 1));
            if (_pcmData == nullptr) break;
            if (extraFrames > 0) {
                // The extra frames go right behind the stated ones: 4096 - 96 is byte 4000, where
                // frame 1000 starts.
                std::memcpy(_pcmData + static_cast<size_t>(dataSize) - extra.size(), extra.data(), extra.size());
            }
            // Leaves early when the cache is being destroyed, since the destructor is waiting for
            // this task.
            if (!_liveness.alive()) break;

            uint32_t framesRead = decoder.readFramesPadded(std::min(adjustFrames, chunk), _pcmData);
            uint32_t remaining = adjustFrames - framesRead;
            if (!_liveness.alive()) break;

            while (framesRead < totalFrames) {
                uint32_t frames = std::min(remaining, chunk);
                // remaining includes the extra frames already copied to the end, so the read is
                // cut at the stated length to keep off them. With 30000 stated, 500 extra and
                // 26460 read, 4040 remain but only 3540 are asked for.
                if (framesRead + frames > totalFrames) frames = totalFrames - framesRead;
                const uint32_t got = decoder.read(frames, _pcmData + static_cast<size_t>(framesRead) * bytesPerFrame);
                if (got == 0) break;
                framesRead += got;
                remaining -= got;
                if (!_liveness.alive()) break;
            }
            // The break inside the loop leaves only that loop; this one leaves the load.
            if (!_liveness.alive()) break;
            if (framesRead < totalFrames) {
                std::memset(_pcmData + static_cast<size_t>(framesRead) * bytesPerFrame, 0,
                            static_cast<size_t>(adjustFrames - framesRead) * bytesPerFrame);
            }
            _framesRead = framesRead + extraFrames;

            // Clears any older error, so that the next check speaks for alGenBuffers alone.
            alGetError();
            alGenBuffers(1, &_alBufferId);
            const ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                audioLog('E', kTag, 270, "%s: attaching audio to buffer fail: %x", kReadDataTask,
                         static_cast<unsigned>(error));
                _alBufferId = INVALID_BUFFER;
                break;
            }
            // OpenAL copies the samples, which is why _pcmData can be freed below.
            alBufferData(_alBufferId, _format, _pcmData, static_cast<ALsizei>(dataSize), _sampleRate);
            // The state changes before the list is run: a callback added earlier is in the list,
            // and one added later sees READY and runs at once.
            _state = State::READY;
            invokingPlayCallbacks();
        }
    } while (false);

    // Reached after success and after each break alike; the streamed path has no PCM block, and
    // freeing null does nothing.
    std::free(_pcmData);
    _pcmData = nullptr;
    decoder.close();

    // A failed load runs the play callbacks while the state still reads loading.
    invokingPlayCallbacks();
    // Final before the load callbacks are queued: a preload on the main thread
    // after the queued call has run must see the end and answer at once, not
    // join a list nobody calls again.
    if (_state != State::READY) {
        _state = State::FAILED;
        if (_alBufferId != INVALID_BUFFER && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
            _alBufferId = INVALID_BUFFER;
        }
    }
    invokingLoadCallbacks();
    // Stays last, because the destructor goes ahead once it reads true.
    _isLoadingFinished = true;
}

// In the finished states the callback runs here, on the caller's thread and with the mutex held.
// It must not add another play callback to this cache, as the mutex is not recursive.
void AudioCache::addPlayCallback(const std::function<void()>& callback) {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    switch (_state.load()) {
        case State::INITIAL:
        case State::LOADING: _playCallbacks.push_back(callback); break;
        case State::READY:
        case State::FAILED: callback(); break;
        default: audioLog('E', kTag, 343, "Invalid state: %d", static_cast<int>(_state.load())); break;
    }
}

// Takes no lock. The list is emptied on the main thread, so this has to be called there as well.
void AudioCache::addLoadCallback(const std::function<void(bool)>& callback) {
    switch (_state.load()) {
        case State::INITIAL:
        case State::LOADING: _loadCallbacks.push_back(callback); break;
        case State::READY: callback(true); break;
        case State::FAILED: callback(false); break;
        default: audioLog('E', kTag, 377, "Invalid state: %d", static_cast<int>(_state.load())); break;
    }
}

void AudioCache::invokingPlayCallbacks() {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    for (auto& callback : _playCallbacks) callback();
    _playCallbacks.clear();
}

void AudioCache::invokingLoadCallbacks() {
    if (!_liveness.alive()) return;
    // The task captures this, so the liveness token goes along with it.
    MainThread::perform(_liveness.token(), [this] {
        // A callback may preload again.
        std::vector<std::function<void(bool)>> callbacks;
        // Taking the list out first leaves the member empty, so a callback can add to it without
        // disturbing this loop.
        callbacks.swap(_loadCallbacks);
        for (auto& callback : callbacks) callback(_state == State::READY);
    });
}

} // namespace engine
