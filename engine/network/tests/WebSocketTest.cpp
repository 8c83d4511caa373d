// The native WebSocket against the ws peer: messages as the delegate sees
// them, ready states, what the server saw at close, failures, TLS trust and
// a connection dropped by its owner.

#include "NetworkTestSupport.h"

#include "engine/network/WebSocket.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/HttpTransfer.h"
#include "engine/platform/net/WebSocketClient.h"
#include "tests/support/OutputCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using engine::network::WebSocket;

namespace {

// Each callback appends one entry to events in arrival order, errors as "error" plus the numeric
// code. Tests compare the whole list, so a repeated, missing or misplaced callback fails them.
struct Recorder : WebSocket::Delegate {
    std::vector<std::string> events;
    std::vector<std::string> texts;
    // These are the raw data.len values. A text's length counts its closing NUL, so "abc" records
    // 4, the same as four binary bytes.
    std::vector<int64_t> lengths;
    std::vector<std::vector<uint8_t>> binaries;
    std::vector<WebSocket::State> statesAtEvent;

    void onOpen(WebSocket* ws) override {
        events.push_back("open");
        statesAtEvent.push_back(ws->getReadyState());
    }
    void onMessage(WebSocket*, const WebSocket::Data& data) override {
        events.push_back(data.isBinary ? "binary" : "text");
        lengths.push_back(data.len);
        if (data.isBinary) {
            binaries.emplace_back(data.bytes, data.bytes + data.len);
        } else {
            // For text, len includes the terminator, so the last byte must be NUL and the text
            // proper is len - 1 bytes. An empty text has len 1, which keeps the index at 0.
            EXPECT_EQ(data.bytes[data.len - 1], '\0');
            texts.emplace_back(data.bytes, static_cast<size_t>(data.len - 1));
        }
    }
    void onClose(WebSocket* ws) override {
        events.push_back("close");
        statesAtEvent.push_back(ws->getReadyState());
    }
    void onError(WebSocket*, const WebSocket::ErrorCode& code) override {
        events.push_back("error" + std::to_string(static_cast<int>(code)));
    }
};

using Events = std::vector<std::string>;

class WebSocketTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, with ws
        // still null.
        ASSERT_TRUE(wsServer().ready()) << wsServer().failure();
        ws = new WebSocket();
    }
    void TearDown() override {
        // ws is null when SetUp stopped early or when the test released the socket itself.
        if (ws) ws->release();
        // The trust bundle is set through a free function and outlives the test, so the default is
        // put back for whichever test runs next.
        engine::platform::setHttpTrustBundle(engine::platform::kDefaultHttpTrustBundle);
        NetworkTest::TearDown();
    }
    // Matches the event anywhere in the list, so one that has already arrived satisfies it at
    // once. To wait for a second event of the same name, count the entries instead.
    bool saw(const std::string& event, double seconds = 20.0) {
        return testsupport::runMainThreadUntil(
            [&] {
                for (const auto& e : recorder.events)
                    if (e == event) return true;
                return false;
            },
            seconds);
    }

    WebSocket* ws = nullptr;
    // Lives in the fixture, so it is destroyed only after TearDown has released ws, which was
    // given a reference to it.
    Recorder recorder;
};

TEST_F(WebSocketTest, TextAndBinaryMessagesAsTheDelegateSeesThem) {
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/echo")));
    // init returns before the handshake is done. The open event needs the main thread to run, so
    // the state read here is still CONNECTING.
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CONNECTING);
    ASSERT_TRUE(saw("open"));
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::OPEN);
    ws->send("abc");
    const unsigned char bytes[] = {0, 1, 2, 255};
    ws->send(bytes, 4);
    // The explicit length 3 puts the NUL inside the string. What comes back is cut there, leaving
    // "x" with a length of 2.
    ws->send(std::string("x\0y", 3));
    ws->send(std::string());
    // Five events are the open plus one echo for each of the four sends.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return recorder.events.size() == 5; }));
    EXPECT_EQ(recorder.events, (Events{"open", "text", "binary", "text", "text"}));
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"abc", "x", ""}));
    // "abc" and its NUL make 4, the binary is 4 bare bytes, "x" and its NUL make 2, and the empty
    // text is its NUL alone, 1.
    EXPECT_EQ(recorder.lengths, (std::vector<int64_t>{4, 4, 2, 1}));
    EXPECT_EQ(recorder.binaries, (std::vector<std::vector<uint8_t>>{{0, 1, 2, 255}}));
    EXPECT_EQ(ws->getBufferedAmount(), 0u);
    EXPECT_EQ(ws->getExtensions(), "");
}

