/*
 * Plays sounds through OpenAL: each path gets one cache that a worker thread decodes, and each
 * play gets a player bound to one of a fixed set of sources. A play takes a source from the free
 * pool, registers its player and hangs a callback on the cache; once the cache has loaded, that
 * callback starts the player. A scheduled pass then looks for players that ended or were marked
 * for removal, deletes them and returns their sources to the pool. The player map is changed on
 * the main thread, under a mutex because other threads read it. Separate session handling detaches
 * and reattaches the OpenAL context around interruptions, and the last part picks the output
 * through environment variables.
 */
#include "engine/audio/AudioEngineImpl.h"

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/AudioSupport.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/host/FileUtils.h"
#include "engine/platform/system/Platform.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace engine {

using audio::audioLog;

const char* const AudioInterruptionBeganNotification = "AudioSessionInterruptionBegan";
const char* const AudioInterruptionEndedNotification = "AudioSessionInterruptionEnded";

namespace {

const char* const kTag = "AudioEngine-inl";
const char* const kSchedulerKey = "AudioEngine";

// Null means not open. init fills both and the destructor clears them, so a half-finished init is
// undone by testing each one.
ALCdevice* s_ALDevice = nullptr;
ALCcontext* s_ALContext = nullptr;
AudioEngineImpl* s_instance = nullptr;

// The session's three flags.
bool s_sessionInterrupted = false;
// Set when an interruption ends while the application is inactive; the next activation consumes it
// and reattaches the context.
bool s_resumeOnBecomingActive = false;
// Set when an interruption begins while the application is still active; the next resignation
// consumes it and detaches the context.
bool s_pauseOnResignActive = false;

bool applicationActive() { return platform::Platform::applicationState() == platform::ApplicationState::Active; }

} // namespace

// ---- audio session

AudioEngineSessionHandler::AudioEngineSessionHandler() {
    // The callbacks capture this and are registered under it as the key, so the single
    // removeObserver(this) in the destructor drops all four before the pointer goes stale.
    platform::Platform::addObserver(AudioInterruptionBeganNotification, this, [this] { interruptionBegan(); });
    platform::Platform::addObserver(AudioInterruptionEndedNotification, this, [this] { interruptionEnded(); });
    platform::Platform::addObserver(platform::DidBecomeActiveNotification, this, [this] { didBecomeActive(); });
    platform::Platform::addObserver(platform::WillResignActiveNotification, this, [this] { willResignActive(); });
}

AudioEngineSessionHandler::~AudioEngineSessionHandler() { platform::Platform::removeObserver(this); }

// With the application inactive the context is detached at once. With it still active the
// detaching is put off until willResignActive.
void AudioEngineSessionHandler::interruptionBegan() {
    s_sessionInterrupted = true;
    if (!applicationActive()) {
        audioLog('D', kTag, 137,
                 "AVAudioSessionInterruptionTypeBegan, application != UIApplicationStateActive, "
                 "alcMakeContextCurrent(nullptr)");
        alcMakeContextCurrent(nullptr);
    } else {
        audioLog('D', kTag, 142,
                 "AVAudioSessionInterruptionTypeBegan, application == UIApplicationStateActive, pauseOnResignActive = "
                 "true");
        s_pauseOnResignActive = true;
    }
}

// The counterpart of interruptionBegan: an active application gets its context back at once, an
// inactive one when didBecomeActive runs.
void AudioEngineSessionHandler::interruptionEnded() {
    s_sessionInterrupted = false;
    if (!applicationActive()) {
        audioLog('D', kTag, 165,
                 "AVAudioSessionInterruptionTypeEnded, application != UIApplicationStateActive, "
                 "resumeOnBecomingActive = true");
        s_resumeOnBecomingActive = true;
    } else {
        audioLog('D', kTag, 153,
                 "AVAudioSessionInterruptionTypeEnded, application == UIApplicationStateActive, "
                 "alcMakeContextCurrent(s_ALContext)");
        alcMakeContextCurrent(s_ALContext);
        audioLog('D', kTag, 159, "AVAudioSessionInterruptionTypeEnded, director was paused, try to resume it.");
    }
}

void AudioEngineSessionHandler::willResignActive() {
    audioLog('D', kTag, 172, "UIApplicationWillResignActiveNotification");
    if (s_pauseOnResignActive) {
        s_pauseOnResignActive = false;
        audioLog('D', kTag, 176, "UIApplicationWillResignActiveNotification, alcMakeContextCurrent(nullptr)");
        alcMakeContextCurrent(nullptr);
    }
}

