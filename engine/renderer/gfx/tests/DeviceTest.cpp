/*
 * Checks the device's own state handling: reported limits, cached viewport and scissor, frame
 * buffer binding, texture and uniform slots, and clearing. Setters for draw state fill a next
 * state without touching GL, and a draw makes it current; viewport, scissor, frame buffer and
 * clear calls reach GL at once. Tests therefore either inspect getNextState and getUniform or
 * compare the exact list of GL calls between record() and recorded(). The numbers in those lists
 * are GL enum values in decimal.
 */
#include "GfxTestSupport.h"

#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/RenderBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <string>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using gfxtest::GfxTest;
using Strings = std::vector<std::string>;

namespace {

class DeviceTest : public GfxTest {};

TEST_F(DeviceTest, ConstructionReportsCapsAndReadsTheHostFramebuffer) {
    testing::internal::CaptureStdout();
    DeviceGraphics* d = new DeviceGraphics();
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 is a starts-with test; the limit that follows the prefix depends on
    // the GL in use and is not compared.
    EXPECT_EQ(out.rfind("D/renderer (616): Device caps: maxVextexTextures: ", 0), 0u) << out;
    EXPECT_NE(out.find(", maxDrawBuffers: 1, maxColorAttatchments: 1\n"), std::string::npos);
    // The default frame buffer is the host's, whose GL name need not be 0.
    EXPECT_EQ(d->getDefaultFrameBuffer(), gfxtest::hostFramebuffer().framebuffer());
    EXPECT_GE(d->getMaxTextureUnits(), 8);
    // The state keeps one texture entry more than there are units.
    EXPECT_EQ(d->getCurrentState().textureUnits.size(), static_cast<size_t>(d->getMaxTextureUnits()) + 1);
    d->release();
}

TEST_F(DeviceTest, ViewportIsCachedUntilTheFrameBufferChanges) {
    FrameBuffer* fb = new FrameBuffer();
    fb->init(device, 4, 4);
    record();
    device->setViewport(0, 0, 16, 16);
    device->setViewport(0, 0, 16, 16);
    device->setScissor(1, 1, 2, 2);
    device->setScissor(1, 1, 2, 2);
    EXPECT_EQ(recorded(), (Strings{"glViewport(0, 0, 16, 16)", "glScissor(1, 1, 2, 2)"}));

    testing::internal::CaptureStdout();
    // Switching frame buffers drops the cached viewport, which is why the same 16 x 16 viewport is
    // sent again below.
    device->setFrameBuffer(fb);
    testing::internal::GetCapturedStdout(); // no attachments: incomplete
    record();
    device->setFrameBuffer(fb); // already current: nothing at all
    device->setViewport(0, 0, 16, 16);
    // A null frame buffer means the host's: its name is bound, and no attachment or status call
    // follows.
    device->setFrameBuffer(nullptr);
    device->setViewport(0, 0, 16, 16);
    const std::string host = std::to_string(gfxtest::hostFramebuffer().framebuffer());
    EXPECT_EQ(recorded(), (Strings{"glViewport(0, 0, 16, 16)", "glBindFramebuffer(36160, " + host + ")",
                                   "glViewport(0, 0, 16, 16)"}));
    fb->release();
}

TEST_F(DeviceTest, FrameBufferAttachesTextureColourAndRenderBufferDepth) {
    TextureOptions options;
    options.width = options.height = 8;
    options.glFormat = GL_RGBA;
    Texture2D* color = new Texture2D();
    color->init(device, options);
    RenderBuffer* depth = new RenderBuffer();
    depth->init(device, GL_DEPTH_COMPONENT16, 8, 8);
    FrameBuffer* fb = new FrameBuffer();
    fb->init(device, 8, 8);
    fb->setColorBuffer(color, 0);
    fb->setDepthBuffer(depth);
    record();
    testing::internal::CaptureStdout();
    // Attaching happens when the frame buffer becomes current, not in setColorBuffer or
    // setDepthBuffer, so the whole sequence shows up in this recording. The status check has to
    // come last, after colour and depth are in place.
    device->setFrameBuffer(fb);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const auto calls = recorded();
    const std::string fbName = std::to_string(fb->getHandle());
    EXPECT_EQ(calls,
              (Strings{"glBindFramebuffer(36160, " + fbName + ")",
                       "glFramebufferTexture2D(36160, 36064, 3553, " + std::to_string(color->getHandle()) + ", 0)",
                       "glFramebufferRenderbuffer(36160, 36096, 36161, " + std::to_string(depth->getHandle()) + ")",
                       "glCheckFramebufferStatus(36160)"}));
    EXPECT_EQ(device->getFrameBuffer(), fb);
    // Go back to the host's frame buffer before the objects in use are released.
    device->setFrameBuffer(nullptr);
    color->release();
    depth->release();
    fb->release();
}

TEST_F(DeviceTest, IncompleteFrameBufferIsReportedAndStaysBound) {
    FrameBuffer* fb = new FrameBuffer();
    fb->init(device, 4, 4);
    testing::internal::CaptureStdout();
    device->setFrameBuffer(fb);
    // 0x8cd7 is GL's status for a frame buffer with no attachment. The error is only logged; the
    // device keeps the frame buffer current.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "E/renderer (117): Framebuffer status error: 0x8cd7\n");
    EXPECT_EQ(device->getFrameBuffer(), fb);
    device->setFrameBuffer(nullptr);
    fb->release();
}

TEST_F(DeviceTest, SetTextureRefusesSlotsBeyondTheUnits) {
    Texture2D* t = new Texture2D();
    TextureOptions options;
    t->init(device, options);
    const int max = device->getMaxTextureUnits();
    testing::internal::CaptureStdout();
    // Stages count from 0, so the stage equal to the unit count is the first one out of range.
    device->setTexture(77, t, max);
    std::vector<Texture*> many(static_cast<size_t>(max), t);
    std::vector<int> slots(static_cast<size_t>(max), 0);
    // Here every slot is 0 and valid; it is the length of the list, equal to the unit count, that
    // is refused.
    device->setTextureArray(78, many, slots);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "W/renderer (342): Can not set texture 77 at stage " + std::to_string(max) +
                  ", max texture exceed: " + std::to_string(max) + "\nW/renderer (356): Can not set " +
                  std::to_string(max) + " textures for 78, max texture exceed: " + std::to_string(max) + "\n");
    // A refused texture leaves neither a sampler uniform nor a texture in the next state.
    EXPECT_EQ(device->getUniform(77), nullptr);
    EXPECT_EQ(device->getNextState().getTexture(static_cast<size_t>(max)), nullptr);

