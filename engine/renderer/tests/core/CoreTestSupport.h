#pragma once

#include "engine/renderer/core/Pass.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coretest {

using Capture = testsupport::OutputCapture;
using testsupport::lines;

// A GL context and a fresh device for every test; the script engine runs
// around it for parameters that hold typed arrays.
class CoreTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 1x1 texture owned by the test (released in TearDown).
    engine::renderer::Texture2D* texture(bool alphaAtlas = false);
    // A pass owned by the test.
    engine::renderer::Pass* pass(const std::string& programName = "prog", engine::renderer::Pass* parent = nullptr);

    engine::renderer::DeviceGraphics* device = nullptr;
    std::vector<engine::Ref*> owned;
    size_t scriptObjectsBefore = 0;
};

} // namespace coretest
