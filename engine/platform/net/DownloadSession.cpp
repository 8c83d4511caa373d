/*
 * Runs downloads on one worker thread around a curl multi handle, writing each body to a file or
 * passing it to the listener in chunks. Callers only queue starts and cancels under the mutex and
 * wake the worker, which drains both queues and then lets curl move bytes. Curl's callbacks
 * collect headers, progress and failures in a per-transfer record, from which the final outcome is
 * built. The set of running transfers needs no lock because the worker alone touches it until it
 * is joined. Stopping joins the thread before the multi handle is freed, then returns the outcomes
 * of transfers cut short.
 */
#include "engine/platform/net/DownloadSession.h"

#include "engine/platform/net/HttpTransfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace engine {
namespace platform {

namespace {

// Curl holds raw pointers to this object for its callbacks, private data and error buffer, so it
// must stay at one address until end() has released the handle.
struct Transfer {
    uint64_t id = 0;
    DownloadSession::Listener* listener = nullptr;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    int fd = -1;
    bool toFile = false;
    // Bytes kept from an earlier attempt; `received` counts only what this attempt brought. With
    // 1000 kept and 200 received, the listener is told a total of 1200.
    int64_t offset = 0;
    int64_t received = 0;
    int64_t expected = -1;
    bool checked = false;
    bool discard = false;
    bool tooLarge = false;
    DownloadOutcome outcome;
    char errorText[CURL_ERROR_SIZE] = {0};

    ~Transfer() {
        if (fd >= 0) ::close(fd);
        // Curl does not copy the header list, so it may be freed only after the easy handle is
        // gone; end() cleans that up first.
        curl_slist_free_all(headers);
    }
};

// Once the status of the final response is known: a resumed transfer that
// is answered whole (not 206) starts its file over; a file transfer answered
// with an error status keeps nothing.
void checkResponse(Transfer* t) {
    // Called for each body chunk and again from end(), but the decisions below must be made once,
    // before the first byte is written.
    if (t->checked) return;
    t->checked = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->outcome.status);
    if (t->toFile && t->outcome.status >= 400) t->discard = true;
    if (t->toFile && t->offset > 0 && t->outcome.status != 206) {
        // begin() left the file position at the old offset, so truncating alone would make the new
        // body start after a gap.
        if (::ftruncate(t->fd, 0) == 0) ::lseek(t->fd, 0, SEEK_SET);
        t->offset = 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A 206 answer gives the length of the remaining part only: offset 1000 and length 500 make
    // 1500 expected.
    t->expected = length >= 0 ? t->offset + length : -1;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    checkResponse(t);
    // Comparing with the room left avoids overflow in a sum; `received` cannot pass the limit
    // because every chunk to memory is checked here first.
    if (!t->toFile && length > kMaxHttpBodyBytes - static_cast<size_t>(t->received)) {
        t->tooLarge = true;
        // A count shorter than the chunk makes curl fail the transfer with a write error; the flag
        // lets end() give the real reason.
        return 0;
    }
    if (t->toFile && !t->discard) {
        size_t done = 0;
        // write() may take only part of the chunk or be interrupted by a signal, so it goes on
        // until all of it is stored.
        while (done < length) {
            const ssize_t n = ::write(t->fd, data + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            done += static_cast<size_t>(n);
        }
    }
    // Discarded bytes of an error answer are counted and reported too, though end() then gives 0
    // as the file's size.
    t->received += static_cast<int64_t>(length);
    t->listener->onTransferData(t->id, t->toFile ? nullptr : data, length, t->offset + t->received, t->expected);
    return length;
}

// Each response (redirects, 1xx) starts with its status line: only the
// validators of the last one count.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const HeaderLine line = parseHeaderLine(data, size * count);
    DownloadOutcome& o = t->outcome;
    if (line.kind == HeaderLine::Kind::Status) {
        o.etag.clear();
        o.lastModified.clear();
        o.acceptsRanges = false;
    } else if (line.kind == HeaderLine::Kind::Field) {
        if (equalsIgnoringCase(line.name, "etag")) {
            o.etag = line.value;
        } else if (equalsIgnoringCase(line.name, "last-modified")) {
            o.lastModified = line.value;
        } else if (equalsIgnoringCase(line.name, "accept-ranges")) {
            o.acceptsRanges = line.value == "bytes";
        } else if (equalsIgnoringCase(line.name, "content-range")) {
            // A 206 answer takes ranges whether or not it says so.
            o.acceptsRanges = true;
        }
    }
    // Ignored lines must also be reported as fully consumed, or curl would end the transfer with
    // an error.
    return size * count;
}

} // namespace

struct DownloadSession::Worker {
    Listener* listener = nullptr;
    CURLM* multi = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::vector<std::pair<uint64_t, DownloadRequest>> toStart;
    std::vector<uint64_t> toCancel;
    bool stopping = false;