    device->setTexture(77, t, 1);
    EXPECT_EQ(device->getNextState().getTexture(1), t);
    ASSERT_NE(device->getUniform(77), nullptr);
    // The uniform stored for a texture is the stage number, which is what a GL sampler expects.
    EXPECT_EQ(*static_cast<int32_t*>(device->getUniform(77)->value), 1);
    // The two lists pair up by index: the second texture goes to stage 4, and the uniform holds
    // two stage numbers.
    device->setTextureArray(78, {t, t}, {2, 4});
    EXPECT_EQ(device->getNextState().getTexture(4), t);
    EXPECT_EQ(device->getUniform(78)->count, 2u);
    t->release();
}

TEST_F(DeviceTest, UniformStoreKeepsCountOnSameSizeAndTypeFromCreation) {
    const float eight[8] = {}, twelve[12] = {};
    device->setUniformFloatArray(1, 8, eight, 2);
    // Both calls carry 8 floats, 32 bytes, so the stored entry is reused and its count stays 2.
    // Twelve floats need 48 bytes, which makes a new entry with count 3.
    device->setUniformFloatArray(1, 8, eight, 4);
    EXPECT_EQ(device->getUniform(1)->count, 2u);
    device->setUniformFloatArray(1, 12, twelve, 3);
    EXPECT_EQ(device->getUniform(1)->count, 3u);
    EXPECT_EQ(device->getUniform(1)->bytes, 48u);

    device->setUniformInt(2, 5);
    device->setUniformFloat(2, 1.5f);
    EXPECT_EQ(device->getUniform(2)->elementType, DeviceGraphics::UniformElementType::INT);
    EXPECT_TRUE(device->getUniform(2)->dirty);
}

