#pragma once
// Socket.IO client of both dialects: 0.9 and 1.x (Engine.IO revision 2). One
// connection (SIOClientImpl) per server, shared by the endpoint clients
// (SIOClient) of its namespaces; the handshake goes over the HTTP client's
// queued path, the rest over one WebSocket. Main thread only.

#include "engine/foundation/Liveness.h"
#include "engine/foundation/Ref.h"
#include "engine/network/SocketIOPacket.h"
#include "engine/network/Uri.h"
#include "engine/network/WebSocket.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class Scheduler;

namespace network {

class HttpClient;
class HttpResponse;
class SIOClient;
class SIOClientImpl;

class SocketIO {
public:
    class SIODelegate {
    public:
        virtual ~SIODelegate() = default;
        // Never called: the connect packet arrives through fireEventToScript.
        virtual void onConnect(SIOClient* client) = 0;
        virtual void onMessage(SIOClient* client, const std::string& data) = 0;
        virtual void onClose(SIOClient* client) = 0;
        virtual void onError(SIOClient* client, const std::string& data) = 0;
        virtual void fireEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) = 0;
        // The client was cut from its connection (its endpoint left while the
        // connection goes on); no close notice follows for it.
        virtual void onEndpointLeft(SIOClient* /*client*/) {}
    };

    virtual ~SocketIO();

    static SocketIO* getInstance();

    // The client of the URI's endpoint ("/" for none). A client already open
    // on that endpoint is disconnected and a new connection made.
    static SIOClient* connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath = "");

    // Open connections by authority ("host:port"); the registry holds one
    // reference to each.
    SIOClientImpl* getSocket(const std::string& authority) const;
    void addSocket(const std::string& authority, SIOClientImpl* socket);
    void removeSocket(const std::string& authority);

private:
    SocketIO() = default;
    std::unordered_map<std::string, SIOClientImpl*> _sockets;
};

// One server connection: handshake, WebSocket, heartbeat and frame parsing.
class SIOClientImpl : public Ref, public WebSocket::Delegate {
public:
    static SIOClientImpl* create(const Uri& uri, const std::string& caFilePath);
    ~SIOClientImpl() override;

    // Sends the handshake.
    void connect();

    void addClient(const std::string& path, SIOClient* client);
    SIOClient* getClient(const std::string& path) const;
    size_t clientCount() const { return _clients.size(); }

    void connectToEndpoint(const std::string& endpoint);
    void disconnectFromEndpoint(const std::string& endpoint);
    void disconnect();
    // Takes the client off at once without any notice; a connection left
    // without clients shuts down with it (its owner is going away).
    void dropClient(SIOClient* client);

    void send(const SocketIOPacket& packet);
    void send(const std::string& endpoint, const std::string& text);
    void emit(const std::string& endpoint, const std::string& eventName, const std::string& text);
    void heartbeat(float dt);

    void onOpen(WebSocket* ws) override;
    void onMessage(WebSocket* ws, const WebSocket::Data& data) override;
    void onClose(WebSocket* ws) override;
    void onError(WebSocket* ws, const WebSocket::ErrorCode& error) override;

    bool isConnected() const { return _connected; }
    SocketIOPacket::SocketIOVersion getVersion() const { return _version; }
    const std::string& getSid() const { return _sid; }
    int getHeartbeatInterval() const { return _heartbeatInterval; }
    const Uri& getUri() const { return _uri; }
    WebSocket* getWebSocket() const { return _ws; }

    // The handshake reply's session id and heartbeat interval (seconds), and
    // the dialect it speaks. Never reads outside the text.
    struct Handshake {
        SocketIOPacket::SocketIOVersion version = SocketIOPacket::SocketIOVersion::V09x;
        std::string sid;
        int heartbeatInterval = 0;
    };
    static Handshake parseHandshake(const std::string& reply);

private:
    SIOClientImpl(const Uri& uri, const std::string& caFilePath);

    void handshakeResponse(HttpResponse* response);
    void openSocket();
    void onMessage09(const std::string& text);
    void onMessage10(const std::string& text);
    // The server's disconnect packet for an endpoint.
    void leaveEndpoint(const std::string& endpoint, SIOClient* client, const std::string& payload);
    // Removes the endpoint's client from the map, cut from this connection.
    void removeClient(const std::string& endpoint);
    // The steps of a closed WebSocket, also run after a failed handshake.
    void closed();
    void stopHeartbeat();
    void unregister();
    void sendRaw(const std::string& text);

    int _heartbeatInterval = 0;
    std::string _sid;
    Uri _uri;
    std::string _caFilePath;
    bool _connected = false;
    SocketIOPacket::SocketIOVersion _version = SocketIOPacket::SocketIOVersion::V09x;
    WebSocket* _ws = nullptr;
    std::unordered_map<std::string, SIOClient*> _clients;
    // Where the heartbeat timer runs.
    std::weak_ptr<Scheduler> _scheduler;
    // Ends when this connection goes: a handshake reply after that finds
    // nothing.
    Liveness _liveness;
    // The close steps have run (a connection shut down with its last
    // client, or closed).
    bool _closed = false;
};

// One endpoint (namespace) of a connection.
class SIOClient : public Ref {
public:
    SIOClient(const std::string& path, SIOClientImpl* impl, SocketIO::SIODelegate& delegate);
    ~SIOClient() override;

    void send(const std::string& text);
    void emit(const std::string& eventName, const std::string& text);
    void disconnect();

    const std::string& getTag() const { return _tag; }
    void setTag(const char* tag) { _tag = tag != nullptr ? tag : ""; }
    SocketIO::SIODelegate* getDelegate() const { return _delegate; }
    const std::string& getPath() const { return _path; }
    bool isConnected() const { return _connected; }
    // Its connection, or null once cut from it.
    SIOClientImpl* getSocket() const { return _socket; }

    void fireEvent(const std::string& eventName, const std::string& data);

    // Leaves the connection at once, with no notice (for an owner that is
    // going away); a connection left without clients shuts down.
    void drop();

private:
    friend class SIOClientImpl;
    std::string _path;
    std::string _tag;
    bool _connected = false;
    SIOClientImpl* _socket;
    SocketIO::SIODelegate* _delegate;
};

} // namespace network
} // namespace engine
