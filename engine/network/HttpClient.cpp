/*
 * Sends HTTP requests off the main thread and brings the answers back to it. A send becomes a
 * Pending: a response, a weak link to the scheduler and a cancellable Flight. startTransfer gives
 * its transfer to the session, whose completion runs finish to fill the response and deliver to
 * post a Delivery. Queued sends take turns behind _queuedBusy, the end of one starting the next,
 * while immediate ones skip that queue. The flight list, the queue and the certificate name have
 * mutexes because completions use them too; _session and _lastId have none and belong to the main
 * thread.
 */
#include "engine/network/HttpClient.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/host/FileUtilsLinux.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace network {

namespace {

struct StatusText {
    long code;
    const char* text;
};

const StatusText kStatusTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {444, "Connection Closed Without Response"},
    {451, "Unavailable For Legal Reasons"},
    {499, "Client Closed Request"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
    {599, "Network Connect Timeout Error"},
};

// A fresh request has type UNKNOWN, so one sent without setRequestType ends in the default case.
const char* methodOf(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::GET: return "GET";
        case HttpRequest::Type::POST: return "POST";
        case HttpRequest::Type::PUT: return "PUT";
        case HttpRequest::Type::DELETE: return "DELETE";
        default: return ""; // the library's default method
    }
}

// Runs the request's callback (read now, so a cleared one is skipped) and
// gives back the references of the send. Whoever holds the last copy owns
// the send: copying hands ownership over, so the copy the scheduler keeps,
// whether it runs or is dropped at a restart, is the one that releases on
// the main thread, and the network thread's copy never does.
class Delivery {
public:
    explicit Delivery(HttpResponse* response, bool call = true) : _response(response), _call(call) {}
    // Clears the source through the mutable pointer, so however often the callable is copied, one
    // copy alone holds the send and releases it once.
    Delivery(const Delivery& other) : _response(other._response), _call(other._call) { other._response = nullptr; }
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery() {
        if (_response == nullptr) return;
        // Fetched first, because releasing the response may destroy it. The second release below
        // gives back the reference prepare took, which is separate from the response's own.
        HttpRequest* request = _response->getHttpRequest();
        _response->release();
        request->release();
    }

    void operator()() const {
        if (_response == nullptr || !_call) return;
        HttpRequest* request = _response->getHttpRequest();
        // A copy: the callback may replace itself.
        const HttpRequest::Callback callback = request->getResponseCallback();
        if (callback) callback(HttpClient::getInstance(), _response);
    }

private:
    mutable HttpResponse* _response;
    bool _call;
};

// Responses that finished after their scheduler went (the host ending or
// restarting). Their counts change on the main thread only, so they wait
// here, still reachable, until the next delivery takes them there to be
// released without a callback.
std::mutex g_orphansMutex;
// The list is never destroyed, so a delivery made while the process exits can still use it.
std::vector<HttpResponse*>& orphans() {
    static auto* list = new std::vector<HttpResponse*>();
    return *list;
}

} // namespace

HttpClient* HttpClient::getInstance() {
    static HttpClient* instance = new HttpClient();
    return instance;
}

