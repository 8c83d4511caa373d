/*
 * Builds the client's upgrade request, checks the server's answer to it, and converts between
 * payloads and frames. makeHandshake returns a key that must be kept, because readHandshakeAnswer
 * recomputes the expected accept value from it. Once that answer is accepted, the bytes past its
 * headLength are the first input for FrameReader::feed. The reader keeps partial heads and
 * payloads between calls, with startFrame checking each head and endFrame handing finished frames
 * to the sink. Outgoing frames share no state with the reader, only the per-thread random pool
 * that also feeds the handshake key.
 */
#include "engine/platform/net/WebSocketFrames.h"
#include "engine/platform/net/HttpTransfer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace engine {
namespace platform {
namespace websocket {

namespace {

// Random bytes from OpenSSL's generator, drawn a block at a time: a key per
// frame would otherwise cost a call into the generator per message.
void randomBytes(uint8_t* out, size_t length) {
    // The unused bytes are the last `left` of the pool, so the next one sits at offset 512 - left.
    // Being per thread, the pool needs no lock.
    thread_local uint8_t pool[512];
    thread_local size_t left = 0;
    while (length > 0) {
        if (left == 0) {
            // On failure `left` stays 0, so a later call tries the generator again and does not
            // hand out old pool contents.
            if (RAND_bytes(pool, sizeof pool) != 1) throw std::runtime_error("no random bytes for WebSocket keys");
            left = sizeof pool;
        }
        const size_t n = std::min(length, left);
        std::memcpy(out, pool + sizeof pool - left, n);
        // Bytes handed out are wiped from the pool, so a used key does not linger there.
        std::memset(pool + sizeof pool - left, 0, n);
        left -= n;
        out += n;
        length -= n;
    }
}

std::string base64(const uint8_t* data, size_t length) {
    // Four characters for every started group of 3 bytes: 16 bytes give 24 characters, 20 give 28.
    // EVP_EncodeBlock also writes a NUL after them, which falls on the string's own terminator.
    std::string out(4 * ((length + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(length));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The comma-separated tokens of a header value.
std::vector<std::string> tokens(const std::string& value) {
    std::vector<std::string> out;
    size_t start = 0;
    // With no comma left, start becomes size + 1 and ends the loop. An empty value makes one pass,
    // whose empty token is dropped.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        const std::string token = trimmed(value.substr(start, comma - start));
        if (!token.empty()) out.push_back(token);
        start = comma + 1;
    }
    return out;
}

} // namespace

// The mask is doubled to 8 bytes and applied a word at a time. Copying through memcpy keeps this
// independent of alignment and byte order. Each word is loaded before it is stored, which is what
// lets `to` equal `from`.
void maskInto(uint8_t* to, const uint8_t* from, size_t length, const uint8_t mask[4]) {
    uint64_t wide;
    uint8_t pattern[8];
    std::memcpy(pattern, mask, 4);
    std::memcpy(pattern + 4, mask, 4);
    std::memcpy(&wide, pattern, 8);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        word ^= wide;
        std::memcpy(to + i, &word, 8);
    }
    // i is a multiple of 8 here, so i & 3 continues the mask in step: with 11 bytes, bytes 8 to 10
    // take mask[0] to mask[2].
    for (; i < length; ++i) to[i] = static_cast<uint8_t>(from[i] ^ mask[i & 3]);
}

// `payload` must not point into `out`, since growing `out` can move its storage. A null payload is
// fine with length 0, as the masking loop then never runs.
void appendFrame(std::vector<uint8_t>& out, uint8_t opcode, const uint8_t* payload, size_t length) {
    // The longest head is 2 bytes, 8 of extended length and 4 of mask.
    uint8_t head[14];
    size_t headLength = 2;
    head[0] = static_cast<uint8_t>(0x80 | opcode);
    // The shortest length form that fits is used, big-endian: 125 goes in the second byte itself,
    // 300 as 126 followed by 0x01 0x2C, and 65536 as 127 followed by 8 bytes.
    if (length < 126) {
        head[1] = static_cast<uint8_t>(0x80 | length);
    } else if (length <= 0xFFFF) {
        head[1] = 0x80 | 126;
        head[2] = static_cast<uint8_t>(length >> 8);
        head[3] = static_cast<uint8_t>(length);
        headLength = 4;
    } else {
        head[1] = 0x80 | 127;
        for (int i = 0; i < 8; ++i) head[2 + i] = static_cast<uint8_t>(uint64_t(length) >> (56 - 8 * i));
        headLength = 10;
    }
    uint8_t* mask = head + headLength;
    // Drawn before `out` is touched, so a throw here leaves the buffer as it was.
    randomBytes(mask, 4);
    headLength += 4;
    out.reserve(out.size() + headLength + length);
    out.insert(out.end(), head, head + headLength);
    // Masked through a block that stays in cache, so the payload's room is
    // never zero-filled first; the block is a whole number of mask lengths.
    uint8_t block[4096];
    for (size_t i = 0; i < length; i += sizeof block) {
        const size_t n = std::min(sizeof block, length - i);
        maskInto(block, payload + i, n, mask);
        out.insert(out.end(), block, block + n);
    }
}

void appendCloseFrame(std::vector<uint8_t>& out, int code, const std::string& reason) {
    // 1005 only stands for a missing status and must not appear on the wire, so it becomes an
    // empty payload.
    if (code == kCloseNoStatus) {
        appendFrame(out, kClose, nullptr, 0);
        return;
    }
    uint8_t payload[kMaxControlPayload];
    payload[0] = static_cast<uint8_t>(code >> 8);
    payload[1] = static_cast<uint8_t>(code);
    // The code takes 2 of the 125 bytes, leaving 123 for the reason.
    const size_t reasonLength = std::min(reason.size(), kMaxControlPayload - 2);
    std::memcpy(payload + 2, reason.data(), reasonLength);
    appendFrame(out, kClose, payload, 2 + reasonLength);
}

std::string acceptFor(const std::string& key) {
    // The hash covers the base64 text of the key, not the 16 bytes behind it, followed by the
    // protocol's fixed GUID.
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    return base64(digest, sizeof digest);
}

Handshake makeHandshake(const std::string& path, const std::string& hostHeader, const std::string& origin,
                        const std::string& protocols) {
    uint8_t nonce[16];
    randomBytes(nonce, sizeof nonce);
    Handshake h;
    h.key = base64(nonce, sizeof nonce);
    h.request = "GET " + path + " HTTP/1.1\r\nHost: " + hostHeader +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + h.key +
                "\r\nSec-WebSocket-Version: 13\r\nOrigin: " + origin + "\r\n";
    // The header is left out when nothing is offered; readHandshakeAnswer then refuses any
    // subprotocol the server names.
    if (!protocols.empty()) h.request += "Sec-WebSocket-Protocol: " + protocols + "\r\n";
    h.request += "\r\n";
    return h;
}

// Parses from the start on each call, so `received` must hold everything since the first byte of
// the answer. Until the blank line arrives the result stays Incomplete, unless the size limit is
// already passed.
HandshakeAnswer readHandshakeAnswer(const std::string& received, const std::string& key,
                                    const std::string& offeredProtocols) {
    HandshakeAnswer answer;
    const size_t end = received.find("\r\n\r\n");
    auto refuse = [&answer](std::string error) {
        answer.state = HandshakeAnswer::State::Refused;
        answer.error = std::move(error);
        return answer;
    };
    if (end == std::string::npos || end + 4 > kMaxAnswerHead) {
        if (received.size() > kMaxAnswerHead)
            return refuse("handshake answer head over " + std::to_string(kMaxAnswerHead) + " bytes");
        return answer;
    }
    size_t lineEnd = received.find("\r\n");
    const std::string status = received.substr(0, lineEnd);
    const size_t space = status.find(' ');
    if (status.compare(0, 5, "HTTP/") != 0 || space == std::string::npos)
        return refuse("handshake answer is not HTTP: " + status.substr(0, 80));
    // The code must be exactly 101, with or without a reason phrase: "101 Switching Protocols" and
    // "101" pass, "1011" does not.
    if (status.compare(space + 1, 4, "101 ") != 0 && status.substr(space + 1) != "101")
        return refuse("handshake refused: " + status.substr(0, 200));

    std::string upgrade, connection, accept, protocol, extensions;
    bool sawProtocol = false;
    size_t at = lineEnd + 2;
    // `end` is also where the last header's line break starts, so the find below always succeeds.
    // With no headers at all, `at` starts at end + 2 and the loop is skipped.
    while (at < end) {
        lineEnd = received.find("\r\n", at);
        const HeaderLine line = parseHeaderLine(received.data() + at, lineEnd - at);
        at = lineEnd + 2;
        if (line.kind != HeaderLine::Kind::Field) continue;
        const std::string& value = line.value;
        if (equalsIgnoringCase(line.name, "upgrade")) {
            upgrade = value;
        } else if (equalsIgnoringCase(line.name, "connection")) {
            connection = value;
        } else if (equalsIgnoringCase(line.name, "sec-websocket-accept")) {
            accept = value;
        } else if (equalsIgnoringCase(line.name, "sec-websocket-protocol")) {
            protocol = value;
            sawProtocol = true;
        } else if (equalsIgnoringCase(line.name, "sec-websocket-extensions")) {
            extensions = value;
        }
    }
    if (!equalsIgnoringCase(upgrade, "websocket")) return refuse("handshake answer without Upgrade: websocket");
    bool connectionUpgrade = false;
    // Connection is a list, so "keep-alive, Upgrade" passes.
    for (const std::string& t : tokens(connection)) connectionUpgrade |= equalsIgnoringCase(t, "upgrade");
    if (!connectionUpgrade) return refuse("handshake answer without Connection: Upgrade");
    if (accept != acceptFor(key)) return refuse("handshake answer with a wrong Sec-WebSocket-Accept");
    // The flag tells an absent header from an empty one. Absent is accepted even if protocols were
    // offered, leaving answer.protocol empty; an empty value is refused, because tokens never
    // yields an empty entry. The comparison is case-sensitive.
    if (sawProtocol) {
        const std::vector<std::string> offered = tokens(offeredProtocols);
        if (std::find(offered.begin(), offered.end(), protocol) == offered.end())
            return refuse("the server chose subprotocol \"" + protocol.substr(0, 80) + "\", which was not offered");
    }
    if (!extensions.empty())
        return refuse("the server chose extensions \"" + extensions.substr(0, 80) + "\", which were not offered");
    answer.state = HandshakeAnswer::State::Accepted;
    answer.protocol = protocol;
    answer.headLength = end + 4;
    return answer;
}

bool FrameReader::fail(int code, std::string reason) {
    // failed() tests for a nonzero code, so `code` must not be 0. Returning false lets callers
    // fail and stop in one statement.
    _failCode = code;
    _failReason = std::move(reason);
    return false;
}

// Each pass either completes a head or takes payload, so input may be split at any byte. After a
// failure or a close frame, further calls take nothing and return 0.
size_t FrameReader::feed(const uint8_t* data, size_t length, FrameSink& sink) {
    size_t at = 0;
    while (at < length && !failed() && !_closed) {
        if (!_inFrame) {
            // The head: 2 bytes, then as many more as the second one says.
            size_t need = 2;
            // `need` starts at 2 on each call and is raised once the second byte is known: a
            // length field of 126 without a mask makes it 4. A head interrupted after 3 bytes
            // resumes with _headHave at 3 and waits for one more.
            for (;;) {
                if (_headHave < need) {
                    const size_t n = std::min(need - _headHave, length - at);
                    std::memcpy(_head + _headHave, data + at, n);
                    _headHave += n;
                    at += n;
                }
                if (_headHave < need) break;
                const uint8_t len7 = _head[1] & 0x7F;
                const size_t full = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((_head[1] & 0x80) ? 4 : 0);
                if (full == need) break;
                need = full;
            }
            if (_headHave < need) continue;
            _headHave = 0;
            if (!startFrame(sink)) return at;
            // An empty frame has to end here, since the loop may have no further byte to bring it
            // back.
            if (_remaining == 0 && !endFrame(sink)) return at;
            continue;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(_remaining, length - at));
        // Control frames may arrive between the fragments of a message, so their payload goes to
        // its own buffer and _message stays intact.
        std::vector<uint8_t>& into = (_opcode & 0x8) ? _control : _message;
        into.insert(into.end(), data + at, data + at + n);
        at += n;
        _remaining -= n;
        if (_remaining == 0 && !endFrame(sink)) return at;
    }
    return at;
}

bool FrameReader::startFrame(FrameSink&) {
    const uint8_t b0 = _head[0], b1 = _head[1];
    if (b0 & 0x70) return fail(kCloseProtocolError, "frame with reserved bits set");
    // Feed counted the 4 mask bytes into the head only to read it whole; the frame is rejected
    // here.
    if (b1 & 0x80) return fail(kCloseProtocolError, "masked frame from the server");
    _fin = (b0 & 0x80) != 0;
    _opcode = b0 & 0x0F;
    uint64_t length = b1 & 0x7F;
    if (length == 126) {
        length = (uint64_t(_head[2]) << 8) | _head[3];
    } else if (length == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | _head[2 + i];
        if (length >> 63) return fail(kCloseProtocolError, "frame length over 63 bits");
    }
    if (_opcode & 0x8) {
        if (_opcode != kClose && _opcode != kPing && _opcode != kPong)
            return fail(kCloseProtocolError, "unknown opcode " + std::to_string(_opcode));
        if (!_fin) return fail(kCloseProtocolError, "fragmented control frame");
        if (length > kMaxControlPayload)
            return fail(kCloseProtocolError, "control frame of " + std::to_string(length) + " bytes");
        _control.clear();
    } else {
        if (_opcode == kContinuation) {
            if (!_inMessage) return fail(kCloseProtocolError, "continuation frame outside a message");
        } else if (_opcode == kText || _opcode == kBinary) {
            if (_inMessage) return fail(kCloseProtocolError, "new message inside a fragmented one");
            _inMessage = true;
            _messageBinary = _opcode == kBinary;
        } else {
            return fail(kCloseProtocolError, "unknown opcode " + std::to_string(_opcode));
        }
        // Accepted frames keep _message within _maxMessage, so the subtraction cannot wrap. The
        // limit covers the joined message, not the single frame.
        if (length > _maxMessage - _message.size())
            return fail(kCloseTooBig, "message larger than " + std::to_string(_maxMessage) + " bytes");
        // Room for the frame at once; fragments grow it geometrically.
        const size_t need = _message.size() + static_cast<size_t>(length);
        // With 1000 bytes held at capacity 1000, a 10-byte fragment reserves 2000, so many small
        // fragments do not each cause a copy.
        if (need > _message.capacity()) _message.reserve(std::max(need, 2 * _message.capacity()));
    }
    _remaining = length;
    _inFrame = true;
    return true;
}

bool FrameReader::endFrame(FrameSink& sink) {
    _inFrame = false;
    switch (_opcode) {
        // The pointer is into _control, which the next control frame overwrites, so the sink must
        // copy what it keeps.
        case kPing: sink.onPing(_control.data(), _control.size()); return true;
        case kPong: return true;
        case kClose: {
            if (_control.size() == 1) return fail(kCloseProtocolError, "close frame of 1 byte");
            int code = kCloseNoStatus;
            std::string reason;
            if (_control.size() >= 2) {
                // Big-endian: 0x03 0xE8 is 1000.
                code = (_control[0] << 8) | _control[1];
                reason.assign(_control.begin() + 2, _control.end());
            }
            // Set before the sink is called, so closed() is already true inside onClose.
            _closed = true;
            sink.onClose(code, reason);
            return false;
        }
        default: {
            // Without the final bit the payload stays in _message and _inMessage stays set, so the
            // next data frame must be a continuation.
            if (!_fin) return true;
            _inMessage = false;
            std::vector<uint8_t> message;
            // The reader is back to its between-messages state before the sink runs. If onMessage
            // returns false, feed reports how far it got and a later call can go on from the next
            // byte.
            message.swap(_message);
            return sink.onMessage(std::move(message), _messageBinary);
        }
    }
}

} // namespace websocket
} // namespace platform
} // namespace engine
