#pragma once

#include "engine/bindings/jswrapper/SeApi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gfxbind {

constexpr int kViewSize = 32;

// Redirects standard output and error into files while it lives, so the
// exact report lines can be compared.
class Capture {
public:
    Capture();
    ~Capture();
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

std::vector<std::string> lines(const std::string& text);

// The line of the first source line holding `needle` in a file under the
// source root, or -1.
int sourceLine(const std::string& pathFromRoot, const std::string& needle);

struct Pixel {
    int r, g, b, a;
};
Pixel readPixel(int x, int y);

// One surfaceless GL context and host framebuffer for the program; the script
// engine is started around every test with the gfx registrations.
class GfxBindingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    se::Value eval(const std::string& script);
    // The completion value as text (forced), or "<failed>".
    std::string run(const std::string& script);
    void collectGarbage();

    se::ScriptEngine* engine = nullptr;
};

} // namespace gfxbind
