/*
 * Runs download tasks on a DownloadSession and keeps their state on the main thread. A new task
 * becomes a Transfer under a numeric id and is begun at once or queued; advance begins a waiting
 * one when another ends. The session's reports are posted to the main run loop, where
 * deliverProgress hands on gathered data and finish settles the result, calls back and moves on.
 * Only the pending batches in _shared are touched from both sides, under its mutex. Cancelled file
 * transfers can leave a resume-data file, which begin picks up when the same destination is
 * requested again.
 */
#include "engine/network/DownloaderLinux.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/host/FileUtils.h"
#include "engine/platform/files/AtomicFile.h"
#include "engine/platform/files/FileSystem.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/HttpTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace engine {
namespace network {

namespace {

// Our own resume-data file: a magic line, the URL, the two validators and the
// byte count, each on its own line, then the bytes received so far.
const char kResumeMagic[] = "engine-download-resume 1";

// What a resume-data file holds. One of etag and lastModified may be empty, but not both, and
// bytes is the beginning of the download.
struct ResumeData {
    std::string url;
    std::string etag;
    std::string lastModified;
    std::string bytes;
};

// The whole of a regular file. Opened without blocking, so a FIFO or a
// device at the path cannot hold the main thread.
bool readRegularFile(const std::string& path, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) out->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < out->size()) {
        const ssize_t n = ::read(fd, &(*out)[done], out->size() - done);
        if (n < 0 && errno == EINTR) continue;
        // The size was taken once from fstat, so an end of file before that many bytes means the
        // file shrank, and the read fails as a whole.
        if (n <= 0) {
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// The next line of `text` from `*at` (without its line break); false at the end.
bool nextLine(const std::string& text, size_t* at, std::string* line) {
    // A last piece without a line break does not count as a line: "a\nb" gives "a" and then false.
    const size_t end = text.find('\n', *at);
    if (end == std::string::npos) return false;
    line->assign(text, *at, end - *at);
    *at = end + 1;
    return true;
}

// False for a file that is not whole and well formed.
bool readResumeData(const std::string& path, ResumeData* out) {
    std::string text;
    if (!readRegularFile(path, &text)) return false;
    size_t at = 0;
    std::string magic, size;
    if (!nextLine(text, &at, &magic) || magic != kResumeMagic) return false;
    if (!nextLine(text, &at, &out->url) || !nextLine(text, &at, &out->etag) ||
        !nextLine(text, &at, &out->lastModified) || !nextLine(text, &at, &size)) {
        return false;
    }
    // At most 18 digits are allowed, so the number fits a long long and atoll cannot overflow.
    if (out->url.empty() || (out->etag.empty() && out->lastModified.empty()) || size.empty() ||
        size.find_first_not_of("0123456789") != std::string::npos || size.size() > 18) {
        return false;
    }
    const long long expected = std::atoll(size.c_str());
    // `at` now stands just behind the size line, so what remains is the body. Its length must
    // equal the stated count exactly; a file cut short or with bytes added is refused.
    text.erase(0, at);
    out->bytes = std::move(text);
    return expected > 0 && static_cast<long long>(out->bytes.size()) == expected;
}

// Repeats until all bytes are out, since write may take fewer than asked or be interrupted by a
// signal.
bool writeAll(int fd, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A scratch file beside the destination, so the finished file is renamed
// into place; the system's temporary folder when that directory is missing.
int makeTempFile(const std::string& destination, std::string* path) {
    // mkstemp replaces the six X in place and creates the file, so `pattern` holds the real name
    // afterwards.
    std::string pattern = destination + ".part-XXXXXX";
    int fd = ::mkstemp(&pattern[0]);
    if (fd < 0) {
        std::error_code ec;
        pattern = (std::filesystem::temp_directory_path(ec) / "download-XXXXXX").string();
        fd = ::mkstemp(&pattern[0]);
    }
    if (fd >= 0) *path = pattern;
    return fd;
}

// Queues work for the main thread. The closures passed here carry a liveness token and test it
// first, because the downloader may be gone by the time they run.
void post(const std::function<void()>& fn) { platform::RunLoop::main().performLater(fn); }

} // namespace

// State of one task from its creation until finish has reported it.
struct DownloaderLinux::Transfer {
    std::shared_ptr<const DownloadTask> task;
    bool file = false;
    bool resumed = false;
    // Starts as the task's request URL, but a resumed transfer replaces it with the one from the
    // resume data.
    std::string url;
    std::string destination;
    std::string resumePath;
    // Empty while the task has no scratch file; a name here marks a file that is to be removed at
    // the end.
    std::string tempPath;
    // Body of an in-memory task, in the chunks it arrived in.
    std::deque<std::vector<char>> chunks;
    // For an in-memory task this equals the sum of the chunk sizes, which finish relies on when it
    // sizes its buffer.
    int64_t bytesReceived = 0;
    int64_t totalBytesReceived = 0;
};

std::string DownloaderLinux::resolvePath(const std::string& storagePath) {
    if (storagePath.compare(0, 7, "file://") == 0) {
        std::string rest = storagePath.substr(7);
        // Ten characters are compared but nine removed, which keeps the slash: "localhost/tmp/x"
        // becomes "/tmp/x".
        if (rest.compare(0, 10, "localhost/") == 0) rest = rest.substr(9);
        return StringUtils::percentDecoded(rest);
    }
    if (!storagePath.empty() && storagePath[0] == '/') return storagePath;
    std::string base = FileUtils::getInstance()->getWritablePath();
    if (!base.empty() && base.back() != '/') base += '/';
    return base + storagePath;
}

DownloaderLinux::DownloaderLinux(const DownloaderHints& hints)
    : _hints(hints), _shared(std::make_shared<Shared>()), _session(std::make_unique<platform::DownloadSession>(this)) {}

DownloaderLinux::~DownloaderLinux() {
    // Ended first, so that reports already posted to the run loop do nothing when their turn
    // comes.
    _liveness.end();
    std::map<uint64_t, platform::DownloadOutcome> running = _session->stop();
    for (auto& entry : _tasks) {
        Transfer& t = *entry.second;
        auto outcome = running.find(entry.first);
        // Must come before the unlink below, because the bytes to keep are read from the scratch
        // file.
        if (outcome != running.end()) saveResumeData(t, outcome->second);
        if (!t.tempPath.empty()) ::unlink(t.tempPath.c_str());
    }
    _taskQueue.clear();
    _tasks.clear();
}

IDownloadTask* DownloaderLinux::createPlatformTask(std::shared_ptr<const DownloadTask>& task) {
    const uint64_t id = _nextId++;
    auto t = std::make_unique<Transfer>();
    t->task = task;
    t->url = task->requestURL;
    t->file = !task->storagePath.empty();
    if (t->file) {
        t->destination = resolvePath(task->storagePath);
        // With an empty suffix there is no resume path, which turns off both saving and using
        // resume data.
        if (!_hints.tempFileNameSuffix.empty()) t->resumePath = t->destination + _hints.tempFileNameSuffix;
    }
    // Stored before startOrQueue, because begin looks the transfer up by its id.
    _tasks[id] = std::move(t);
    startOrQueue(id);
    return new DownloadTaskLinux(id);
}

// Does nothing for a task that has already finished, since its id is no longer in _tasks.
void DownloaderLinux::abort(const std::unique_ptr<IDownloadTask>& task) {
    auto* linuxTask = dynamic_cast<DownloadTaskLinux*>(task.get());
    if (linuxTask == nullptr || _tasks.count(linuxTask->id) == 0) return;
    const uint64_t id = linuxTask->id;
    // A task begun at once stands in the queue as 0, not under its id, so finding the id means the
    // task is still waiting.
    auto waiting = std::find(_taskQueue.begin(), _taskQueue.end(), id);
    if (waiting == _taskQueue.end()) {
        _session->cancel(id);
        return;
    }
    // A waiting task never reached the session: it ends as cancelled here.
    _taskQueue.erase(waiting);
    platform::DownloadOutcome cancelled;
    cancelled.cancelled = true;
    // Posted, so the cancellation callback does not run inside the caller's abort.
    post([alive = _liveness.token(), this, id, cancelled] {
        if (alive.alive()) finish(id, cancelled);
    });
}

// The queue mixes markers and ids: 0 for a task begun at once, an id for one that waits. With a
// limit of 2, submitting tasks 1, 2 and 3 in a row leaves 0, 0, 3. An id must therefore not be 0.
void DownloaderLinux::startOrQueue(uint64_t id) {
    if (_taskQueue.size() < _hints.countOfMaxProcessingTasks) {
        begin(id);
        _taskQueue.push_back(0);
    } else {
        _taskQueue.push_back(id);
    }
}

// Drops the markers at the front and begins the first waiting task: 0, 0, 3 begins task 3 and
// leaves the queue empty.
void DownloaderLinux::advance() {
    while (!_taskQueue.empty() && _taskQueue.front() == 0) _taskQueue.pop_front();
    if (_taskQueue.empty()) return;
    const uint64_t id = _taskQueue.front();
    _taskQueue.pop_front();
    auto it = _tasks.find(id);
    if (it != _tasks.end()) begin(id);
}

// The id must be in _tasks: the lookup would otherwise insert a null pointer and then follow it.
void DownloaderLinux::begin(uint64_t id) {
    Transfer& t = *_tasks[id];
    platform::DownloadRequest request;
    request.url = t.url;
    request.idleTimeoutSeconds = static_cast<long>(_hints.timeoutInSeconds);
    for (const auto& header : t.task->requestHeaders)
        request.headerLines.push_back(header.first + ": " + header.second);
    if (t.file) {
        const int fd = makeTempFile(t.destination, &t.tempPath);
        if (fd < 0) {
            platform::DownloadOutcome failed;
            failed.curlCode = 23; // CURLE_WRITE_ERROR
            failed.error = std::strerror(errno);
            // Posted because begin can run inside createPlatformTask, when the caller does not yet
            // have its task.
            post([alive = _liveness.token(), this, id, failed] {
                if (alive.alive()) finish(id, failed);
            });
            return;
        }
        // Resume data is used only by a task without headers of its own; a
        // file that does not read back whole is dropped and the download
        // starts over.
        ResumeData resume;
        if (!t.resumePath.empty() && t.task->requestHeaders.empty() && ::access(t.resumePath.c_str(), F_OK) == 0) {
            // The saved bytes are copied into the new scratch file first, so the session can carry
            // on behind them.
            if (readResumeData(t.resumePath, &resume) && writeAll(fd, resume.bytes.data(), resume.bytes.size())) {
                t.resumed = true;
                // The saved URL is the one that the saved validators belong to, so it is requested
                // in place of the task's own.
                t.url = request.url = resume.url;
                request.offset = static_cast<int64_t>(resume.bytes.size());
                // If-Range asks the server for the remainder only if the content is unchanged, and
                // otherwise for the whole. The ETag is preferred; Last-Modified stands in when
                // there is none.
                request.ifRange = resume.etag.empty() ? resume.lastModified : resume.etag;
                // Zero turns the idle limit off for a resumed transfer.
                request.idleTimeoutSeconds = 0;
            } else {
                ::unlink(t.resumePath.c_str());
                // The session writes from offset 0 and truncates nothing.
                const bool emptied = ::ftruncate(fd, 0) == 0;
                (void)emptied;
            }
        }
        ::close(fd);
        request.filePath = t.tempPath;
    }
    _session->start(id, request);
}

// Gathers data until the main thread collects it. If steps of 100, 200 and 300 bytes arrive before
// that, one report is posted and covers a step of 600; total and expected keep their latest
// values.
void DownloaderLinux::onTransferData(uint64_t id, const char* data, size_t length, int64_t total, int64_t expected) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        auto inserted = _shared->pending.try_emplace(id);
        Pending& p = inserted.first->second;
        // True only for the first step since the last collection. deliverProgress removes the
        // entry under the same lock, so data arriving after that posts a new report.
        first = inserted.second;
        if (data != nullptr && length > 0) p.chunks.emplace_back(data, data + length);
        p.step += static_cast<int64_t>(length);
        p.total = total;
        p.expected = expected;
    }
    // One posted report per batch: the main thread takes what has gathered.
    if (first) {
        post([alive = _liveness.token(), this, id] {
            if (alive.alive()) deliverProgress(id);
        });
    }
}

void DownloaderLinux::onTransferDone(uint64_t id, const platform::DownloadOutcome& outcome) {
    // The outcome is copied into the closure because it runs after this call has returned. Data
    // reports posted earlier must run first, since finish discards what is still pending.
    post([alive = _liveness.token(), this, id, outcome] {
        if (alive.alive()) finish(id, outcome);
    });
}

void DownloaderLinux::deliverProgress(uint64_t id) {
    Pending p;
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        auto it = _shared->pending.find(id);
        if (it == _shared->pending.end()) return;
        // The batch is moved out under the lock and handled after it is released, so the callback
        // does not hold up the session.
        p = std::move(it->second);
        _shared->pending.erase(it);
    }
    auto found = _tasks.find(id);
    if (found == _tasks.end()) return;
    Transfer& t = *found->second;
    for (auto& chunk : p.chunks) {
        t.bytesReceived += static_cast<int64_t>(chunk.size());
        t.chunks.push_back(std::move(chunk));
    }
    t.totalBytesReceived = p.total;
    if (!onTaskProgress) return;
    // In-memory tasks report the bytes held; file tasks the bytes of the step.
    TransferDataToBuffer transfer;
    if (!t.file) {
        // Hands over whole chunks only and stops at the first that does not fit. With chunks of
        // 100 and 200 and a length of 250 it copies 100, returns 100 and lowers bytesReceived from
        // 300 to 200. Bytes taken this way are missing from the data given to onTaskDone.
        transfer = [&t](void* buffer, int64_t length) {
            int64_t copied = 0;
            while (!t.chunks.empty() && copied + static_cast<int64_t>(t.chunks.front().size()) <= length) {
                const std::vector<char>& chunk = t.chunks.front();
                if (!chunk.empty()) std::memcpy(static_cast<char*>(buffer) + copied, chunk.data(), chunk.size());
                copied += static_cast<int64_t>(chunk.size());
                t.chunks.pop_front();
            }
            t.bytesReceived -= copied;
            return copied;
        };
    }
    // Held here because the callback may destroy the downloader and `t` with it; nothing after the
    // call touches either.
    const std::shared_ptr<const DownloadTask> task = t.task;
    onTaskProgress(*task, t.file ? p.step : t.bytesReceived, p.total, p.expected, transfer);
}

