#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Redirects the process's standard output and error descriptors into files
// while it lives, so the exact lines native and script code write can be
// compared. Captures nest.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    // Stops capturing (once) and returns what was written.
    const std::string& out();
    const std::string& err();

private:
    void stop();
    int _savedOut = -1, _savedErr = -1;
    FILE* _outFile = nullptr;
    FILE* _errFile = nullptr;
    bool _stopped = false;
    std::string _out, _err;
};

// What a shell command writes to standard output and error.
std::string commandOutput(const std::string& command);

// The lines of `text`, without their line ends.
std::vector<std::string> lines(const std::string& text);

} // namespace testsupport
