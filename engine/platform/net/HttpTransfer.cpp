#include "engine/platform/net/HttpTransfer.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace engine {
namespace platform {

const char* const kDefaultHttpTrustBundle = "/etc/ssl/certs/ca-certificates.crt";

namespace {

// Transfer threads may still run while the process exits (a host that ends
// without its engine's clean-up): what they use is never destroyed, neither
// here nor in the libraries (no curl_global_cleanup, and OpenSSL without its
// exit handler).
std::mutex& bundleMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::string& bundle() {
    static auto* path = new std::string(kDefaultHttpTrustBundle);
    return *path;
}

struct Shared {
    CURLSH* handle = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
}

void unlockShared(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }

CURLSH* sharedHandle() {
    static Shared* shared = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* s = new Shared;
        s->handle = curl_share_init();
        curl_share_setopt(s->handle, CURLSHOPT_LOCKFUNC, lockShared);
        curl_share_setopt(s->handle, CURLSHOPT_UNLOCKFUNC, unlockShared);
        curl_share_setopt(s->handle, CURLSHOPT_USERDATA, s);
        for (curl_lock_data d :
             {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_COOKIE})
            curl_share_setopt(s->handle, CURLSHOPT_SHARE, d);
        return s;
    }();
    return shared->handle;
}

// A handle on the shared store only, for reading and editing cookies.
template <class Fn>
void withCookieHandle(const Fn& fn) {
    CURL* curl = curl_easy_init();
    if (!curl) return;
    curl_easy_setopt(curl, CURLOPT_SHARE, sharedHandle());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    fn(curl);
    curl_easy_cleanup(curl);
}

struct Transfer {
    uint64_t id = 0;
    HttpTransferRequest request;
    HttpTransferSession::Done done;
    HttpTransferResult result;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    std::vector<unsigned char> anchor; // DER bytes of the pinned certificate
    char errorText[CURL_ERROR_SIZE] = {0};

    ~Transfer() {
        if (curl) curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
};

bool cancelled(const Transfer* t) { return t->request.cancel != nullptr && t->request.cancel->load(); }

// The transfer ended without completing; gives the body's memory back.
void fail(HttpTransferResult* result, const std::string& error) {
    result->completed = false;
    result->error = error;
    result->headers.clear();
    std::vector<char>().swap(result->body);
}

// A short count (0 here) fails the transfer with a write error.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::vector<char>& body = t->result.body;
    if (cancelled(t)) return 0;
    if (length > t->request.maxBodyBytes - body.size()) {
        t->result.bodyTooLarge = true;
        return 0;
    }
    body.insert(body.end(), data, data + length);
    return length;
}

// Called often while bytes move and about once a second while they do not;
// non-zero ends the transfer.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return cancelled(static_cast<Transfer*>(user)) ? 1 : 0;
}

// Every response (redirects, 1xx) starts with its status line: only the
// fields after the last one count.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    HeaderLine line = parseHeaderLine(data, size * count);
    if (line.kind == HeaderLine::Kind::Status) {
        t->result.headers.clear();
        t->result.body.clear();
    } else if (line.kind == HeaderLine::Kind::Field) {
        auto& headers = t->result.headers;
        auto same = std::find_if(headers.begin(), headers.end(), [&](const std::pair<std::string, std::string>& h) {
            return equalsIgnoringCase(h.first, line.name.c_str());
        });
        if (same == headers.end()) {
            headers.emplace_back(std::move(line.name), std::move(line.value));
        } else {
            same->second += ", " + line.value;
        }
    }
    return size * count;
}

// The pinned certificate becomes the only anchor of a fresh store; a chain
// that reaches it is enough (it need not be self-signed). A file that held
// no DER certificate leaves the store empty, so every server is refused.
CURLcode onSslContext(CURL*, void* sslContext, void* user) {
    auto* t = static_cast<Transfer*>(user);
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return CURLE_OUT_OF_MEMORY;
    const unsigned char* der = t->anchor.data();
    if (X509* cert = t->anchor.empty() ? nullptr : d2i_X509(nullptr, &der, static_cast<long>(t->anchor.size()))) {
        X509_STORE_add_cert(store, cert);
        X509_free(cert);
    }
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

// "Name:value" lines with later names replacing earlier ones (curl would
// send both). A line whose value is empty is written "Name;" so that curl
// sends it instead of removing the header.
curl_slist* headerList(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& line : lines) {
        const size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        auto same = std::find_if(fields.begin(), fields.end(), [&](const std::pair<std::string, std::string>& f) {
            return equalsIgnoringCase(f.first, name.c_str());
        });
        if (same != fields.end()) {
            same->second = value;
        } else {
            fields.emplace_back(name, value);
        }
    }
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& field : fields) {
        const std::string line = trimmed(field.second).empty() ? field.first + ";" : field.first + ":" + field.second;
        if (curl_slist* longer = curl_slist_append(list, line.c_str())) list = longer;
    }
    return list;
}

} // namespace

