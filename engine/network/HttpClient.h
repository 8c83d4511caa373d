#pragma once
// The process-wide HTTP client. Transfers run on one transfer thread (a
// platform::HttpTransferSession); every response comes back on the main
// thread through the scheduler's queue.
//
// Two paths: send() queues requests that are performed one at a time in
// order; sendImmediate() starts every request at once, concurrently with all
// others. Every send is known until it is delivered, so it can be
// cancelled, and the transfer thread is joined: by cancelAll() at the latest.

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Scheduler;

namespace network {

class HttpClient {
public:
    // Created on first use, never destroyed.
    static HttpClient* getInstance();

    // Main thread. A null request starts the transfer thread and queues nothing.
    void send(HttpRequest* request);
    // Main thread. A null request is ignored.
    void sendImmediate(HttpRequest* request);

    // Main thread. Stops the transfers of every send of the request still
    // on its way; each is answered as a failure ("Cancelled").
    void cancel(const HttpRequest* request);
    // Main thread (the end of an engine start): stops every transfer, drops
    // their callbacks and joins the transfer thread; queued sends end
    // unperformed. Later sends start afresh.
    void cancelAll();

    // The certificate file every later transfer of both paths evaluates
    // server trust against: the game folder's "<name without extension>.der"
    // is then the only anchor. Empty: the trust bundle again.
    void setSslCaFile(const std::string& file);
    std::string getSslCaFile();

    // Transfers under way on the transfer thread (for tests).
    size_t transfersRunning();

    // The status texts of the header text the transfer writes, also the
    // texts XMLHttpRequest falls back on; null for a code without one.
    static const char* statusText(long code);

private:
    // What a send shares with whoever may cancel it.
    struct Flight {
        // Identity only: never read off the main thread.
        const HttpRequest* request = nullptr;
        // The transfer's name in the session.
        uint64_t id = 0;
        std::atomic<bool> cancelled{false};
        // Cancelled by cancelAll: the answer calls nothing.
        std::atomic<bool> quiet{false};
    };
    // One send on its way: the response (holding the request), where to
    // deliver it, and its flight.
    struct Pending {
        HttpResponse* response = nullptr;
        std::weak_ptr<Scheduler> scheduler;
        std::shared_ptr<Flight> flight;
        bool queued = false;
    };

    HttpClient() = default;
    Pending prepare(HttpRequest* request);
    platform::HttpTransferSession& session();
    void startTransfer(Pending pending, platform::HttpTransferSession& transfers);
    // The queued path's next send, when none of it is under way.
    void startNextQueued(platform::HttpTransferSession& transfers);
    // Fills the response from the transfer's result and delivers it.
    void finish(const Pending& pending, platform::HttpTransferResult& result, const std::string& url);
    void deliver(const Pending& pending);

    // Main thread only.
    std::unique_ptr<platform::HttpTransferSession> _session;
    uint64_t _lastId = 0;

    std::mutex _flightsMutex;
    std::vector<std::shared_ptr<Flight>> _flights;

    std::mutex _requestQueueMutex;
    std::deque<Pending> _requestQueue;
    bool _queuedBusy = false;
    std::mutex _sslCaFileMutex;
    std::string _sslCaFile;
};

} // namespace network
} // namespace engine
