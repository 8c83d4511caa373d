#pragma once
// The downloader's back end on Linux. The bookkeeping (the queue of started
// and waiting tasks, the task table, finishing files, resume data) lives on
// the main thread; a platform download session moves the bytes, and its
// reports come back through the main run loop.

#include "engine/foundation/Liveness.h"
#include "engine/network/Downloader.h"
#include "engine/platform/net/DownloadSession.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace network {

class DownloadTaskLinux : public IDownloadTask {
public:
    explicit DownloadTaskLinux(uint64_t id) : id(id) {}
    const uint64_t id;
};

class DownloaderLinux : public IDownloaderImpl, public platform::DownloadSession::Listener {
public:
    explicit DownloaderLinux(const DownloaderHints& hints);
    // Cancels every transfer, keeping resume data of file tasks; no callback
    // of any kind after it returns.
    ~DownloaderLinux() override;

    IDownloadTask* createPlatformTask(std::shared_ptr<const DownloadTask>& task) override;
    void abort(const std::unique_ptr<IDownloadTask>& task) override;

    const DownloaderHints& getHints() const { return _hints; }

    // A storage path as a file path: a file URL's path, an absolute path, or
    // a path under the writable folder.
    static std::string resolvePath(const std::string& storagePath);

private:
    struct Transfer;
    // Progress not yet delivered to the main thread, merged.
    struct Pending {
        std::vector<std::vector<char>> chunks;
        int64_t step = 0;
        int64_t total = 0;
        int64_t expected = -1;
    };
    // Shared with the worker.
    struct Shared {
        std::mutex mutex;
        std::map<uint64_t, Pending> pending;
    };

    void onTransferData(uint64_t id, const char* data, size_t length, int64_t total, int64_t expected) override;
    void onTransferDone(uint64_t id, const platform::DownloadOutcome& outcome) override;

    void startOrQueue(uint64_t id);
    void begin(uint64_t id);
    void advance();
    void deliverProgress(uint64_t id);
    void finish(uint64_t id, const platform::DownloadOutcome& outcome);
    void finishFile(Transfer& t, int* code, int* internal, std::string* text);
    void saveResumeData(const Transfer& t, const platform::DownloadOutcome& outcome);

    DownloaderHints _hints;
    std::shared_ptr<Shared> _shared;
    // Checked by what is posted to the main thread before it touches this.
    Liveness _liveness;
    std::deque<uint64_t> _taskQueue; // 0: started at creation
    std::map<uint64_t, std::unique_ptr<Transfer>> _tasks;
    uint64_t _nextId = 1;
    std::unique_ptr<platform::DownloadSession> _session;
};

} // namespace network
} // namespace engine
