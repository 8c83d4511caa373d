/*
 * Runs WebSocket client connections over raw libwebsockets streams, doing the handshake, the
 * frames and the TLS itself. Public calls set a flag or queue a frame under the connection's
 * mutex, then post the connection to the one Service, on whose owner thread service() and the
 * library's callbacks run. Received bytes go through fromSocket() to readAnswer() until the
 * upgrade is accepted, then through received() to the frame reader, which calls back onMessage(),
 * onPing() and onClose(). Frames leave in writable(), and each buffer starts with LWS_PRE spare
 * bytes that lws_write needs in front of the data.
 */
#include "engine/platform/net/WebSocketClient.h"

#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/HttpTransfer.h"

#include <libwebsockets.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace engine {
namespace platform {

namespace {

int serviceCallback(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len);

// Set while the context goes at the process's end: its last callbacks reach
// no connection.
std::atomic<bool> g_shuttingDown{false};

constexpr unsigned kReadBufferBytes = 128 * 1024;

// The library finds the end of the table by its null entry.
const struct lws_protocols kProtocols[] = {
    // The raw stream the WebSocket protocol runs over.
    {"game-host-ws", serviceCallback, 0, kReadBufferBytes, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The one context, made on first use on the main run loop's thread, whose
// idle wait becomes the library's poll: sockets are read and written on that
// thread, and a round trip needs no hand-off between threads. Connections stay
// listed here from their start to their last library callback.
class Service : public RunLoop::Poller {
public:
    // The thread that makes the first call becomes the owner, so that call has to come from the
    // main run loop's thread.
    static Service& get() {
        static Service service;
        return service;
    }

    // On the owner thread service() runs before this returns, even inside one of the connection's
    // own events; from other threads it waits for drain(). Callers must not hold the connection's
    // mutex, which service() locks.
    void post(const std::shared_ptr<WebSocketConnection>& connection) {
        if (std::this_thread::get_id() == _owner) {
            _live[connection.get()] = connection;
            connection->service();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _pending.push_back(connection);
        }
        // One of the few library calls allowed from a foreign thread; it ends the poll and brings
        // the callback that drains.
        lws_cancel_service(_context);
    }

    // Owner thread.
    void drain() {
        // Taken out under the lock and serviced without it, so other threads can go on posting
        // while events run.
        std::vector<std::shared_ptr<WebSocketConnection>> pending;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            pending.swap(_pending);
        }
        for (auto& connection : pending) {
            _live[connection.get()] = connection;
            connection->service();
        }
    }
    // The key is compared, not followed, so a callback for a connection already forgotten finds
    // null. The returned reference keeps the connection alive if the callback itself ends up in
    // forget().
    std::shared_ptr<WebSocketConnection> find(void* key) {
        auto it = _live.find(static_cast<WebSocketConnection*>(key));
        return it == _live.end() ? nullptr : it->second;
    }
    // May drop the last reference, so the caller's own call chain has to hold one.
    void forget(WebSocketConnection* connection) { _live.erase(connection); }
    struct lws_context* context() const {
        return _context;
    }

    void poll(std::chrono::nanoseconds timeout) override {
        if (timeout.count() <= 0) {
            // A negative wait: service what is ready, do not sleep.
            lws_service(_context, -1);
            return;
        }
        // The library sleeps until its next scheduled event, in whole
        // milliseconds rounded down: one more keeps a short wait from spinning.
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count() + 999;
        lws_sul_schedule(
            _context, 0, &_deadline, [](lws_sorted_usec_list_t*) {}, us);
        lws_service(_context, 0);
        // A socket event may have ended the sleep first; a deadline left behind would cut a later
        // wait short.
        lws_sul_cancel(&_deadline);
    }
    void wake() override { lws_cancel_service(_context); }

    // The vhost whose client TLS trusts `bundle`, made on first use.
    struct lws_vhost* vhostFor(const std::string& bundle) {
        auto it = _vhosts.find(bundle);
        if (it != _vhosts.end()) return it->second;
        struct lws_context_creation_info info = baseInfo();
        info.vhost_name = "client";
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.client_ssl_ca_filepath = bundle.c_str();
        struct lws_vhost* vhost = lws_create_vhost(_context, &info);
        // The context owns the vhost. A failed one is not stored, so the bundle is tried again
        // next time.
        if (vhost != nullptr) _vhosts[bundle] = vhost;
        return vhost;
    }

private:
    Service() : _owner(std::this_thread::get_id()) {
        lws_set_log_level(LLL_ERR, nullptr);
        struct lws_context_creation_info info = baseInfo();
        // With explicit vhosts the context makes none of its own; they all come from vhostFor().
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
        // Reads go through this buffer: at the default 4 KiB a 64 KiB message
        // takes sixteen polls.
        info.pt_serv_buf_size = kReadBufferBytes;
        _context = lws_create_context(&info);
        // A vhost from the start, so the wake-up reaches our callback.
        vhostFor(httpTrustBundle());
        RunLoop::main().setPoller(this);
    }
    ~Service() {
        // The loop lets go of the poller before the context dies, and the flag goes up before the
        // destroy call, whose callbacks would otherwise reach for this half-destroyed object.
        RunLoop::main().setPoller(nullptr);
        g_shuttingDown = true;
        lws_context_destroy(_context);
    }

    static struct lws_context_creation_info baseInfo() {
        struct lws_context_creation_info info;
        std::memset(&info, 0, sizeof info);
        info.port = CONTEXT_PORT_NO_LISTEN;
        // Zero is a real user and group, so those two fields below need -1 to leave the process's
        // own in place.
        info.protocols = kProtocols;
        info.gid = -1;
        info.uid = -1;
        return info;
    }

    const std::thread::id _owner;
    struct lws_context* _context = nullptr;
    // The library links this entry into its timer list while it is scheduled, so it lives in the
    // object rather than on a stack.
    lws_sorted_usec_list_t _deadline{};
    // Guards `_pending` alone; `_live` and `_vhosts` are touched on the owner thread without a
    // lock.
    std::mutex _mutex;
    std::vector<std::shared_ptr<WebSocketConnection>> _pending;
    std::map<WebSocketConnection*, std::shared_ptr<WebSocketConnection>> _live;
    std::map<std::string, struct lws_vhost*> _vhosts;
};

// A nonzero answer makes the library close the connection.
int serviceCallback(struct lws* wsi, enum lws_callback_reasons reason, void*, void* in, size_t len) {
    if (g_shuttingDown) return 0;
    // Other reasons come while the context is made too.
    if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED) {
        // One wake can arrive once per vhost; the later calls find the list empty.
        Service::get().drain();
        return 0;
    }
    void* key = wsi != nullptr ? lws_get_opaque_user_data(wsi) : nullptr;
    // Leaves before Service::get(), which must not be entered again while the constructor is still
    // making the context.
    if (key == nullptr) return 0;
    std::shared_ptr<WebSocketConnection> connection = Service::get().find(key);
    if (!connection) return 0;
    return connection->onCallback(wsi, static_cast<int>(reason), in, len);
}

// {"a", "b"} gives "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& protocols) {
    std::string list;
    for (const std::string& p : protocols) list += (list.empty() ? "" : ", ") + p;
    return list;
}

// The code a server's close is answered with: one that may not be sent back
// is answered as a protocol error.
int echoCode(int code) {
    if (code == websocket::kCloseNoStatus) return code;
    const bool reserved = code == 1004 || code == 1005 || code == 1006 || code == 1015;
    // 1000 and 4001 go back unchanged, while 999, 1006 and 5000 become the protocol error code.
    return code >= 1000 && code < 5000 && !reserved ? code : websocket::kCloseProtocolError;
}

// Seconds a closing connection waits for its peer before it is dropped.
constexpr int kCloseWaitSeconds = 5;
// Seconds from connected to the end of the handshake.
constexpr int kHandshakeSeconds = 30;

} // namespace

