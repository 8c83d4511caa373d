#include "engine/network/WebSocket.h"

#include "engine/foundation/Log.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/WebSocketClient.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace engine {
namespace network {

namespace {
// Events delivered per connection in one pass of the main run loop: a peer
// that floods small messages leaves the frames their turns.
constexpr size_t kDeliveriesPerPass = 100;
} // namespace

// Between the engine object and the platform connection: events wait in
// order in an inbox that the main run loop empties a batch per pass, and are
// dropped once the owner has stopped the connection.
class WebSocketImpl : public std::enable_shared_from_this<WebSocketImpl> {
public:
    WebSocketImpl(WebSocket* owner, WebSocket::Delegate* delegate, const std::string& url)
        : _ownerWs(owner), _delegate(delegate), _url(url) {}

    void open(const std::vector<std::string>& protocols) {
        const std::weak_ptr<WebSocketImpl> self = shared_from_this();
        platform::WebSocketEvents events;
        events.onOpen = [self](const std::string& protocol) {
            deliver(self, [protocol](WebSocketImpl& impl) {
                impl._selectedProtocol = protocol;
                if (impl._state == WebSocket::State::CONNECTING) impl._state = WebSocket::State::OPEN;
                impl._delegate->onOpen(impl._ownerWs);
            });
        };
        events.onMessage = [self](std::vector<uint8_t>&& bytes, bool binary) {
            const size_t size = bytes.size();
            auto message = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
            deliver(
                self, [message, binary](WebSocketImpl& impl) { impl.message(message, binary); }, size);
        };
        events.onFailed = [self](const std::string& error) {
            deliver(self, [error](WebSocketImpl& impl) {
                engine::log(":( Websocket Failed With Error %s", error.c_str());
                impl._state = WebSocket::State::CLOSED;
                impl._delegate->onError(impl._ownerWs, WebSocket::ErrorCode::UNKNOWN);
                if (!impl._stopped) impl._delegate->onClose(impl._ownerWs);
            });
        };
        events.onClosed = [self]() {
            deliver(self, [](WebSocketImpl& impl) {
                impl._state = WebSocket::State::CLOSED;
                impl._delegate->onClose(impl._ownerWs);
            });
        };
        // The connections' context polls through the main run loop, so the
        // loop is made first: statics go in reverse order, and at exit the
        // context leaves the loop before the loop is destroyed.
        platform::RunLoop::main();
        _connection = platform::WebSocketConnection::open(_url, protocols, std::move(events));
    }

    // The owner is going: no event reaches it any more.
    void stop() {
        _stopped = true;
        if (_connection) _connection->stop();
    }

    void sendText(const std::string& text) { _connection->sendText(text); }
    void sendData(const uint8_t* data, size_t length) { _connection->sendBinary(data, length); }
    void closeAsync() {
        _state = WebSocket::State::CLOSING;
        _connection->close();
    }

    WebSocket::State getReadyState() const { return _state; }
    const std::string& getProtocol() const { return _selectedProtocol; }
    WebSocket::Delegate* getDelegate() const { return _delegate; }

private:
    struct Event {
        std::function<void(WebSocketImpl&)> fn;
        // A message's size, reported to the connection once it is taken.
        bool message = false;
        size_t bytes = 0;
    };

    // Inside the library's poll: queues the event; the first in an empty
    // inbox asks the main run loop for a drain.
    static void deliver(const std::weak_ptr<WebSocketImpl>& weak, std::function<void(WebSocketImpl&)> fn,
                        size_t messageBytes = SIZE_MAX) {
        std::shared_ptr<WebSocketImpl> impl = weak.lock();
        if (!impl) return;
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(impl->_inboxMutex);
            const bool message = messageBytes != SIZE_MAX;
            impl->_inbox.push_back(Event{std::move(fn), message, message ? messageBytes : 0});
            post = !impl->_drainPosted;
            impl->_drainPosted = true;
        }
        if (post) platform::RunLoop::main().performLater([weak] { drain(weak); });
    }

    // Main thread: at most kDeliveriesPerPass events, then the rest on the
    // next pass.
    static void drain(const std::weak_ptr<WebSocketImpl>& weak) {
        std::shared_ptr<WebSocketImpl> impl = weak.lock();
        if (!impl) return;
        for (size_t n = 0; n < kDeliveriesPerPass; ++n) {
            Event event;
            {
                std::lock_guard<std::mutex> lock(impl->_inboxMutex);
                if (impl->_inbox.empty() || impl->_stopped) {
                    impl->_inbox.clear();
                    impl->_drainPosted = false;
                    return;
                }
                event = std::move(impl->_inbox.front());
                impl->_inbox.pop_front();
            }
            if (event.message) impl->_connection->delivered(event.bytes);
            if (!impl->_stopped) event.fn(*impl);
        }
        platform::RunLoop::main().performLater([weak] { drain(weak); });
    }

    void message(const std::shared_ptr<std::vector<uint8_t>>& bytes, bool binary) {
        WebSocket::Data data;
        data.isBinary = binary;
        data.buffer = bytes;
        if (!binary) {
            // Text ends at its first NUL, which is counted.
            const auto nul = std::find(bytes->begin(), bytes->end(), uint8_t(0));
            if (nul == bytes->end()) {
                bytes->push_back(0);
                data.len = static_cast<int64_t>(bytes->size());
            } else {
                data.len = static_cast<int64_t>(nul - bytes->begin()) + 1;
            }
        } else {
            data.len = static_cast<int64_t>(bytes->size());
        }
        data.bytes = reinterpret_cast<char*>(bytes->data());
        _delegate->onMessage(_ownerWs, data);
    }

    std::shared_ptr<platform::WebSocketConnection> _connection;
    WebSocket* _ownerWs;
    WebSocket::Delegate* _delegate;
    std::string _url;
    std::string _selectedProtocol;
    WebSocket::State _state = WebSocket::State::CONNECTING;
    // Main thread only.
    bool _stopped = false;
    std::mutex _inboxMutex;
    std::deque<Event> _inbox;
    bool _drainPosted = false;
};

WebSocket::WebSocket() = default;

WebSocket::~WebSocket() {
    if (_impl) _impl->stop();
}

bool WebSocket::init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols,
                     const std::string& /*caFilePath*/) {
    if (url.empty()) return false;
    if (_impl) _impl->stop();
    _impl = std::make_shared<WebSocketImpl>(this, &delegate, url);
    _impl->open(protocols != nullptr ? *protocols : std::vector<std::string>());
    return true;
}

void WebSocket::send(const std::string& message) {
    if (getReadyState() != State::OPEN) {
        engine::log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    _impl->sendText(message);
}

void WebSocket::send(const unsigned char* binaryMsg, unsigned int len) {
    if (getReadyState() != State::OPEN) {
        engine::log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    _impl->sendData(binaryMsg, len);
}

void WebSocket::closeAsync() {
    const State state = getReadyState();
    if (state == State::CLOSING || state == State::CLOSED) {
        engine::log("WebSocket (%p) was closed, no need to close it again!", static_cast<void*>(this));
        return;
    }
    _impl->closeAsync();
}

void WebSocket::closeAsync(int, const std::string&) { closeAsync(); }

WebSocket::State WebSocket::getReadyState() const { return _impl ? _impl->getReadyState() : State::CLOSED; }

const std::string& WebSocket::getProtocol() const {
    static const std::string none;
    return _impl ? _impl->getProtocol() : none;
}

WebSocket::Delegate* WebSocket::getDelegate() const { return _impl ? _impl->getDelegate() : nullptr; }

} // namespace network
} // namespace engine