// Reattaches only if an interruption ended in the meantime. While one is still going on the
// context stays as it is, and interruptionEnded does the reattaching later.
void AudioEngineSessionHandler::didBecomeActive() {
    audioLog('D', kTag, 182, "UIApplicationDidBecomeActiveNotification");
    if (s_resumeOnBecomingActive) {
        s_resumeOnBecomingActive = false;
        audioLog('D', kTag, 186, "UIApplicationDidBecomeActiveNotification, alcMakeContextCurrent(s_ALContext)");
        alcMakeContextCurrent(s_ALContext);
    } else if (s_sessionInterrupted) {
        audioLog('D', kTag, 198, "Audio session is still interrupted, pause director!");
    }
}

namespace {
// Made by init and reset by the back end's destructor, so session events are heard only while a
// back end exists.
std::unique_ptr<AudioEngineSessionHandler> s_sessionHandler;
} // namespace

// ---- back end

AudioEngineImpl::AudioEngineImpl() { s_instance = this; }

// The order matters: the scheduled update captures this and has to go first, the sources and
// caches are released while the context still exists, a context must not be current when it is
// destroyed, and a device closes only after its contexts are gone.
AudioEngineImpl::~AudioEngineImpl() {
    if (auto scheduler = _scheduler.lock()) scheduler->unschedule(kSchedulerKey, this);
    if (s_ALContext != nullptr) {
        // Without the flag, a failed alGenSources would lead to deleting names that were never
        // generated.
        if (_sourcesMade) alDeleteSources(MAX_AUDIOINSTANCES, _alSources);
        _audioCaches.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_ALContext);
        s_ALContext = nullptr;
    }
    if (s_ALDevice != nullptr) {
        alcCloseDevice(s_ALDevice);
        s_ALDevice = nullptr;
    }
    s_sessionHandler.reset();
    s_instance = nullptr;
}

bool AudioEngineImpl::init() {
    s_sessionHandler = std::make_unique<AudioEngineSessionHandler>();
    s_ALDevice = alcOpenDevice(nullptr);
    if (s_ALDevice == nullptr) return false;
    s_ALContext = alcCreateContext(s_ALDevice, nullptr);
    alcMakeContextCurrent(s_ALContext);

    // OpenAL keeps an error until it is read, so an old one is cleared here; the check below then
    // speaks for alGenSources alone.
    alGetError();
    alGenSources(MAX_AUDIOINSTANCES, _alSources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 286, "%s:generating sources failed! error = %x", "bool engine::AudioEngineImpl::init()",
                 static_cast<unsigned>(error));
        return false;
    }
    _sourcesMade = true;
    // All 24 sources are made up front and only move between this pool and the players. With 24
    // players alive, a further play2d gets -1.
    for (uint32_t source : _alSources) _unusedSourcesPool.push_back(source);

    // The first buffer is made here, on the main thread, before any loading thread makes one.
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alDeleteBuffers(1, &buffer);

    // Held weakly: the scheduler may go away before the back end, and each use locks it first and
    // skips the call if it is gone.
    _scheduler = MainThread::scheduler();
    audioLog('I', kTag, 358, "OpenAL was initialized successfully!");
    return true;
}

// Returns the cache of a path, creating it and queueing its decoding on the first request; later
// requests for the same path share that cache and only add their callback. The key is the path as
// given, not the resolved full path. The returned pointer stays valid until uncache, uncacheAll or
// the destructor drops the entry.
AudioCache* AudioEngineImpl::preloadCache(const std::string& filePath, const AudioLoadCallback& callback) {
    auto found = _audioCaches.find(filePath);
    AudioCache* cache;
    if (found == _audioCaches.end()) {
        // Built in place in the map. Elements of an unordered_map keep their address when it
        // grows, so players and queued tasks can hold this pointer while other paths are added.
        cache = &_audioCaches.try_emplace(filePath).first->second;
        cache->_fileFullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
        const unsigned int cacheId = cache->_id;
        // The cache hears the outcome in each case: it is read, or it is marked as skipped, either
        // because it is no longer alive when the task runs or because the pool drops the task.
        AudioEngine::queueTask(
            [cache, cacheId, alive = cache->liveness()] {
                if (!alive.alive()) {
                    cache->markReadTaskSkipped();
                } else {
                    cache->readDataTask(cacheId);
                }
            },
            [cache] { cache->markReadTaskSkipped(); });
    } else {
        cache = &found->second;
    }
    if (callback) cache->addLoadCallback(callback);
    return cache;
}

void AudioEngineImpl::preload(const std::string& filePath, const AudioLoadCallback& callback) {
    preloadCache(filePath, callback);
}

