/*
 * Speaks Socket.IO in two protocol versions, with one WebSocket shared by the endpoints of a
 * server. SocketIO::connect joins the open connection registered for the authority or builds a new
 * one, which passes through connect, handshakeResponse, openSocket and onOpen. Incoming text goes
 * from onMessage to the decoder of its version, then to the SIOClient of its endpoint and on to
 * that client's delegate. A connection keeps its creation reference until closed or dropClient
 * gives it back, and holds two references to each client. Delegates may call back in during a
 * notice, hence the holds and copied lists.
 */
#include "engine/network/SocketIO.h"

#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace engine {
namespace network {

using Version = SocketIOPacket::SocketIOVersion;

namespace {

// Part of `text` from `start` of `length` characters; a negative length means
// the rest, a start outside the text gives "".
std::string slice(const std::string& text, long long start, long long length) {
    // A start equal to the size also gives "", and a length past the end is cut: slice("abc", 1,
    // 5) is "bc".
    if (start < 0 || start >= static_cast<long long>(text.size())) return std::string();
    if (length < 0) return text.substr(static_cast<size_t>(start));
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// With -1 for a missing mark, "one after the mark" becomes 0, the whole text, and slice gives ""
// when handed the -1 itself.
long long position(size_t pos) { return pos == std::string::npos ? -1 : static_cast<long long>(pos); }

// Holds a reference for a scope: notices may drop the last other one.
class Hold {
public:
    explicit Hold(Ref* ref) : _ref(ref) { _ref->retain(); }
    ~Hold() { _ref->release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Ref* _ref;
};

} // namespace

// ---- registry

SocketIO::~SocketIO() {
    for (auto& entry : _sockets) entry.second->release();
}

SocketIO* SocketIO::getInstance() {
    static SocketIO* instance = new (std::nothrow) SocketIO();
    return instance;
}

// The pointer is borrowed: the registry keeps its reference, and the connection may go once the
// entry is removed.
SIOClientImpl* SocketIO::getSocket(const std::string& authority) const {
    auto it = _sockets.find(authority);
    return it == _sockets.end() ? nullptr : it->second;
}

void SocketIO::addSocket(const std::string& authority, SIOClientImpl* socket) {
    // Retained before the old entry is released, so registering the same connection twice cannot
    // destroy it in between.
    socket->retain();
    auto it = _sockets.find(authority);
    if (it != _sockets.end()) {
        it->second->release();
        _sockets.erase(it);
    }
    _sockets.emplace(authority, socket);
}

void SocketIO::removeSocket(const std::string& authority) {
    auto it = _sockets.find(authority);
    if (it == _sockets.end()) return;
    SIOClientImpl* socket = it->second;
    // Erased before the release, which may destroy the connection, so the map never holds a dead
    // pointer.
    _sockets.erase(it);
    socket->release();
}

namespace {

SIOClient* openConnection(const Uri& uri, const std::string& path, SocketIO::SIODelegate& delegate,
                          const std::string& caFilePath) {
    // The creation reference is not given to the caller: the connection holds it for itself until
    // it closes. Here it is released only when no client could be made.
    SIOClientImpl* socket = SIOClientImpl::create(uri, caFilePath);
    if (socket == nullptr) return nullptr;
    auto* client = new (std::nothrow) SIOClient(path, socket, delegate);
    if (client == nullptr) {
        socket->release();
        return nullptr;
    }
    // Added before connecting, because a failed handshake is reported to the clients found in the
    // map.
    socket->addClient(path, client);
    socket->connect();
    return client;
}

} // namespace

SIOClient* SocketIO::connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath) {
    SocketIO* registry = getInstance();
    if (registry == nullptr) return nullptr;
    const Uri parsed = Uri::parse(uri);
    const std::string path = parsed.getPath().empty() ? "/" : parsed.getPath();
    // onOpen does the registering, so this finds only connections whose WebSocket has opened. Two
    // connects made before that get a connection each.
    SIOClientImpl* socket = registry->getSocket(parsed.getAuthority());
    if (socket == nullptr) return openConnection(parsed, path, delegate, caFilePath);
    if (SIOClient* existing = socket->getClient(path)) {
        // The endpoint is taken: its client leaves, a new connection comes.
        existing->disconnect();
        return openConnection(parsed, path, delegate, caFilePath);
    }
    auto* client = new (std::nothrow) SIOClient(path, socket, delegate);
    if (client == nullptr) return nullptr;
    socket->addClient(path, client);
    // The new client may not send yet: it counts as connected once the server confirms the
    // endpoint.
    socket->connectToEndpoint(path);
    return client;
}

// ---- connection

SIOClientImpl::SIOClientImpl(const Uri& uri, const std::string& caFilePath) : _uri(uri), _caFilePath(caFilePath) {}

SIOClientImpl* SIOClientImpl::create(const Uri& uri, const std::string& caFilePath) {
    return new (std::nothrow) SIOClientImpl(uri, caFilePath);
}

SIOClientImpl::~SIOClientImpl() {
    // The timer's callback holds a bare `this`, so it has to be gone before the object is.
    stopHeartbeat();
    for (auto& entry : _clients) {
        // Whoever still holds the client must not reach this connection through it.
        entry.second->_socket = nullptr;
        entry.second->release();
    }
    if (_ws != nullptr) _ws->release();
}

// First step of a connection: an HTTP GET asks the server for a session id and heartbeat interval.
// handshakeResponse goes on from the reply.
void SIOClientImpl::connect() {
    std::string url = _uri.isSecure() ? "https://" : "http://";
    url += _uri.getAuthority() + "/socket.io/1/?EIO=2&transport=polling&b64=true";
    auto* request = new (std::nothrow) HttpRequest();
    if (request == nullptr) return;
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    // The reply may come after this connection is gone: it then finds nothing.
    request->setResponseCallback([alive = _liveness.token(), this](HttpClient*, HttpResponse* response) {
        if (!alive.alive()) return;
        handshakeResponse(response);
    });
    request->setTag("handshake");
    // Process-wide, and never reset: every later request must pass it too.
    if (_uri.isSecure() && !_caFilePath.empty()) HttpClient::getInstance()->setSslCaFile(_caFilePath);
    HttpClient::getInstance()->send(request);
    // send has taken references of its own, so the creation reference can go.
    request->release();
}

// Tells the two protocols apart by a closing brace, which only the JSON form has. Fields are read
// by position rather than by name, so they must come in the order shown below.
SIOClientImpl::Handshake SIOClientImpl::parseHandshake(const std::string& reply) {
    Handshake result;
    if (reply.find('}') == std::string::npos) {
        // sid:heartbeat timeout:close timeout:transports
        std::string rest = reply;
        size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            result.sid = rest.substr(0, colon);
            rest.erase(0, colon + 1);
        }
        colon = rest.find(':');
        // "abc:60:60:websocket" gives the sid "abc" and an interval of 60 seconds.
        if (colon != std::string::npos) result.heartbeatInterval = std::atoi(rest.substr(0, colon).c_str());
        return result;
    }
    // <length>:0{"sid":"...","upgrades":[...],"pingInterval":N,"pingTimeout":N}
    result.version = Version::V10x;
    std::string text = slice(reply, position(reply.find('{')), -1);
    const long long colon = position(text.find(':'));
    const long long comma = position(text.find(','));
    // In {"sid":"AbC","upgrades":[],... the colon is at 6 and the comma at 12, so 12 - 6 - 3 = 3
    // characters from 8 give AbC without its quotes.
    if (colon >= 0 && comma - colon - 3 >= 0) result.sid = slice(text, colon + 2, comma - colon - 3);
    // This step drops the sid and the next one the upgrades, which leaves "pingInterval" in front.
    text = slice(text, comma + 1, -1);
    text = slice(text, position(text.find(',')) + 1, -1);
    const long long interval = position(text.find(':'));
    // atoi stops at the comma after the number. The value is in milliseconds: 25000 becomes 25
    // seconds.
    if (interval >= 0) result.heartbeatInterval = std::atoi(slice(text, interval + 1, -1).c_str()) / 1000;
    return result;
}

void SIOClientImpl::handshakeResponse(HttpResponse* response) {
    // closed() gives back the creation reference, and a delegate may drop others, so the object is
    // held until this returns.
    Hold hold(this);
    if (_closed) return;
    // A 404 has isSucceed() true and is caught by its code; its error text is then empty, since
    // the HTTP client fills that only for failed transfers.
    if (response == nullptr || response->getResponseCode() > 399 || !response->isSucceed()) {
        const std::string error = response != nullptr ? response->getErrorBuffer() : "";
        std::vector<SIOClient*> clients;
        for (auto& entry : _clients) clients.push_back(entry.second);
        // The copied list and the extra references let a delegate drop clients from onError
        // without upsetting the loops.
        for (SIOClient* client : clients) client->retain();
        for (SIOClient* client : clients) client->_delegate->onError(client, error);
        for (SIOClient* client : clients) client->release();
        closed();
        return;
    }
    const std::vector<char>& body = *response->getResponseData();
    const Handshake handshake = parseHandshake(std::string(body.begin(), body.end()));
    _version = handshake.version;
    _sid = handshake.sid;
    _heartbeatInterval = handshake.heartbeatInterval;
    openSocket();
}

// Both versions put the session id last: as the final path segment in 0.9, as the value of the sid
// parameter in 1.0.
void SIOClientImpl::openSocket() {
    std::string url = _uri.isSecure() ? "wss://" : "ws://";
    url += _uri.getAuthority();
    url += _version == Version::V09x ? "/socket.io/1/websocket/"
                                     : "/socket.io/1/websocket/?EIO=2&transport=websocket&sid=";
    url += _sid;
    _ws = new (std::nothrow) WebSocket();
    if (_ws != nullptr && !_ws->init(*this, url)) {
        _ws->release();
        _ws = nullptr;
    }
}

void SIOClientImpl::onOpen(WebSocket*) {
    Hold hold(this);
    // Must come before the endpoint packets below, because send() discards packets while this is
    // false.
    _connected = true;
    // Registered only now, so later connects join a connection that can already carry their
    // endpoint.
    if (SocketIO* registry = SocketIO::getInstance()) registry->addSocket(_uri.getAuthority(), this);
    // Engine.IO: take the WebSocket as the transport at once.
    if (_version == Version::V10x) sendRaw("5");
    if (std::shared_ptr<Scheduler> scheduler = MainThread::scheduler()) {
        // Remembered so that stopHeartbeat takes the timer off the scheduler that holds it, even
        // if another has become current.
        _scheduler = scheduler;
        // Fires at nine tenths of the interval, ahead of the server's limit: 25 seconds gives a
        // beat every 22.5.
        scheduler->schedule([this](float dt) { heartbeat(dt); }, this, static_cast<float>(_heartbeatInterval) * 0.9f,
                            Scheduler::REPEAT_FOREVER, 0.0f, false, "heartbeat");
    }
    std::vector<std::string> paths;
    // The root endpoint needs no connect packet: the server joins it by itself.
    for (auto& entry : _clients)
        if (entry.first != "/") paths.push_back(entry.first);
    for (const std::string& path : paths) connectToEndpoint(path);
}

void SIOClientImpl::heartbeat(float) {
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("heartbeat", _version));
    if (packet) send(*packet);
}

