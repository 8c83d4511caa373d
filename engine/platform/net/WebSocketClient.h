#pragma once
// WebSocket connections over libwebsockets. One context serves every
// connection, polled by the main run loop (its idle wait is the library's
// poll), so sockets are read and written on the main thread and only that
// thread calls the library. Connect, send, close and stop made on that thread
// act at once; from another, they reach it through a locked queue. Events are
// called on the main thread, inside the loop's poll: the owner queues them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct lws;

namespace engine {
namespace platform {

struct WebSocketEvents {
    // The server accepted the handshake; its chosen subprotocol or "".
    std::function<void(const std::string& protocol)> onOpen;
    // One whole message, fragments joined. It counts as held by the owner
    // until the owner reports it delivered (WebSocketConnection::delivered).
    std::function<void(std::vector<uint8_t>&& data, bool binary)> onMessage;
    // The connection could not be made or broke; no onClosed follows.
    std::function<void(const std::string& error)> onFailed;
    // The connection closed after it was open.
    std::function<void()> onClosed;
};

class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
public:
    // Largest message that is joined from fragments; a longer one fails the
    // connection instead of growing without bound.
    static constexpr size_t kMaxMessageBytes = size_t(64) << 20;
    // Reading pauses while the owner holds more messages than this, or more
    // bytes, and goes on once both are back under half.
    static constexpr size_t kPauseMessages = 1000;
    static constexpr size_t kPauseBytes = size_t(8) << 20;

    // Starts connecting to a ws:// or wss:// URL offering `protocols` as one
    // list. wss trusts the HTTP trust bundle and checks the host name. A URL
    // that cannot be used fails through onFailed.
    static std::shared_ptr<WebSocketConnection> open(const std::string& url, const std::vector<std::string>& protocols,
                                                     WebSocketEvents events);

    void sendText(const std::string& text);
    void sendBinary(const uint8_t* data, size_t length);
    // Closing handshake with a close frame that carries no status.
    void close();
    // Drops the connection without a closing handshake; no event follows.
    void stop();
    // Any thread: the owner is done with a message of `bytes` bytes.
    void delivered(size_t bytes);

    // Library side, on the main thread only.
    struct Outgoing {
        // The message after LWS_PRE bytes of header room.
        std::vector<uint8_t> bytes;
        bool binary = false;
    };
    int onCallback(struct lws* wsi, int reason, void* in, size_t len);
    void service();

    WebSocketConnection(const std::string& url, const std::vector<std::string>& protocols, WebSocketEvents events);

private:
    void connect();
    void fail(const std::string& error);
    void finish();

    const std::string _url;
    const std::string _protocols;
    WebSocketEvents _events;

    std::mutex _mutex;
    std::vector<Outgoing> _outgoing;
    bool _closeRequested = false;
    bool _stopRequested = false;
    size_t _heldMessages = 0;
    size_t _heldBytes = 0;
    bool _readingWanted = true;

    // Main thread only.
    struct lws* _wsi = nullptr;
    bool _started = false;
    bool _open = false;
    bool _done = false;
    bool _readingPaused = false;
    std::vector<uint8_t> _incoming;
    bool _incomingBinary = false;
    bool _inMessage = false;
    std::string _acceptedProtocol;
};

} // namespace platform
} // namespace engine