WebSocketConnection::WebSocketConnection(const std::string& url, const std::vector<std::string>& protocols,
                                         WebSocketEvents events)
    : _url(url), _protocols(joined(protocols)), _events(std::move(events)) {}

// Called on the owner thread, this already tries to connect, so onFailed can run before the caller
// has the returned pointer (a malformed URL does that).
std::shared_ptr<WebSocketConnection>
WebSocketConnection::open(const std::string& url, const std::vector<std::string>& protocols, WebSocketEvents events) {
    auto connection = std::make_shared<WebSocketConnection>(url, protocols, std::move(events));
    Service::get().post(connection);
    return connection;
}

WebSocketConnection::Frame WebSocketConnection::frame(uint8_t opcode, const uint8_t* data, size_t length) const {
    Frame out;
    // 14 is the longest client frame header: 2 bytes, 8 of extended length and 4 of mask.
    out.reserve(LWS_PRE + 14 + length);
    out.resize(LWS_PRE);
    websocket::appendFrame(out, opcode, data, length);
    return out;
}

void WebSocketConnection::sendText(const std::string& text) {
    queue(websocket::kText, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void WebSocketConnection::sendBinary(const uint8_t* data, size_t length) { queue(websocket::kBinary, data, length); }

void WebSocketConnection::queue(uint8_t opcode, const uint8_t* data, size_t length) {
    // Built before the lock is taken, so a long payload does not hold up the owner thread.
    Frame out = frame(opcode, data, length);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _outgoing.push_back(std::move(out));
    }
    Service::get().post(shared_from_this());
}

void WebSocketConnection::close() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Messages queued earlier still go first: writable() sends the close frame once the queue
        // is empty.
        _closeRequested = true;
    }
    Service::get().post(shared_from_this());
}