    // Worker thread only (and stop() once it has joined).
    std::map<uint64_t, std::unique_ptr<Transfer>> running;
    // Filled by run() on its way out and read by stop() after the join, so it needs no lock.
    std::map<uint64_t, DownloadOutcome> leftovers;

    void begin(uint64_t id, const DownloadRequest& request);
    void end(Transfer* t, CURLcode code, bool cancelled);
    void run();
};

void DownloadSession::Worker::begin(uint64_t id, const DownloadRequest& request) {
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->listener = listener;
    t->toFile = !request.filePath.empty();
    t->offset = request.offset;
    t->curl = curl_easy_init();
    if (t->toFile) {
        // There is no O_CREAT, so the file must already exist.
        t->fd = ::open(request.filePath.c_str(), O_WRONLY | O_CLOEXEC);
        if (t->fd >= 0 && ::lseek(t->fd, t->offset, SEEK_SET) < 0) {
            ::close(t->fd);
            t->fd = -1;
        }
    }
    if (t->curl == nullptr || (t->toFile && t->fd < 0)) {
        DownloadOutcome failed;
        failed.curlCode = t->curl == nullptr ? CURLE_OUT_OF_MEMORY : CURLE_WRITE_ERROR;
        failed.error = t->curl == nullptr ? "Out of memory" : std::strerror(errno);
        // The destructor closes the descriptor but not the curl handle, so that is freed here. The
        // transfer never entered `running`, and this is its only report.
        if (t->curl) curl_easy_cleanup(t->curl);
        listener->onTransferDone(id, failed);
        return;
    }
    CURL* curl = t->curl;
    prepareHttpHandle(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(curl, CURLOPT_PRIVATE, t.get());
    if (request.idleTimeoutSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.idleTimeoutSeconds);
        // Together with the next option, this ends a transfer that stays under one byte per second
        // for the whole idle time; a slow one that keeps moving goes on.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.idleTimeoutSeconds);
    }
    // A name with nothing after the colon tells curl to leave that header out.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const std::string& line : request.headerLines) {
        // A failed append returns null and leaves the old list intact, so the list is replaced
        // only on success.
        if (curl_slist* longer = curl_slist_append(list, line.c_str())) list = longer;
    }
    // An offset of 1000 asks for "bytes=1000-". If the validator no longer matches, the server
    // answers 200 with the whole file and checkResponse() starts it over.
    if (t->offset > 0) {
        const std::string range = "Range: bytes=" + std::to_string(t->offset) + "-";
        if (curl_slist* longer = curl_slist_append(list, range.c_str())) list = longer;
        const std::string ifRange = "If-Range: " + request.ifRange;
        if (curl_slist* longer = curl_slist_append(list, ifRange.c_str())) list = longer;
    }
    t->headers = list;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_multi_add_handle(multi, curl);
    running[id] = std::move(t);
}

