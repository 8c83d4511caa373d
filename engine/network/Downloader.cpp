/*
 * Checks download requests, hands them to a back end and sorts its reports into the caller's
 * callbacks. A create call fills in a task and passes it to submit, which either reports a refusal
 * or has the back end start the transfer. From then on the two handlers installed by adopt carry
 * progress and completion back. An empty storage path marks an in-memory task, both when it is
 * created and when its success is routed.
 */
#include "engine/network/Downloader.h"

#include "engine/network/DownloaderLinux.h"

namespace engine {
namespace network {

Downloader::Downloader() : Downloader(DownloaderHints()) {}

Downloader::Downloader(const DownloaderHints& hints) { adopt(std::make_unique<DownloaderLinux>(hints)); }

// Takes ownership; the back end must not be null, since adopt writes its handlers into it.
Downloader::Downloader(std::unique_ptr<IDownloaderImpl> impl) { adopt(std::move(impl)); }

Downloader::~Downloader() {
    // The back end goes first: it guarantees that no callback follows.
    _impl.reset();
}

// The handlers capture `this` and look up the public callbacks at each report, so a caller may set
// or change those after construction.
void Downloader::adopt(std::unique_ptr<IDownloaderImpl> impl) {
    _impl = std::move(impl);
    _impl->onTaskProgress = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                   int64_t totalBytesExpected, IDownloaderImpl::TransferDataToBuffer&) {
        if (onTaskProgress) onTaskProgress(task, bytesReceived, totalBytesReceived, totalBytesExpected);
    };
    _impl->onTaskDone = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                               const std::string& errorStr, std::vector<unsigned char>& data) {
        // Errors are sorted out first, so a failed task reaches onTaskError whatever its storage
        // path holds.
        if (errorCode != DownloadTask::ERROR_NONE) {
            if (onTaskError) onTaskError(task, errorCode, errorCodeInternal, errorStr);
        } else if (!task.storagePath.empty()) {
            if (onFileTaskSuccess) onFileTaskSuccess(task);
        } else if (onDataTaskSuccess) {
            onDataTaskSuccess(task, data);
        }
    };
}

std::shared_ptr<const DownloadTask> Downloader::submit(std::shared_ptr<DownloadTask> task, const char* refusal) {
    if (refusal != nullptr) {
        // A refusal is reported before the create call returns, and the task passed here goes away
        // with it unless someone else holds it.
        if (onTaskError) onTaskError(*task, DownloadTask::ERROR_INVALID_ARGUMENTS, 0, refusal);
        return nullptr;
    }
    std::shared_ptr<const DownloadTask> handed = task;
    // The platform task is attached only after the back end returns, so a completion reported from
    // inside that call would see none.
    task->platformTask.reset(_impl->createPlatformTask(handed));
    return handed;
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                       const std::string& identifier) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->identifier = identifier;
    return submit(task, srcUrl.empty() ? "URL or is empty." : nullptr);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier) {
    return createDownloadFileTask(srcUrl, storagePath, std::map<std::string, std::string>(), identifier);
}

std::shared_ptr<const DownloadTask>
Downloader::createDownloadFileTask(const std::string& srcUrl, const std::string& storagePath,
                                   const std::map<std::string, std::string>& requestHeaders,
                                   const std::string& identifier) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->requestHeaders = requestHeaders;
    task->identifier = identifier;
    return submit(task, srcUrl.empty() || storagePath.empty() ? "URL or storage path is empty." : nullptr);
}

} // namespace network
} // namespace engine
