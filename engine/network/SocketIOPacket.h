#pragma once
// One outgoing Socket.IO message as the text frame of its dialect: 0.9
// ("5:::{...}") or 1.x over Engine.IO revision 2 ("42[...]"). Data items are
// always written as JSON strings.

#include <string>
#include <vector>

namespace engine {
namespace network {

class SocketIOPacket {
public:
    enum class SocketIOVersion { V09x = 0, V10x = 1 };

    SocketIOPacket();
    virtual ~SocketIOPacket();

    // The packet of the dialect with `type` set; the caller owns it (null
    // when out of memory).
    static SocketIOPacket* createPacketWithType(const std::string& type, SocketIOVersion version);

    void setEndpoint(const std::string& endpoint) { _endpoint = endpoint; }
    void setEvent(const std::string& name) { _eventName = name; }
    void addData(const std::string& data) { _args.push_back(data); }

    std::string toString() const;

    virtual int typeAsNumber() const;
    virtual std::string stringify() const;

protected:
    std::string _id;
    std::string _ack;
    std::string _eventName;
    std::vector<std::string> _args;
    std::string _endpoint;
    std::string _endpointSeparator;
    std::string _type;
    std::string _separator;
    std::vector<std::string> _typeNames;
};

class SocketIOPacketV10x : public SocketIOPacket {
public:
    SocketIOPacketV10x();
    ~SocketIOPacketV10x() override;

    int typeAsNumber() const override;
    std::string stringify() const override;

private:
    std::vector<std::string> _messageTypeNames;
};

} // namespace network
} // namespace engine
