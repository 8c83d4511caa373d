/*
 * Runs an OpenSSL client between two memory buffers instead of a socket: received bytes are
 * written to `_in`, and records to be sent collect in `_out`. start() picks a shared context by
 * bundle and makes the first handshake step; receive() carries the handshake on and, once it is
 * done, decrypts. Because nothing here touches the socket, the caller has to empty takeOutput()
 * after start(), receive() and send(), or the peer waits for records that never leave.
 */
#include "engine/platform/net/TlsStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <map>
#include <memory>
#include <mutex>

namespace engine {
namespace platform {

namespace {

// One client context per trust bundle: loading a bundle costs milliseconds.
SSL_CTX* contextFor(const std::string& bundle) {
    // Held through the load too, so threads asking for one bundle load it once. Entries are not
    // erased, which keeps the returned pointer valid after the lock is gone.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>> contexts;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = contexts.find(bundle);
    if (it != contexts.end()) return it->second.get();
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    // A bundle that fails to load is not stored, so a later call tries it again.
    if (!ctx || SSL_CTX_load_verify_locations(ctx.get(), bundle.c_str(), nullptr) != 1) return nullptr;
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX* raw = ctx.get();
    contexts.emplace(bundle, std::move(ctx));
    return raw;
}

bool isAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

TlsStream::~TlsStream() {
    // The BIOs belong to the SSL object.
    if (_ssl != nullptr) SSL_free(_ssl);
}

bool TlsStream::start(const std::string& host, const std::string& trustBundle) {
    SSL_CTX* ctx = contextFor(trustBundle);
    if (ctx == nullptr) {
        _error = "cannot load the trust bundle " + trustBundle;
        return false;
    }
    _ssl = SSL_new(ctx);
    _in = BIO_new(BIO_s_mem());
    _out = BIO_new(BIO_s_mem());
    if (_ssl == nullptr || _in == nullptr || _out == nullptr) {
        if (_in != nullptr && _ssl == nullptr) BIO_free(_in);
        if (_out != nullptr && _ssl == nullptr) BIO_free(_out);
        _error = "cannot start TLS";
        return false;
    }
    SSL_set_bio(_ssl, _in, _out);
    SSL_set_connect_state(_ssl);
    if (isAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(_ssl, host.c_str());
        SSL_set1_host(_ssl, host.c_str());
    }
    // With `_in` still empty this writes the first handshake message to `_out` and stops for want
    // of an answer, which counts as success.
    return progress();
}

// True means OpenSSL merely needs more bytes; other outcomes set the error text.
bool TlsStream::failWith(int result) {
    const int kind = SSL_get_error(_ssl, result);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return true;
    const long verify = SSL_get_verify_result(_ssl);
    if (verify != X509_V_OK) {
        _error = std::string("TLS: ") + X509_verify_cert_error_string(verify);
    } else if (kind == SSL_ERROR_ZERO_RETURN) {
        _error = "TLS: closed by the server";
    } else {
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        _error = std::string("TLS: ") + text;
    }
    // SSL_get_error also looks at the thread's error queue, so a leftover entry would spoil the
    // next call.
    ERR_clear_error();
    return false;
}

bool TlsStream::progress() {
    if (_established) return true;
    const int result = SSL_do_handshake(_ssl);
    if (result == 1) {
        _established = true;
        return true;
    }
    return failWith(result);
}

bool TlsStream::receive(const uint8_t* data, size_t length, std::vector<uint8_t>& plain) {
    if (_ssl == nullptr) return false;
    if (length > 0 && BIO_write(_in, data, static_cast<int>(length)) != static_cast<int>(length)) {
        _error = "TLS: cannot buffer received bytes";
        return false;
    }
    if (!progress()) return false;
    if (!_established) return true;
    // Reads until the buffer runs dry, as no socket event would announce what is left. 20000 bytes
    // in full records come as 16384 and 3616; the next read gets none, the vector shrinks back and
    // failWith() answers true.
    for (;;) {
        const size_t at = plain.size();
        plain.resize(at + 16384);
        const int n = SSL_read(_ssl, plain.data() + at, 16384);
        plain.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0) continue;
        // The server ended TLS cleanly, often in the same read as its last
        // records: what came before still counts, and the socket's own close
        // ends the connection.
        if (SSL_get_error(_ssl, n) == SSL_ERROR_ZERO_RETURN) return true;
        return failWith(n);
    }
}

bool TlsStream::send(const uint8_t* data, size_t length) {
    if (_ssl == nullptr || !_established) return false;
    // Memory BIOs take everything: one call writes it all.
    if (length == 0) return true;
    const int n = SSL_write(_ssl, data, static_cast<int>(length));
    if (n == static_cast<int>(length)) return true;
    failWith(n);
    return false;
}

bool TlsStream::takeOutput(std::vector<uint8_t>& out) {
    if (_out == nullptr) return false;
    const size_t pending = BIO_ctrl_pending(_out);
    if (pending == 0) return false;
    const size_t at = out.size();
    out.resize(at + pending);
    const int n = BIO_read(_out, out.data() + at, static_cast<int>(pending));
    out.resize(at + static_cast<size_t>(n > 0 ? n : 0));
    return n > 0;
}

} // namespace platform
} // namespace engine
