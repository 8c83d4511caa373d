// Server byte streams through the WebSocket frame reader, whole and in pieces
// (the first byte picks the piece size): both reads must find the same
// messages, pings and close, and no message over the cap; and the same bytes
// as an answer to the upgrade request.
#include "engine/platform/net/WebSocketFrames.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine::platform::websocket;

namespace {

constexpr size_t kCap = 4096;

struct Recorder : FrameSink {
    std::vector<std::string> events;
    bool onMessage(std::vector<uint8_t>&& data, bool binary) override {
        if (data.size() > kCap) abort();
        events.push_back((binary ? "b" : "t") + std::string(data.begin(), data.end()));
        return true;
    }
    void onPing(const uint8_t* payload, size_t length) override {
        if (length > kMaxControlPayload) abort();
        events.push_back("p" + std::string(payload, payload + length));
    }
    void onClose(int code, const std::string& reason) override {
        events.push_back("c" + std::to_string(code) + reason);
    }
};

std::vector<std::string> read(const uint8_t* data, size_t size, size_t piece, int& failCode) {
    FrameReader reader(kCap);
    Recorder sink;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(piece, size - at);
        const size_t used = reader.feed(data + at, n, sink);
        if (used > n) abort();
        if (used < n) break;
        at += n;
    }
    failCode = reader.failCode();
    return sink.events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 17;
    int wholeFail = 0, piecesFail = 0;
    if (read(data + 1, size - 1, size, wholeFail) != read(data + 1, size - 1, piece, piecesFail) ||
        wholeFail != piecesFail)
        abort();
    const HandshakeAnswer answer =
        readHandshakeAnswer(std::string(reinterpret_cast<const char*>(data), size), "dGhlIHNhbXBsZSBub25jZQ==", "chat");
    if (answer.state == HandshakeAnswer::State::Accepted && answer.headLength > size) abort();
    return 0;
}
