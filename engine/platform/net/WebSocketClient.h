#pragma once
// WebSocket connections: libwebsockets makes the connection (name lookup,
// TLS) and polls its socket as a raw stream; the upgrade handshake and the
// frames over it are ours (WebSocketFrames.h). One context serves every
// connection, polled by the main run loop (its idle wait is the library's
// poll), so sockets are read and written on the main thread and only that
// thread calls the library. Connect, send, close and stop made on that thread
// act at once; from another, they reach it through a locked queue. Events are
// called on the main thread, inside the loop's poll: the owner queues them.

#include "engine/platform/net/TlsStream.h"
#include "engine/platform/net/WebSocketFrames.h"

#include <cstddef>
#include <cstdint>
#include <deque>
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

class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection>, private websocket::FrameSink {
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
    int onCallback(struct lws* wsi, int reason, void* in, size_t len);
    void service();

    WebSocketConnection(const std::string& url, const std::vector<std::string>& protocols, WebSocketEvents events);

private:
    // A frame after the library's header room, masked when it was queued.
    using Frame = std::vector<uint8_t>;
    Frame frame(uint8_t opcode, const uint8_t* data, size_t length) const;
    void queue(uint8_t opcode, const uint8_t* data, size_t length);

    void connect();
    // Bytes from the socket, through TLS when there is one.
    bool fromSocket(const uint8_t* data, size_t length);
    bool write(struct lws* wsi, Frame& frame);
    bool flushTls(struct lws* wsi);
    void received(const uint8_t* data, size_t length);
    bool readAnswer(const uint8_t* data, size_t length);
    int writable(struct lws* wsi);
    // Ends the connection after `last` (a close frame) is written.
    void dropAfter(Frame last);
    void fail(const std::string& error);
    void closed();
    void finish();

    bool onMessage(std::vector<uint8_t>&& data, bool binary) override;
    void onPing(const uint8_t* payload, size_t length) override;
    void onClose(int code, const std::string& reason) override;

    const std::string _url;
    const std::string _protocols;
    WebSocketEvents _events;

    std::mutex _mutex;
    std::deque<Frame> _outgoing;
    bool _closeRequested = false;
    bool _stopRequested = false;
    size_t _heldMessages = 0;
    size_t _heldBytes = 0;
    bool _readingWanted = true;

    // Main thread only.
    struct lws* _wsi = nullptr;
    // From a connection's start to the library's last callback for it.
    bool _alive = false;
    bool _started = false;
    bool _open = false;
    bool _done = false;
    bool _readingPaused = false;
    bool _pauseWanted = false;
    std::unique_ptr<TlsStream> _tls;
    std::vector<uint8_t> _plain;
    websocket::Handshake _handshake;
    bool _requestSent = false;
    std::string _answer;
    websocket::FrameReader _reader{kMaxMessageBytes};
    // Bytes read but not parsed while reading is paused.
    std::vector<uint8_t> _backlog;
    // Pongs, written before queued messages.
    std::deque<Frame> _control;
    bool _closeSent = false;
    bool _dropping = false;
    Frame _last;
};

} // namespace platform
} // namespace engine