void SIOClientImpl::addClient(const std::string& path, SIOClient* client) {
    // This is the map's reference, added to the one from creation; removeClient, dropClient and
    // closed() give back both.
    client->retain();
    // emplace would leave an existing entry in place, so the old client has to go first.
    if (_clients.count(path) != 0) removeClient(path);
    _clients.emplace(path, client);
}

SIOClient* SIOClientImpl::getClient(const std::string& path) const {
    auto it = _clients.find(path);
    return it == _clients.end() ? nullptr : it->second;
}

void SIOClientImpl::removeClient(const std::string& endpoint) {
    // `endpoint` may be the client's own _path, handed down from SIOClient::disconnect, so it must
    // not be read after the releases below.
    auto it = _clients.find(endpoint);
    if (it == _clients.end()) return;
    SIOClient* client = it->second;
    _clients.erase(it);
    client->_connected = false;
    client->_socket = nullptr;
    // No close notice will reach it: its owner hears now, and the
    // connection gives back both of its references (creation and map).
    client->_delegate->onEndpointLeft(client);
    client->release();
    client->release();
}

void SIOClientImpl::dropClient(SIOClient* client) {
    auto it = _clients.find(client->getPath());
    // The path may belong to a newer client by now; that one stays.
    if (it == _clients.end() || it->second != client) return;
    // Removing the registry entry and the final release may drop the last references while this
    // still runs.
    Hold hold(this);
    _clients.erase(it);
    client->_connected = false;
    client->_socket = nullptr;
    client->release();
    client->release();
    if (!_clients.empty() || _closed) return;
    // The last client went with its owner: nothing is left to tell.
    if (_ws != nullptr && _ws->getReadyState() == WebSocket::State::OPEN)
        sendRaw(_version == Version::V10x ? "41" : "0::");
    stopHeartbeat();
    unregister();
    _connected = false;
    // Keeps a later closed() from giving back the creation reference a second time.
    _closed = true;
    if (_ws != nullptr) {
        WebSocket* ws = _ws;
        _ws = nullptr;
        ws->release();
    }
    // The creation reference, which closed() would otherwise give back.
    release();
}

