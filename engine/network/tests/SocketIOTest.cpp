// The native Socket.IO client: handshake replies, and sessions against the
// scripted peer of both dialects for exact frames, malformed input, endpoint
// sharing, leaving and references.

#include "NetworkTestSupport.h"

#include "engine/network/SocketIO.h"

#include <string>
#include <vector>

using engine::network::SIOClient;
using engine::network::SIOClientImpl;
using engine::network::SocketIO;
using Version = engine::network::SocketIOPacket::SocketIOVersion;
using Events = std::vector<std::string>;

namespace {

struct Recorder : SocketIO::SIODelegate {
    Events events;

    void onConnect(SIOClient*) override { events.push_back("onConnect"); }
    void onMessage(SIOClient*, const std::string& data) override { events.push_back("onMessage " + data); }
    void onClose(SIOClient*) override { events.push_back("close"); }
    void onError(SIOClient*, const std::string& data) override { events.push_back("error " + data); }
    void fireEventToScript(SIOClient*, const std::string& name, const std::string& data) override {
        events.push_back("fire " + name + " " + data);
    }
    void onEndpointLeft(SIOClient*) override { events.push_back("left"); }

    bool saw(const std::string& event) const {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    }
};

TEST(SocketIOHandshake, RepliesAreReadWithinTheText) {
    const std::string reply10 =
        R"(97:0{"sid":"abc","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000})";
    const std::string longText(100000, 'x');
    struct Case {
        std::string reply;
        Version version;
        std::string sid;
        int interval;
    } cases[] = {
        {"4d8Jx9:25:60:websocket,xhr-polling", Version::V09x, "4d8Jx9", 25},
        {"sid:2:60:websocket", Version::V09x, "sid", 2},
        {"onlysid:", Version::V09x, "onlysid", 0},
        {"nocolon", Version::V09x, "", 0},
        {"", Version::V09x, "", 0},
        {longText, Version::V09x, "", 0},
        {reply10, Version::V10x, "abc", 25},
        {R"(0{"sid":"abc","upgrades":["websocket"],"pingInterval":999,"pingTimeout":1})", Version::V10x, "abc", 0},
        {"9:0{sid}", Version::V10x, "", 0},
        {"}", Version::V10x, "", 0},
        {R"({"s":,})", Version::V10x, "", 0},
        {R"({"sid":"x","u":[],"p":"12000"})", Version::V10x, "x", 0},
        {R"({"sid":"x","u":[],"p":12000})", Version::V10x, "x", 12},
        {R"({"sid":"x"})", Version::V10x, "", 0},
        {"{" + longText + "}", Version::V10x, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 80));
        const SIOClientImpl::Handshake h = SIOClientImpl::parseHandshake(c.reply);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.sid, c.sid);
        EXPECT_EQ(h.heartbeatInterval, c.interval);
    }
}

class SocketIOTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        ASSERT_TRUE(sio().ready()) << sio().failure();
    }
    void TearDown() override {
        // The recorders are gone: what is still connected leaves silently.
        for (SIOClient* client : held) {
            client->drop();
            client->release();
        }
        NetworkTest::TearDown();
    }
    testsupport::SioTestServer& sio() { return testsupport::SioTestServer::shared(); }

    // A client on the scripted server's next session of `mode`, kept by the
    // test.
    SIOClient* open(const std::string& mode, Recorder& recorder, const std::string& path = "") {
        sio().nextMode(mode);
        return keep(SocketIO::connect(sio().scripted() + path, recorder));
    }
    SIOClient* keep(SIOClient* client) {
        EXPECT_NE(client, nullptr);
        if (client != nullptr) {
            client->retain();
            held.push_back(client);
        }
        return client;
    }
    bool see(const Recorder& recorder, const std::string& event, double seconds = 20.0) {
        return testsupport::runMainThreadUntil([&] { return recorder.saw(event); }, seconds);
    }
    // The frames the scripted server got from the client's session.
    std::vector<std::string> got(SIOClient* client) { return sio().got(client->getSocket()->getSid()); }

    std::vector<SIOClient*> held;
};