// The text is a literal and needs no freeing. A code such as 299 gives null, which callers have to
// handle; finish writes an empty text for it.
const char* HttpClient::statusText(long code) {
    for (const StatusText& entry : kStatusTexts)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// Copies what the transfer needs while still on the main thread, so later changes to the request
// do not touch this send. The reference taken here belongs to the send and goes back in ~Delivery.
HttpClient::Pending HttpClient::prepare(HttpRequest* request) {
    request->retain();
    auto* response = new HttpResponse(request);
    response->_sendNumber = ++request->_sendCount;
    platform::HttpTransferRequest& t = response->_transfer;
    t.method = methodOf(request->getRequestType());
    t.url = request->getUrl();
    t.headerLines = request->getHeaders();
    // Data set on a GET or DELETE is left out, and a POST or PUT with empty data keeps sendBody
    // unset.
    const bool withBody =
        request->getRequestType() == HttpRequest::Type::POST || request->getRequestType() == HttpRequest::Type::PUT;
    if (withBody && !request->getRequestData().empty()) {
        t.body = request->getRequestData();
        t.sendBody = true;
    }
    t.idleTimeoutSeconds = static_cast<double>(request->getTimeout());
    auto flight = std::make_shared<Flight>();
    flight->request = request;
    // Ids start at 1 and go on counting after cancelAll, so a new session never sees an id of an
    // earlier one.
    flight->id = ++_lastId;
    {
        std::lock_guard<std::mutex> lock(_flightsMutex);
        // Listed before any transfer starts, so cancel also finds a send that is still waiting in
        // the queue.
        _flights.push_back(flight);
    }
    // The scheduler is the one current at the send, held weakly. If it is gone when the answer
    // comes, deliver makes the response an orphan rather than calling back into a later scheduler.
    return Pending{response, MainThread::scheduler(), std::move(flight)};
}

platform::HttpTransferSession& HttpClient::session() {
    // Made anew after cancelAll has reset it. There is no lock here, so completions use the
    // session reference passed to them instead of calling this.
    if (!_session) _session = std::make_unique<platform::HttpTransferSession>();
    return *_session;
}

void HttpClient::send(HttpRequest* request) {
    platform::HttpTransferSession& transfers = session();
    if (request == nullptr) return;
    Pending pending = prepare(request);
    pending.queued = true;
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _requestQueue.push_back(std::move(pending));
    }
    startNextQueued(transfers);
}

void HttpClient::sendImmediate(HttpRequest* request) {
    if (request == nullptr) return;
    startTransfer(prepare(request), session());
}

// Called by send and again by the completion of each queued transfer. Testing and setting
// _queuedBusy under one lock keeps the two from starting two transfers at once.
void HttpClient::startNextQueued(platform::HttpTransferSession& transfers) {
    Pending next;
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        if (_queuedBusy || _requestQueue.empty()) return;
        next = std::move(_requestQueue.front());
        _requestQueue.pop_front();
        _queuedBusy = true;
    }
    // Started outside the lock, since the completion takes the same mutex.
    startTransfer(std::move(next), transfers);
}

void HttpClient::startTransfer(Pending pending, platform::HttpTransferSession& transfers) {
    // Taken from the response: the transfer thread never reads the request.
    platform::HttpTransferRequest transfer = std::move(pending.response->_transfer);
    // Read when the transfer starts, so a queued send uses the file set by the time its turn
    // comes. "certs/root.pem" becomes the bundle path followed by "certs/root.der".
    const std::string caFile = getSslCaFile();
    if (!caFile.empty()) {
        // Whatever its extension, the file read is "<base>.der" of the game folder.
        const size_t dot = caFile.rfind('.');
        transfer.pinned = true;
        transfer.pinnedCertificate =
            FileUtilsLinux::getMainBundlePath() + (dot == std::string::npos ? caFile : caFile.substr(0, dot)) + ".der";
    }
    // A bare pointer into the flight. The copy of pending captured by the completion below keeps
    // the flag alive for as long as that callback exists.
    transfer.cancel = &pending.flight->cancelled;
    const uint64_t id = pending.flight->id;
    platform::HttpTransferSession* on = &transfers;
    // Copied before the move below takes the transfer; the log line in finish needs it.
    std::string url = transfer.url;
    transfers.start(id, std::move(transfer), [this, pending, on, url](platform::HttpTransferResult& result) {
        // Comes before the flag is cleared, so a queued response is posted before the next
        // transfer starts and answers keep the order of the sends.
        finish(pending, result, url);
        if (!pending.queued) return;
        {
            std::lock_guard<std::mutex> lock(_requestQueueMutex);
            _queuedBusy = false;
        }
        startNextQueued(*on);
    });
}