TEST_F(WebSocketTest, FragmentsAreJoinedAndTextEndsAtItsFirstNul) {
    WebSocket* other = new WebSocket();
    Recorder second;
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/fragments")));
    ASSERT_TRUE(other->init(second, wsServer().url("/nul")));
    // The two sockets run side by side, each with its own recorder. The first expects open, text
    // and binary, the second open and text.
    ASSERT_TRUE(
        testsupport::runMainThreadUntil([&] { return recorder.events.size() == 3 && second.events.size() == 2; }));
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"hello world"});
    EXPECT_EQ(recorder.binaries, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
    EXPECT_EQ(second.texts, std::vector<std::string>{"ab"});
    EXPECT_EQ(second.lengths, std::vector<int64_t>{3});
    other->release();
}

TEST_F(WebSocketTest, CloseSendsNoStatusAndASecondCloseOnlyLogs) {
    testsupport::OutputCapture early;
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/echo/close")));
    // Still CONNECTING, so the message is refused with a log line and not queued for later: the
    // event list below holds no echo of it.
    ws->send("too early");
    const std::string earlyOut = early.out();
    EXPECT_NE(earlyOut.find("Couldn't send message since websocket wasn't opened!\n"), std::string::npos);
    ASSERT_TRUE(saw("open"));
    ws->closeAsync(4001, "reason the server never sees");
    // closeAsync moves the state to CLOSING at once. CLOSED comes later, together with the close
    // event.
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSING);
    ASSERT_TRUE(saw("close"));
    EXPECT_EQ(recorder.events, (Events{"open", "close"}));
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSED);
    {
        testsupport::OutputCapture capture;
        ws->closeAsync();
        ws->send("late");
        char expected[128];
        std::snprintf(expected, sizeof expected, "WebSocket (%p) was closed, no need to close it again!\n",
                      static_cast<void*>(ws));
        // The whole output is compared, not searched, so the second close and the late send must
        // log exactly one line each.
        EXPECT_EQ(capture.out(), std::string(expected) + "Couldn't send message since websocket wasn't opened!\n");
    }
    // Gives a wrongly repeated close event time to show up before the list is compared again.
    testsupport::runMainThreadFor(0.2);
    EXPECT_EQ(recorder.events, (Events{"open", "close"}));
    // The server notes the close when its socket ends, which may be after the close event here.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] {
        // 1005 is the protocol's code for a close frame without a status, so neither the 4001 nor
        // the reason passed to closeAsync reached the server.
        return wsServer().closes().find(R"(["/echo/close",1005,""])") != std::string::npos;
    })) << wsServer().closes();
}

TEST_F(WebSocketTest, ServerCloseDeliversCloseAlone) {
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/bye")));
    ASSERT_TRUE(saw("close"));
    EXPECT_EQ(recorder.events, (Events{"open", "close"}));
}

