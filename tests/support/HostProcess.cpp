/*
 * Runs the game host as a child process and returns its exit status and everything it printed.
 * Output goes to files beside the scratch game folder, not to pipes, so a host that prints a lot
 * cannot block and the files can be read while it runs. The plain runs spawn and wait; the
 * signalling ones first poll the output for a marker, then send signals and wait. Each run removes
 * its output files once they are read, and both kinds use the same file names, so runs on one
 * folder must not overlap.
 */
#include "tests/support/HostProcess.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

extern char** environ;

using testsupport::readFile;

namespace {

pid_t spawnHost(const std::vector<std::string>& args, const std::string& gameDir, const std::string& out,
                const std::string& err) {
    std::vector<std::string> all = {GAME_HOST_EXE};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(gameDir);
    // These point into the strings of `all`, which must neither change nor go away before the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as its stdout. Truncating matters: text left from an earlier run could
    // show the marker too soon.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno. -1 stands for no process, and
    // callers test for it before waiting.
    if (posix_spawn(&pid, GAME_HOST_EXE, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Follows the shell's convention, so a host killed by SIGKILL (9) gives 137 and cannot be taken
// for an ordinary small exit code.
int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

HostRun finish(pid_t pid, const std::string& out, const std::string& err) {
    HostRun run;
    int status = 0;
    // When the spawn or the wait failed, the status keeps the default of HostRun.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) run.status = statusOf(status);
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}
} // namespace

GameFolder::GameFolder() : _path(testsupport::makeTempDir("host-test-")) {
    if (!_path.empty()) _path.pop_back(); // no trailing "/": writable() sits beside it
}

GameFolder::~GameFolder() {
    // writable() sits beside the game folder and not inside it, so it needs a removal of its own.
    testsupport::removeTree(_path);
    testsupport::removeTree(writable());
}

void GameFolder::write(const std::string& relativePath, const std::string& text) const {
    testsupport::writeFile(file(relativePath), text);
}

HostRun runHost(const std::vector<std::string>& args, const GameFolder& game) {
    return runHostOn(args, game.path(), game);
}

// The game directory may be any path, even one that does not exist; scratch only lends its place
// for the output files and the writable folder.
HostRun runHostOn(const std::vector<std::string>& args, const std::string& gameDir, const GameFolder& scratch) {
    const std::string out = scratch.path() + ".out", err = scratch.path() + ".err";
    // The caller's arguments follow the writable folder, and spawnHost puts the game directory
    // last.
    std::vector<std::string> all = {"--writable", scratch.writable()};
    all.insert(all.end(), args.begin(), args.end());
    HostRun run = finish(spawnHost(all, gameDir, out, err), out, err);
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

HostRun runHostAndSignal(const std::vector<std::string>& args, const GameFolder& game, const std::string& marker,
                         int signal) {
    return runHostAndSignals(args, game, marker, {signal});
}

HostRun runHostAndSignals(const std::vector<std::string>& args, const GameFolder& game, const std::string& marker,
                          const std::vector<int>& signals) {
    const std::string out = game.path() + ".out", err = game.path() + ".err";
    std::vector<std::string> all = {"--writable", game.writable()};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = spawnHost(all, game.path(), out, err);
    // Generous: the wait ends as soon as the marker shows or the host ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false;
    int ended = 0;
    bool endedEarly = false;
    // A failed spawn skips the loop and counts as never seen; the kill below is guarded, since
    // kill with -1 would reach every process it may signal.
    while (pid > 0 && !seen && !endedEarly && std::chrono::steady_clock::now() < deadline) {
        // The whole file is read again each time, so a marker written in two pieces is still
        // found.
        seen = readFile(out).find(marker) != std::string::npos;
        // Looked at only after the marker, so a host that prints it and ends at once counts as
        // seen. A successful wait reaps the child, so its status is kept here and it must not be
        // waited for again.
        if (!seen) endedEarly = waitpid(pid, &ended, WNOHANG) == pid;
        if (!seen && !endedEarly) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    HostRun run;
    if (endedEarly) {
        run.status = statusOf(ended);
        run.out = readFile(out);
        run.err = readFile(err) + "[test] the host ended before \"" + marker + "\" showed; no signal sent\n";
    } else if (!seen) {
        // A signal sent at some random later point would test nothing.
        if (pid > 0) kill(pid, SIGKILL);
        run = finish(pid, out, err);
        run.err += "[test] \"" + marker + "\" never showed; the host was killed\n";
    } else {
        // Held stopped while the signals are sent, so all are pending at once.
        int stopped = 0;
        // WUNTRACED makes the wait return once the host has stopped, not only when it ends. A
        // single signal needs no hold. Equal standard signals merge while pending, so two SIGTERMs
        // sent this way arrive as one.
        const bool hold = signals.size() > 1 && kill(pid, SIGSTOP) == 0 && waitpid(pid, &stopped, WUNTRACED) == pid;
        for (int signal : signals) kill(pid, signal);
        // Until it is continued the host handles none of the pending signals, and the wait in
        // finish would not end.
        if (hold) kill(pid, SIGCONT);
        run = finish(pid, out, err);
    }
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

std::vector<std::string> linesWithPrefix(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Lines come back in order, without their prefix or newline; a line that is just the prefix
    // gives an empty string.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    // The search resumes after each match, so matches do not overlap: "aa" is found twice in
    // "aaaa", not three times.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}
