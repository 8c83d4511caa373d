#pragma once
// The process-wide HTTP client. Transfers run on background threads; every
// response comes back on the main thread through the scheduler's queue.
//
// Two paths: send() queues requests for one worker that performs them one at
// a time in order; sendImmediate() gives every request a thread of its own.
// Every send is known until it is delivered, so it can be cancelled, and
// every thread is joined: by cancelAll() at the latest.

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Scheduler;

namespace network {

class HttpClient {
public:
    // Created on first use, never destroyed.
    static HttpClient* getInstance();

    // Main thread. A null request starts the worker and queues nothing.
    void send(HttpRequest* request);
    // Main thread. A null request is ignored.
    void sendImmediate(HttpRequest* request);

    // Main thread. Stops the transfers of every send of the request still
    // on its way; each is answered as a failure ("Cancelled").
    void cancel(const HttpRequest* request);
    // Main thread (the end of an engine start): stops every transfer, drops
    // their callbacks and joins every thread; queued sends end unperformed.
    // Later sends start afresh.
    void cancelAll();

    // The certificate file every later transfer of both paths evaluates
    // server trust against: the game folder's "<name without extension>.der"
    // is then the only anchor. Empty: the trust bundle again.
    void setSslCaFile(const std::string& file);
    std::string getSslCaFile();

    // The status texts of the header text the transfer writes, also the
    // texts XMLHttpRequest falls back on; null for a code without one.
    static const char* statusText(long code);

private:
    // What a send shares with whoever may cancel it.
    struct Flight {
        // Identity only: never read off the main thread.
        const HttpRequest* request = nullptr;
        std::atomic<bool> cancelled{false};
        // Cancelled by cancelAll: the answer calls nothing.
        std::atomic<bool> quiet{false};
        // The thread of a sendImmediate has delivered and is about to end.
        std::atomic<bool> done{false};
    };
    // One send on its way: the response (holding the request), where to
    // deliver it, and its flight.
    struct Pending {
        HttpResponse* response = nullptr;
        std::weak_ptr<Scheduler> scheduler;
        std::shared_ptr<Flight> flight;
    };
    struct Alone {
        std::thread thread;
        std::shared_ptr<Flight> flight;
    };

    HttpClient() = default;
    Pending prepare(HttpRequest* request);
    void networkThread();
    void networkThreadAlone(Pending pending);
    void performRequest(HttpResponse* response, const Flight& flight, char* messageBuffer);
    void deliver(const Pending& pending);
    // Joins the threads of sendImmediate that have finished.
    void joinFinished();

    std::mutex _flightsMutex;
    std::vector<std::shared_ptr<Flight>> _flights;
    // Main thread only.
    std::vector<Alone> _alone;
    std::thread _worker;

    std::mutex _requestQueueMutex;
    std::condition_variable _wakeUp;
    std::deque<Pending> _requestQueue;
    bool _stopWorker = false;
    std::mutex _sslCaFileMutex;
    std::string _sslCaFile;
    char _messageBuffer[256] = {0};
};

} // namespace network
} // namespace engine
