/*
 * Plays one loaded cache on one OpenAL source. A short sound is attached as a single buffer; a
 * long one starts from chunks the cache already holds, and a thread with its own decoder then
 * keeps refilling the queue. play2d sets this up once the cache is ready, and destroy undoes it in
 * a fixed order: wait for loading and starting, join the thread, then stop the source. The player
 * does not delete itself but raises _removeByAudioEngine for its owner to act on.
 */
#include "engine/audio/AudioPlayer.h"

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSupport.h"

#include <AL/al.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace engine {

using audio::audioLog;

namespace {

const char* const kTag = "AudioPlayer";
const char* const kPlay2d = "bool engine::AudioPlayer::play2d()";
// The longest the refill thread sleeps between two looks at the queue; the queued audio has to
// last longer than this.
constexpr auto kRefillWait = std::chrono::milliseconds(75);
constexpr auto kPoll = std::chrono::milliseconds(5);

std::mutex g_factoryMutex;
AudioPlayer::ThreadFactory g_threadFactory;

// The factory is copied under the lock and called outside it, so it may itself call
// setThreadFactory without a deadlock. It may also return null, which play2d treats as a failed
// start.
std::unique_ptr<std::thread> makeThread(std::function<void()> body) {
    AudioPlayer::ThreadFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_threadFactory;
    }
    if (factory) return factory(std::move(body));
    return std::make_unique<std::thread>(std::move(body));
}

} // namespace

// Affects only threads made afterwards; an empty factory brings back the plain std::thread.
void AudioPlayer::setThreadFactory(const ThreadFactory& factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_threadFactory = factory;
}

AudioPlayer::AudioPlayer() = default;

// OpenAL refuses to delete buffers still attached to a source, so destroy has to detach them
// first. It does nothing if it has already run.
AudioPlayer::~AudioPlayer() {
    destroy();
    if (_streamingSource) alDeleteBuffers(QUEUEBUFFER_NUM, _bufferIds);
}

// Each failure breaks out to the common end, which marks the player for removal. The mutex is held
// throughout so that destroy can wait for a start in progress.
bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> playLock(_play2dMutex);
    bool ok = false;
    do {
        if (_audioCache->state() != AudioCache::State::READY) {
            audioLog('E', kTag, 157, "alBuffer isn't ready for play!");
            break;
        }
        // The source may have served another player, so its old buffer, gain and looping are reset
        // before use.
        alSourcei(_alSource, AL_BUFFER, 0);
        alSourcef(_alSource, AL_PITCH, 1.0f);
        alSourcef(_alSource, AL_GAIN, _volume);
        alSourcei(_alSource, AL_LOOPING, AL_FALSE);

        if (_audioCache->isStreamed()) {
            alGetError();
            alGenBuffers(QUEUEBUFFER_NUM, _bufferIds);
            const ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                audioLog('E', kTag, 188, "%s:alGenBuffers error code:%x", kPlay2d, static_cast<unsigned>(error));
                break;
            }
            for (int i = 0; i < QUEUEBUFFER_NUM; ++i) {
                alBufferData(_bufferIds[i], _audioCache->_format, _audioCache->_queBuffers[i],
                             static_cast<ALsizei>(_audioCache->_queBufferSize[i]), _audioCache->_sampleRate);
            }
            _streamingSource = true;
        } else if (_loop) {
            // Only a single buffer loops through OpenAL. On a queue the setting would repeat the
            // queued chunks, so there the refill thread rewinds its decoder instead.
            alSourcei(_alSource, AL_LOOPING, AL_TRUE);
        }

        {
            std::lock_guard<std::mutex> sleepLock(_sleepMutex);
            // A stop that arrived during the setup is noticed here and nothing starts. One that
            // arrives later waits for _play2dMutex and then stops the running source.
            if (_isDestroyed) break;
            if (_streamingSource) {
                alSourceQueueBuffers(_alSource, QUEUEBUFFER_NUM, _bufferIds);
                // The thread continues behind the chunks already queued: three buffers of 4410
                // frames, for example, would make it begin at frame 13230.
                const uint32_t startFrame = _audioCache->_queBufferFrames * QUEUEBUFFER_NUM;
                try {
                    _rotateBufferThread = makeThread([this, startFrame] { rotateBufferThread(startFrame); });
                } catch (const std::system_error&) {
                    _rotateBufferThread.reset();
                }
                if (!_rotateBufferThread) {
                    // Without a refill thread the sound would break off after the queued chunks,
                    // so the start is given up and the queue detached.
                    alSourcei(_alSource, AL_BUFFER, 0);
                    break;
                }
            } else {
                alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(_audioCache->_alBufferId));
            }
            alGetError();
            alSourcePlay(_alSource);
        }

        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', kTag, 217, "%s:alSourcePlay error code:%x", kPlay2d, static_cast<unsigned>(error));
            break;
        }
        ALint state;
        alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
        // Set only after the source is playing, because update takes a ready player on a stopped
        // source for a finished one.
        _ready = true;
        ok = true;
    } while (false);

    if (!ok) _removeByAudioEngine = true;
    return ok;
}

