#pragma once
// The OpenAL back end of the audio engine, over OpenAL Soft, and the audio
// session's state machine that switches the OpenAL context off and on around
// interruptions and application activation.

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/foundation/Ref.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace engine {

class AudioPlayer;
class Scheduler;

namespace platform {
enum class ApplicationState : int;
}

// Notification names of the audio session, posted through the platform's
// notification centre (the events file's "audio-interruption").
extern const char* const AudioInterruptionBeganNotification;
extern const char* const AudioInterruptionEndedNotification;

class AudioEngineSessionHandler {
public:
    AudioEngineSessionHandler();
    ~AudioEngineSessionHandler();
    AudioEngineSessionHandler(const AudioEngineSessionHandler&) = delete;
    AudioEngineSessionHandler& operator=(const AudioEngineSessionHandler&) = delete;

    void interruptionBegan();
    void interruptionEnded();
    void willResignActive();
    void didBecomeActive();
};

class AudioEngineImpl : public Ref, public AudioBackend {
public:
    static constexpr int MAX_AUDIOINSTANCES = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init() override;
    int play2d(const std::string& filePath, bool loop, float volume) override;
    void preload(const std::string& filePath, const AudioLoadCallback& callback) override;
    AudioCache* preloadCache(const std::string& filePath, const AudioLoadCallback& callback);
    void setVolume(int audioId, float volume) override;
    void setLoop(int audioId, bool loop) override;
    bool pause(int audioId) override;
    bool resume(int audioId) override;
    void stop(int audioId) override;
    void stopAll() override;
    float getDuration(int audioId) override;
    float getDurationFromFile(const std::string& filePath) override;
    float getCurrentTime(int audioId) override;
    bool setCurrentTime(int audioId, float seconds) override;
    void setFinishCallback(int audioId, const AudioFinishCallback& callback) override;
    void uncache(const std::string& filePath) override;
    void uncacheAll() override;

    void update(float dt);
    // Wakes the refill threads of the streaming players on this source.
    void onBuffersProcessed(uint32_t source);

private:
    void _play2d(AudioCache* cache, int audioId);
    AudioPlayer* playerOf(int audioId);

    uint32_t _alSources[MAX_AUDIOINSTANCES] = {};
    std::list<uint32_t> _unusedSourcesPool;
    std::unordered_map<std::string, AudioCache> _audioCaches;
    std::unordered_map<int, AudioPlayer*> _audioPlayers;
    std::mutex _threadMutex;
    bool _lazyInitLoop = true;
    int _currentAudioID = 0;
    std::weak_ptr<Scheduler> _scheduler;
    bool _sourcesMade = false;
};

std::unique_ptr<AudioBackend> makeOpenALBackend();

namespace audio {
// Chooses OpenAL Soft's output before the first OpenAL call and before any
// thread starts: "null", "wave:FILE" or "device". Without a choice an
// existing ALSOFT_DRIVERS or ALSOFT_CONF holds, else null. False with a
// message for a value it does not know or a config it cannot write.
bool selectOutput(const std::string& choice, std::string* error);
} // namespace audio

} // namespace engine