// Returns an id straight away, usually before any sound is heard, as the start waits for the
// cache. Without a device, a free source or memory it returns -1 and leaves the pool, the map and
// the id counter as they were.
int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    if (s_ALDevice == nullptr) return AudioEngine::INVALID_AUDIO_ID;
    if (_unusedSourcesPool.empty()) return AudioEngine::INVALID_AUDIO_ID;
    // Only looked at here and popped after the allocation has succeeded, so a failed allocation
    // does not lose the source.
    const uint32_t source = _unusedSourcesPool.front();

    auto* player = new (std::nothrow) AudioPlayer();
    if (player == nullptr) return AudioEngine::INVALID_AUDIO_ID;
    _unusedSourcesPool.pop_front();
    player->_alSource = source;
    player->_loop = loop;
    player->_volume = volume;

    AudioCache* cache = preloadCache(filePath, nullptr);
    player->_audioCache = cache;

    const int id = _currentAudioID;
    {
        // The player has to be in the map before the play callback is added, since _play2d finds
        // it by id. The lock is released first because _play2d takes the same non-recursive mutex
        // and would deadlock if the callback ran at once.
        std::lock_guard<std::mutex> lock(_threadMutex);
        _audioPlayers.emplace(id, player);
    }
    cache->addPlayCallback([this, cache, id] { _play2d(cache, id); });

    // The first player starts the periodic update, every 0.05 s. update cancels it when the map
    // runs empty and sets the flag again, so an idle engine costs no ticks.
    if (_lazyInitLoop) {
        _lazyInitLoop = false;
        if (auto scheduler = _scheduler.lock()) {
            scheduler->schedule([this](float dt) { update(dt); }, this, 0.05f, Scheduler::REPEAT_FOREVER, 0.0f, false,
                                kSchedulerKey);
        }
    }
    // Ids count up from 0 and are not handed out again: three successful plays give 0, 1 and 2. So
    // 0 is a valid id and only -1 means failure.
    return _currentAudioID++;
}

// Runs as the cache's play callback. If the cache did not load, the player is only marked, and the
// next update deletes it and frees its source.
void AudioEngineImpl::_play2d(AudioCache* cache, int audioId) {
    if (!cache->liveness().alive() || cache->state() != AudioCache::State::READY) {
        audioLog('D', kTag, 462, "AudioEngineImpl::_play2d, cache was destroyed or not ready!");
        std::lock_guard<std::mutex> lock(_threadMutex);
        auto it = _audioPlayers.find(audioId);
        if (it != _audioPlayers.end()) it->second->_removeByAudioEngine = true;
        return;
    }
    // Held across the whole start: update needs this mutex to erase a player and deletes it only
    // afterwards, so the player cannot vanish while it starts. An id stopped in the meantime is
    // simply not found.
    std::lock_guard<std::mutex> lock(_threadMutex);
    auto it = _audioPlayers.find(audioId);
    if (it != _audioPlayers.end() && it->second->play2d())
        MainThread::perform([audioId] { AudioEngine::markStarted(audioId); });
}

// Takes no lock, which is right only on the main thread, where the map is changed. Code on another
// thread has to hold _threadMutex for the lookup and for as long as it uses the player.
AudioPlayer* AudioEngineImpl::playerOf(int audioId) {
    auto it = _audioPlayers.find(audioId);
    return it == _audioPlayers.end() ? nullptr : it->second;
}

// The value is stored in any case, so a player still waiting for its cache starts with it; a
// started one is also changed on the source.
void AudioEngineImpl::setVolume(int audioId, float volume) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr) return;
    player->_volume = volume;
    if (player->_ready) {
        alSourcef(player->_alSource, AL_GAIN, volume);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', kTag, 496, "%s: audio id = %d, error = %x",
                     "void engine::AudioEngineImpl::setVolume(int, float)", audioId, static_cast<unsigned>(error));
        }
    }
}

// There are three cases: before the start the flag is only stored and play2d applies it, a
// streaming player leaves looping to its refill thread, and a single-buffer source is switched in
// OpenAL directly.
void AudioEngineImpl::setLoop(int audioId, bool loop) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr) return;
    if (!player->_ready) {
        player->_loop = loop;
    } else if (player->_streamingSource) {
        player->setLoop(loop);
    } else {
        alSourcei(player->_alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', kTag, 520, "%s: audio id = %d, error = %x",
                     "void engine::AudioEngineImpl::setLoop(int, bool)", audioId, static_cast<unsigned>(error));
        }
    }
}

