#pragma once

#include "engine/bindings/jswrapper/SeApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webgltest {

// Redirects standard output and error into files while alive.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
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

// Report text with its line numbers replaced by '#', so rows can be compared.
std::string withoutLineNumbers(const std::string& text);

// Each test runs on a started script engine whose global "gl" carries the GL
// functions (and "glt" a few test-only helpers), drawing offscreen into the
// host framebuffer, which stands for the default framebuffer.
class WebGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    se::Value eval(const std::string& script);
    // Runs the script and answers String(result).
    std::string evalText(const std::string& script);
    void collectGarbage();
    void drainAutoreleasePool();
    // Adds the hooks and registrations a start needs (a clean-up empties them).
    void reregister();
    void record();
    std::vector<std::string> recorded();

    se::ScriptEngine* engine = nullptr;
};

uint32_t hostFramebufferName();

} // namespace webgltest
