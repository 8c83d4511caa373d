// The WebSocket wire format on its own: the reader over tables of server byte
// streams cut at every place, frames as the client writes them, and the
// server's answer to the upgrade request.

#include "engine/platform/net/WebSocketFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace engine::platform::websocket;

namespace {

using Bytes = std::vector<uint8_t>;

// Chooses how serverFrame writes the payload length, so that short payloads can also be sent in
// the longer forms.
enum class Length { Shortest, Sixteen, SixtyFour };

// A frame as a server writes it (or masked, as no server may).
Bytes serverFrame(uint8_t opcode, const std::string& payload, bool fin = true, Length form = Length::Shortest,
                  bool masked = false, uint8_t extraBits = 0) {
    // FIN, the extra bits and the opcode share the first byte: a final text frame with extraBits
    // 0x40 starts with 0xC1.
    Bytes out{static_cast<uint8_t>((fin ? 0x80 : 0) | extraBits | opcode)};
    const uint8_t maskBit = masked ? 0x80 : 0;
    const uint64_t n = payload.size();
    // Shortest takes the first form that fits: 5 bytes go into the 7-bit field, 300 become 126
    // followed by 0x01 0x2C, and 70000 need 127 and eight bytes. Sixteen also falls through to the
    // 64-bit form when the payload is over 65535 bytes.
    if (form == Length::Shortest && n < 126) {
        out.push_back(static_cast<uint8_t>(maskBit | n));
    } else if (form != Length::SixtyFour && n <= 0xFFFF) {
        out.push_back(maskBit | 126);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(maskBit | 127);
        // Most significant byte first, as the wire format wants it.
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) out.insert(out.end(), mask, mask + 4);
    for (size_t i = 0; i < payload.size(); ++i)
        out.push_back(static_cast<uint8_t>(payload[i] ^ (masked ? mask[i & 3] : 0)));
    return out;
}

// Joins frames into one stream. The left side is taken by value, so a chain of + keeps appending
// to its own copy and leaves the operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The code goes first in two big-endian bytes, so 4000 becomes 0x0F 0xA0, and the reason follows
// directly.
std::string closePayload(int code, const std::string& reason) {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason;
}

// Large payloads are recorded by size and a hash of their bytes.
std::string summary(const std::vector<uint8_t>& data) {
    // Up to 32 bytes are kept as they are, so a failed comparison of a small message stays
    // readable.
    if (data.size() <= 32) return std::string(data.begin(), data.end());
    uint32_t h = 2166136261u;
    // Multiplying after each XOR makes the hash depend on the order of the bytes as well as their
    // values, so swapped pieces of a message show up too.
    for (uint8_t b : data) h = (h ^ b) * 16777619u;
    return std::to_string(data.size()) + "#" + std::to_string(h);
}

// Writes each callback as one string, so the order of messages, pings and closes is checked
// together with their contents. Returning true from onMessage lets the reader go on to the next
// frame. Pongs have no entry here, so a stream that contains one shows no event for it.
struct Recorder : FrameSink {
    std::vector<std::string> events;
    bool onMessage(std::vector<uint8_t>&& data, bool binary) override {
        events.push_back((binary ? "binary:" : "text:") + summary(data));
        return true;
    }
    void onPing(const uint8_t* payload, size_t length) override {
        events.push_back("ping:" + std::string(payload, payload + length));
    }
    void onClose(int code, const std::string& reason) override {
        events.push_back("close:" + std::to_string(code) + ":" + reason);
    }
};

// What one run over a stream produced. The count of consumed bytes is part of the equality, so a
// cut that changes where the reader stops is caught even if the events agree.
struct Outcome {
    std::vector<std::string> events;
    int failCode = 0;
    size_t consumed = 0;
    bool operator==(const Outcome& o) const {
        return events == o.events && failCode == o.failCode && consumed == o.consumed;
    }
};

// Feeds `bytes` in pieces that end at `cuts`, as reads would bring them.
Outcome readInPieces(const Bytes& bytes, const std::vector<size_t>& cuts, size_t maxMessage) {
    // Each run gets a new reader, so no half-read frame or failure carries over from another cut.
    FrameReader reader(maxMessage);
    Recorder sink;
    Outcome out;
    size_t at = 0;
    std::vector<size_t> ends = cuts;
    // The end of the stream is added as the last cut, so an empty list of cuts feeds everything in
    // one piece.
    ends.push_back(bytes.size());
    for (size_t end : ends) {
        if (end < at) continue;
        const size_t used = reader.feed(bytes.data() + at, end - at, sink);
        out.consumed += used;
        // Taking less than offered means that the reader has stopped, at a close or a failure. If
        // the stop falls exactly on a cut, the next piece is still fed, and the outcome must
        // nevertheless equal that of the uncut run.
        if (used < end - at) break;
        at = end;
    }
    out.events = sink.events;
    out.failCode = reader.failCode();
    return out;
}

// 300 bytes are too many for the 7-bit length and 70000 too many for the 16-bit one, so the two
// payloads reach the two longer forms. The multiplier 7 makes the bytes of the large one run
// through all 256 values before repeating, so lost or shifted bytes change its hash.
const std::string kBig16(300, 'b');
const std::string kBig64 = [] {
    std::string s(70000, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
    return s;
}();

// One stream with the events it must give and the code it must fail with; 0 stands for no failure.
// Events from before a failure still count, as in the row that expects "text:ok" ahead of an
// unknown opcode.
struct Case {
    const char* name;
    Bytes stream;
    std::vector<std::string> events;
    int failCode;
};

TEST(WebSocketFrameReader, StreamsReadTheSameHoweverTheyAreCut) {
    // A valid message placed behind a close frame: if the reader went on after the close,
    // "text:after" would appear among the events.
    const Bytes tail = serverFrame(kText, "after");
    // In the fragment row the ping is reported before the text, because it arrives while the
    // message is still open and the text is delivered only when its last piece is in. A close
    // without a payload is reported as 1005. The fragments in the last row are each under the cap
    // of 1000, but 600 + 401 = 1001 is over it, so the sum must be checked.
    std::vector<Case> cases = {
        {"7-bit text", serverFrame(kText, "hello"), {"text:hello"}, 0},
        {"empty text and binary", serverFrame(kText, "") + serverFrame(kBinary, ""), {"text:", "binary:"}, 0},
        {"16-bit binary", serverFrame(kBinary, kBig16), {"binary:" + summary(Bytes(kBig16.begin(), kBig16.end()))}, 0},
        {"64-bit binary", serverFrame(kBinary, kBig64), {"binary:" + summary(Bytes(kBig64.begin(), kBig64.end()))}, 0},
        {"short payloads in long forms",
         serverFrame(kText, "a", true, Length::Sixteen) + serverFrame(kBinary, "b", true, Length::SixtyFour),
         {"text:a", "binary:b"},
         0},
        {"fragments with a ping and a pong between",
         serverFrame(kText, "hel", false) + serverFrame(kPing, "p1") + serverFrame(kContinuation, "lo ", false) +
             serverFrame(kPong, "x") + serverFrame(kContinuation, "world") + serverFrame(kBinary, "\x01", false) +
             serverFrame(kContinuation, "\x02\x03"),
         {"ping:p1", "text:hello world", "binary:\x01\x02\x03"},
         0},
        {"close with code and reason, nothing read after",
         serverFrame(kClose, closePayload(4000, "bye")) + tail,
         {"close:4000:bye"},
         0},
        {"close without status", serverFrame(kClose, "") + tail, {"close:1005:"}, 0},
        {"masked frame", serverFrame(kText, "hi", true, Length::Shortest, true), {}, kCloseProtocolError},
        {"reserved bit", serverFrame(kText, "hi", true, Length::Shortest, false, 0x40), {}, kCloseProtocolError},
        {"unknown data opcode", serverFrame(kText, "ok") + serverFrame(0x3, "?"), {"text:ok"}, kCloseProtocolError},
        {"unknown control opcode", serverFrame(0xB, ""), {}, kCloseProtocolError},
        {"control frame over 125 bytes", serverFrame(kPing, std::string(126, 'p')), {}, kCloseProtocolError},
        {"fragmented ping", serverFrame(kPing, "p", false), {}, kCloseProtocolError},
        {"continuation outside a message", serverFrame(kContinuation, "x"), {}, kCloseProtocolError},
        {"new message inside a fragmented one",
         serverFrame(kText, "a", false) + serverFrame(kBinary, "b"),
         {},
         kCloseProtocolError},
        {"close of one byte", serverFrame(kClose, "\x03"), {}, kCloseProtocolError},
        {"message over the cap in one frame", serverFrame(kBinary, std::string(1001, 'x')), {}, kCloseTooBig},
        {"message over the cap in fragments",
         serverFrame(kBinary, std::string(600, 'x'), false) + serverFrame(kContinuation, std::string(401, 'y')),
         {},
         kCloseTooBig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The low cap lets the rows about size use small streams; for the rest, 1 << 20 leaves
        // room for the 70000-byte message.
        const size_t maxMessage = c.failCode == kCloseTooBig ? 1000 : 1 << 20;
        const Outcome whole = readInPieces(c.stream, {}, maxMessage);
        EXPECT_EQ(whole.events, c.events);
        EXPECT_EQ(whole.failCode, c.failCode);
        // Every cut in two, then one byte at a time; long streams are cut
        // around their heads and ends.
        std::vector<size_t> points;
        // Streams under 4096 bytes are cut at every position. The 70010-byte stream gets its first
        // 31 and last 31 positions and the 17 multiples of 4093 between them, 79 cuts in place of
        // 70009.
        for (size_t cut = 1; cut < c.stream.size(); ++cut)
            if (c.stream.size() < 4096 || cut < 32 || cut + 32 > c.stream.size() || cut % 4093 == 0)
                points.push_back(cut);
        for (size_t cut : points) {
            const Outcome split = readInPieces(c.stream, {cut}, maxMessage);
            ASSERT_TRUE(split == whole) << "cut at " << cut;
        }
        if (c.stream.size() < 4096) {
            std::vector<size_t> everyByte(c.stream.size());
            // The cuts start at 0, so the first feed is empty and must change nothing; after it
            // each feed brings one byte.
            for (size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = i;
            EXPECT_TRUE(readInPieces(c.stream, everyByte, maxMessage) == whole);
        }
    }
}

// A sink that stops after each message: the reader hands back what it did
// not read, and reading the rest later gives the rest in order.
TEST(WebSocketFrameReader, AStoppedReadLeavesTheRestForLater) {
    // Records like its base but returns false after each message, which asks the reader to stop
    // there.
    struct Stopper : Recorder {
        bool onMessage(std::vector<uint8_t>&& data, bool binary) override {
            Recorder::onMessage(std::move(data), binary);
            return false;
        }
    } sink;
    const Bytes stream = serverFrame(kText, "one") + serverFrame(kPing, "p") + serverFrame(kText, "two", false) +
                         serverFrame(kContinuation, "!") + serverFrame(kBinary, "3");
    FrameReader reader(1 << 20);
    size_t at = 0;
    std::vector<size_t> stops;
    while (at < stream.size()) {
        const size_t used = reader.feed(stream.data() + at, stream.size() - at, sink);
        // A feed that took nothing would make this loop endless, so the test ends here instead.
        ASSERT_GT(used, 0u);
        at += used;
        stops.push_back(at);
    }
    EXPECT_EQ(sink.events, (std::vector<std::string>{"text:one", "ping:p", "text:two!", "binary:3"}));
    // The first message ends at 2 + 3 = 5. The ping (3 bytes) and the first fragment (5) do not
    // stop the reader, so the next stop is behind the continuation at 5 + 3 + 5 + 3 = 16, and the
    // last message ends at 19.
    EXPECT_EQ(stops, (std::vector<size_t>{5, 16, 19}));
    EXPECT_FALSE(reader.failed());
}

TEST(WebSocketFrameWriter, FramesAreMaskedWithAFreshKeyAndUnmaskBackToThePayload) {
    // The lengths lie on both sides of each change of form, 125 and 126 as well as 65535 and
    // 65536. 7 and 100003 are not multiples of four, so the mask ends part way through its key.
    for (size_t length :
         {size_t(0), size_t(1), size_t(7), size_t(125), size_t(126), size_t(65535), size_t(65536), size_t(100003)}) {
        SCOPED_TRACE(length);
        Bytes payload(length);
        for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(i * 31 + 5);
        Bytes out{0xEE}; // what was there stays
        appendFrame(out, kBinary, payload.data(), payload.size());
        ASSERT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[1], 0x80 | kBinary);
        EXPECT_TRUE(out[2] & 0x80) << "every client frame is masked";
        // Index of the mask key: one byte that was there before plus the two-byte head. The 16-bit
        // length moves it to 5 and the 64-bit length to 11.
        size_t head = 3;
        uint64_t declared = out[2] & 0x7F;
        if (length < 126) {
            EXPECT_EQ(declared, length);
        } else if (length <= 0xFFFF) {
            EXPECT_EQ(declared, 126u);
            declared = (out[3] << 8) | out[4];
            head = 5;
        } else {
            EXPECT_EQ(declared, 127u);
            declared = 0;
            for (int i = 0; i < 8; ++i) declared = (declared << 8) | out[3 + i];
            head = 11;
        }
        EXPECT_EQ(declared, length);
        // Has to hold before the loop below, which reads length bytes behind the key.
        ASSERT_EQ(out.size(), head + 4 + length);
        const uint8_t* mask = out.data() + head;
        Bytes unmasked(length);
        for (size_t i = 0; i < length; ++i) unmasked[i] = out[head + 4 + i] ^ mask[i % 4];
        EXPECT_EQ(unmasked, payload);
    }
    // A set keeps equal keys once, so 64 entries mean that all 64 were different. With random
    // 32-bit keys the 2016 pairs would collide in about one run in two million.
    std::set<Bytes> keys;
    for (int i = 0; i < 64; ++i) {
        Bytes out;
        appendFrame(out, kText, reinterpret_cast<const uint8_t*>("same"), 4);
        // The payload is short, so the head is two bytes and the key takes bytes 2 to 5.
        keys.insert(Bytes(out.begin() + 2, out.begin() + 6));
    }
    EXPECT_EQ(keys.size(), 64u) << "a key repeated";

    Bytes close;
    // With this code the frame has no payload: two bytes of head and four of key make 6.
    appendCloseFrame(close, kCloseNoStatus);
    EXPECT_EQ(close.size(), 6u);
    close.clear();
    appendCloseFrame(close, 4001, std::string(200, 'r'));
    // The two bytes of the code count towards the 125, which leaves room for 123 of the 200
    // characters.
    EXPECT_EQ(close[1], 0x80 | 125) << "the reason is cut to fit a control frame";
    // The key is in bytes 2 to 5 and the payload starts at 6, so the first two payload bytes are
    // unmasked with the first two key bytes. They must give 0x0F 0xA1, which is 4001.
    EXPECT_EQ((close[6] ^ close[2]) << 8 | (close[7] ^ close[3]), 4001);
}

TEST(WebSocketFrameWriter, MaskingMatchesTheByteRuleAtEveryLengthAndOffset) {
    const uint8_t mask[4] = {0xA1, 0x02, 0xFF, 0x40};
    Bytes from(40), to(40);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 13);
    // Eight starting offsets with every length that fits in 40 bytes cover all alignments within
    // an 8-byte word, along with short and uneven ends.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; offset + length <= from.size(); ++length) {
            // Clearing the target each time exposes a write outside the range, since each byte
            // there must still be 0.
            std::fill(to.begin(), to.end(), 0);
            maskInto(to.data() + offset, from.data() + offset, length, mask);
            for (size_t i = 0; i < to.size(); ++i) {
                const bool inside = i >= offset && i < offset + length;
                // The mask counts from the start of the range, not of the buffer: at offset 3,
                // byte 3 uses mask[0] and byte 8 uses mask[1].
                ASSERT_EQ(to[i], inside ? from[i] ^ mask[(i - offset) % 4] : 0) << offset << " " << length << " " << i;
            }
        }
}

TEST(WebSocketHandshake, TheRequestCarriesAFreshKeyAndTheOfferedProtocols) {
    // The sample key and its answer from the WebSocket standard, RFC 6455, so the hash is checked
    // against a value from outside this code.
    EXPECT_EQ(acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    const Handshake a = makeHandshake("/chat?x=1", "example.com:8080", "http://example.com:8080", "chat, superchat");
    const Handshake b = makeHandshake("/", "example.com", "http://example.com", "");
    // Base64 turns the 16 bytes of a key into 24 characters, padding included.
    EXPECT_EQ(a.key.size(), 24u);
    EXPECT_NE(a.key, b.key);
    // Compares the whole text, so a changed order or spelling of the headers fails here too.
    EXPECT_EQ(a.request, "GET /chat?x=1 HTTP/1.1\r\nHost: example.com:8080\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Key: " +
                             a.key +
                             "\r\nSec-WebSocket-Version: 13\r\nOrigin: http://example.com:8080\r\n"
                             "Sec-WebSocket-Protocol: chat, superchat\r\n\r\n");
    // With no protocols offered, the header must be left out entirely instead of being sent empty.
    EXPECT_EQ(b.request.find("Sec-WebSocket-Protocol"), std::string::npos);
}

TEST(WebSocketHandshake, AnswersAreAcceptedOrRefusedWithAClearReason) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    // Unusual but valid on purpose: mixed case in names and values, Upgrade as the second entry of
    // a list, and spaces around the accept value. It lacks the blank line, so a row can add more
    // headers before ending the head.
    const std::string good = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: keep-alive, "
                             "Upgrade\r\nsec-websocket-accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo= \r\n";
    using S = HandshakeAnswer::State;
    // The last field holds the expected error for a refused answer and the chosen protocol for an
    // accepted one; for an incomplete answer it is not compared.
    struct Row {
        const char* name;
        std::string answer;
        std::string offered;
        S state;
        std::string errorOrProtocol;
    };
    // The rows without Upgrade or without Connection: Upgrade lack the accept header as well, so
    // they also fix the order of the checks: those two faults are reported before a wrong accept.
    // The last row never ends its head; without a limit it would count as incomplete for ever.
    const std::vector<Row> rows = {
        {"accepted, with the first frame behind it", good + "\r\n\x81\x02hi", "", S::Accepted, ""},
        {"accepted with an offered protocol", good + "Sec-WebSocket-Protocol: superchat\r\n\r\n", "chat, superchat",
         S::Accepted, "superchat"},
        {"no protocol chosen", good + "\r\n", "chat", S::Accepted, ""},
        {"head not complete yet", good, "", S::Incomplete, ""},
        {"not 101", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "", S::Refused,
         "handshake refused: HTTP/1.1 404 Not Found"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "", S::Refused, "handshake answer is not HTTP: SSH-2.0-OpenSSH"},
        {"wrong accept",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
         "AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n",
         "", S::Refused, "handshake answer with a wrong Sec-WebSocket-Accept"},
        {"no accept", "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "", S::Refused,
         "handshake answer with a wrong Sec-WebSocket-Accept"},
        {"no upgrade", "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\n\r\n", "", S::Refused,
         "handshake answer without Upgrade: websocket"},
        {"no connection upgrade", "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: close\r\n\r\n", "", S::Refused,
         "handshake answer without Connection: Upgrade"},
        {"protocol not offered", good + "Sec-WebSocket-Protocol: other\r\n\r\n", "chat, superchat", S::Refused,
         "the server chose subprotocol \"other\", which was not offered"},
        {"protocol when none was offered", good + "Sec-WebSocket-Protocol: chat\r\n\r\n", "", S::Refused,
         "the server chose subprotocol \"chat\", which was not offered"},
        {"extension not offered", good + "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n", "", S::Refused,
         "the server chose extensions \"permessage-deflate\", which were not offered"},
        {"endless head", "HTTP/1.1 101 OK\r\n" + std::string(kMaxAnswerHead, 'x'), "", S::Refused,
         "handshake answer head over 16384 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HandshakeAnswer answer = readHandshakeAnswer(row.answer, key, row.offered);
        EXPECT_EQ(answer.state, row.state);
        if (row.state == S::Refused) {
            EXPECT_EQ(answer.error, row.errorOrProtocol);
        } else if (row.state == S::Accepted) {
            EXPECT_EQ(answer.protocol, row.errorOrProtocol);
            // headLength must point right behind the blank line, because whatever follows is
            // already frame data. In the first row the four bytes "\x81\x02hi" must be left over.
            EXPECT_EQ(row.answer.substr(answer.headLength), row.answer.substr(row.answer.find("\r\n\r\n") + 4));
        }
    }
}

} // namespace
