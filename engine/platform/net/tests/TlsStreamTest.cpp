// The TLS stream against an in-memory OpenSSL server using the test
// certificates: records the server ends with its close_notify still count.

#include "engine/platform/net/TlsStream.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

using engine::platform::TlsStream;

namespace {

// The two memory BIOs stand in for the socket: what the client sends is written to in, and what
// the server produces waits in out until output() takes it. The tests carry the bytes across by
// hand, so they choose exactly which bytes reach the client in one call.
struct Server {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx{SSL_CTX_new(TLS_server_method()), &SSL_CTX_free};
    SSL* ssl = nullptr;
    BIO* in = nullptr;
    BIO* out = nullptr;

    explicit Server(const testsupport::HttpTestServer& certs) {
        SSL_CTX_use_certificate_chain_file(ctx.get(), certs.certificate("server.pem").c_str());
        SSL_CTX_use_PrivateKey_file(ctx.get(), certs.certificate("server.key").c_str(), SSL_FILETYPE_PEM);
        ssl = SSL_new(ctx.get());
        in = BIO_new(BIO_s_mem());
        out = BIO_new(BIO_s_mem());
        // From here ssl owns both BIOs, so the destructor frees ssl alone; in and out stay usable
        // only as long as ssl lives.
        SSL_set_bio(ssl, in, out);
        SSL_set_accept_state(ssl);
    }
    ~Server() { SSL_free(ssl); }

    std::vector<uint8_t> output() {
        std::vector<uint8_t> bytes(BIO_ctrl_pending(out));
        if (!bytes.empty()) BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }
    void input(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty()) BIO_write(in, bytes.data(), static_cast<int>(bytes.size()));
    }
};

// Moves bytes both ways until both ends are through their handshake.
bool handshake(TlsStream& client, Server& server) {
    // The bound turns a handshake that makes no progress into a false result instead of an endless
    // loop.
    for (int turn = 0; turn < 20; ++turn) {
        std::vector<uint8_t> toServer;
        client.takeOutput(toServer);
        server.input(toServer);
        // The result is ignored because an unfinished handshake returns an error whenever it needs
        // the client's next bytes. Completion is read from SSL_is_init_finished below, and the
        // queued errors are dropped so that they can't be taken for those of a later OpenSSL call
        // on this thread.
        SSL_do_handshake(server.ssl);
        ERR_clear_error();
        std::vector<uint8_t> plain;
        const std::vector<uint8_t> fromServer = server.output();
        if (!client.receive(fromServer.data(), fromServer.size(), plain)) return false;
        if (client.established() && SSL_is_init_finished(server.ssl)) return true;
    }
    return false;
}

} // namespace

TEST(TlsStream, TheServersLastRecordsAndItsCloseInOneReadAreDeliveredWithoutAFailure) {
    auto& certs = testsupport::HttpTestServer::shared();
    ASSERT_TRUE(certs.ready()) << certs.failure();
    Server server(certs);
    TlsStream client;
    ASSERT_TRUE(client.start("127.0.0.1", certs.certificate("ca.pem"))) << client.error();
    ASSERT_TRUE(handshake(client, server)) << client.error();

    // The server's last words, then its end of TLS, arriving together.
    const std::string last = "goodbye";
    ASSERT_EQ(SSL_write(server.ssl, last.data(), static_cast<int>(last.size())), static_cast<int>(last.size()));
    // This appends the close_notify to out behind the record just written, so the single output()
    // below picks up both.
    SSL_shutdown(server.ssl);
    const std::vector<uint8_t> bytes = server.output();

    std::vector<uint8_t> plain;
    EXPECT_TRUE(client.receive(bytes.data(), bytes.size(), plain)) << client.error();
    EXPECT_EQ(std::string(plain.begin(), plain.end()), last);
    EXPECT_EQ(client.error(), "");
    // Nothing more comes after the end, and asking again is no failure.
    plain.clear();
    EXPECT_TRUE(client.receive(nullptr, 0, plain)) << client.error();
    EXPECT_TRUE(plain.empty());
}
