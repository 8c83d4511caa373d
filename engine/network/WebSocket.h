#pragma once
// The engine's WebSocket connection: open, send text and binary messages,
// close, and report open, message, close and error to a delegate on the main
// run loop. The adapter keeps the ready state; the connection itself is
// polled by the main run loop.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace network {

class WebSocketImpl;

class WebSocket : public Ref {
public:
    enum class State : int32_t { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };
    enum class ErrorCode : int32_t { TIME_OUT = 0, CONNECTION_FAILURE = 1, UNKNOWN = 2 };

    // One message, valid during the delegate call only. Text carries its
    // terminating NUL, counted in `len`. `buffer` holds the bytes that
    // `bytes` points into: a delegate that keeps it keeps them, uncopied.
    struct Data {
        char* bytes = nullptr;
        int64_t len = 0;
        bool isBinary = false;
        std::shared_ptr<std::vector<uint8_t>> buffer;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Data& data) = 0;
        virtual void onClose(WebSocket* ws) = 0;
        virtual void onError(WebSocket* ws, const ErrorCode& error) = 0;
    };

    WebSocket();
    ~WebSocket() override;

    // False for an empty URL. `caFilePath` is not used: wss trusts the HTTP
    // trust bundle. A second init replaces the connection.
    bool init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr,
              const std::string& caFilePath = "");

    void send(const std::string& message);
    void send(const unsigned char* binaryMsg, unsigned int len);
    void closeAsync();
    // Code and reason are not sent: the close frame carries no status.
    void closeAsync(int code, const std::string& reason);

    State getReadyState() const;
    const std::string& getProtocol() const;
    Delegate* getDelegate() const;
    unsigned int getBufferedAmount() const { return 0; }
    std::string getExtensions() const { return ""; }

private:
    std::shared_ptr<WebSocketImpl> _impl;
};

} // namespace network
} // namespace engine