void WebSocketConnection::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopRequested = true;
    }
    Service::get().post(shared_from_this());
}

// The owner reports each message it has dealt with, which takes it off the counts that onMessage()
// raised.
void WebSocketConnection::delivered(size_t bytes) {
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Both subtractions are capped at what is held, as an unsigned count would wrap below
        // zero.
        _heldMessages -= std::min<size_t>(_heldMessages, 1);
        _heldBytes -= std::min(_heldBytes, bytes);
        // Reading resumes at half the limits rather than just under them, so it does not flip with
        // each message: were the message limit 8, it would stop at 9 held and resume at 4.
        if (!_readingWanted && _heldMessages <= kPauseMessages / 2 && _heldBytes <= kPauseBytes / 2) {
            _readingWanted = true;
            resume = true;
        }
    }
    if (resume) Service::get().post(shared_from_this());
}

// Brings the connection in line with what was asked of it. The wishes are copied under the lock
// and acted on without it, since events run from here can call back into methods that lock.
void WebSocketConnection::service() {
    bool stopNow, closeNow, sendNow, readNow;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        stopNow = _stopRequested;
        closeNow = _closeRequested;
        sendNow = !_outgoing.empty();
        readNow = _readingWanted;
    }
    // The post that led here listed the connection again, so it has to be taken off once more.
    if (_done && !_alive) {
        Service::get().forget(this);
        return;
    }
    if (stopNow) {
        _events = WebSocketEvents();
        if (_alive) {
            // Asynchronous because this may be running inside a callback of the same socket; the
            // destroy callback does the rest.
            if (_wsi != nullptr) lws_set_timeout(_wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        } else {
            finish();
        }
        return;
    }
    if (!_started) {
        _started = true;
        connect();
        return;
    }
    // Frames queued before the connection opens just wait: readAnswer() asks for a writable turn
    // when it does.
    if (_wsi == nullptr || !_open || _dropping) return;
    if (readNow && _readingPaused) {
        // Cleared before the backlog is replayed, because received() may pause again and store a
        // new unread tail in `_backlog`.
        _readingPaused = false;
        _pauseWanted = false;
        std::vector<uint8_t> backlog;
        backlog.swap(_backlog);
        if (!backlog.empty()) received(backlog.data(), backlog.size());
        // Outside the connection's own callback: applied now, not deferred.
        if (!_readingPaused && !_dropping)
            lws_rx_flow_control(_wsi, LWS_RXFLOW_REASON_APPLIES_ENABLE | LWS_RXFLOW_REASON_USER_BOOL |
                                          LWS_RXFLOW_REASON_FLAG_PROCESS_NOW);
    }
    // Nothing is written here; the frames go out in the writable callback.
    if (closeNow || sendNow) lws_callback_on_writable(_wsi);
}

