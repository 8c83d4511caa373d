// The client against a scripted server on the loopback: what it does with
// the bytes right behind the upgrade answer, with pings and the server's
// close, and how a bad answer fails.

#include "engine/platform/net/WebSocketClient.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using engine::platform::WebSocketConnection;
using engine::platform::WebSocketEvents;
namespace ws = engine::platform::websocket;

namespace {

// Reads exactly `n` bytes, waiting up to a minute for each piece.
bool readExactly(int fd, uint8_t* into, size_t n) {
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts anew for each piece, so a slow sender can take longer than a minute
        // in total. End of stream and read errors both return false, with the bytes already
        // received left in the buffer.
        if (poll(&p, 1, 60000) <= 0) return false;
        const ssize_t got = read(fd, into, n);
        if (got <= 0) return false;
        into += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// One frame from the client, unmasked; "" when the client sent none or an
// unmasked one.
std::string readClientFrame(int fd, uint8_t& opcode) {
    uint8_t head[2];
    // On this return opcode keeps the caller's value, which is why the tests set it to 0 first: a
    // client that sends nothing is then recorded as "0:none" by the fault test.
    if (!readExactly(fd, head, 2) || !(head[1] & 0x80)) return "";
    opcode = head[0] & 0x0F;
    size_t length = head[1] & 0x7F;
    if (length >= 126) return ""; // control frames only here
    uint8_t mask[4];
    std::string payload(length, '\0');
    if (!readExactly(fd, mask, 4) || !readExactly(fd, reinterpret_cast<uint8_t*>(&payload[0]), length)) return "";
    // The four mask bytes repeat over the payload, so byte 5 is restored with mask[1].
    for (size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    return payload;
}

// The status code of a close frame's payload, or "none".
std::string closeCode(const std::string& payload) {
    // The code is big-endian: bytes 0x0f 0xa0 give 15 * 256 + 160 = 4000. The casts matter where
    // char is signed, since 0xa0 would otherwise widen to a negative number and spoil the result.
    return payload.size() >= 2 ? std::to_string((uint8_t(payload[0]) << 8) | uint8_t(payload[1])) : "none";
}

// Accepts one connection, reads the upgrade request, writes what `answer`
// makes of it in one write, then runs `after` on the socket.
class ScriptedServer {
public:
    // Binds and listens before the thread starts, so a client can connect as soon as the
    // constructor returns. If the setup fails, port stays 0 and no thread runs, which the tests
    // check before they use url().
    ScriptedServer(std::function<std::string(const std::string& request, const std::string& key)> answer,
                   std::function<void(int fd)> after = nullptr) {
        _listener = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one; getsockname
        // then reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(_listener, 1) != 0 ||
            getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        // Both functions are copied into the thread because the constructor's parameters are gone
        // before it ends. What those functions capture by reference must outlive this object,
        // whose destructor waits for the thread.
        _thread = std::thread([this, answer, after] {
            pollfd p{_listener, POLLIN, 0};
            // Without a time limit here, a client that never connects would leave the destructor
            // waiting in join forever.
            if (poll(&p, 1, 60000) <= 0) return;
            const int fd = accept(_listener, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char c;
            // Reading one byte at a time stops exactly behind the blank line, so a client frame
            // that follows the request stays in the socket for `after` to read.
            while (request.find("\r\n\r\n") == std::string::npos && readExactly(fd, reinterpret_cast<uint8_t*>(&c), 1))
                request += c;
            const std::string marker = "Sec-WebSocket-Key: ";
            const size_t at = request.find(marker);
            const std::string key =
                at == std::string::npos
                    ? ""
                    : request.substr(at + marker.size(), request.find("\r\n", at) - at - marker.size());
            {
                // The request is stored before the answer is sent, so a test that has seen the
                // connection open gets the whole request from request().
                std::lock_guard<std::mutex> lock(_mutex);
                _request = request;
            }
            const std::string reply = answer(request, key);
            // A short or failed write skips `after`. Without an `after`, the socket closes right
            // behind the answer, which is how the client comes to see a connection that ends
            // during the handshake.
            if (write(fd, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()) && after) after(fd);
            close(fd);
        });
    }
    ~ScriptedServer() {
        // The join comes first because the thread still uses the listener, the mutex and the
        // request. It is skipped when the setup failed and no thread was started.
        if (_thread.joinable()) _thread.join();
        close(_listener);
    }
    std::string request() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _request;
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/path?q=1"; }

    int port = 0;

private:
    int _listener = -1;
    std::thread _thread;
    std::mutex _mutex;
    std::string _request;
};

// Builds a valid upgrade answer for `key`. Each line in `extra` must bring its own line ending,
// since the last one added here is the blank line that ends the head.
std::string accepted(const std::string& key, const std::string& extra = "") {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           ws::acceptFor(key) + "\r\n" + extra + "\r\n";
}

// The length goes into a single byte, so the payload must stay under 126 bytes. FIN is set and
// there is no mask: a ping with "hi" becomes 0x89 0x02 'h' 'i'.
std::string serverFrame(uint8_t opcode, const std::string& payload) {
    return std::string{static_cast<char>(0x80 | opcode), static_cast<char>(payload.size())} + payload;
}

// Flattens the callbacks into one ordered list of strings, so a single comparison checks kinds,
// contents and order. The callbacks hold a pointer to this object, so the tests declare it before
// the connection. The list has no lock: the tests read it between runs of the main thread pump,
// which relies on the callbacks running there.
struct Seen {
    std::vector<std::string> events;
    WebSocketEvents callbacks() {
        WebSocketEvents e;
        e.onOpen = [this](const std::string& protocol) { events.push_back("open:" + protocol); };
        e.onMessage = [this](std::vector<uint8_t>&& data, bool binary) {
            events.push_back((binary ? "binary:" : "text:") + std::string(data.begin(), data.end()));
        };
        e.onFailed = [this](const std::string& error) { events.push_back("failed:" + error); };
        e.onClosed = [this] { events.push_back("closed"); };
        return e;
    }
};

TEST(WebSocketClient, FramesBehindTheAnswerArriveAndPingsAndTheServersCloseAreAnswered) {
    // Declared before the server so that they are destroyed after it: the server's destructor
    // joins the thread that writes to them.
    std::mutex mutex;
    std::vector<std::string> fromClient;
    ScriptedServer server(
        [](const std::string&, const std::string& key) {
            // The answer, a message and a ping in one segment.
            return accepted(key, "Sec-WebSocket-Protocol: b\r\n") + serverFrame(ws::kText, "first") +
                   serverFrame(ws::kPing, "hi");
        },
        [&](int fd) {
            uint8_t opcode = 0;
            std::string pong = readClientFrame(fd, opcode);
            {
                std::lock_guard<std::mutex> lock(mutex);
                fromClient.push_back(std::to_string(opcode) + ":" + pong);
            }
            // "done" is a separate literal because its 'd' is a hex digit and would be drawn into
            // the \xa0 escape. The two bytes before it are the code 4000.
            const std::string close = serverFrame(ws::kClose, std::string("\x0f\xa0", 2) + "done");
            if (write(fd, close.data(), close.size()) != static_cast<ssize_t>(close.size())) return;
            std::string echo = readClientFrame(fd, opcode);
            std::lock_guard<std::mutex> lock(mutex);
            fromClient.push_back(std::to_string(opcode) + ":" + closeCode(echo));
        });
    ASSERT_NE(server.port, 0);
    Seen seen;
    auto connection = WebSocketConnection::open(server.url(), {"a", "b"}, seen.callbacks());
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return seen.events.size() >= 3; }, 120.0));
    // The ping leaves no event of its own; its effect shows only in the pong that the server
    // reads. "open:b" is the protocol the server chose out of the two offered.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"open:b", "text:first", "closed"}));
    // The client can report the close before the server thread has read the echo, so the server's
    // record needs its own wait.
    ASSERT_TRUE(testsupport::runMainThreadUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return fromClient.size() == 2;
        },
        120.0));
    // Opcode 10 is the pong with the ping's payload, and opcode 8 is the close frame that returns
    // the server's code. No lock is needed now, as the server thread adds nothing after its second
    // entry.
    EXPECT_EQ(fromClient, (std::vector<std::string>{"10:hi", "8:4000"}));
    const std::string request = server.request();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(request.rfind("GET /path?q=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nSec-WebSocket-Protocol: a, b\r\n"), std::string::npos);
    connection->stop();
}