std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    return a.size() == n && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

HeaderLine parseHeaderLine(const char* data, size_t length) {
    HeaderLine line;
    const std::string text(data, length);
    if (text.compare(0, 5, "HTTP/") == 0) {
        line.kind = HeaderLine::Kind::Status;
        return line;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return line;
    line.name = trimmed(text.substr(0, colon));
    if (line.name.empty()) return line;
    line.value = trimmed(text.substr(colon + 1));
    line.kind = HeaderLine::Kind::Field;
    return line;
}

void setHttpTrustBundle(const std::string& path) {
    std::lock_guard<std::mutex> lock(bundleMutex());
    bundle() = path;
}

std::string httpTrustBundle() {
    std::lock_guard<std::mutex> lock(bundleMutex());
    return bundle();
}

void performMultiTurn(void* multi, const std::function<void(void* transfer, int code)>& finished) {
    int stillRunning = 0;
    curl_multi_perform(static_cast<CURLM*>(multi), &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        char* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        finished(transfer, message->data.result);
    }
}

void prepareHttpHandle(void* handle) {
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_setopt(curl, CURLOPT_SHARE, sharedHandle());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // The shared cache would otherwise keep only a few idle connections, and
    // concurrent transfers to one server would reconnect every time.
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 64L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, httpTrustBundle().c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
}

namespace {

// Sets up the transfer's easy handle; false when there is none to be had.
bool prepareTransfer(Transfer* transfer) {
    const HttpTransferRequest& request = transfer->request;
    CURL* curl = transfer->curl = curl_easy_init();
    if (curl == nullptr) return false;
    prepareHttpHandle(curl);
    curl_easy_setopt(curl, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer);

    // An idle limit, not a total one: a slow but moving transfer goes on.
    const double idle = std::max(request.idleTimeoutSeconds, 0.001);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(idle * 1000.0)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(idle))));

    if (!request.method.empty()) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.sendBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
    }
    transfer->headers = headerList(request.headerLines);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer->headers);

    // Trust: the bundle, or the pinned certificate alone. The pinned path is
    // also given as the CA path: curl reuses a connection or TLS session only
    // for transfers with the same CA settings, so one verified against the
    // bundle never serves a pinned transfer, nor the other way round.
    if (request.pinned) {
        std::ifstream in(request.pinnedCertificate, std::ios::binary);
        transfer->anchor.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, ("pinned:" + request.pinnedCertificate).c_str());
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, transfer);
    }
    return true;
}

// What curl's answer means for the result.
void conclude(Transfer* transfer, CURLcode code, bool cancelledNow) {
    HttpTransferResult* result = &transfer->result;
    if (!cancelledNow && code == CURLE_OK) {
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &result->status);
        result->completed = true;
        return;
    }
    result->cancelled = cancelledNow || cancelled(transfer);
    if (result->cancelled) {
        result->bodyTooLarge = false;
        fail(result, "Cancelled");
    } else if (result->bodyTooLarge) {
        fail(result, "Response body over " + std::to_string(transfer->request.maxBodyBytes) + " bytes");
    } else {
        fail(result, transfer->errorText[0] != '\0' ? transfer->errorText : curl_easy_strerror(code));
    }
}

} // namespace

struct HttpTransferSession::Worker {
    CURLM* multi = nullptr;
    std::thread thread;

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> toStart;
    std::vector<uint64_t> toCancel;
    bool stopping = false;
    size_t begun = 0;

    // Session thread only.
    std::map<uint64_t, std::unique_ptr<Transfer>> running;

    void begin(std::unique_ptr<Transfer> transfer);
    // Removes and frees the transfer's handle, then tells its owner.
    void end(std::unique_ptr<Transfer> transfer, CURLcode code, bool cancelledNow);
    void run();
};