TEST_F(SocketIOTest, OneDotXSessionFramesAndHeartbeat) {
    Recorder r;
    SIOClient* client = open("v10", r);
    ASSERT_TRUE(see(r, "fire connect "));
    SIOClientImpl* socket = client->getSocket();
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->getVersion(), Version::V10x);
    EXPECT_EQ(socket->getHeartbeatInterval(), 2);
    EXPECT_EQ(SocketIO::getInstance()->getSocket(socket->getUri().getAuthority()), socket);
    client->emit("ev", "x");
    client->emit("quote", "say \"hi\"");
    client->send("text");
    ASSERT_TRUE(see(r, "fire message \"text\""));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return got(client).size() >= 5; }, 10.0));
    EXPECT_EQ(r.events, (Events{"fire connect ", "fire ev \"x\"", "onMessage \"x\"", R"(fire quote "say \"hi\"")",
                                R"(onMessage "say \"hi\"")", "fire message \"text\"", "onMessage \"text\""}));
    const auto frames = got(client);
    EXPECT_EQ(
        std::vector<std::string>(frames.begin(), frames.begin() + 4),
        (std::vector<std::string>{"5", R"(42["ev","x"])", R"(42["quote","say \"hi\""])", R"(42["message","text"])"}));
    EXPECT_EQ(frames[4], "2");
    EXPECT_NE(sio().log().find(R"(/socket.io/1/websocket/?EIO=2&transport=websocket&sid=v10-)"), std::string::npos);
}

TEST_F(SocketIOTest, ZeroDotNineSessionFramesAndHeartbeat) {
    Recorder r;
    SIOClient* client = open("v09", r);
    ASSERT_TRUE(see(r, "fire connect "));
    EXPECT_EQ(client->getSocket()->getVersion(), Version::V09x);
    EXPECT_EQ(client->getSocket()->getHeartbeatInterval(), 2);
    client->emit("ev", "x");
    client->send("hi");
    ASSERT_TRUE(see(r, "fire ev \"x\""));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return got(client).size() >= 3; }, 10.0));
    EXPECT_EQ(got(client), (std::vector<std::string>{R"(5:::{"name":"ev","args":["x"]})", "3:::hi", "2:::"}));
    EXPECT_NE(sio().log().find("/socket.io/1/websocket/v09-"), std::string::npos);
}

// A pingInterval under a second gives an interval of 0: a heartbeat at
// every scheduler update.
TEST_F(SocketIOTest, ASubSecondPingIntervalBeatsEveryUpdate) {
    Recorder r;
    SIOClient* client = open("fast", r);
    ASSERT_TRUE(see(r, "fire connect "));
    EXPECT_EQ(client->getSocket()->getHeartbeatInterval(), 0);
    testsupport::runMainThreadFor(0.3);
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return got(client).size() >= 10; }, 5.0));
    const auto frames = got(client);
    EXPECT_EQ(frames[0], "5");
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], "2") << i;
}

TEST_F(SocketIOTest, PingsAndProbesAreAnswered) {
    Recorder r;
    SIOClient* client = open("probe", r);
    ASSERT_TRUE(see(r, "fire connect "));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return got(client).size() >= 4; }, 10.0));
    // "2" → "3", "2probe" → "3probe", "3probe" → "5", a bare "3" → nothing.
    EXPECT_EQ(got(client), (std::vector<std::string>{"5", "3", "3probe", "5"}));
}

TEST_F(SocketIOTest, MalformedAndUnknownFramesNeverEndTheSession) {
    Recorder r10, r09;
    SIOClient* c10 = open("odd10", r10);
    SIOClient* c09 = open("odd09", r09);
    ASSERT_TRUE(see(r10, "fire done "));
    ASSERT_TRUE(see(r09, "fire done "));
    EXPECT_EQ(r10.events, (Events{"fire connect ", R"(fire error {"message":"bad"})", "fire ev ", "onMessage ",
                                  R"(fire two "a","b")", R"(onMessage "a","b")", "fire done ", "onMessage "}));
    EXPECT_EQ(r09.events, (Events{"fire connect ", "fire  ", "fire  ", "fire  ", "fire  ", R"(fire  {"name")",
                                  R"(fire  {"name":"noargs"})", "fire error boom", "onMessage hi", "fire message hi",
                                  R"(onMessage {"a":1})", R"(fire json {"a":1})", "fire done "}));
    EXPECT_TRUE(c10->isConnected());
    EXPECT_TRUE(c09->isConnected());
    c10->disconnect();
    c09->disconnect();
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return r10.saw("close") && r09.saw("close"); }));
}