// A fault in the server's frames fails the connection at once with its
// reason, and the server is told why in a close frame before the socket ends.
TEST(WebSocketClient, AProtocolFaultFailsTheConnectionAndSendsItsCloseCode) {
    struct Row {
        const char* name;
        std::string frames;
        std::string error;
        int code;
    };
    // 0xc1 is a final text frame with the extra bit 0x40. 0x7e announces a 16-bit length, here
    // 0x007e = 126. 0x7f announces a 64-bit length, here 0x04000001 = 67108865, one byte over the
    // cap. That last row sends no payload at all, so the refusal has to come from the declared
    // length alone.
    const std::vector<Row> rows = {
        {"reserved bit", std::string("\xc1\x01x"), "frame with reserved bits set", ws::kCloseProtocolError},
        {"ping over 125 bytes", std::string("\x89\x7e\x00\x7e", 4) + std::string(126, 'p'),
         "control frame of 126 bytes", ws::kCloseProtocolError},
        {"message over the cap", std::string("\x82\x7f\x00\x00\x00\x00\x04\x00\x00\x01", 10),
         "message larger than 67108864 bytes", ws::kCloseTooBig},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::mutex mutex;
        std::string fromClient;
        ScriptedServer server([&](const std::string&, const std::string& key) { return accepted(key) + row.frames; },
                              [&](int fd) {
                                  uint8_t opcode = 0;
                                  const std::string payload = readClientFrame(fd, opcode);
                                  std::lock_guard<std::mutex> lock(mutex);
                                  // Written even when no usable frame came, so the wait below ends
                                  // and the comparison shows what was missing instead of running
                                  // into its time limit.
                                  fromClient = std::to_string(opcode) + ":" + closeCode(payload);
                              });
        ASSERT_NE(server.port, 0);
        Seen seen;
        auto connection = WebSocketConnection::open(server.url(), {}, seen.callbacks());
        ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return seen.events.size() >= 2; }, 120.0));
        ASSERT_TRUE(testsupport::runMainThreadUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return !fromClient.empty();
            },
            120.0));
        // Keeps the main thread going a little longer, so that a surplus event, such as a close
        // reported after the failure, would show up in the comparison.
        testsupport::runMainThreadFor(0.1);
        EXPECT_EQ(seen.events, (std::vector<std::string>{"open:", "failed:" + row.error}));
        EXPECT_EQ(fromClient, "8:" + std::to_string(row.code));
    }
}