void WebSocketConnection::connect() {
    // lws_parse_uri cuts up the text in place and returns pointers into it, so it gets a copy that
    // lives until the connect call is over.
    std::vector<char> parsed(_url.begin(), _url.end());
    parsed.push_back('\0');
    const char* scheme = nullptr;
    const char* address = nullptr;
    const char* path = nullptr;
    int port = 0;
    if (lws_parse_uri(parsed.data(), &scheme, &address, &port, &path) != 0 || *address == '\0') {
        fail("invalid URL " + _url);
        return;
    }
    const bool secure = std::strcmp(scheme, "wss") == 0;
    if (!secure && std::strcmp(scheme, "ws") != 0) {
        fail(std::string("unsupported scheme ") + scheme);
        return;
    }
    struct lws_vhost* vhost = Service::get().vhostFor(httpTrustBundle());
    if (vhost == nullptr) {
        fail("cannot load the trust bundle " + httpTrustBundle());
        return;
    }
    if (secure) {
        // TLS is ours too: the library's raw client streams cannot start it.
        _tls.reset(new TlsStream());
        if (!_tls->start(address, httpTrustBundle())) {
            fail(_tls->error());
            return;
        }
    }
    std::string host = std::strchr(address, ':') != nullptr ? "[" + std::string(address) + "]" : address;
    // The default port is left out: wss on 443 gives "example.com", while ws to ::1 on 8080 gives
    // "[::1]:8080".
    if (port != (secure ? 443 : 80)) host += ":" + std::to_string(port);
    _handshake =
        websocket::makeHandshake(std::string("/") + path, host, (secure ? "https://" : "http://") + host, _protocols);

    struct lws_client_connect_info info;
    std::memset(&info, 0, sizeof info);
    info.context = Service::get().context();
    info.vhost = vhost;
    info.address = address;
    info.port = port;
    info.host = address;
    // A raw stream: the WebSocket protocol over it is ours.
    info.method = "RAW";
    info.local_protocol_name = kProtocols[0].name;
    // Comes back in each callback as the key for Service::find().
    info.opaque_user_data = this;
    info.pwsi = &_wsi;
    // Set before the connect call, which can already run callbacks, the destroy one included.
    _alive = true;
    if (lws_client_connect_via_info(&info) == nullptr) {
        // A callback may have reported the failure already; fail() then does nothing and finish()
        // can be repeated.
        _alive = false;
        _wsi = nullptr;
        fail("cannot connect to " + _url);
        finish();
    }
}

int WebSocketConnection::onCallback(struct lws* wsi, int reason, void* in, size_t len) {
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            // The text is bounded by `len`, or by 256 bytes when no length is given.
            fail(in != nullptr
                     ? std::string(static_cast<const char*>(in), strnlen(static_cast<const char*>(in), len ? len : 256))
                     : std::string("connection failed"));
            return 0;
        case LWS_CALLBACK_RAW_CONNECTED:
            _wsi = wsi;
            // One limit spans the TLS handshake and the upgrade; readAnswer() lifts it.
            lws_set_timeout(wsi, PENDING_TIMEOUT_AWAITING_SERVER_RESPONSE, kHandshakeSeconds);
            lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_RAW_RX:
            if (_done || _dropping) return 0;
            return fromSocket(static_cast<const uint8_t*>(in), len) ? 0 : -1;
        case LWS_CALLBACK_RAW_WRITEABLE: return writable(wsi);
        case LWS_CALLBACK_RAW_CLOSE:
            if (_open) {
                closed();
            } else {
                fail("connection closed during the handshake");
            }
            return 0;
        // The socket is gone after this. An end that was reported before is not reported twice,
        // and `_alive` has to be false before finish() for it to forget the connection.
        case LWS_CALLBACK_WSI_DESTROY:
            if (_open) {
                closed();
            } else {
                fail("connection closed");
            }
            _wsi = nullptr;
            _alive = false;
            finish();
            return 0;
        default: return 0;
    }
}