bool AudioEngineImpl::pause(int audioId) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr) return false;
    // Clears any older error so that the result is about this pause and nothing before it.
    alGetError();
    alSourcePause(player->_alSource);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 540, "%s: audio id = %d, error = %x", "bool engine::AudioEngineImpl::pause(int)", audioId,
                 static_cast<unsigned>(error));
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioId) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr) return false;
    alGetError();
    // Playing a paused source continues where it stood, but playing one that is already running
    // starts it over from the beginning.
    alSourcePlay(player->_alSource);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 557, "%s: audio id = %d, error = %x", "bool engine::AudioEngineImpl::resume(int)", audioId,
                 static_cast<unsigned>(error));
        return false;
    }
    return true;
}

// destroy only marks the player, so update is run by hand to delete it now instead of at the next
// tick; the source is free again on return. The finish callback is not called. The call can block
// while a load or the refill thread finishes.
void AudioEngineImpl::stop(int audioId) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr) return;
    player->destroy();
    update(0.0f);
}

void AudioEngineImpl::stopAll() {
    // destroy leaves the map alone, so the iteration stays valid; the single update afterwards
    // removes all the marked players.
    for (auto& entry : _audioPlayers) entry.second->destroy();
    update(0.0f);
}

float AudioEngineImpl::getDuration(int audioId) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr || !player->_ready) return AudioEngine::TIME_UNKNOWN;
    return player->_audioCache->_duration;
}

// Does not wait for decoding: the first call for an unknown path starts loading and returns -1,
// and a later call reads the duration from the cache.
float AudioEngineImpl::getDurationFromFile(const std::string& filePath) {
    auto it = _audioCaches.find(filePath);
    if (it != _audioCaches.end()) return it->second._duration;
    preloadCache(filePath, nullptr);
    return AudioEngine::TIME_UNKNOWN;
}

float AudioEngineImpl::getCurrentTime(int audioId) {
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr || !player->_ready) return 0.0f;
    // On a queued source OpenAL counts the offset from the start of the current queue, not of the
    // file, so a streaming player keeps its own clock.
    if (player->_streamingSource) return player->getTime();
    float seconds = 0.0f;
    alGetSourcef(player->_alSource, AL_SEC_OFFSET, &seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 625, "%s, audio id:%d,error code:%x", "float engine::AudioEngineImpl::getCurrentTime(int)",
                 audioId, static_cast<unsigned>(error));
    }
    return seconds;
}

bool AudioEngineImpl::setCurrentTime(int audioId, float seconds) {
    const char* const function = "bool engine::AudioEngineImpl::setCurrentTime(int, float)";
    AudioPlayer* player = playerOf(audioId);
    if (player == nullptr || !player->_ready) return false;
    if (player->_streamingSource) return player->setTime(seconds);
    AudioCache* cache = player->_audioCache;
    // While decoding is unfinished, only the part already read can be reached. At 44100 Hz with
    // 88200 frames read, 1.5 s is frame 66150 and passes, while 3 s is frame 132300 and is
    // refused.
    if (cache->_framesRead != cache->_totalFrames &&
        seconds * static_cast<float>(cache->_sampleRate) > static_cast<float>(cache->_framesRead)) {
        audioLog('E', kTag, 653, "%s: audio id = %d", function, audioId);
        return false;
    }
    alGetError();
    alSourcef(player->_alSource, AL_SEC_OFFSET, seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        // A failed seek is a failure, not the success it would look like.
        audioLog('E', kTag, 661, "%s: audio id = %d, error = %x", function, audioId, static_cast<unsigned>(error));
        return false;
    }
    return true;
}

// Called only when the sound ends by itself, not after stop. A new callback replaces the old one,
// and an unknown id is ignored.
void AudioEngineImpl::setFinishCallback(int audioId, const AudioFinishCallback& callback) {
    if (AudioPlayer* player = playerOf(audioId)) player->_finishCallback = callback;
}

void AudioEngineImpl::uncache(const std::string& filePath) { _audioCaches.erase(filePath); }

void AudioEngineImpl::uncacheAll() { _audioCaches.clear(); }