void SIOClientImpl::connectToEndpoint(const std::string& endpoint) {
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("connect", _version));
    if (!packet) return;
    packet->setEndpoint(endpoint);
    send(*packet);
}

void SIOClientImpl::disconnectFromEndpoint(const std::string& endpoint) {
    // With one client left, or for the root endpoint, the whole connection ends. The clients then
    // stay in the map until the close notice reaches closed().
    if (_clients.size() == 1 || endpoint == "/") {
        if (_connected) disconnect();
        return;
    }
    // For "/chat" this sends "41/chat," in 1.0 and "0::/chat" in 0.9, and the other endpoints stay
    // connected.
    sendRaw(_version == Version::V10x ? "41" + endpoint + "," : "0::" + endpoint);
    removeClient(endpoint);
}

void SIOClientImpl::leaveEndpoint(const std::string& endpoint, SIOClient* client, const std::string& payload) {
    // A namespace this side never had ends nothing.
    if (client == nullptr && endpoint != "/") return;
    // This may remove the client from the map and give back both references; the decoders hold one
    // more, so the event below still has a live client.
    disconnectFromEndpoint(endpoint);
    if (client != nullptr) client->fireEvent("disconnect", payload);
}

// Starts the closing only. The clients hear of it and the creation reference goes back when
// onClose arrives.
void SIOClientImpl::disconnect() {
    if (_ws != nullptr && _ws->getReadyState() == WebSocket::State::OPEN)
        sendRaw(_version == Version::V10x ? "41" : "0::");
    stopHeartbeat();
    // From here onMessage ignores what still comes in, and a second disconnectFromEndpoint does
    // not close again.
    _connected = false;
    unregister();
    if (_ws != nullptr) _ws->closeAsync();
}