bool WebSocketConnection::fromSocket(const uint8_t* data, size_t length) {
    if (_tls) {
        _plain.clear();
        const bool wasEstablished = _tls->established();
        if (!_tls->receive(data, length, _plain)) {
            fail(_tls->error());
            return false;
        }
        // Handshake records to answer, or the upgrade request to send.
        if (!wasEstablished) lws_callback_on_writable(_wsi);
        // A read may hold just handshake records or part of one, with nothing decrypted yet.
        if (_plain.empty()) return true;
        data = _plain.data();
        length = _plain.size();
    }
    if (!_open) return readAnswer(data, length);
    if (_readingPaused) {
        // Read before the pause took hold: kept for when reading goes on.
        _backlog.insert(_backlog.end(), data, data + length);
        return true;
    }
    received(data, length);
    return true;
}

// The answer's head may come in pieces, so it is gathered in `_answer` and read again from the
// start with each one.
bool WebSocketConnection::readAnswer(const uint8_t* data, size_t length) {
    _answer.append(reinterpret_cast<const char*>(data), length);
    const websocket::HandshakeAnswer answer = websocket::readHandshakeAnswer(_answer, _handshake.key, _protocols);
    if (answer.state == websocket::HandshakeAnswer::State::Incomplete) return true;
    if (answer.state == websocket::HandshakeAnswer::State::Refused) {
        fail(answer.error);
        return false;
    }
    // Set before onOpen, so that a message sent from that event gets past the check in service().
    _open = true;
    lws_set_timeout(_wsi, NO_PENDING_TIMEOUT, 0);
    if (_events.onOpen) _events.onOpen(answer.protocol);
    // Frames that came in the same read as the answer's head.
    const std::string rest = _answer.substr(answer.headLength);
    _answer.clear();
    _answer.shrink_to_fit();
    if (!rest.empty()) received(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    lws_callback_on_writable(_wsi);
    return true;
}

// Feeds the frame reader, which calls onMessage(), onPing() and onClose() from inside feed() and
// answers how many bytes it used.
void WebSocketConnection::received(const uint8_t* data, size_t length) {
    const size_t used = _reader.feed(data, length, *this);
    if (_reader.failed()) {
        fail(_reader.failReason());
        Frame close(LWS_PRE);
        websocket::appendCloseFrame(close, _reader.failCode());
        dropAfter(std::move(close));
        return;
    }
    // onClose() has already arranged the end; what follows a close frame is dropped.
    if (_reader.closed()) return;
    // Of 100 bytes with 60 used, the last 40 wait here until service() resumes reading.
    if (used < length) _backlog.assign(data + used, data + length);
    // The owner is behind: nothing more is read until it catches up.
    if (_pauseWanted && !_readingPaused) {
        _readingPaused = true;
        lws_rx_flow_control(_wsi, 0);
    }
}

bool WebSocketConnection::onMessage(std::vector<uint8_t>&& data, bool binary) {
    bool pause = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_heldMessages;
        _heldBytes += data.size();
        // Passing either limit is enough, so many small messages stop the reading as well as a few
        // large ones.
        if (_heldMessages > kPauseMessages || _heldBytes > kPauseBytes) _readingWanted = false;
        pause = !_readingWanted;
    }
    // Called without the lock, since the handler may send or close, which lock the same mutex.
    if (_events.onMessage) _events.onMessage(std::move(data), binary);
    _pauseWanted = pause;
    return !pause;
}

void WebSocketConnection::onPing(const uint8_t* payload, size_t length) {
    // The pong repeats the ping's payload and goes ahead of queued messages. `_control` stays on
    // the owner thread and needs no lock.
    _control.push_back(frame(websocket::kPong, payload, length));
    lws_callback_on_writable(_wsi);
}

void WebSocketConnection::onClose(int code, const std::string&) {
    // Our close went first: the peer has answered it, and the connection ends.
    if (_closeSent) {
        // A frame of nothing but the spare bytes counts as empty: write() skips it and the socket
        // just closes.
        dropAfter(Frame(LWS_PRE));
        return;
    }
    Frame echo(LWS_PRE);
    websocket::appendCloseFrame(echo, echoCode(code));
    dropAfter(std::move(echo));
}

// Ends the connection after one last frame: writable() sends it and answers -1. Waiting pongs are
// discarded, and the timeout covers a socket that does not become writable.
void WebSocketConnection::dropAfter(Frame last) {
    _last = std::move(last);
    _dropping = true;
    _control.clear();
    if (_wsi == nullptr) return;
    lws_set_timeout(_wsi, PENDING_TIMEOUT_CLOSE_ACK, kCloseWaitSeconds);
    lws_callback_on_writable(_wsi);
}

