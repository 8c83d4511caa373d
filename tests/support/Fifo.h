#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A FIFO at `path` for code that must not block on one. Whatever still waits
// to open it for reading after `seconds`, or when the FIFO goes, is let go
// (a writer opens and closes it), so a test of a blocking fault fails
// instead of hanging; `releasedAReader` then tells that it had to.
class Fifo {
public:
    explicit Fifo(const std::string& path, double seconds = 20.0);
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return _made; }
    bool releasedAReader() const { return _released; }

private:
    void watch(double seconds);
    bool releaseReaders();

    std::string _path;
    bool _made = false;
    std::atomic<bool> _released{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _watcher;
};

} // namespace testsupport
