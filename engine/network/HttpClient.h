#pragma once
// The process-wide HTTP client. Transfers run on background threads; every
// response comes back on the main thread through the scheduler's queue.
//
// Two paths: send() queues requests for one long-lived worker that performs
// them one at a time in order; sendImmediate() gives every request a detached
// thread of its own.

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

class Scheduler;

namespace network {

class HttpClient {
public:
    // Created on first use, never destroyed (detached threads use it to the end).
    static HttpClient* getInstance();

    // Main thread. A null request starts the worker and queues nothing.
    void send(HttpRequest* request);
    // Main thread. A null request is ignored.
    void sendImmediate(HttpRequest* request);

    // The certificate file every later transfer of both paths evaluates
    // server trust against: the game folder's "<name without extension>.der"
    // is then the only anchor. Empty: the trust bundle again.
    void setSslCaFile(const std::string& file);
    std::string getSslCaFile();

    // The status texts of the header text the transfer writes, also the
    // texts XMLHttpRequest falls back on; null for a code without one.
    static const char* statusText(long code);

private:
    // One send on its way: the response (holding the request) and where to
    // deliver it.
    struct Pending {
        HttpResponse* response;
        std::weak_ptr<Scheduler> scheduler;
    };

    HttpClient() = default;
    Pending prepare(HttpRequest* request);
    void networkThread();
    void networkThreadAlone(Pending pending);
    void performRequest(HttpResponse* response, char* messageBuffer);
    static void deliver(const Pending& pending);

    bool _workerStarted = false;
    std::mutex _requestQueueMutex;
    std::condition_variable _wakeUp;
    std::deque<Pending> _requestQueue;
    std::mutex _sslCaFileMutex;
    std::string _sslCaFile;
    char _messageBuffer[256] = {0};
};

} // namespace network
} // namespace engine