TEST_F(WebSocketTest, FailuresDeliverErrorThenClose) {
    const std::string closedPort = "ws://127.0.0.1:1/";
    // A refused handshake, a port expected to be closed, a wrong scheme and a URL without a host
    // all take the same path: init returns true, and the failure arrives later through the
    // delegate.
    for (const std::string& url :
         {wsServer().url("/refuse"), closedPort, std::string("http://127.0.0.1/"), std::string("ws://")}) {
        SCOPED_TRACE(url);
        WebSocket* socket = new WebSocket();
        Recorder events;
        testsupport::OutputCapture capture;
        ASSERT_TRUE(socket->init(events, url));
        ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return events.events.size() == 2; }));
        EXPECT_EQ(events.events, (Events{"error2", "close"}));
        EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
        EXPECT_NE(capture.out().find(":( Websocket Failed With Error "), std::string::npos);
        socket->release();
    }
    // Only the empty URL is turned down by init itself, through its return value and not an event.
    EXPECT_FALSE(ws->init(recorder, ""));
}

TEST_F(WebSocketTest, SubprotocolsAreOfferedAsOneListAndTheAcceptedOneIsKept) {
    const std::vector<std::string> protocols{"chat", "superchat"};
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/hello"), &protocols));
    // The accepted protocol is known only after the handshake, so it reads as empty until then.
    EXPECT_EQ(ws->getProtocol(), "");
    ASSERT_TRUE(saw("text"));
    EXPECT_EQ(recorder.texts[0], R"({"path":"/hello","protocols":"chat, superchat"})");
    EXPECT_EQ(ws->getProtocol(), "chat");
}

TEST_F(WebSocketTest, SecureConnectionsTrustOnlyTheTrustBundle) {
    {
        testsupport::OutputCapture capture;
        // The default bundle does not vouch for the test server's certificate, so the connection
        // fails before any open event.
        ASSERT_TRUE(ws->init(recorder, wsServer().secureUrl("/echo")));
        ASSERT_TRUE(saw("close"));
        EXPECT_EQ(recorder.events, (Events{"error2", "close"}));
    }
    // The new bundle applies to the next connection, even one made by a WebSocket object that has
    // already failed once.
    engine::platform::setHttpTrustBundle(server().certificate("ca.pem"));
    Recorder trusted;
    ASSERT_TRUE(ws->init(trusted, wsServer().secureUrl("/echo")));
    // Waits for any event instead of "open", so a failed handshake shows up in the comparison
    // below at once and not as a time-out.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !trusted.events.empty(); }));
    ASSERT_EQ(trusted.events, Events{"open"});
    ws->send("over tls");
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return trusted.texts.size() == 1; }));
    EXPECT_EQ(trusted.texts[0], "over tls");

    // The certificate names localhost and 127.0.0.1 only.
    Recorder wrongName;
    std::string url = wsServer().secureUrl("/echo");
    // 9 is the length of "localhost". The bundle is the one that just worked, so the host is the
    // only thing that differs from the successful connection.
    url.replace(url.find("localhost"), 9, "127.0.0.2");
    testsupport::OutputCapture capture;
    ASSERT_TRUE(ws->init(wrongName, url));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return wrongName.events.size() == 2; }));
    EXPECT_EQ(wrongName.events, (Events{"error2", "close"}));
}

TEST_F(WebSocketTest, AMessageOverTheCapFailsTheConnection) {
    testsupport::OutputCapture capture;
    const size_t cap = engine::platform::WebSocketConnection::kMaxMessageBytes;
    // One byte over the cap is the smallest message that must be rejected. The handshake itself
    // succeeds, so open comes before the error.
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/big/" + std::to_string(cap + 1))));
    // 64 MiB through the loopback: minutes under ThreadSanitizer on a loaded machine.
    ASSERT_TRUE(saw("close", 300.0));
    EXPECT_EQ(recorder.events, (Events{"open", "error2", "close"}));
}

TEST_F(WebSocketTest, ADestroyedWebSocketGetsNoMoreEvents) {
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/echo/destroyed")));
    ASSERT_TRUE(saw("open"));
    ws->send("never answered");
    ws->release();
    // Keeps TearDown from releasing the socket a second time.
    ws = nullptr;
    // The echo of the last message would arrive in this time if the delegate were still connected.
    testsupport::runMainThreadFor(0.3);
    EXPECT_EQ(recorder.events, Events{"open"});
    // 1006 is the protocol's code for a connection that ended without a close frame: releasing the
    // object drops the connection without a closing handshake.
    ASSERT_TRUE(testsupport::runMainThreadUntil(
        [&] { return wsServer().closes().find(R"(["/echo/destroyed",1006,""])") != std::string::npos; }));
}

