#pragma once
// The decoded audio of one file: the whole file in one OpenAL buffer, or,
// for a file whose PCM passes 1 MiB, its first three tenths of a second in
// three queue buffers that a streaming player starts from. Filled once by
// readDataTask on a decoding thread.

#include "engine/foundation/Liveness.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class AudioCache {
public:
    enum class State : int { INITIAL = 0, LOADING = 1, READY = 2, FAILED = 3 };
    static constexpr uint32_t INVALID_BUFFER = 0xFFFFFFFFu;
    static constexpr uint32_t QUEUEBUFFER_NUM = 3;
    static constexpr uint64_t MAX_ONE_BUFFER_BYTES = 1048576;

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    void readDataTask(unsigned int selfId);
    // Runs at once on this thread when the load has ended, else on the loading thread when it ends.
    void addPlayCallback(const std::function<void()>& callback);
    // Main thread: at once when the load has ended, else in the frame after it ends.
    void addLoadCallback(const std::function<void(bool)>& callback);
    // The decoding task will never run (the cache went first, or the pool dropped it).
    void markReadTaskSkipped() { _readTaskSkipped = true; }

    State state() const { return _state.load(); }
    bool isStreamed() const { return _queBufferFrames != 0; }
    // Dead once the cache is being destroyed.
    Liveness::Token liveness() const { return _liveness.token(); }

    int _format = -1;
    int _sampleRate = 0;
    std::atomic<float> _duration{0.0f};
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    uint32_t _alBufferId = INVALID_BUFFER;
    char* _pcmData = nullptr;
    char* _queBuffers[QUEUEBUFFER_NUM] = {nullptr, nullptr, nullptr};
    uint32_t _queBufferSize[QUEUEBUFFER_NUM] = {0, 0, 0};
    uint32_t _queBufferFrames = 0;
    std::string _fileFullPath;
    unsigned int _id;
    std::atomic<bool> _isLoadingFinished{false};

private:
    void invokingPlayCallbacks();
    void invokingLoadCallbacks();

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;
    std::mutex _readDataTaskMutex;
    std::atomic<State> _state{State::INITIAL};
    Liveness _liveness;
    std::atomic<bool> _readTaskSkipped{false};
};

} // namespace engine
