#pragma once
// Plays one audio id on one OpenAL source: the cache's buffer for a file
// held whole, or three buffers kept full by a refill thread for a streamed
// file. Owned by the back end's players map.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class AudioCache;

class AudioPlayer {
public:
    static constexpr int QUEUEBUFFER_NUM = 3;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool play2d();
    void destroy();
    bool setLoop(bool loop);
    bool setTime(float seconds);
    float getTime() const { return _currTime; }
    void wakeRefillThread();

    // Makes the refill thread; tests replace it to see a refused thread.
    using ThreadFactory = std::function<std::unique_ptr<std::thread>(std::function<void()>)>;
    static void setThreadFactory(const ThreadFactory& factory);

    AudioCache* _audioCache = nullptr;
    std::atomic<float> _volume{1.0f};
    std::atomic<bool> _loop{false};
    std::function<void(int, const std::string&)> _finishCallback;
    std::atomic<bool> _isDestroyed{false};
    std::atomic<bool> _removeByAudioEngine{false};
    std::atomic<bool> _ready{false};
    uint32_t _alSource = 0;
    std::atomic<float> _currTime{0.0f};
    bool _streamingSource = false;
    uint32_t _bufferIds[QUEUEBUFFER_NUM] = {0, 0, 0};

private:
    void rotateBufferThread(uint32_t offsetFrame);

    std::unique_ptr<std::thread> _rotateBufferThread;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _timeDirty{false};
    std::atomic<bool> _isRotateThreadExited{false};
    std::atomic<bool> _needWakeupRotateThread{false};
    std::mutex _play2dMutex;
};

} // namespace engine