// Settles a task on the main thread. Each branch fills in code, internal, text or data, and the
// common end removes the scratch file, reports and begins the next task. An id that is no longer
// known is ignored.
void DownloaderLinux::finish(uint64_t id, const platform::DownloadOutcome& outcome) {
    auto found = _tasks.find(id);
    if (found == _tasks.end()) return;
    Transfer& t = *found->second;
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->pending.erase(id);
    }
    int code = DownloadTask::ERROR_NONE;
    int internal = 0;
    std::string text;
    std::vector<unsigned char> data;
    if (outcome.cancelled) {
        // Has to read the scratch file before it is unlinked further down.
        saveResumeData(t, outcome);
        code = DownloadTask::ERROR_PLATFORM;
        internal = DownloadTask::ERROR_CANCELLED;
        text = "downloadFile:fail abort";
    } else if (outcome.curlCode != 0) {
        code = DownloadTask::ERROR_PLATFORM;
        internal = outcome.curlCode;
        text = outcome.error;
        if (outcome.bodyTooLarge)
            engine::log("Download of %s is over %zu bytes in memory: the transfer is stopped", t.url.c_str(),
                        platform::kMaxHttpBodyBytes);
        struct stat st;
        if (t.resumed && ::stat(t.tempPath.c_str(), &st) != 0 && errno == ENOENT) {
            // What was resumed from is gone: so is the resume data, and the
            // report carries no storage path.
            internal = ENOENT;
            text = std::strerror(ENOENT);
            ::unlink(t.resumePath.c_str());
            // The cast is allowed because Downloader creates its tasks as non-const objects and
            // only hands them out as const.
            const_cast<DownloadTask&>(*t.task).storagePath.clear();
        }
    } else if (t.file) {
        if (outcome.status >= 400) {
            code = DownloadTask::ERROR_PLATFORM;
            text = StringUtils::format("Downloader: Failed to download %s with status code (%d)", t.url.c_str(),
                                       static_cast<int>(outcome.status));
        } else {
            finishFile(t, &code, &internal, &text);
        }
    } else {
        // The body is copied once, into a buffer of its whole size.
        data.resize(static_cast<size_t>(t.bytesReceived));
        size_t at = 0;
        for (const auto& chunk : t.chunks) {
            if (!chunk.empty()) std::memcpy(data.data() + at, chunk.data(), chunk.size());
            at += chunk.size();
        }
        t.chunks.clear();
    }
    // finishFile clears the name on success, so a name still here belongs to a task that failed or
    // was cancelled.
    if (!t.tempPath.empty()) ::unlink(t.tempPath.c_str());

    // The shared pointer keeps the task alive through the callback, even if that destroys the
    // downloader.
    const std::shared_ptr<const DownloadTask> task = t.task;
    const Liveness::Token alive = _liveness.token();
    if (onTaskDone) onTaskDone(*task, code, internal, text, data);
    // The callback may have destroyed the downloader.
    if (!alive.alive()) return;
    // Erased only after the callback, because `t` refers into this entry.
    _tasks.erase(id);
    advance();
}

