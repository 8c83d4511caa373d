#include "tests/support/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

Fifo::Fifo(const std::string& path, double seconds) : _path(path) {
    _made = ::mkfifo(path.c_str(), 0600) == 0;
    if (_made) _watcher = std::thread([this, seconds] { watch(seconds); });
}

Fifo::~Fifo() {
    if (!_made) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _watcher.join();
    // A reader that only now reaches the FIFO still gets let go for a moment.
    for (int i = 0; i < 50; ++i) {
        releaseReaders();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::unlink(_path.c_str());
}

void Fifo::watch(double seconds) {
    std::unique_lock<std::mutex> lock(_mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (_wake.wait_until(lock, deadline, [this] { return _stopping; })) return;
    // Past the deadline: keep letting readers go until the FIFO goes.
    while (!_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return _stopping; })) releaseReaders();
}

bool Fifo::releaseReaders() {
    // Succeeds only while a reader has it open (or waits to).
    const int fd = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    _released = true;
    return true;
}

} // namespace testsupport
