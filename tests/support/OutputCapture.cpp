/*
 * Swaps the standard output and error descriptors for temporary files and later puts them back,
 * which catches output below the level of stdio. The first call of out() or err() ends the capture
 * of both streams, and otherwise the destructor does. Nested captures have to end in the reverse
 * order of their start.
 */
#include "tests/support/OutputCapture.h"

#include <unistd.h>

namespace testsupport {

namespace {
std::string readAll(FILE* f) {
    std::string text;
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    return text;
}
} // namespace

OutputCapture::OutputCapture() {
    // Text still buffered from before the capture would otherwise land in the temporary file.
    std::fflush(stdout);
    std::fflush(stderr);
    _outFile = std::tmpfile();
    _errFile = std::tmpfile();
    _savedOut = dup(STDOUT_FILENO);
    _savedErr = dup(STDERR_FILENO);
    dup2(fileno(_outFile), STDOUT_FILENO);
    dup2(fileno(_errFile), STDERR_FILENO);
}

OutputCapture::~OutputCapture() { stop(); }

void OutputCapture::stop() {
    if (_stopped) return;
    _stopped = true;
    // This has to happen before the descriptors are restored, or buffered text would miss the
    // capture.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(_savedOut, STDOUT_FILENO);
    dup2(_savedErr, STDERR_FILENO);
    close(_savedOut);
    close(_savedErr);
    _out = readAll(_outFile);
    _err = readAll(_errFile);
    std::fclose(_outFile);
    std::fclose(_errFile);
}

const std::string& OutputCapture::out() {
    stop();
    return _out;
}

const std::string& OutputCapture::err() {
    stop();
    return _err;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // "a\n\nb\n" gives "a", "" and "b": empty lines stay, but the final line end adds none.
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

} // namespace testsupport