TEST_F(WebSocketTest, ASecondInitReplacesTheConnection) {
    ASSERT_TRUE(ws->init(recorder, wsServer().url("/echo")));
    Recorder second;
    ASSERT_TRUE(ws->init(second, wsServer().url("/hello")));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return second.texts.size() == 1; }));
    // Extra time for anything late from the first connection, whose recorder must stay empty,
    // without even a close event.
    testsupport::runMainThreadFor(0.2);
    EXPECT_EQ(recorder.events, Events{});
    EXPECT_EQ(second.events, (Events{"open", "text"}));
}

// Counts texts "<i>...." and checks that i runs 0, 1, 2, ...
struct FloodReader : WebSocket::Delegate {
    size_t received = 0;
    size_t outOfOrder = 0;
    void onOpen(WebSocket*) override {}
    void onMessage(WebSocket*, const WebSocket::Data& data) override {
        // received doubles as the number expected next. A single lost message therefore counts
        // against all that follow it: if 3 is missing, 4 arrives while 3 is expected, and so on.
        if (std::strtoul(data.bytes, nullptr, 10) != received) ++outOfOrder;
        ++received;
    }
    void onClose(WebSocket*) override {}
    void onError(WebSocket*, const WebSocket::ErrorCode&) override {}
};

// A number field of the peer's flood record for `path` (-1 when absent).
long floodField(const std::string& floods, const std::string& path, const std::string& field) {
    // The closing quote belongs to the search, so a path that is only the beginning of a longer
    // one does not match.
    const size_t at = floods.find("\"" + path + "\"");
    if (at == std::string::npos) return -1;
    const size_t value = floods.find("\"" + field + "\":", at);
    // value points at the field's opening quote. Two quotes and a colon add 3 to the name, so for
    // "sent" the number is read from 7 characters on.
    return value == std::string::npos ? -1 : std::strtol(floods.c_str() + value + field.size() + 3, nullptr, 10);
}

// A peer floods 1 KiB texts. While the main thread takes nothing, nothing is
// read and the peer's sends stall long before the end; then every pass of
// the run loop delivers a bounded batch, and every message arrives in order.
TEST_F(WebSocketTest, AFloodIsReadWithPausesAndDeliveredInBatches) {
    // 50000 texts of 1 KiB are about 51 MB, meant to be far more than the buffers between the two
    // ends take in, so the peer has to stall before the end.
    const long total = 50000;
    const std::string path = "/flood/" + std::to_string(total) + "/1024?paused";
    FloodReader reader;
    ASSERT_TRUE(ws->init(reader, wsServer().url(path)));
    // The handshake needs the main thread: the flood starts once it is done.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return floodField(wsServer().floods(), path, "sent") >= 0; }));
    long sent = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string floods = wsServer().floods();
        sent = floodField(floods, path, "sent");
        // Stops when the peer has sent everything, which fails the check below, or has been idle
        // for two seconds after sending something, which counts as stalled. The loop only polls
        // and sleeps, so nothing is delivered meanwhile.
        if (sent == total || (sent > 0 && floodField(floods, path, "idleMs") >= 2000)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, total);

    size_t most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (reader.received < static_cast<size_t>(total) && std::chrono::steady_clock::now() < end) {
        const size_t before = reader.received;
        engine::platform::RunLoop::main().runPostedFor(std::chrono::milliseconds(5));
        // The growth of received over one pass is that pass's batch. The largest is kept, so a
        // single oversized batch is enough to fail.
        most = std::max(most, reader.received - before);
    }
    EXPECT_EQ(reader.received, static_cast<size_t>(total));
    EXPECT_EQ(reader.outOfOrder, 0u);
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 100u);
}

} // namespace