void SIOClientImpl::send(const SocketIOPacket& packet) {
    // Packets are dropped without notice before the socket opens and after a disconnect; nothing
    // is kept for later.
    if (!_connected) return;
    sendRaw(packet.toString());
}

void SIOClientImpl::send(const std::string& endpoint, const std::string& text) {
    // In 1.0 a plain message travels as an event named "message"; 0.9 has a packet type of its own
    // for it.
    if (_version == Version::V10x) {
        emit(endpoint, "message", text);
        return;
    }
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("message", _version));
    if (!packet) return;
    packet->setEndpoint(endpoint);
    packet->addData(text);
    send(*packet);
}

void SIOClientImpl::emit(const std::string& endpoint, const std::string& eventName, const std::string& text) {
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("event", _version));
    if (!packet) return;
    // The root endpoint is written as an empty one in event packets.
    packet->setEndpoint(endpoint == "/" ? "" : endpoint);
    packet->setEvent(eventName);
    packet->addData(text);
    send(*packet);
}

void SIOClientImpl::sendRaw(const std::string& text) {
    // Checks the socket's own state and not _connected, so control texts and packets are dropped
    // unless the socket is open.
    if (_ws != nullptr && _ws->getReadyState() == WebSocket::State::OPEN) _ws->send(text);
}

void SIOClientImpl::onMessage(WebSocket*, const WebSocket::Data& data) {
    Hold hold(this);
    // Once closing, what the server still says reaches no one (a 0.9 server
    // answers the client's disconnect with its own).
    if (!_connected || data.bytes == nullptr || data.len <= 0) return;
    std::string text(data.bytes, static_cast<size_t>(data.len));
    // Cuts the text at its first zero byte. The decoders read text[0], so an empty result must not
    // reach them.
    text.resize(std::char_traits<char>::length(text.c_str()));
    if (text.empty()) return;
    if (_version == Version::V09x) {
        onMessage09(text);
    } else {
        onMessage10(text);
    }
}

