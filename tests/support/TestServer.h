#pragma once
// A helper server process for network tests: started from a script, ready
// once it prints "READY <port> [<port>...]" on standard output, killed by its
// pid when the launcher goes. Servers listen on 127.0.0.1 on ports the system
// picks, so tests need no fixed port and no set-up step.

#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class TestServer {
public:
    // Runs `program` with `args`; waits up to `readySeconds` for the line.
    TestServer(const std::vector<std::string>& command, double readySeconds = 60.0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool ready() const { return !_ports.empty(); }
    // The ports of the ready line, in order.
    const std::vector<int>& ports() const { return _ports; }
    // What the server wrote before its ready line, or why it did not start.
    const std::string& failure() const { return _failure; }

private:
    pid_t _pid = -1;
    int _stdin = -1;
    std::vector<int> _ports;
    std::string _failure;
};

// The Python HTTP/HTTPS server of tests/support (http_test_server.py) with its
// certificates in a scratch folder: "ca.pem", "ca.der", "server.der",
// "other.der" and the rest.
class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool ready() const { return _server.ready(); }
    const std::string& failure() const { return _server.failure(); }
    // "http://127.0.0.1:PORT" + path, and the same over TLS.
    std::string url(const std::string& path) const;
    std::string secureUrl(const std::string& path) const;
    // A path below the certificate folder.
    std::string certificate(const std::string& name) const { return _certs + name; }
    // Where the file served at "/file/" + name lives.
    std::string servedFile(const std::string& name) const { return _certs + "files/" + name; }

    // Process-wide one, started on first use (certificates take a moment).
    static HttpTestServer& shared();

private:
    std::string _certs;
    TestServer _server;
};

// The WebSocket peer of tests/support (ws_test_server.js) on Node, with the
// HTTP test server's certificates for its TLS port.
class WsTestServer {
public:
    WsTestServer();
    bool ready() const { return _server.ready(); }
    const std::string& failure() const { return _server.failure(); }
    // "ws://127.0.0.1:PORT" + path; "wss://localhost:PORT" + path.
    std::string url(const std::string& path) const;
    std::string secureUrl(const std::string& path) const;
    // What the server saw at each close: JSON [[path, code, reason], ...].
    std::string closes() const;
    // Each /flood/... by path: JSON {"<path>": {"sent", "total", "idleMs"}}.
    std::string floods() const;

    static WsTestServer& shared();

private:
    TestServer _server;
};

// The Socket.IO peers of tests/support (sio_test_server.js): real socket.io
// 0.9 and 1.x servers and a scripted one that speaks both dialects by hand.
class SioTestServer {
public:
    SioTestServer();
    bool ready() const { return _server.ready(); }
    const std::string& failure() const { return _server.failure(); }
    // "http://127.0.0.1:PORT" of the scripted server, of socket.io 0.9 and
    // of socket.io 1.x, and "https://localhost:PORT" of 1.x over TLS.
    std::string scripted() const { return base(0); }
    std::string v09() const { return base(1); }
    std::string v1() const { return base(2); }
    std::string v1Secure() const;
    // The scripted server's next handshake takes this mode.
    void nextMode(const std::string& mode) const;
    // What every server saw, as a JSON list of lists.
    std::string log() const;
    // The frames the scripted server got in session `sid`, in order.
    std::vector<std::string> got(const std::string& sid) const;

    static SioTestServer& shared();

private:
    std::string base(size_t index) const;
    TestServer _server;
};

// A plain GET with the curl command, for reading the server's log and
// opening its gates from tests; the body, or "" on failure.
std::string httpGet(const std::string& url);

} // namespace testsupport
