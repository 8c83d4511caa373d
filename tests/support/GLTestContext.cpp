#include "tests/support/GLTestContext.h"

#include "engine/platform/EGLContext.h"

#include <memory>

namespace testsupport {

namespace {
std::unique_ptr<engine::platform::EGLContext> context;
engine::platform::HostFramebuffer* host = nullptr;
} // namespace

bool ensureGLContext() {
    if (!context) {
        context = engine::platform::EGLContext::create(2);
        if (!context) return false;
        host = new engine::platform::HostFramebuffer();
        if (!host->create(kViewSize, kViewSize)) return false;
    }
    return true;
}

engine::platform::HostFramebuffer& hostFramebuffer() { return *host; }

Rgba readPixel(int x, int y) {
    auto p = engine::platform::HostFramebuffer::readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

} // namespace testsupport
