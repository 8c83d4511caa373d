#pragma once

#include "engine/bindings/jswrapper/SeApi.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webgltest {

using testsupport::OutputCapture;

// Script function compile(type, source): a compiled shader.
extern const char* const kCompileFunction;

// Report text with its line numbers replaced by '#', so rows can be compared.
std::string withoutLineNumbers(const std::string& text);

// Each test runs on a started script engine whose global "gl" carries the GL
// functions (and "glt" a few test-only helpers), drawing offscreen into the
// host framebuffer, which stands for the default framebuffer.
class WebGLTest : public testsupport::ScriptEngineTest, public testsupport::GLRecorder {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the engine with the GL registrations and the test helpers (a
    // clean-up empties the registrations, so every start adds them again).
    bool startWebGL();
    // Runs the script and answers String(result).
    std::string evalText(const std::string& script);
    // Unlike the base's, leaves what the collector prints to the test's own
    // capture.
    void collectGarbage();
    void drainAutoreleasePool();
};

uint32_t hostFramebufferName();

} // namespace webgltest
