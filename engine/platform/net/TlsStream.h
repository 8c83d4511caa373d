#pragma once
// TLS client over a byte stream someone else moves: bytes read from the
// socket go in, bytes to write come out. The server must present a chain the
// trust bundle vouches for, naming the host that was asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace engine {
namespace platform {

class TlsStream {
public:
    TlsStream() = default;
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Begins the handshake with `host` (name or address); false with error()
    // when the trust bundle cannot be loaded.
    bool start(const std::string& host, const std::string& trustBundle);
    // Socket bytes in; what they decrypt to is appended to `plain`. False
    // (with error()) when the handshake or the stream fails; the server's
    // clean end of TLS is not a failure.
    bool receive(const uint8_t* data, size_t length, std::vector<uint8_t>& plain);
    // Encrypts `length` bytes; they come out through takeOutput.
    bool send(const uint8_t* data, size_t length);
    // Appends the bytes waiting to be written to the socket; false if none.
    bool takeOutput(std::vector<uint8_t>& out);

    bool established() const { return _established; }
    const std::string& error() const { return _error; }

private:
    bool progress();
    bool failWith(int result);

    SSL* _ssl = nullptr;
    BIO* _in = nullptr;
    BIO* _out = nullptr;
    bool _established = false;
    std::string _error;
};

} // namespace platform
} // namespace engine
