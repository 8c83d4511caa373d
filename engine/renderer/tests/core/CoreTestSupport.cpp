/*
 * Gives each core test a GL context, a new device and a running script engine, and takes them down
 * again. Textures and passes made by the helpers go into one owned list that teardown releases.
 * The script object count taken before the engine starts is compared after it stops, so all
 * holders must be gone by then.
 */
#include "CoreTestSupport.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "tests/support/GLTestContext.h"

namespace coretest {

using namespace engine::renderer;

void CoreTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    testsupport::hostFramebuffer().bind();
    engine::gl::setMode(engine::gl::Mode::Off);
    GLStateCache::invalidate();
    device = new DeviceGraphics();
    scriptObjectsBefore = se::Object::_instanceCount();
    ASSERT_TRUE(startEngine({[](se::Object*) { return true; }}));
}

void CoreTest::TearDown() {
    // Newest first, so a pass goes before the parent it was built on.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
    engine::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    stopEngine();
    // Every typed array a parameter attached has been let go.
    EXPECT_EQ(se::Object::_instanceCount(), scriptObjectsBefore);
    if (device != nullptr) device->release();
    device = nullptr;
    engine::gl::setMode(engine::gl::Mode::Off);
    engine::gl::clearCalls();
    // GL keeps errors until they are read; leftovers would surface in the next test.
    while (engine::gl::GetError() != GL_NO_ERROR) {
    }
}

Texture2D* CoreTest::texture(bool alphaAtlas) {
    auto* t = new Texture2D();
    Texture::Options options;
    options.width = 1;
    options.height = 1;
    options.glFormat = GL_RGBA;
    t->init(device, options);
    t->setAlphaAtlas(alphaAtlas);
    owned.push_back(t);
    return t;
}

Pass* CoreTest::pass(const std::string& programName, Pass* parent) {
    auto* p = new Pass(programName, parent);
    owned.push_back(p);
    return p;
}

} // namespace coretest