TEST_F(SocketIOTest, FailedHandshakesReportTheErrorThenClose) {
    for (const std::string mode : {"refuse", "badreply"}) {
        SCOPED_TRACE(mode);
        Recorder r;
        SIOClient* client = open(mode, r);
        ASSERT_TRUE(see(r, "close"));
        // A refused handshake is an HTTP error (no error text for a status);
        // a reply that names no session fails through the WebSocket.
        EXPECT_EQ(r.events, mode == "refuse" ? (Events{"error ", "close"}) : Events{"close"});
        EXPECT_FALSE(client->isConnected());
        EXPECT_EQ(client->getSocket(), nullptr);
        EXPECT_EQ(client->getReferenceCount(), 1u);
        client->emit("late", "x");
        EXPECT_EQ(r.events.back(), "error Client not yet connected");
    }
    Recorder closedPort;
    SIOClient* client = keep(SocketIO::connect("http://127.0.0.1:1", closedPort));
    ASSERT_TRUE(see(closedPort, "close"));
    ASSERT_EQ(closedPort.events.size(), 2u);
    EXPECT_EQ(closedPort.events[0].substr(0, 6), "error ");
    EXPECT_GT(closedPort.events[0].size(), 6u);
    EXPECT_EQ(client->getReferenceCount(), 1u);
}

TEST_F(SocketIOTest, EndpointsShareTheConnectionAndLeaveOneByOne) {
    Recorder root, chat;
    SIOClient* rootClient = open("v10", root);
    ASSERT_TRUE(see(root, "fire connect "));
    const std::string sid = rootClient->getSocket()->getSid();
    SIOClient* chatClient = keep(SocketIO::connect(sio().scripted() + "/chat", chat));
    ASSERT_TRUE(see(chat, "fire connect "));
    ASSERT_EQ(chatClient->getSocket(), rootClient->getSocket());
    chatClient->emit("ev", "y");
    ASSERT_TRUE(see(chat, "fire ev \"y\""));

    // One of two leaves: cut from the connection, which goes on.
    chatClient->disconnect();
    EXPECT_EQ(chat.events.back(), "left");
    EXPECT_FALSE(chatClient->isConnected());
    EXPECT_EQ(chatClient->getSocket(), nullptr);
    EXPECT_EQ(chatClient->getReferenceCount(), 1u);
    chatClient->emit("ev", "z");
    EXPECT_EQ(chat.events.back(), "error Client not yet connected");
    rootClient->emit("ev", "still");
    ASSERT_TRUE(see(root, "fire ev \"still\""));

    // The last one closes the WebSocket.
    rootClient->disconnect();
    ASSERT_TRUE(see(root, "close"));
    EXPECT_EQ(rootClient->getReferenceCount(), 1u);
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return sio().got(sid).back() == "41"; }, 5.0));
    std::vector<std::string> frames;
    for (const std::string& frame : sio().got(sid))
        if (frame != "2") frames.push_back(frame); // heartbeats come when they come
    EXPECT_EQ(frames, (std::vector<std::string>{"5", "40/chat,", R"(42/chat,["ev","y"])", "41/chat,",
                                                R"(42["ev","still"])", "41"}));
    EXPECT_FALSE(chat.saw("close"));
}

TEST_F(SocketIOTest, TheSameEndpointTwiceOpensASecondConnection) {
    Recorder first, second;
    SIOClient* a = open("v10", first);
    ASSERT_TRUE(see(first, "fire connect "));
    SIOClientImpl* firstSocket = a->getSocket();
    sio().nextMode("v10");
    SIOClient* b = keep(SocketIO::connect(sio().scripted(), second));
    ASSERT_TRUE(see(second, "fire connect "));
    ASSERT_TRUE(see(first, "close"));
    EXPECT_NE(b->getSocket(), nullptr);
    EXPECT_NE(b->getSocket(), firstSocket);
    EXPECT_EQ(SocketIO::getInstance()->getSocket(b->getSocket()->getUri().getAuthority()), b->getSocket());
    b->disconnect();
    ASSERT_TRUE(see(second, "close"));
    EXPECT_EQ(SocketIO::getInstance()->getSocket(sio().scripted().substr(7)), nullptr);
}

// An owner that goes away takes its client off at once: a lone client's
// connection ends with it and nothing is heard afterwards.
TEST_F(SocketIOTest, ADroppedClientEndsItsConnectionSilently) {
    Recorder r, early;
    SIOClient* client = open("v10", r);
    ASSERT_TRUE(see(r, "fire connect "));
    const std::string authority = client->getSocket()->getUri().getAuthority();
    client->drop();
    EXPECT_EQ(client->getSocket(), nullptr);
    EXPECT_EQ(client->getReferenceCount(), 1u);
    EXPECT_EQ(SocketIO::getInstance()->getSocket(authority), nullptr);

    // Also while the handshake is still on its way.
    SIOClient* pending = open("v10", early);
    pending->drop();
    testsupport::runMainThreadFor(1.0);
    EXPECT_EQ(r.events, Events{"fire connect "});
    EXPECT_EQ(early.events, Events{});
    EXPECT_EQ(pending->getReferenceCount(), 1u);
}

} // namespace