// Each buffer played to its end is filled with the next frames and queued again. If the file
// cannot be opened the thread ends at once and the chunks already queued play out.
void AudioPlayer::rotateBufferThread(uint32_t offsetFrame) {
    AudioDecoder decoder;
    const uint32_t framesToRead = _audioCache->_queBufferFrames;
    const float duration = _audioCache->_duration;
    std::vector<char> buffer;
    bool needToExitThread = false;
    if (decoder.open(_audioCache->_fileFullPath.c_str())) {
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        buffer.assign(static_cast<size_t>(framesToRead) * bytesPerFrame, 0);
        if (offsetFrame != 0) decoder.seek(offsetFrame);

        while (!_isDestroyed) {
            ALint sourceState;
            alGetSourcei(_alSource, AL_SOURCE_STATE, &sourceState);
            if (sourceState == AL_PLAYING) {
                ALint processed = 0;
                alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    // A seek waits for the next refill, so chunks already queued are still heard
                    // first. Otherwise the clock moves 0.1 s per buffer: with a duration of 2.05
                    // s, 2.0 goes to 2.1 and becomes 0 when looping, else 2.05.
                    if (_timeDirty) {
                        _timeDirty = false;
                        const int64_t frame = static_cast<int64_t>(_currTime * decoder.getSampleRate());
                        decoder.seek(static_cast<uint32_t>(static_cast<int32_t>(frame)));
                    } else {
                        float time = _currTime + 0.1f;
                        if (time > duration) time = _loop ? 0.0f : duration;
                        _currTime = time;
                    }
                    uint32_t framesRead = decoder.readFramesPadded(framesToRead, buffer.data());
                    if (framesRead == 0) {
                        if (_loop) {
                            decoder.seek(0);
                            framesRead = decoder.readFramesPadded(framesToRead, buffer.data());
                        } else {
                            // The remaining chunks stay queued and play out; the source then stops
                            // by itself, which update reports as the finish.
                            needToExitThread = true;
                            break;
                        }
                    }
                    ALuint bid;
                    alSourceUnqueueBuffers(_alSource, 1, &bid);
                    alBufferData(bid, _audioCache->_format, buffer.data(),
                                 static_cast<ALsizei>(framesRead * bytesPerFrame),
                                 static_cast<ALsizei>(decoder.getSampleRate()));
                    alSourceQueueBuffers(_alSource, 1, &bid);
                }
            }
            std::unique_lock<std::mutex> lock(_sleepMutex);
            if (_isDestroyed || needToExitThread) break;
            // A wake that came during the refill is kept in the flag and skips the sleep.
            if (!_needWakeupRotateThread) _sleepCondition.wait_for(lock, kRefillWait);
            _needWakeupRotateThread = false;
        }
    }
    decoder.close();
    _isRotateThreadExited = true;
}

// Only the first call does the work. It blocks until a load in progress has finished and, by
// taking and releasing _play2dMutex, until a running play2d has returned, so the thread and
// streaming flag seen below are final. The refill thread must not call it, as it would wait for
// itself.
void AudioPlayer::destroy() {
    if (_isDestroyed.exchange(true)) return;
    if (_audioCache != nullptr && _audioCache->state() != AudioCache::State::INITIAL) {
        while (!_audioCache->_isLoadingFinished) std::this_thread::sleep_for(kPoll);
    }
    { std::lock_guard<std::mutex> playLock(_play2dMutex); }

    if (_streamingSource && _rotateBufferThread) {
        while (!_isRotateThreadExited) {
            // Repeated on each round because a single notify could fall just before the thread
            // begins its wait and be lost.
            _sleepCondition.notify_one();
            std::this_thread::sleep_for(kPoll);
        }
        if (_rotateBufferThread->joinable()) _rotateBufferThread->join();
        _rotateBufferThread.reset();
    }
    // Comes after the join, so the thread cannot queue another buffer; a source also has to be
    // stopped before its buffers can be detached.
    alSourceStop(_alSource);
    alSourcei(_alSource, AL_BUFFER, 0);
    _removeByAudioEngine = true;
    _ready = false;
}

bool AudioPlayer::setLoop(bool loop) {
    if (_isDestroyed) return false;
    _loop = loop;
    return true;
}

// Accepts 0 up to but not including the duration: of 10 s, 9.9 passes and 10 does not. The time is
// stored before the flag, so a refill that sees the flag finds the new time. True means noted, not
// yet carried out.
bool AudioPlayer::setTime(float seconds) {
    if (seconds < 0.0f || _isDestroyed || seconds >= _audioCache->_duration) return false;
    _currTime = seconds;
    _timeDirty = true;
    return true;
}

void AudioPlayer::wakeRefillThread() {
    _needWakeupRotateThread = true;
    _sleepCondition.notify_all();
}

} // namespace engine
