#include "engine/middleware/tests/support/MiddlewareDrawTest.h"

#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "tests/support/GLTestContext.h"

namespace middlewaretest {

PageTexture::PageTexture(engine::renderer::DeviceGraphics* device, int wide, int high)
    : texture(new engine::middleware::Texture2D()) {
    auto* native = new engine::renderer::Texture2D();
    engine::renderer::Texture::Options options;
    options.width = 1;
    options.height = 1;
    options.glFormat = GL_RGBA;
    native->init(device, options);
    texture->setNativeTexture(native);
    native->release();
    texture->setPixelsWide(wide);
    texture->setPixelsHigh(high);
}

PageTexture::~PageTexture() { texture->release(); }

uint32_t PageTexture::name() const { return texture->getNativeTexture()->getHandle(); }

engine::renderer::DeviceGraphics* MiddlewareDrawTest::makeDevice() {
    engine::renderer::DeviceGraphics* process = engine::renderer::DeviceGraphics::getInstance();
    process->retain();
    return process;
}

void MiddlewareDrawTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext());
    ASSERT_NE(engine::renderer::DeviceGraphics::getInstance(), nullptr);
    BatchTest::SetUp();
    if (HasFatalFailure()) return;
    flow = std::make_unique<engine::renderer::RenderFlow>(device, scene.get(), renderer);
    effect = variant(7);
    makeUnit(0, _nodes);
    holder = node(0, 0, _holderName);
    assembler = new engine::renderer::CustomAssembler();
    owned.push_back(assembler);
    holder->setAssembler(assembler);
    pageA = std::make_unique<PageTexture>(device, 16, 16);
    pageB = std::make_unique<PageTexture>(device, 16, 16);
}

void MiddlewareDrawTest::TearDown() {
    pageA.reset();
    pageB.reset();
    flow.reset();
    engine::middleware::MiddlewareManager::destroyInstance();
    BatchTest::TearDown();
}

} // namespace middlewaretest
