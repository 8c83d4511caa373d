/*
 * Launches helper servers as child processes, learns their ports from a line they print, and
 * builds URLs and log requests from those ports. TestServer owns the process, and the HTTP,
 * WebSocket and Socket.IO wrappers each hold one and pick its ports by position. The WebSocket and
 * Socket.IO servers are given the certificate folder of the shared HTTP server, so constructing
 * either one starts that server first. URL getters of a server that did not become ready return an
 * empty string.
 */
#include "tests/support/TestServer.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

extern char** environ;

namespace testsupport {

namespace {

pid_t spawnWithPipes(const std::vector<std::string>& command, int* toChild, int* fromChild) {
    int in[2], out[2];
    // Close-on-exec keeps these descriptors from leaking into spawned programs; the copies made by
    // the dup2 actions below do not carry the flag, so the child keeps its ends as 0 and 1.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this process held the write end, reading would not report end of file after the child
    // exits.
    close(out[1]);
    *toChild = in[1];
    *fromChild = out[0];
    return pid;
}

} // namespace

TestServer::TestServer(const std::vector<std::string>& command, double readySeconds) {
    int fromChild = -1;
    _pid = spawnWithPipes(command, &_stdin, &fromChild);
    if (_pid <= 0) {
        _failure = "cannot start " + command.front();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(readySeconds);
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromChild, POLLIN, 0};
        // Waking at least every 100 ms lets the loop notice the deadline even when the server
        // prints nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(fromChild, chunk, sizeof chunk);
        // End of file: the server exited or closed its output before it was ready.
        if (n <= 0) break;
        // The line may arrive in pieces, so text is collected until a line end follows the word.
        seen.append(chunk, static_cast<size_t>(n));
        const size_t at = seen.find("READY");
        if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
            // Skips the five letters of the word: "READY 8001 8002\n" leaves " 8001 8002", which
            // yields the ports 8001 and 8002.
            std::istringstream line(seen.substr(at + 5, seen.find('\n', at) - at - 5));
            for (int port; line >> port;) _ports.push_back(port);
            break;
        }
    }
    close(fromChild);
    if (_ports.empty()) _failure = "no READY line from " + command.front() + ": " + seen;
}

TestServer::~TestServer() {
    if (_stdin >= 0) close(_stdin);
    // The check matters because kill() with a pid of -1 would signal every process this one may
    // signal. Waiting afterwards reaps the child, so it does not stay as a zombie.
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
}

// The folder has to exist before the server is launched with it, which holds because _certs is
// declared before _server.
HttpTestServer::HttpTestServer()
    : _certs(makeTempDir("http-test-certs-")),
      _server({TESTS_PYTHON3, TESTS_SUPPORT_DIR "/http_test_server.py", _certs, TESTS_CERT_CACHE_DIR}) {}

HttpTestServer::~HttpTestServer() { removeTree(_certs); }

std::string HttpTestServer::url(const std::string& path) const {
    return ready() ? "http://127.0.0.1:" + std::to_string(_server.ports()[0]) + path : std::string();
}

std::string HttpTestServer::secureUrl(const std::string& path) const {
    return ready() ? "https://127.0.0.1:" + std::to_string(_server.ports()[1]) + path : std::string();
}

HttpTestServer& HttpTestServer::shared() {
    // Never destroyed while tests run; the process's end takes it down.
    static HttpTestServer* server = new HttpTestServer();
    // The server is held by a plain pointer, so this static's destructor is what deletes it at
    // normal process exit, killing the child and removing its certificate folder.
    static struct Reaper {
        ~Reaper() { delete server; }
    } reaper;
    return *server;
}

// An empty name gives the certificate folder itself, with its trailing slash.
WsTestServer::WsTestServer()
    : _server({"node", TESTS_SUPPORT_DIR "/ws_test_server.js", HttpTestServer::shared().certificate("")}) {}

std::string WsTestServer::url(const std::string& path) const {
    return ready() ? "ws://127.0.0.1:" + std::to_string(_server.ports()[0]) + path : std::string();
}

std::string WsTestServer::secureUrl(const std::string& path) const {
    return ready() ? "wss://localhost:" + std::to_string(_server.ports()[1]) + path : std::string();
}

std::string WsTestServer::closes() const {
    return ready() ? httpGet("http://127.0.0.1:" + std::to_string(_server.ports()[0]) + "/closes") : std::string();
}

std::string WsTestServer::floods() const {
    return ready() ? httpGet("http://127.0.0.1:" + std::to_string(_server.ports()[0]) + "/floods") : std::string();
}

WsTestServer& WsTestServer::shared() {
    static WsTestServer* server = new WsTestServer();
    // The HTTP server's reaper was completed during the construction above, and statics are
    // destroyed in reverse order, so this server goes before the certificates it was given.
    static struct Reaper {
        ~Reaper() { delete server; }
    } reaper;
    return *server;
}

SioTestServer::SioTestServer()
    : _server({"node", TESTS_SUPPORT_DIR "/sio_test_server.js", HttpTestServer::shared().certificate("")}) {}

// Ports follow the order of the ready line: 0 to 2 are the plain servers, 3 is the TLS one.
std::string SioTestServer::base(size_t index) const {
    return ready() ? "http://127.0.0.1:" + std::to_string(_server.ports()[index]) : std::string();
}

std::string SioTestServer::v1Secure() const {
    return ready() ? "https://localhost:" + std::to_string(_server.ports()[3]) : std::string();
}

// Returns after curl has ended, so a handshake started afterwards comes later than this request.
void SioTestServer::nextMode(const std::string& mode) const { httpGet(scripted() + "/next?mode=" + mode); }

std::string SioTestServer::log() const { return ready() ? httpGet(scripted() + "/log") : std::string(); }

std::vector<std::string> SioTestServer::got(const std::string& sid) const {
    std::vector<std::string> frames;
    const std::string text = ready() ? httpGet(scripted() + "/got?sid=" + sid) : std::string();
    size_t start = 0;
    // Empty frames are kept, also at the end: "a\n" gives "a" and "", whereas an empty reply gives
    // no frames at all.
    while (!text.empty() && start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        frames.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return frames;
}

SioTestServer& SioTestServer::shared() {
    static SioTestServer* server = new SioTestServer();
    static struct Reaper {
        ~Reaper() { delete server; }
    } reaper;
    return *server;
}

std::string httpGet(const std::string& url) {
    // The single quotes keep the shell from acting on "?" and "&", so the URL must not contain a
    // single quote itself. The time limit stops a silent server from hanging the test.
    const std::string command = "curl -s --max-time 30 '" + url + "'";
    std::string body;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) body.append(chunk, n);
        pclose(pipe);
    }
    return body;
}

} // namespace testsupport
