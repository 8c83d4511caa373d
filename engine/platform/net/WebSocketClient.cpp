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

const struct lws_protocols kProtocols[] = {
    // Large reads: a 64 KiB message arrives in one or two pieces.
    {"game-host-ws", serviceCallback, 0, 65536, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The one context, made on first use on the main run loop's thread, whose
// idle wait becomes the library's poll: sockets are read and written on that
// thread, and a round trip needs no hand-off between threads. Connections stay
// listed here from their start to their last library callback.
class Service : public RunLoop::Poller {
public:
    static Service& get() {
        static Service service;
        return service;
    }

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
        lws_cancel_service(_context);
    }

    // Owner thread.
    void drain() {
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
    std::shared_ptr<WebSocketConnection> find(void* key) {
        auto it = _live.find(static_cast<WebSocketConnection*>(key));
        return it == _live.end() ? nullptr : it->second;
    }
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
        if (vhost != nullptr) _vhosts[bundle] = vhost;
        return vhost;
    }

private:
    Service() : _owner(std::this_thread::get_id()) {
        lws_set_log_level(LLL_ERR, nullptr);
        struct lws_context_creation_info info = baseInfo();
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
        RunLoop::main().setPoller(nullptr);
        g_shuttingDown = true;
        lws_context_destroy(_context);
    }

    static struct lws_context_creation_info baseInfo() {
        struct lws_context_creation_info info;
        std::memset(&info, 0, sizeof info);
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = kProtocols;
        info.gid = -1;
        info.uid = -1;
        return info;
    }

    const std::thread::id _owner;
    struct lws_context* _context = nullptr;
    lws_sorted_usec_list_t _deadline{};
    std::mutex _mutex;
    std::vector<std::shared_ptr<WebSocketConnection>> _pending;
    std::map<WebSocketConnection*, std::shared_ptr<WebSocketConnection>> _live;
    std::map<std::string, struct lws_vhost*> _vhosts;
};

int serviceCallback(struct lws* wsi, enum lws_callback_reasons reason, void*, void* in, size_t len) {
    if (g_shuttingDown) return 0;
    // Other reasons come while the context is made too.
    if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED) {
        Service::get().drain();
        return 0;
    }
    void* key = wsi != nullptr ? lws_get_opaque_user_data(wsi) : nullptr;
    if (key == nullptr) return 0;
    std::shared_ptr<WebSocketConnection> connection = Service::get().find(key);
    if (!connection) return 0;
    return connection->onCallback(wsi, static_cast<int>(reason), in, len);
}

// The library's own close-frame kind, which its header leaves unnamed.
constexpr auto kWriteClose = static_cast<enum lws_write_protocol>(4);

// A message with the library's header room in front, so it is written from
// where it was queued: one copy on the way out.
WebSocketConnection::Outgoing framed(const uint8_t* data, size_t length, bool binary) {
    WebSocketConnection::Outgoing out;
    out.binary = binary;
    out.bytes.reserve(LWS_PRE + length);
    out.bytes.resize(LWS_PRE);
    out.bytes.insert(out.bytes.end(), data, data + length);
    return out;
}

std::string joined(const std::vector<std::string>& protocols) {
    std::string list;
    for (const std::string& p : protocols) list += (list.empty() ? "" : ", ") + p;
    return list;
}

} // namespace

WebSocketConnection::WebSocketConnection(const std::string& url, const std::vector<std::string>& protocols,
                                         WebSocketEvents events)
    : _url(url), _protocols(joined(protocols)), _events(std::move(events)) {}

std::shared_ptr<WebSocketConnection>
WebSocketConnection::open(const std::string& url, const std::vector<std::string>& protocols, WebSocketEvents events) {
    auto connection = std::make_shared<WebSocketConnection>(url, protocols, std::move(events));
    Service::get().post(connection);
    return connection;
}

void WebSocketConnection::sendText(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _outgoing.push_back(framed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false));
    }
    Service::get().post(shared_from_this());
}

void WebSocketConnection::sendBinary(const uint8_t* data, size_t length) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _outgoing.push_back(framed(data, length, true));
    }
    Service::get().post(shared_from_this());
}

void WebSocketConnection::close() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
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

void WebSocketConnection::delivered(size_t bytes) {
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _heldMessages -= std::min<size_t>(_heldMessages, 1);
        _heldBytes -= std::min(_heldBytes, bytes);
        if (!_readingWanted && _heldMessages <= kPauseMessages / 2 && _heldBytes <= kPauseBytes / 2) {
            _readingWanted = true;
            resume = true;
        }
    }
    if (resume) Service::get().post(shared_from_this());
}