// Moves waiting TLS records to the socket; having none is success. takeOutput() appends, which
// leaves the spare bytes in front untouched.
bool WebSocketConnection::flushTls(struct lws* wsi) {
    Frame out(LWS_PRE);
    if (!_tls->takeOutput(out)) return true;
    return lws_write(wsi, out.data() + LWS_PRE, out.size() - LWS_PRE, LWS_WRITE_RAW) >= 0;
}

bool WebSocketConnection::write(struct lws* wsi, Frame& frame) {
    if (frame.size() == LWS_PRE) return true;
    // Only a negative answer is a failure: the library keeps what the socket did not take and
    // sends it later.
    if (!_tls) return lws_write(wsi, frame.data() + LWS_PRE, frame.size() - LWS_PRE, LWS_WRITE_RAW) >= 0;
    if (!_tls->send(frame.data() + LWS_PRE, frame.size() - LWS_PRE)) {
        fail(_tls->error());
        return false;
    }
    return flushTls(wsi);
}

int WebSocketConnection::writable(struct lws* wsi) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopRequested) return -1;
    }
    // Handshake records go first, and nothing else may go until TLS is up; fromSocket() asks for
    // another turn as the answers come in.
    if (_tls && (!flushTls(wsi) || !_tls->established())) return _done ? -1 : 0;
    // The upgrade request goes once, and frames hold back until `_open`.
    if (!_requestSent) {
        _requestSent = true;
        Frame request(LWS_PRE + _handshake.request.size());
        std::memcpy(request.data() + LWS_PRE, _handshake.request.data(), _handshake.request.size());
        return write(wsi, request) ? 0 : -1;
    }
    if (!_open) return 0;
    if (_dropping) {
        // The result does not matter, as the connection ends either way.
        write(wsi, _last);
        return -1;
    }
    while (!_control.empty()) {
        if (!write(wsi, _control.front())) return -1;
        _control.pop_front();
    }
    // No message may follow our close frame, so whatever is still queued stays unsent.
    if (_closeSent) return 0;
    bool closing = false;
    for (;;) {
        Frame next;
        bool have = false, more = false;
        {
            // Locked for each message rather than across the writes, so senders are not held up by
            // the socket.
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_outgoing.empty()) {
                next = std::move(_outgoing.front());
                _outgoing.pop_front();
                have = true;
            }
            more = !_outgoing.empty();
            closing = _closeRequested;
        }
        if (!have) break;
        if (!write(wsi, next)) return -1;
        // With two messages queued and a close wanted, the second leaves `more` false and
        // `closing` true: another turn is requested, which finds the queue empty and sends the
        // close frame.
        if (!more && !closing) return 0;
        // Queued messages go on while the socket takes them whole, without a
        // poll turn each; the rest (or the close) on the next writable turn.
        if (!more || lws_send_pipe_choked(wsi)) {
            lws_callback_on_writable(wsi);
            return 0;
        }
    }
    if (closing) {
        // A close frame without status (the peer sees 1005); the connection
        // ends once the peer answers it, or after a wait.
        Frame close(LWS_PRE);
        websocket::appendCloseFrame(close, websocket::kCloseNoStatus);
        if (!write(wsi, close)) return -1;
        _closeSent = true;
        lws_set_timeout(wsi, PENDING_TIMEOUT_CLOSE_ACK, kCloseWaitSeconds);
    }
    return 0;
}

// `_done` lets one ending through, so the owner hears either onFailed or onClosed and not both.
// Clearing the handlers releases what they captured.
void WebSocketConnection::fail(const std::string& error) {
    if (_done) return;
    _done = true;
    if (_events.onFailed) _events.onFailed(error);
    _events = WebSocketEvents();
}

void WebSocketConnection::closed() {
    if (_done) return;
    _done = true;
    if (_events.onClosed) _events.onClosed();
    _events = WebSocketEvents();
}

// Ends without an event. While the socket lives the connection stays listed, because its remaining
// callbacks look it up there.
void WebSocketConnection::finish() {
    _done = true;
    _events = WebSocketEvents();
    if (!_alive) Service::get().forget(this);
}

} // namespace platform
} // namespace engine