void HttpClient::cancel(const HttpRequest* request) {
    std::lock_guard<std::mutex> lock(_flightsMutex);
    // A request sent three times has three flights, and each undelivered one is cancelled. A
    // queued send keeps its place with the flag set.
    for (const std::shared_ptr<Flight>& flight : _flights) {
        if (flight->request != request) continue;
        flight->cancelled = true;
        if (_session) _session->cancel(flight->id);
    }
}

void HttpClient::cancelAll() {
    {
        std::lock_guard<std::mutex> lock(_flightsMutex);
        for (const std::shared_ptr<Flight>& flight : _flights) {
            // Set before `cancelled`, so a transfer that ends because of that flag already finds
            // its callback dropped.
            flight->quiet = true;
            flight->cancelled = true;
        }
    }
    // Queued sends end unperformed; their references go back on the main thread.
    std::deque<Pending> unperformed;
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        // Emptied before the session stops, so a completion during the stop finds no further send
        // to start.
        unperformed.swap(_requestQueue);
    }
    for (const Pending& pending : unperformed) deliver(pending);
    if (_session) {
        _session->stop();
        _session.reset();
    }
    std::lock_guard<std::mutex> lock(_requestQueueMutex);
    // Cleared only after the stop; left set, it would keep every later queued send waiting.
    _queuedBusy = false;
}

size_t HttpClient::transfersRunning() { return _session ? _session->running() : 0; }

void HttpClient::setSslCaFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    _sslCaFile = file;
}

std::string HttpClient::getSslCaFile() {
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    // Returns a copy, because startTransfer may call this from a completion while the main thread
    // sets another name.
    return _sslCaFile;
}

void HttpClient::deliver(const Pending& pending) {
    {
        std::lock_guard<std::mutex> lock(_flightsMutex);
        // From here on cancel no longer finds this send: its outcome is settled.
        _flights.erase(std::remove(_flights.begin(), _flights.end(), pending.flight), _flights.end());
    }
    const bool call = !pending.flight->quiet.load();
    std::shared_ptr<Scheduler> scheduler = pending.scheduler.lock();
    // Guards the orphan list, since deliver runs on the main thread from cancelAll and also from
    // completions.
    std::lock_guard<std::mutex> lock(g_orphansMutex);
    if (!scheduler) {
        // No main thread to give the response to now.
        orphans().push_back(pending.response);
        return;
    }
    // Earlier orphans go first and without a callback, as the scheduler they belonged to is gone.
    for (HttpResponse* orphan : orphans()) MainThread::perform(*scheduler, Delivery(orphan, false));
    orphans().clear();
    MainThread::perform(*scheduler, Delivery(pending.response, call));
}

void HttpClient::finish(const Pending& pending, platform::HttpTransferResult& result, const std::string& url) {
    HttpResponse* response = pending.response;
    if (!result.completed) {
        if (result.bodyTooLarge)
            engine::log("HTTP response of %s is over %zu bytes: the transfer is stopped", url.c_str(),
                        platform::kMaxHttpBodyBytes);
        char messageBuffer[256] = {0};
        // Keeps at most 255 bytes and leaves room for the terminator: a 300-byte error loses its
        // last 45.
        const size_t n = std::min<size_t>(result.error.size(), 255);
        std::memcpy(messageBuffer, result.error.data(), n);
        messageBuffer[n] = '\0';
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->setErrorBuffer(messageBuffer);
    } else {
        // Any completed transfer comes here, so a 404 also counts as succeeded and callers must
        // look at the code.
        response->setResponseCode(result.status);
        const char* text = statusText(result.status);
        std::string header = "HTTP/1.1 " + std::to_string(result.status) + " " + (text ? text : "") + "\n";
        for (const auto& field : result.headers) header += field.first + ": " + field.second + "\n";
        // Removes the last line feed. Status 200 with one field gives "HTTP/1.1 200
        // OK\nContent-Type: text/plain"; with no fields the status line stands alone.
        header.pop_back();
        response->_header.insert(response->_header.end(), header.begin(), header.end());
        response->_fields = std::move(result.headers);
        response->_data = std::move(result.body);
        response->setSucceed(true);
    }
    deliver(pending);
}

} // namespace network
} // namespace engine
