#pragma once

#include "tests/support/GLRecorder.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <string>

namespace gfxbind {

using testsupport::kViewSize;
using testsupport::lines;
using testsupport::readPixel;
using Capture = testsupport::OutputCapture;
using Pixel = testsupport::Rgba;

// The line of the first source line holding `needle` in a file under the
// source root, or -1.
int sourceLine(const std::string& pathFromRoot, const std::string& needle);

// One surfaceless GL context and host framebuffer for the program; the script
// engine is started around every test with the gfx registrations.
class GfxBindingTest : public testsupport::ScriptEngineTest, public testsupport::GLRecorder {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace gfxbind