void WebSocketConnection::service() {
    bool stopNow, closeNow, sendNow, readNow;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        stopNow = _stopRequested;
        closeNow = _closeRequested;
        sendNow = !_outgoing.empty();
        readNow = _readingWanted;
    }
    if (_done) {
        Service::get().forget(this);
        return;
    }
    if (stopNow) {
        _events = WebSocketEvents();
        if (_wsi != nullptr) {
            lws_set_timeout(_wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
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
    if (_wsi != nullptr && _open && readNow && _readingPaused) {
        _readingPaused = false;
        // Outside the connection's own callback: applied now, not deferred.
        lws_rx_flow_control(_wsi, LWS_RXFLOW_REASON_APPLIES_ENABLE | LWS_RXFLOW_REASON_USER_BOOL |
                                      LWS_RXFLOW_REASON_FLAG_PROCESS_NOW);
    }
    if (_wsi != nullptr && _open && (closeNow || sendNow)) lws_callback_on_writable(_wsi);
}

void WebSocketConnection::connect() {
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
    const std::string fullPath = std::string("/") + path;
    struct lws_vhost* vhost = Service::get().vhostFor(httpTrustBundle());
    if (vhost == nullptr) {
        fail("cannot load the trust bundle " + httpTrustBundle());
        return;
    }
    struct lws_client_connect_info info;
    std::memset(&info, 0, sizeof info);
    info.context = Service::get().context();
    info.vhost = vhost;
    info.address = address;
    info.port = port;
    info.ssl_connection = secure ? LCCSCF_USE_SSL : 0;
    info.path = fullPath.c_str();
    info.host = address;
    info.origin = address;
    info.protocol = _protocols.empty() ? nullptr : _protocols.c_str();
    info.local_protocol_name = kProtocols[0].name;
    info.ietf_version_or_minus_one = -1;
    info.opaque_user_data = this;
    info.pwsi = &_wsi;
    if (lws_client_connect_via_info(&info) == nullptr && !_done) fail("cannot connect to " + _url);
}

int WebSocketConnection::onCallback(struct lws* wsi, int reason, void* in, size_t len) {
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            fail(in != nullptr
                     ? std::string(static_cast<const char*>(in), strnlen(static_cast<const char*>(in), len ? len : 256))
                     : std::string("connection failed"));
            return 0;
        case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH: {
            // The response headers are gone by the time the connection is open.
            char protocol[256] = {0};
            if (lws_hdr_total_length(wsi, WSI_TOKEN_PROTOCOL) > 0)
                lws_hdr_copy(wsi, protocol, sizeof protocol, WSI_TOKEN_PROTOCOL);
            _acceptedProtocol = protocol;
            return 0;
        }
        case LWS_CALLBACK_CLIENT_ESTABLISHED: {
            _wsi = wsi;
            _open = true;
            if (_events.onOpen) _events.onOpen(_acceptedProtocol);
            lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            if (!_inMessage) {
                _incoming.clear();
                _incomingBinary = lws_frame_is_binary(wsi) != 0;
                _inMessage = true;
            }
            if (_incoming.size() + len > kMaxMessageBytes) {
                fail("message larger than " + std::to_string(kMaxMessageBytes) + " bytes");
                return -1;
            }
            const uint8_t* bytes = static_cast<const uint8_t*>(in);
            _incoming.insert(_incoming.end(), bytes, bytes + len);
            if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
                _inMessage = false;
                std::vector<uint8_t> message;
                message.swap(_incoming);
                bool pause = false;
                {
                    std::lock_guard<std::mutex> lock(_mutex);
                    ++_heldMessages;
                    _heldBytes += message.size();
                    if (_heldMessages > kPauseMessages || _heldBytes > kPauseBytes) _readingWanted = false;
                    pause = !_readingWanted;
                }
                if (_events.onMessage) _events.onMessage(std::move(message), _incomingBinary);
                // The owner is behind: nothing more is read until it catches up.
                if (pause && !_readingPaused) {
                    _readingPaused = true;
                    lws_rx_flow_control(wsi, 0);
                }
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            Outgoing next;
            bool have = false, more = false, closing = false;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_stopRequested) return -1;
                if (!_outgoing.empty()) {
                    next = std::move(_outgoing.front());
                    _outgoing.erase(_outgoing.begin());
                    have = true;
                }
                more = !_outgoing.empty();
                closing = _closeRequested;
            }
            if (have) {
                if (lws_write(wsi, next.bytes.data() + LWS_PRE, next.bytes.size() - LWS_PRE,
                              next.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) < 0)
                    return -1;
                if (more || closing) lws_callback_on_writable(wsi);
                return 0;
            }
            // A close frame without status (the peer sees 1005), then the
            // connection ends.
            if (closing) {
                uint8_t frame[LWS_PRE + 1];
                lws_write(wsi, frame + LWS_PRE, 0, kWriteClose);
                return -1;
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_CLOSED:
            if (!_done) {
                _done = true;
                if (_events.onClosed) _events.onClosed();
            }
            finish();
            return 0;
        case LWS_CALLBACK_WSI_DESTROY:
            if (!_done) {
                if (_open) {
                    _done = true;
                    if (_events.onClosed) _events.onClosed();
                } else {
                    fail("connection closed");
                }
            }
            finish();
            return 0;
        default: return 0;
    }
}

void WebSocketConnection::fail(const std::string& error) {
    if (_done) return;
    _done = true;
    if (_events.onFailed) _events.onFailed(error);
    finish();
}

void WebSocketConnection::finish() {
    _done = true;
    _wsi = nullptr;
    _events = WebSocketEvents();
    Service::get().forget(this);
}

} // namespace platform
} // namespace engine