void DownloadSession::Worker::end(Transfer* t, CURLcode code, bool cancelled) {
    DownloadOutcome& o = t->outcome;
    // A response without a body never reached onBody(), so a resumed file still has to be checked,
    // and perhaps emptied, here.
    if (!cancelled && code == CURLE_OK) checkResponse(t);
    // Failed or cancelled transfers may not have been checked; this picks up a status that did
    // arrive, or leaves 0.
    if (o.status == 0) curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &o.status);
    o.cancelled = cancelled;
    o.curlCode = cancelled ? CURLE_OK : code;
    if (!cancelled && code != CURLE_OK) o.error = t->errorText[0] != '\0' ? t->errorText : curl_easy_strerror(code);
    if (!cancelled && t->tooLarge) {
        o.bodyTooLarge = true;
        o.error = "Response body over " + std::to_string(kMaxHttpBodyBytes) + " bytes";
    }
    // A transfer cancelled before any answer still reports the bytes it started with: offset 1000
    // and nothing received give 1000.
    o.fileBytes = t->toFile && !t->discard ? t->offset + t->received : 0;
    // The handle must leave the multi handle before it is cleaned up, and everything read from it
    // must be read before that.
    curl_multi_remove_handle(multi, t->curl);
    curl_easy_cleanup(t->curl);
    t->curl = nullptr;
    // Closed before the outcome is reported, so the listener can already move or reopen the file.
    if (t->fd >= 0) {
        ::close(t->fd);
        t->fd = -1;
    }
}

void DownloadSession::Worker::run() {
    for (;;) {
        std::vector<std::pair<uint64_t, DownloadRequest>> starts;
        std::vector<uint64_t> cancels;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            // Taking the queues by swap keeps the lock short and lets listener calls run without
            // it, so a listener may call start() or cancel() without deadlock.
            starts.swap(toStart);
            cancels.swap(toCancel);
        }
        // Starts go before cancels, so that a transfer queued and cancelled within one turn is
        // found below.
        for (const auto& s : starts) begin(s.first, s.second);
        for (uint64_t id : cancels) {
            auto it = running.find(id);
            // The transfer has already finished or never began; skipping it keeps it from being
            // reported done twice.
            if (it == running.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            running.erase(it);
            end(t.get(), CURLE_OK, true);
            listener->onTransferDone(id, t->outcome);
        }
        performMultiTurn(multi, [this](void* raw, int code) {
            auto it = running.find(static_cast<Transfer*>(raw)->id);
            std::unique_ptr<Transfer> t = std::move(it->second);
            running.erase(it);
            end(t.get(), static_cast<CURLcode>(code), false);
            listener->onTransferDone(t->id, t->outcome);
        });
        // Sleeps until a socket is ready or a caller wakes it, for one second at most.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& entry : running) {
        end(entry.second.get(), CURLE_OK, true);
        leftovers[entry.first] = entry.second->outcome;
    }
    running.clear();
}

DownloadSession::DownloadSession(Listener* listener) : _worker(std::make_unique<Worker>()) {
    // The first easy handle sets up libcurl's global state; do it before the
    // multi handle exists.
    CURL* first = curl_easy_init();
    prepareHttpHandle(first);
    curl_easy_cleanup(first);
    _worker->listener = listener;
    _worker->multi = curl_multi_init();
    Worker* worker = _worker.get();
    // The thread uses the listener and the multi handle without a lock, so both must be set before
    // it starts.
    _worker->thread = std::thread([worker] { worker->run(); });
}

DownloadSession::~DownloadSession() { stop(); }

void DownloadSession::start(uint64_t id, const DownloadRequest& request) {
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _worker->toStart.emplace_back(id, request);
    }
    curl_multi_wakeup(_worker->multi);
}

// Returns before the transfer has ended: data may still be reported until the worker takes the
// request, and a transfer that finishes first is reported with its ordinary outcome.
void DownloadSession::cancel(uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _worker->toCancel.push_back(id);
    }
    curl_multi_wakeup(_worker->multi);
}

std::map<uint64_t, DownloadOutcome> DownloadSession::stop() {
    // Makes a repeated call harmless, such as the destructor's after an explicit stop; it returns
    // an empty map.
    if (!_worker->thread.joinable()) return std::map<uint64_t, DownloadOutcome>();
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _worker->stopping = true;
    }
    curl_multi_wakeup(_worker->multi);
    // Must not run on the worker thread, so a listener call may not stop the session: the thread
    // would be joining itself.
    _worker->thread.join();
    curl_multi_cleanup(_worker->multi);
    _worker->multi = nullptr;
    return std::move(_worker->leftovers);
}

} // namespace platform
} // namespace engine
