#include "GfxTestSupport.h"

#include "engine/renderer/gfx/GLStateCache.h"

#include <memory>

using namespace engine;

namespace gfxtest {

namespace {
std::unique_ptr<platform::EGLContext> context;
platform::HostFramebuffer* host = nullptr;
} // namespace

bool ensureContext() {
    if (!context) {
        context = platform::EGLContext::create(2);
        if (!context) return false;
        host = new platform::HostFramebuffer();
        if (!host->create(kViewSize, kViewSize)) return false;
    }
    return true;
}

platform::HostFramebuffer& hostFramebuffer() { return *host; }

Rgba readPixel(int x, int y) {
    auto p = platform::HostFramebuffer::readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

void GfxTest::SetUp() {
    ASSERT_TRUE(ensureContext()) << "no surfaceless EGL context";
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
    host->bind();
    for (GLuint i = 0; i < 16; ++i) gl::DisableVertexAttribArray(i);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::UseProgram(0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::Viewport(0, 0, kViewSize, kViewSize);
    renderer::GLStateCache::invalidate();
    device = new renderer::DeviceGraphics();
}

void GfxTest::TearDown() {
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
    if (device) device->release();
    device = nullptr;
    while (gl::GetError() != GL_NO_ERROR) {
    }
}

void GfxTest::record() {
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
}

std::vector<std::string> GfxTest::recorded() {
    gl::setMode(gl::Mode::Off);
    std::vector<std::string> out;
    for (const auto& call : gl::calls()) out.push_back(call.text());
    gl::clearCalls();
    return out;
}

} // namespace gfxtest