// Each row's answer must lead to exactly one event, the failure with its reason. An "open:" before
// it or a "closed" behind it would break the comparison.
TEST(WebSocketClient, ABadAnswerFailsWithItsReasonAndNothingOpens) {
    struct Row {
        const char* name;
        std::function<std::string(const std::string& key)> answer;
        std::string error;
    };
    // The first row signs a different key, so its answer is well formed but does not belong to
    // this request. The last row stops in the middle of the status line, and the failure comes
    // from the server closing the socket.
    const std::vector<Row> rows = {
        {"wrong accept", [](const std::string&) { return accepted("not the key"); },
         "handshake answer with a wrong Sec-WebSocket-Accept"},
        {"protocol not offered",
         [](const std::string& key) { return accepted(key, "Sec-WebSocket-Protocol: other\r\n"); },
         "the server chose subprotocol \"other\", which was not offered"},
        {"not 101",
         [](const std::string&) { return std::string("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"); },
         "handshake refused: HTTP/1.1 403 Forbidden"},
        {"closed before the head ends", [](const std::string&) { return std::string("HTTP/1.1 101 Switching"); },
         "connection closed during the handshake"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server([&](const std::string&, const std::string& key) { return row.answer(key); });
        ASSERT_NE(server.port, 0);
        Seen seen;
        auto connection = WebSocketConnection::open(server.url(), {"chat"}, seen.callbacks());
        ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !seen.events.empty(); }, 120.0));
        testsupport::runMainThreadFor(0.1);
        EXPECT_EQ(seen.events, std::vector<std::string>{"failed:" + row.error});
    }
}

} // namespace