// Splits "5::/chat:DATA" into type 5, endpoint "/chat" and payload DATA. "3:::hello" has an empty
// endpoint, which stands for the root.
void SIOClientImpl::onMessage09(const std::string& text) {
    const int control = text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0;
    std::string payload = text.substr(1);
    // type:id:endpoint:data; the message id is not used.
    for (int i = 0; i < 2; ++i) {
        const size_t colon = payload.find(':');
        if (colon != std::string::npos) payload.erase(0, colon + 1);
    }
    std::string endpoint;
    const size_t colon = payload.find(':');
    if (colon != std::string::npos) {
        endpoint = payload.substr(0, colon);
        payload.erase(0, colon + 1);
    } else {
        // Without a colon the rest serves as both: "1::/chat" confirms "/chat" and also passes
        // "/chat" as the event's data.
        endpoint = payload;
    }
    if (endpoint.empty()) endpoint = "/";
    SIOClient* client = getClient(endpoint);
    // Leaving the endpoint or a delegate's reaction may drop the connection's references before
    // the switch is done.
    if (client != nullptr) client->retain();
    switch (control) {
        case 0: leaveEndpoint(endpoint, client, payload); break;
        case 1:
            if (client != nullptr) {
                client->_connected = true;
                client->fireEvent("connect", payload);
            }
            break;
        case 3:
        case 4:
            if (client != nullptr) {
                client->_delegate->onMessage(client, payload);
                client->fireEvent(control == 3 ? "message" : "json", payload);
            }
            break;
        case 5:
            if (client != nullptr) {
                // {"name":"<name>","args":[<data>]}
                const long long i = position(payload.find(':'));
                const long long j = position(payload.find(','));
                const long long size = static_cast<long long>(payload.size());
                std::string name, args = payload;
                // For {"name":"hi","args":["x"]} i is 7, j is 12 and the size 26: the name is 2
                // characters from 9, the arguments 3 from 21, "x" with its quotes. Without a comma
                // the name stays empty and the whole payload is passed.
                if (i >= 0 && j > i) {
                    name = slice(payload, i + 2, j - i - 3);
                    args = slice(payload, j + 9, size - j - 11);
                }
                client->fireEvent(name, args);
            }
            break;
        case 7:
            if (client != nullptr) client->fireEvent("error", payload);
            break;
        default: break; // heartbeat (only sent by the client's own timer), ack, noop
    }
    if (client != nullptr) client->release();
}

// The first digit is the Engine.IO type, and only 4, a message, goes on to the Socket.IO type
// behind it. In 42/chat,["hi","x"] the 4 is followed by type 2, an event, for the endpoint
// "/chat".
void SIOClientImpl::onMessage10(const std::string& text) {
    const int control = text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0;
    std::string payload = text.substr(1);
    switch (control) {
        case 2: sendRaw("3" + payload); return; // ping: the pong echoes its payload
        case 3:
            // A pong to a probe means the WebSocket may take over as transport, which "5"
            // confirms.
            if (payload == "probe") sendRaw("5");
            return;
        case 4: break;
        default: return;
    }
    if (payload.empty()) return;
    const char type = payload[0];
    const size_t slash = payload.find('/');
    const size_t bracket = payload.find('[');
    std::string endpoint;
    // A slash counts as an endpoint only ahead of the data: 2["a/b"] belongs to the root. In
    // 2/chat,["hi"] the slash is at 1 and the bracket at 7, so 7 - 1 - 1 = 5 characters give
    // "/chat".
    if (bracket != std::string::npos && slash != std::string::npos && slash < bracket) {
        endpoint = slice(payload, static_cast<long long>(slash), static_cast<long long>(bracket - slash) - 1);
    } else if (bracket == std::string::npos && slash != std::string::npos) {
        endpoint = payload.substr(slash);
    }
    if (endpoint.empty()) endpoint = "/";
    payload.erase(0, 1);
    if (endpoint != "/") {
        // "/chat," before the data
        if (payload.size() < endpoint.size()) return;
        payload.erase(0, endpoint.size());
        if (!payload.empty()) payload.erase(0, 1);
    }
    SIOClient* client = getClient(endpoint);
    if (client != nullptr) client->retain();
    switch (type) {
        case '0':
            if (client != nullptr) {
                client->_connected = true;
                client->fireEvent("connect", payload);
            }
            break;
        case '1': leaveEndpoint(endpoint, client, payload); break;
        case '2': {
            // ["<name>",<data>...]
            const size_t q1 = payload.find('"');
            // Leaves the switch rather than the method, so the client retained above is still
            // released.
            if (q1 == std::string::npos) break;
            const size_t q2 = payload.find('"', q1 + 1);
            if (q2 == std::string::npos) break;
            // The second mark counts from the text after the first.
            const long long second = static_cast<long long>(q2 - q1 - 1);
            // In ["hi","x"] the marks are at 1 and 4, so `second` is 2 and the size 10. The name
            // is 2 characters from 2, the data 3 from 6. These sums need the first mark directly
            // after the bracket.
            const long long size = static_cast<long long>(payload.size());
            const std::string name =
                slice(payload, static_cast<long long>(q1) + 1, second - static_cast<long long>(q1) + 1);
            // An event without data, such as ["hi"], starts this slice at the end of the text and
            // gives "".
            const std::string args = slice(payload, second + 4, size - second - 5);
            if (client != nullptr) {
                client->fireEvent(name, args);
                client->_delegate->onMessage(client, args);
            }
            break;
        }
        case '4':
            if (client != nullptr) client->fireEvent("error", payload);
            break;
        default: break; // acks and binary packets are not taken
    }
    if (client != nullptr) client->release();
}

