#pragma once
// The downloader's transfers over one libcurl multi handle, run by one worker
// thread that only moves bytes: into memory chunks or into an open file.
// What the worker learns goes to the listener, on the worker thread. A body
// to memory fails past kMaxHttpBodyBytes (HttpTransfer.h).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace platform {

struct DownloadRequest {
    std::string url;
    // "Name: value" lines, sent in order.
    std::vector<std::string> headerLines;
    // Idle limit for connecting and for a transfer that moves no byte; 0: none.
    long idleTimeoutSeconds = 0;
    // A file transfer writes here; empty: the body goes to the listener.
    std::string filePath;
    // Bytes already in the file: asked for again from here with Range, and
    // with If-Range carrying `ifRange`, so a changed file comes back whole.
    int64_t offset = 0;
    std::string ifRange;
};

struct DownloadOutcome {
    // A CURLcode and curl's error text; 0 when the exchange finished.
    int curlCode = 0;
    std::string error;
    bool cancelled = false;
    long status = 0;
    // Validators of the last response, and whether it takes byte ranges.
    std::string etag;
    std::string lastModified;
    bool acceptsRanges = false;
    // Bytes in the file when the transfer ended (file transfers).
    int64_t fileBytes = 0;
    // A body to memory passed kMaxHttpBodyBytes: the transfer failed.
    bool bodyTooLarge = false;
};

class DownloadSession {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // A body step: its bytes (memory transfers; null for file ones), the
        // total so far and the expected total (-1 when unknown).
        virtual void onTransferData(uint64_t id, const char* data, size_t length, int64_t total, int64_t expected) = 0;
        virtual void onTransferDone(uint64_t id, const DownloadOutcome& outcome) = 0;
    };

    explicit DownloadSession(Listener* listener);
    // Stops the worker (see stop()).
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    void start(uint64_t id, const DownloadRequest& request);
    // Ends a transfer; it is reported done with `cancelled` set.
    void cancel(uint64_t id);
    // Ends the worker; transfers still running end unreported, with the
    // outcome they had so far (files closed). No listener call after this.
    std::map<uint64_t, DownloadOutcome> stop();

    struct Worker;

private:
    std::unique_ptr<Worker> _worker;
};

} // namespace platform
} // namespace engine
