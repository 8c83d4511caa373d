/*
 * Builds a text frame from a type name, endpoint, event name and data items collected beforehand.
 * toString fixes the order of the parts once for both dialects and calls the virtual typeAsNumber
 * and stringify for what differs. Separators and name tables are plain data that the derived
 * constructor replaces, and a name's position in its table gives the number sent.
 */
#include "engine/network/SocketIOPacket.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <new>

namespace engine {
namespace network {

namespace {

int indexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// The explicit length keeps text with embedded zero bytes whole.
void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

// The order is part of the protocol: "disconnect" is 0, "event" is 5. Moving a name changes the
// numbers on the wire.
SocketIOPacket::SocketIOPacket()
    : _separator(":"), _typeNames{"disconnect", "connect", "heartbeat", "message", "json",
                                  "event",      "ack",     "error",     "noop"} {}

SocketIOPacket::~SocketIOPacket() = default;

SocketIOPacket* SocketIOPacket::createPacketWithType(const std::string& type, SocketIOVersion version) {
    SocketIOPacket* packet = version == SocketIOVersion::V10x ? new (std::nothrow) SocketIOPacketV10x()
                                                              : new (std::nothrow) SocketIOPacket();
    if (packet != nullptr) packet->_type = type;
    return packet;
}

int SocketIOPacket::typeAsNumber() const { return std::max(0, indexOf(_typeNames, _type)); }

std::string SocketIOPacket::toString() const {
    const std::string id = _id + (_ack == "data" ? "+" : "");
    std::string out = std::to_string(typeAsNumber());
    out += _separator;
    if (_type != "ack") out += id;
    out += _separator;
    // An event for "/chat" starts 5::/chat: in 0.9 and 42/chat, in 1.x, where the separator is
    // empty and the comma ends the endpoint.
    if (!_endpoint.empty() && _endpoint != "/" && _type != "ack" && _type != "heartbeat" && _type != "disconnect")
        out += _endpoint + _endpointSeparator;
    out += _separator;
    if (!_args.empty()) {
        if (_type == "ack") out += id + "+";
        out += stringify();
    }
    return out;
}

std::string SocketIOPacket::stringify() const {
    // Plain text goes out unquoted, and only the first item of it. front() needs at least one
    // item, which toString checks before calling.
    if (_type == "message") return _args.front();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writeString(writer, _eventName);
    writer.Key("args");
    writer.StartArray();
    for (const std::string& arg : _args) writeString(writer, arg);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

SocketIOPacketV10x::SocketIOPacketV10x()
    : _messageTypeNames{"connect", "disconnect", "event", "ack", "error", "binarevent", "binaryack"} {
    // The base constructor has already filled in the 0.9 values, so they are replaced here.
    _separator = "";
    _endpointSeparator = ",";
    _typeNames = {"disconnected", "connected", "heartbeat", "pong", "message", "upgrade", "noop"};
}

SocketIOPacketV10x::~SocketIOPacketV10x() = default;

int SocketIOPacketV10x::typeAsNumber() const {
    const int message = indexOf(_messageTypeNames, _type);
    // The 4 marks an Engine.IO message and the second digit is the Socket.IO type: "event" has
    // index 2, giving 42.
    if (message >= 0) return 40 + message;
    // An unknown name is written as 0, as in 0.9, never as -1.
    return std::max(0, indexOf(_typeNames, _type));
}

std::string SocketIOPacketV10x::stringify() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writeString(writer, _eventName);
    for (const std::string& arg : _args) writeString(writer, arg);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace network
} // namespace engine
