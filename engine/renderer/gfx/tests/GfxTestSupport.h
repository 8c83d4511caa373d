#pragma once

#include "engine/platform/EGLContext.h"
#include "engine/platform/GLDispatch.h"
#include "engine/platform/HostFramebuffer.h"
#include "engine/renderer/gfx/DeviceGraphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest {

constexpr int kViewSize = 32;

// One EGL context and one host framebuffer for the whole test program.
bool ensureContext();
engine::platform::HostFramebuffer& hostFramebuffer();

struct Rgba {
    int r, g, b, a;
};
Rgba readPixel(int x, int y);

// Every test gets a fresh device on a GL that looks just made: host
// framebuffer bound, no attribute arrays enabled, state cache invalidated.
class GfxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void record();
    // Stops recording and returns the recorded calls as text.
    std::vector<std::string> recorded();

    engine::renderer::DeviceGraphics* device = nullptr;
};

} // namespace gfxtest