// Puts the finished scratch file at its destination. On success the three results stay as the
// caller set them.
void DownloaderLinux::finishFile(Transfer& t, int* code, int* internal, std::string* text) {
    const char* destination = t.destination.c_str();
    struct stat st;
    // Only a file or a link is replaced; a directory there fails the task.
    if (::lstat(destination, &st) == 0) {
        // lstat describes a link itself, so a link that points to a directory is replaced and not
        // refused.
        if (S_ISDIR(st.st_mode)) {
            *code = DownloadTask::ERROR_FILE_OPERATION;
            *internal = EISDIR;
            *text = std::strerror(EISDIR);
            return;
        }
        ::unlink(destination);
    }
    if (::rename(t.tempPath.c_str(), destination) != 0) {
        int error = errno;
        // rename cannot cross file systems, which happens when makeTempFile fell back to the
        // temporary folder. The file is copied instead, and a failed copy is removed so no partial
        // file stays at the destination.
        if (error == EXDEV) {
            std::error_code ec;
            std::filesystem::copy_file(t.tempPath, t.destination, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            error = ec ? ec.value() : 0;
            if (ec) ::unlink(destination);
        }
        if (error != 0) {
            *code = DownloadTask::ERROR_FILE_OPERATION;
            *internal = error;
            *text = std::strerror(error);
            return;
        }
    }
    t.tempPath.clear();
    // The download is complete, so a later request for this path must not resume from old bytes.
    if (!t.resumePath.empty()) ::unlink(t.resumePath.c_str());
}

// Keeps what a stopped transfer has received, if it can be continued. Whenever a condition or a
// step fails it returns without a report, and the next download starts from the beginning.
void DownloaderLinux::saveResumeData(const Transfer& t, const platform::DownloadOutcome& outcome) {
    if (!t.file || t.tempPath.empty() || t.resumePath.empty() || outcome.fileBytes <= 0) return;
    // Without a validator a later request could not tell whether the content had changed, and
    // readResumeData refuses such a file as well.
    if ((outcome.etag.empty() && outcome.lastModified.empty()) || !outcome.acceptsRanges) return;
    // A line break in the URL would shift the lines that follow it in the file.
    if (t.url.find('\n') != std::string::npos) return;
    const size_t slash = t.resumePath.rfind('/');
    // The destination's directory may be missing, as the scratch file can lie in the temporary
    // folder. A slash at position 0 means the root, which needs no creating.
    if (slash != std::string::npos && slash > 0 && !platform::makeDirectories(t.resumePath.substr(0, slash))) return;
    std::ifstream in(t.tempPath, std::ios::binary);
    std::string bytes(static_cast<size_t>(outcome.fileBytes), '\0');
    if (!in.read(&bytes[0], outcome.fileBytes)) return;
    std::ostringstream head;
    // The order must match readResumeData. An empty validator still takes up its own empty line,
    // so the lines after it keep their places.
    head << kResumeMagic << '\n'
         << t.url << '\n'
         << outcome.etag << '\n'
         << outcome.lastModified << '\n'
         << bytes.size() << '\n';
    const std::string text = head.str();
    platform::writeFileAtomically(t.resumePath, [&](FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
               std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    });
}

} // namespace network
} // namespace engine