void SIOClientImpl::onClose(WebSocket*) {
    // closed() ends with a release that may be the last one.
    Hold hold(this);
    closed();
}

void SIOClientImpl::onError(WebSocket*, const WebSocket::ErrorCode&) {}

// Ends the connection once, for a failed handshake or a closed socket. Callers must hold a
// reference, since the creation reference goes back at the end.
void SIOClientImpl::closed() {
    if (_closed) return;
    _closed = true;
    // Off the registry first: a client that connects again from its
    // disconnect notice gets a new connection.
    _connected = false;
    stopHeartbeat();
    unregister();
    while (!_clients.empty()) {
        std::unordered_map<std::string, SIOClient*> clients;
        // The map is emptied before the notices, so a delegate that changes it does not disturb
        // the loop; a client added meanwhile is taken in the next round.
        clients.swap(_clients);
        for (auto& entry : clients) {
            SIOClient* client = entry.second;
            client->_connected = false;
            client->_socket = nullptr;
            client->_delegate->onClose(client);
            client->release();
            client->release();
        }
    }
    release();
}

// May be called repeatedly: after the first call the weak link is empty and nothing happens.
void SIOClientImpl::stopHeartbeat() {
    if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) scheduler->unscheduleAllForTarget(this);
    _scheduler.reset();
}

void SIOClientImpl::unregister() {
    SocketIO* registry = SocketIO::getInstance();
    // A newer connection to the same server may hold the entry by now.
    if (registry != nullptr && registry->getSocket(_uri.getAuthority()) == this)
        registry->removeSocket(_uri.getAuthority());
}

// ---- endpoint client

SIOClient::SIOClient(const std::string& path, SIOClientImpl* impl, SocketIO::SIODelegate& delegate)
    : _path(path), _socket(impl), _delegate(&delegate) {}

SIOClient::~SIOClient() = default;

void SIOClient::send(const std::string& text) {
    // Also refuses between creation and the server's confirmation of the endpoint, so owners
    // should wait for the "connect" event.
    if (!_connected || _socket == nullptr) {
        _delegate->onError(this, "Client not yet connected");
        return;
    }
    _socket->send(_path, text);
}

void SIOClient::emit(const std::string& eventName, const std::string& text) {
    if (!_connected || _socket == nullptr) {
        _delegate->onError(this, "Client not yet connected");
        return;
    }
    _socket->emit(_path, eventName, text);
}

void SIOClient::disconnect() {
    if (!_connected || _socket == nullptr) return;
    // Cleared first, so a repeated call does nothing. The call below may destroy this client, so
    // nothing may follow it.
    _connected = false;
    _socket->disconnectFromEndpoint(_path);
}

// For an owner that is going away: unlike disconnect, it leads to no notice to this client's
// delegate.
void SIOClient::drop() {
    if (_socket != nullptr) _socket->dropClient(this);
}

void SIOClient::fireEvent(const std::string& eventName, const std::string& data) {
    _delegate->fireEventToScript(this, eventName, data);
}

} // namespace network
} // namespace engine