void HttpTransferSession::Worker::begin(std::unique_ptr<Transfer> transfer) {
    if (cancelled(transfer.get())) {
        fail(&transfer->result, "Cancelled");
        transfer->result.cancelled = true;
        transfer->done(transfer->result);
        return;
    }
    if (!prepareTransfer(transfer.get())) {
        fail(&transfer->result, "Out of memory");
        transfer->done(transfer->result);
        return;
    }
    curl_multi_add_handle(multi, transfer->curl);
    const uint64_t id = transfer->id;
    running[id] = std::move(transfer);
    std::lock_guard<std::mutex> lock(mutex);
    ++begun;
}

void HttpTransferSession::Worker::end(std::unique_ptr<Transfer> transfer, CURLcode code, bool cancelledNow) {
    conclude(transfer.get(), code, cancelledNow);
    curl_multi_remove_handle(multi, transfer->curl);
    curl_easy_cleanup(transfer->curl);
    transfer->curl = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        --begun;
    }
    transfer->done(transfer->result);
}

void HttpTransferSession::Worker::run() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starts;
        std::vector<uint64_t> cancels;
        bool stop = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = stopping;
            starts.swap(toStart);
            cancels.swap(toCancel);
        }
        if (stop) {
            // Nothing begins now; what runs ends cancelled.
            for (auto& transfer : starts) {
                transfer->result.cancelled = true;
                fail(&transfer->result, "Cancelled");
                transfer->done(transfer->result);
            }
            // Told once: begin() below would tell them again.
            starts.clear();
            for (auto& entry : running) cancels.push_back(entry.first);
        }
        for (auto& transfer : starts) begin(std::move(transfer));
        for (uint64_t id : cancels) {
            auto it = running.find(id);
            if (it == running.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            running.erase(it);
            end(std::move(transfer), CURLE_OK, true);
        }
        if (stop) return;
        performMultiTurn(multi, [this](void* raw, int code) {
            auto it = running.find(static_cast<Transfer*>(raw)->id);
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            running.erase(it);
            end(std::move(transfer), static_cast<CURLcode>(code), false);
        });
        // Woken at once by start, cancel and stop; a second at most otherwise.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

HttpTransferSession::HttpTransferSession() : _worker(std::make_unique<Worker>()) {
    // The first easy handle sets up libcurl's global state; do it before the
    // multi handle exists.
    CURL* first = curl_easy_init();
    if (first) {
        prepareHttpHandle(first);
        curl_easy_cleanup(first);
    }
    _worker->multi = curl_multi_init();
    Worker* worker = _worker.get();
    _worker->thread = std::thread([worker] { worker->run(); });
}

HttpTransferSession::~HttpTransferSession() { stop(); }

void HttpTransferSession::start(uint64_t id, HttpTransferRequest request, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        if (!_worker->stopping) {
            _worker->toStart.push_back(std::move(transfer));
            curl_multi_wakeup(_worker->multi);
            return;
        }
    }
    transfer->result.cancelled = true;
    fail(&transfer->result, "Cancelled");
    transfer->done(transfer->result);
}

void HttpTransferSession::cancel(uint64_t id) {
    std::lock_guard<std::mutex> lock(_worker->mutex);
    if (_worker->stopping) return;
    _worker->toCancel.push_back(id);
    curl_multi_wakeup(_worker->multi);
}

void HttpTransferSession::stop() {
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        if (_worker->stopping) return;
        _worker->stopping = true;
        curl_multi_wakeup(_worker->multi);
    }
    _worker->thread.join();
    curl_multi_cleanup(_worker->multi);
    _worker->multi = nullptr;
}

size_t HttpTransferSession::running() const {
    std::lock_guard<std::mutex> lock(_worker->mutex);
    return _worker->begun;
}

std::vector<std::string> sharedHttpCookies() {
    std::vector<std::string> lines;
    withCookieHandle([&lines](CURL* curl) {
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
        for (curl_slist* item = list; item; item = item->next) lines.emplace_back(item->data);
        curl_slist_free_all(list);
    });
    return lines;
}

void addSharedHttpCookie(const std::string& line) {
    withCookieHandle([&line](CURL* curl) { curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str()); });
}

size_t deleteSharedHttpCookies(const std::function<bool(const std::string& line)>& matches) {
    size_t deleted = 0;
    withCookieHandle([&](CURL* curl) {
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
        std::vector<std::string> kept;
        for (curl_slist* item = list; item; item = item->next) {
            if (matches(item->data))
                ++deleted;
            else
                kept.emplace_back(item->data);
        }
        curl_slist_free_all(list);
        // libcurl deletes no single cookie: clear the store and add the rest back.
        if (deleted == 0) return;
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
        for (const std::string& line : kept) curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
    });
    return deleted;
}

} // namespace platform
} // namespace engine