// Deletes players for one of two reasons: they were marked for removal, which is silent, or their
// source ran to its end, which posts the finish callback. stop and stopAll also call it directly.
void AudioEngineImpl::update(float /*dt*/) {
    std::shared_ptr<Scheduler> scheduler = _scheduler.lock();
    for (auto it = _audioPlayers.begin(); it != _audioPlayers.end();) {
        const int audioId = it->first;
        AudioPlayer* player = it->second;
        ALint sourceState = 0;
        alGetSourcei(player->_alSource, AL_SOURCE_STATE, &sourceState);

        if (player->_removeByAudioEngine) {
            AudioEngine::removeInstance(audioId);
            {
                std::lock_guard<std::mutex> lock(_threadMutex);
                it = _audioPlayers.erase(it);
            }
            const uint32_t source = player->_alSource;
            delete player;
            _unusedSourcesPool.push_back(source);
        } else if (player->_ready && sourceState == AL_STOPPED) {
            std::string filePath;
            // Has to be fetched before removeInstance, which drops the record of this id.
            if (player->_finishCallback) filePath = AudioEngine::filePathOf(audioId);
            AudioEngine::removeInstance(audioId);
            {
                // _play2d and onBuffersProcessed search the map under this mutex. Once the entry
                // is erased they can no longer reach the player, so it can be deleted outside the
                // lock.
                std::lock_guard<std::mutex> lock(_threadMutex);
                it = _audioPlayers.erase(it);
            }
            if (player->_finishCallback) {
                AudioFinishCallback callback = player->_finishCallback;
                // The task carries its own copies of the callback and the path, since the player
                // is deleted just below.
                MainThread::perform([audioId, callback, filePath] { callback(audioId, filePath); });
            }
            // Copied before the delete and returned to the pool after it, because the player's
            // destructor still stops the source and detaches its buffers.
            const uint32_t source = player->_alSource;
            delete player;
            _unusedSourcesPool.push_back(source);
        } else {
            ++it;
        }
    }
    // Nothing is left to watch, so the tick is cancelled; the flag makes the next play2d schedule
    // it again.
    if (_audioPlayers.empty()) {
        _lazyInitLoop = true;
        if (scheduler) scheduler->unschedule(kSchedulerKey, this);
    }
}

void AudioEngineImpl::onBuffersProcessed(uint32_t source) {
    // Keeps the players found here from being deleted while they are being woken.
    std::lock_guard<std::mutex> lock(_threadMutex);
    for (auto& entry : _audioPlayers) {
        if (entry.second->_alSource == source && entry.second->_streamingSource) entry.second->wakeRefillThread();
    }
}

// Returns null if memory runs out. The device is not opened here; that waits for init.
std::unique_ptr<AudioBackend> makeOpenALBackend() {
    // A failed init leaves handles that the destruction closes.
    return std::unique_ptr<AudioBackend>(new (std::nothrow) AudioEngineImpl());
}

// ---- output choice

namespace audio {

// Works by setting the environment variables that OpenAL Soft reads when it starts, so a later
// call has no effect on a running library.
bool selectOutput(const std::string& choice, std::string* error) {
    if (choice.empty()) {
        if (std::getenv("ALSOFT_DRIVERS") == nullptr && std::getenv("ALSOFT_CONF") == nullptr)
            setenv("ALSOFT_DRIVERS", "null", 1);
        return true;
    }
    if (choice == "null") {
        setenv("ALSOFT_DRIVERS", "null", 1);
        return true;
    }
    if (choice == "device") {
        // With the variable gone the library chooses a driver itself; an ALSOFT_CONF already set
        // still applies.
        unsetenv("ALSOFT_DRIVERS");
        return true;
    }
    const std::string prefix = "wave:";
    // The size test rejects a bare "wave:", which falls through to the error at the end;
    // "wave:out.wav" yields the file "out.wav".
    if (choice.compare(0, prefix.size(), prefix) == 0 && choice.size() > prefix.size()) {
        const std::string file = choice.substr(prefix.size());
        // A line break would end the file entry in the configuration, and the rest of the name
        // would be read as further settings.
        if (file.find('\n') != std::string::npos) {
            *error = "--audio-output wave:FILE needs a file name on one line";
            return false;
        }
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        // Each call gets a fresh directory, which has to outlast this function because the library
        // reads the configuration later.
        char dir[] = "/tmp/game-host-audio-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            *error = "cannot make a directory for the audio configuration";
            return false;
        }
        const std::string conf = std::string(dir) + "/alsoft.conf";
        FILE* f = std::fopen(conf.c_str(), "w");
        if (f == nullptr) {
            *error = "cannot write the audio configuration " + conf;
            return false;
        }
        std::fprintf(f, "[general]\ndrivers = wave\n\n[wave]\nfile = %s\n", file.c_str());
        std::fclose(f);
        // The driver variable takes precedence over the configuration file, so leaving it set
        // could override the wave driver chosen there.
        unsetenv("ALSOFT_DRIVERS");
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        return true;
    }
    *error = "--audio-output needs null, wave:FILE or device";
    return false;
}

} // namespace audio

} // namespace engine
