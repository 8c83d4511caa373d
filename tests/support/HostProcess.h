#pragma once
// Small game folders written into a temp directory, and runs of the host
// executable on them with standard output, standard error and status kept.

#include <string>
#include <vector>

struct HostRun {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

class GameFolder {
public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // Writes a file below the folder, creating directories.
    void write(const std::string& relativePath, const std::string& text) const;
    const std::string& path() const { return _path; }
    std::string file(const std::string& relativePath) const { return _path + "/" + relativePath; }
    // A writable directory of the run, outside the game folder.
    std::string writable() const { return _path + "-writable"; }

private:
    std::string _path;
};

// Runs the host executable with the arguments (the game folder comes last).
HostRun runHost(const std::vector<std::string>& args, const GameFolder& game);
// Same on a game folder that is not to be written to; `scratch` takes the
// writable directory and the captured output.
HostRun runHostOn(const std::vector<std::string>& args, const std::string& gameDir, const GameFolder& scratch);
// Same, sending SIGTERM once standard output contains `marker`.
HostRun runHostAndSignal(const std::vector<std::string>& args, const GameFolder& game, const std::string& marker,
                         int signal);
// Same with several signals that reach the host together.
HostRun runHostAndSignals(const std::vector<std::string>& args, const GameFolder& game, const std::string& marker,
                          const std::vector<int>& signals);

// Lines of `text` that start with `prefix`, prefix removed.
std::vector<std::string> linesWithPrefix(const std::string& text, const std::string& prefix);
size_t countOf(const std::string& text, const std::string& needle);
