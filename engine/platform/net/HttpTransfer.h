#pragma once
// HTTP transfers over libcurl: a session runs any number of them at once
// over one multi handle, on one thread of its own that it joins. Transfers
// share connections, DNS answers, TLS sessions and in-memory cookies; only
// http and https are spoken, redirects included.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace platform {

// The most response body (decoded) a transfer keeps in memory; a longer one
// fails the transfer.
constexpr size_t kMaxHttpBodyBytes = size_t(256) << 20;

struct HttpTransferRequest {
    // Empty: the library's default (GET).
    std::string method;
    std::string url;
    // "Name:value" lines; a later name replaces an earlier one whatever its case.
    std::vector<std::string> headerLines;
    // Sent only when `sendBody` is set (with an empty body: a zero length).
    std::vector<char> body;
    bool sendBody = false;
    // Idle limit: for connecting, and for a transfer that moves no byte.
    double idleTimeoutSeconds = 10.0;
    // When set, the DER certificate at this path is the only trust anchor.
    bool pinned = false;
    std::string pinnedCertificate;
    // Read as the transfer begins and while it runs (from any thread's
    // writes): once true, the transfer stops within about a second and fails
    // as cancelled. HttpTransferSession::cancel stops it at once.
    const std::atomic<bool>* cancel = nullptr;
    size_t maxBodyBytes = kMaxHttpBodyBytes;
};

struct HttpTransferResult {
    // The exchange finished (any HTTP status); false: see `error`.
    bool completed = false;
    long status = 0;
    // Fields of the last response (after redirects and 1xx), one per name in
    // order of arrival, repeats joined with ", ".
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<char> body;
    std::string error;
    // Why a transfer that did not complete ended, when it was ours.
    bool cancelled = false;
    bool bodyTooLarge = false;
};

class HttpTransferSession {
public:
    // Runs on the session's thread as a transfer ends, however it ends; the
    // transfer's memory goes when it returns.
    using Done = std::function<void(HttpTransferResult& result)>;

    HttpTransferSession();
    // stop()
    ~HttpTransferSession();
    HttpTransferSession(const HttpTransferSession&) = delete;
    HttpTransferSession& operator=(const HttpTransferSession&) = delete;

    // Any thread, the session's own included. `id` is the caller's name for
    // the transfer (unique among those running). After stop(), `done` runs at
    // once on the calling thread, cancelled.
    void start(uint64_t id, HttpTransferRequest request, Done done);
    // Any thread. The transfer's handle is removed and its memory freed on
    // the session's next turn; `done` runs, cancelled. An id not (yet)
    // running is ignored: set the request's cancel flag for those.
    void cancel(uint64_t id);
    // Cancels every transfer (each `done` runs) and joins the thread. Main
    // thread, not from a `done`.
    void stop();
    // Transfers begun and not yet done (their easy handles). Any thread.
    size_t running() const;

    struct Worker;

private:
    std::unique_ptr<Worker> _worker;
};

// One line of a response head as libcurl hands it over: the status line that
// starts each response (redirects and 1xx included), a field with its name
// and value trimmed, or anything else (the blank line that ends the head).
struct HeaderLine {
    enum class Kind { Status, Field, Other };
    Kind kind = Kind::Other;
    std::string name;
    std::string value;
};
HeaderLine parseHeaderLine(const char* data, size_t length);
bool equalsIgnoringCase(const std::string& a, const char* b);
// `text` without the spaces, tabs and line ends around it.
std::string trimmed(const std::string& text);

// What every easy handle of ours shares (a CURL*): the process-wide caches,
// http and https only, redirects, and trust in the bundle below.
void prepareHttpHandle(void* curl);

// One turn of a multi handle (a CURLM*): moves what bytes it can, then hands
// each finished transfer's private pointer (CURLOPT_PRIVATE) and its CURLcode
// to `finished`.
void performMultiTurn(void* multi, const std::function<void(void* transfer, int code)>& finished);

// The certificate bundle that server trust is evaluated against when no
// certificate is pinned (process-wide; the host's --ca-bundle).
void setHttpTrustBundle(const std::string& path);
std::string httpTrustBundle();
extern const char* const kDefaultHttpTrustBundle;

// The transfers' shared cookies as cookie-file lines (domain, subdomains,
// path, secure, expiry, name, value; tab-separated).
std::vector<std::string> sharedHttpCookies();
// Adds a cookie-file line or a "Set-Cookie:" header line.
void addSharedHttpCookie(const std::string& line);
// Deletes the cookies whose line matches; answers how many went.
size_t deleteSharedHttpCookies(const std::function<bool(const std::string& line)>& matches);

} // namespace platform
} // namespace engine
