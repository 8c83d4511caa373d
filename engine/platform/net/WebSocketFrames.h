#pragma once
// The client side of the WebSocket wire format: the upgrade request and the
// check of its answer, frames written masked, and a reader that takes the
// server's bytes in whatever blocks they come and joins fragments into whole
// messages. No sockets here: the connection feeds and drains these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace platform {
namespace websocket {

enum Opcode : uint8_t { kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA };

// Close codes the client sends.
constexpr int kCloseNormal = 1000;
constexpr int kCloseNoStatus = 1005;
constexpr int kCloseProtocolError = 1002;
constexpr int kCloseTooBig = 1009;

constexpr size_t kMaxControlPayload = 125;

// Appends one final frame of `opcode` carrying `length` bytes, masked with a
// fresh random key: the payload is copied and masked in one pass.
void appendFrame(std::vector<uint8_t>& out, uint8_t opcode, const uint8_t* payload, size_t length);
// Appends a close frame: no payload for kCloseNoStatus, else the code and
// `reason` (cut to fit a control frame).
void appendCloseFrame(std::vector<uint8_t>& out, int code, const std::string& reason = "");
// XORs `length` bytes with the 4-byte `mask` into `to` (which may be `from`).
void maskInto(uint8_t* to, const uint8_t* from, size_t length, const uint8_t mask[4]);

// The upgrade request and the key whose answer the server must give.
struct Handshake {
    std::string key;
    std::string request;
};
// `hostHeader` is host[:port], `protocols` the offered list as one header
// value ("" for none).
Handshake makeHandshake(const std::string& path, const std::string& hostHeader, const std::string& origin,
                        const std::string& protocols);
// The Sec-WebSocket-Accept value that answers `key`.
std::string acceptFor(const std::string& key);

struct HandshakeAnswer {
    // 0 until the answer's head is complete.
    enum class State { Incomplete, Accepted, Refused } state = State::Incomplete;
    std::string error;
    std::string protocol;
    // Bytes after the head: the first frames.
    size_t headLength = 0;
};
// Reads the server's answer from the bytes received so far.
HandshakeAnswer readHandshakeAnswer(const std::string& received, const std::string& key,
                                    const std::string& offeredProtocols);
// A head longer than this fails the handshake.
constexpr size_t kMaxAnswerHead = 16 * 1024;

// What the reader finds, in stream order.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A whole message. False stops reading after it (the rest stays unread).
    virtual bool onMessage(std::vector<uint8_t>&& data, bool binary) = 0;
    virtual void onPing(const uint8_t* payload, size_t length) = 0;
    // The server's close frame; code is kCloseNoStatus when it carried none.
    // Nothing after it is read.
    virtual void onClose(int code, const std::string& reason) = 0;
};

class FrameReader {
public:
    explicit FrameReader(size_t maxMessageBytes) : _maxMessage(maxMessageBytes) {}

    // Reads what it can of `length` bytes and returns how many it took: all
    // of them unless the sink asked to stop, a close frame came, or the
    // stream broke the protocol (then failed() is set).
    size_t feed(const uint8_t* data, size_t length, FrameSink& sink);

    bool failed() const { return _failCode != 0; }
    // The close code to send for the failure and what went wrong.
    int failCode() const { return _failCode; }
    const std::string& failReason() const { return _failReason; }
    bool closed() const { return _closed; }

private:
    bool fail(int code, std::string reason);
    bool startFrame(FrameSink& sink);
    bool endFrame(FrameSink& sink);

    const size_t _maxMessage;
    uint8_t _head[14] = {};
    size_t _headHave = 0;
    bool _inFrame = false;
    uint8_t _opcode = 0;
    bool _fin = false;
    uint64_t _remaining = 0;
    // The message being joined.
    bool _inMessage = false;
    bool _messageBinary = false;
    std::vector<uint8_t> _message;
    // The control frame being read.
    std::vector<uint8_t> _control;
    int _failCode = 0;
    std::string _failReason;
    bool _closed = false;
};

} // namespace websocket
} // namespace platform
} // namespace engine
