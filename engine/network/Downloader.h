#pragma once
// Downloads into memory or into files, reported through four callbacks on
// the main thread. The front end validates requests and turns the back
// end's single completion report into the right callback.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    // Idle limit in whole seconds; 0: none.
    uint32_t timeoutInSeconds = 45;
    // Appended to a file task's storage path to name its resume-data file.
    std::string tempFileNameSuffix = ".tmp";
};

class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

class DownloadTask {
public:
    static const int ERROR_NONE = 0;
    static const int ERROR_INVALID_ARGUMENTS = -1;
    static const int ERROR_FILE_OPERATION = -2;
    static const int ERROR_PLATFORM = -3;
    static const int ERROR_CANCELLED = -4;

    DownloadTask() = default;
    virtual ~DownloadTask() = default;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    std::string identifier;
    std::string requestURL;
    // Empty for an in-memory task: that emptiness is what makes one.
    std::string storagePath;
    std::map<std::string, std::string> requestHeaders;
    // The back end's record; deleting it does not stop the transfer.
    std::unique_ptr<IDownloadTask> platformTask;
};

class IDownloaderImpl {
public:
    virtual ~IDownloaderImpl() = default;
    virtual IDownloadTask* createPlatformTask(std::shared_ptr<const DownloadTask>& task) = 0;
    virtual void abort(const std::unique_ptr<IDownloadTask>& task) = 0;

    // Pulls bytes received so far into a buffer; returns how many it copied.
    using TransferDataToBuffer = std::function<int64_t(void* buffer, int64_t length)>;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected, TransferDataToBuffer& transfer)>
        onTaskProgress;
    // Exactly once per task started or queued, while the front end exists.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr,
                       std::vector<unsigned char>& data)>
        onTaskDone;
};

class Downloader {
public:
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    // Cancels every transfer; no callback follows.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> onDataTaskSuccess;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr)>
        onTaskError;

    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl,
                                                               const std::string& identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::map<std::string, std::string>& requestHeaders,
                                                               const std::string& identifier = "");

    // Tests put a back end of their own in place; the callbacks are rewired.
    explicit Downloader(std::unique_ptr<IDownloaderImpl> impl);

private:
    void adopt(std::unique_ptr<IDownloaderImpl> impl);
    std::shared_ptr<const DownloadTask> submit(std::shared_ptr<DownloadTask> task, const char* refusal);

    std::unique_ptr<IDownloaderImpl> _impl;
};

} // namespace network
} // namespace engine
