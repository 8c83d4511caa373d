#pragma once

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest {

using testsupport::hostFramebuffer;
using testsupport::kViewSize;
using testsupport::readPixel;
using testsupport::Rgba;

// Every test gets a fresh device on a GL that looks just made: host
// framebuffer bound, no attribute arrays enabled, state cache invalidated.
class GfxTest : public ::testing::Test, public testsupport::GLRecorder {
protected:
    void SetUp() override;
    void TearDown() override;

    engine::renderer::DeviceGraphics* device = nullptr;
};

} // namespace gfxtest
