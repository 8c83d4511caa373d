// Socket.IO packets as wire texts, in both dialects.

#include "engine/network/SocketIOPacket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::network::SocketIOPacket;
using Version = SocketIOPacket::SocketIOVersion;

namespace {

struct Case {
    const char* type;
    const char* endpoint;
    const char* event;
    std::vector<std::string> data;
    const char* v09;
    const char* v10;
};

std::string wire(const Case& c, Version version) {
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType(c.type, version));
    packet->setEndpoint(c.endpoint);
    packet->setEvent(c.event);
    for (const std::string& d : c.data) packet->addData(d);
    return packet->toString();
}

TEST(SocketIOPacketTest, WireTexts) {
    const Case cases[] = {
        {"heartbeat", "/", "", {}, "2:::", "2"},
        {"heartbeat", "/chat", "", {}, "2:::", "2"},
        {"disconnect", "/chat", "", {}, "0:::", "41"},
        {"connect", "/chat", "", {}, "1::/chat:", "40/chat,"},
        {"connect", "/", "", {}, "1:::", "40"},
        {"message", "/", "", {"hi"}, "3:::hi", "4[\"\",\"hi\"]"},
        {"message", "/chat", "", {"hi"}, "3::/chat:hi", "4/chat,[\"\",\"hi\"]"},
        {"message", "/", "", {}, "3:::", "4"},
        {"event", "/", "ev", {"x"}, "5:::{\"name\":\"ev\",\"args\":[\"x\"]}", "42[\"ev\",\"x\"]"},
        {"event", "/chat", "ev", {"x"}, "5::/chat:{\"name\":\"ev\",\"args\":[\"x\"]}", "42/chat,[\"ev\",\"x\"]"},
        {"event",
         "",
         "ev",
         {"a", "{\"b\":1}"},
         "5:::{\"name\":\"ev\",\"args\":[\"a\",\"{\\\"b\\\":1}\"]}",
         "42[\"ev\",\"a\",\"{\\\"b\\\":1}\"]"},
        {"event", "/", "ev", {}, "5:::", "42"},
        {"ack", "/chat", "", {"x"}, "6:::+{\"name\":\"\",\"args\":[\"x\"]}", "43+[\"\",\"x\"]"},
        {"noop", "/", "", {}, "8:::", "6"},
        {"nonsense", "/", "", {}, "0:::", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wire(c, Version::V09x), c.v09) << c.type << " " << c.endpoint;
        EXPECT_EQ(wire(c, Version::V10x), c.v10) << c.type << " " << c.endpoint;
    }
}

TEST(SocketIOPacketTest, DataIsEscapedAsJsonStrings) {
    const std::string data = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f") + "\xc3\xa9";
    const std::string escaped = "q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001F\xc3\xa9";
    const Case c{"event", "/", "e\"v", {data}, "", ""};
    EXPECT_EQ(wire(c, Version::V09x), "5:::{\"name\":\"e\\\"v\",\"args\":[\"" + escaped + "\"]}");
    EXPECT_EQ(wire(c, Version::V10x), "42[\"e\\\"v\",\"" + escaped + "\"]");
    const std::string longData(100000, 'z');
    const Case big{"event", "/", "ev", {longData}, "", ""};
    EXPECT_EQ(wire(big, Version::V10x), "42[\"ev\",\"" + longData + "\"]");
}

} // namespace
