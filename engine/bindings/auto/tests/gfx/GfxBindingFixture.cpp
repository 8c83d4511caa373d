/*
 * Starts the script engine with the generated and the manual gfx bindings around each test, on a
 * GL context that has to be there first, and looks up source lines by their text.
 */
#include "GfxBindingFixture.h"

#include "engine/bindings/auto/jsb_gfx_auto.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <fstream>

namespace gfxbind {

// Lines count from 1; a file that cannot be opened also gives -1.
int sourceLine(const std::string& pathFromRoot, const std::string& needle) {
    std::ifstream in(std::string(GFXBIND_SOURCE_ROOT) + "/" + pathFromRoot);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(needle) != std::string::npos) return n;
    }
    return -1;
}

void GfxBindingTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    testsupport::hostFramebuffer().bind();
    // Forgets cached GL state, which need not match the context after the bind above.
    engine::renderer::GLStateCache::invalidate();
    ASSERT_TRUE(startEngine({register_all_gfx, register_all_gfx_manual}, true));
}

void GfxBindingTest::TearDown() {
    stopEngine();
    // GL can hold several errors, so it reads until none is left for the next test.
    while (engine::gl::GetError() != GL_NO_ERROR) {
    }
}

} // namespace gfxbind
