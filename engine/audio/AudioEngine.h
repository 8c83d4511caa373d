#pragma once
// The audio front end: static functions only. Hands out audio ids, keeps a
// record per id, enforces the global and per-profile limits, pauses what
// plays while the application is in the background, owns the decoding
// worker pool and forwards every operation to the platform back end, which
// it creates on first use. Main thread only (the pool's threads excepted).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// Per-group play limits. maxInstances 0: no limit; minDelay <= 0.0001: none.
class AudioProfile {
public:
    std::string name;
    uint32_t maxInstances = 0;
    double minDelay = 0.0;
};

using AudioFinishCallback = std::function<void(int, const std::string&)>;
using AudioLoadCallback = std::function<void(bool)>;

// What the facade asks of a platform back end. Only the facade creates,
// calls and destroys one.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool init() = 0;
    // A new audio id, or -1.
    virtual int play2d(const std::string& filePath, bool loop, float volume) = 0;
    // The callback (may be empty) gets the load result on the main thread.
    virtual void preload(const std::string& filePath, const AudioLoadCallback& callback) = 0;
    virtual void setVolume(int audioId, float volume) = 0;
    virtual void setLoop(int audioId, bool loop) = 0;
    virtual bool pause(int audioId) = 0;
    virtual bool resume(int audioId) = 0;
    virtual void stop(int audioId) = 0;
    virtual void stopAll() = 0;
    virtual float getDuration(int audioId) = 0;
    virtual float getDurationFromFile(const std::string& filePath) = 0;
    virtual float getCurrentTime(int audioId) = 0;
    virtual bool setCurrentTime(int audioId, float seconds) = 0;
    virtual void setFinishCallback(int audioId, const AudioFinishCallback& callback) = 0;
    virtual void uncache(const std::string& filePath) = 0;
    virtual void uncacheAll() = 0;
};

class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;
    enum AudioState : int { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    AudioEngine() = delete;

    static bool lazyInit();
    // Stops everything and drops the back end, the pool and the default
    // profile; named profiles, the enabled flag and the maximum stay.
    static void end();

    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setLoop(int audioId, bool loop);
    static bool isLoop(int audioId);
    static void setVolume(int audioId, float volume);
    static float getVolume(int audioId);
    static void pause(int audioId);
    static void pauseAll();
    static void resume(int audioId);
    static void resumeAll();
    static void stop(int audioId);
    static void stopAll();
    static void uncache(const std::string& filePath);
    static void uncacheAll();
    static float getDuration(int audioId);
    static float getDurationFromFile(const std::string& filePath);
    static bool setCurrentTime(int audioId, float seconds);
    static float getCurrentTime(int audioId);
    static int getState(int audioId);
    static void setFinishCallback(int audioId, const AudioFinishCallback& callback);
    static int getMaxAudioInstance();
    static bool setMaxAudioInstance(int maxInstances);
    static AudioProfile* getProfile(int audioId);
    static AudioProfile* getProfile(const std::string& profileName);
    static AudioProfile* getDefaultProfile();
    static void preload(const std::string& filePath, const AudioLoadCallback& callback = nullptr);
    static int getPlayingAudioCount();
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Called by the back end on the main thread.
    static void removeInstance(int audioId);
    static void markStarted(int audioId);
    // The path the id was started with, or empty.
    static std::string filePathOf(int audioId);

    // Runs `task` on a decoding thread. A task that cannot run (no pool, or
    // not yet started when end() begins) gets `onDrop` instead, on the
    // caller's thread or a pool thread, before end() returns.
    static void queueTask(const std::function<void()>& task, const std::function<void()>& onDrop = nullptr);

    // Seams: which back end lazyInit makes (the OpenAL one by default), and
    // who hears that a profile the engine owned is about to be deleted.
    using BackendFactory = std::function<std::unique_ptr<AudioBackend>()>;
    static void setBackendFactory(const BackendFactory& factory);
    static void setProfileDeletedHook(const std::function<void(AudioProfile*)>& hook);
};

} // namespace engine