TEST_F(DeviceTest, SettersWriteTheNextStateOnly) {
    record();
    device->setStencilFuncFront(GL_EQUAL, 1, 0x0F);
    // The call without Front or Back in its name writes both faces, yet leaves the separate mode
    // that setStencilFuncFront turned on.
    device->setStencilOp(GL_REPLACE, GL_KEEP, GL_INCR, 0x3);
    device->setBlendColor(255, 128, 0, 64);
    device->setVertexBuffer(3, nullptr, 2);
    EXPECT_TRUE(recorded().empty());
    const State& s = device->getNextState();
    EXPECT_TRUE(s.stencilSeparate);
    EXPECT_EQ(s.stencilFailOpFront, GL_REPLACE);
    EXPECT_EQ(s.stencilFailOpBack, GL_REPLACE);
    EXPECT_EQ(s.stencilWriteMaskBack, 0x3u);
    // The components are packed with red in the highest byte: 255, 128, 0, 64 become FF, 80, 00,
    // 40.
    EXPECT_EQ(s.blendColor, 0xFF800040u);
    // maxStream is the highest stream set, even though streams 0 to 2 were never given a buffer.
    EXPECT_EQ(s.maxStream, 3);
    EXPECT_EQ(s.vertexBufferOffsets[3], 2);
}

TEST_F(DeviceTest, StreamsBeyondTheAttributeCountAreRefused) {
    const int max = device->getMaxVertexAttributes();
    ASSERT_GT(max, 0);
    device->setVertexBuffer(max - 1, nullptr, 0);
    // Each of these must be turned away before it is used as an index or a size: max is one too
    // many, 2147483647 would overflow when 1 is added, and -1 is negative.
    for (int stream : {max, 2147483647, -1}) device->setVertexBuffer(stream, nullptr, 7);
    const State& s = device->getNextState();
    EXPECT_EQ(s.maxStream, max - 1);
    EXPECT_EQ(s.vertexBufferOffsets.size(), static_cast<size_t>(max));
}

TEST_F(DeviceTest, ClearPutsTheDepthStateBack) {
    const float color[4] = {0, 0, 0, 1};
    record();
    device->clear(DeviceGraphics::DEPTH, color, 1.0, 0);
    // GL clears depth only while depth writes are on, so clear turns on the mask first. The test
    // was off before, and switching it off again is enough.
    EXPECT_EQ(recorded(), (Strings{"glClearDepthf(1)", "glEnable(2929)", "glDepthMask(1)", "glDepthFunc(519)",
                                   "glClear(256)", "glDisable(2929)"}));

    // Make the current state depth test on, write off, GL_LEQUAL.
    device->enableDepthTest();
    device->setDepthFunc(GL_LEQUAL);
    testing::internal::CaptureStdout();
    // A draw of no vertices is used only to commit the next state; its warnings are captured and
    // dropped.
    device->draw(0, 0);
    testing::internal::GetCapturedStdout();
    record();
    device->clear(DeviceGraphics::DEPTH, color, 1.0, 0);
    const auto calls = recorded();
    // The depth test was already on and stays on, so the last two calls restore the write mask and
    // GL_LEQUAL in place of a glDisable.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], "glDepthMask(0)");
    EXPECT_EQ(calls[6], "glDepthFunc(515)");

    record();
    // Without flags no depth call is made, but glClear is still issued.
    device->clear(0, color, 1.0, 0);
    EXPECT_EQ(recorded(), (Strings{"glClear(0)"}));
}

} // namespace
