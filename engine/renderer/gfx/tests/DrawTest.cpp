/*
 * Checks what a draw sends to GL and what ends up on screen. Setters describe the next draw; draw
 * compares that with the current state, sends the differences, makes them current and starts again
 * from defaults, so vertex buffer, program, blend, depth and stencil settings must be given for
 * each draw. Uniforms and the viewport stay in the device between draws. The first group of tests
 * draws once to set a baseline and then compares recorded calls, while the second reads pixels
 * back.
 */
#include "GfxTestSupport.h"

#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/RenderBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexBuffer.h"

#include <string>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using gfxtest::GfxTest;
using gfxtest::readPixel;
using gfxtest::Rgba;
using Strings = std::vector<std::string>;

namespace {

// Depth comes from a uniform, so one vertex layout can draw quads at different distances.
const char* kColorVS = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform float u_depth;
varying vec4 v_color;
void main() { gl_Position = vec4(a_position, u_depth, 1.0); v_color = a_color; }
)";
// The tint multiplies alpha as well as colour, which lets a test make a quad transparent without
// new vertex data.
const char* kColorFS = R"(
precision mediump float;
varying vec4 v_color;
uniform vec4 u_tint;
void main() { gl_FragColor = v_color * u_tint; }
)";
const char* kTextureVS = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
varying vec2 v_uv;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_uv = a_uv0; }
)";
const char* kTextureFS = R"(
precision mediump float;
varying vec2 v_uv;
uniform sampler2D u_texture;
void main() { gl_FragColor = texture2D(u_texture, v_uv); }
)";

// Must match VertexFormat::PosColor byte for byte, because arrays of it are uploaded raw: two
// floats are 8 bytes and the four colour bytes bring the vertex to 12.
struct ColorVertex {
    float x, y;
    uint8_t r, g, b, a;
};

// Alpha is left out of the comparison; str prints it in the failure message.
bool same(const Rgba& p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b; }

std::string str(const Rgba& p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

class DrawTest : public GfxTest {
protected:
    void SetUp() override {
        // The base comes first, because the programs and uniforms below need its device.
        GfxTest::SetUp();
        colorProgram = makeProgram(kColorVS, kColorFS);
        textureProgram = makeProgram(kTextureVS, kTextureFS);
        const float white[4] = {1, 1, 1, 1};
        // White tint and zero depth remain set for later draws, so a test sets only the uniforms
        // it wants to differ.
        device->setUniformVec4(hashName("u_tint"), white);
        device->setUniformFloat(hashName("u_depth"), 0);
        device->setViewport(0, 0, gfxtest::kViewSize, gfxtest::kViewSize);
    }
    void TearDown() override {
        // Buffers, textures and programs are let go before the base class is torn down, the
        // reverse of SetUp.
        for (Ref* r : owned) r->release();
        colorProgram->release();
        textureProgram->release();
        GfxTest::TearDown();
    }

    // The caller owns the returned program. The link check is an EXPECT, since a GoogleTest ASSERT
    // can only be used in a function returning void.
    Program* makeProgram(const char* vs, const char* fs) {
        Program* p = new Program();
        p->init(device, vs, fs);
        p->link();
        EXPECT_TRUE(p->isLinked());
        return p;
    }

    // A quad over [x0,x1] x [y0,y1] in clip space, counter-clockwise.
    VertexBuffer* quad(float x0, float y0, float x1, float y1, uint8_t r, uint8_t g, uint8_t b) {
        // Two triangles that share the diagonal from (x0,y0) to (x1,y1). The corners are written
        // out six times over, so a plain draw(0, 6) works without an index buffer.
        const ColorVertex v[6] = {{x0, y0, r, g, b, 255}, {x1, y0, r, g, b, 255}, {x1, y1, r, g, b, 255},
                                  {x0, y0, r, g, b, 255}, {x1, y1, r, g, b, 255}, {x0, y1, r, g, b, 255}};
        VertexBuffer* vb = new VertexBuffer();
        vb->init(device, VertexFormat::PosColor, GL_STATIC_DRAW, v, sizeof(v), 6);
        // The vector keeps the creating reference, which TearDown releases; callers must not
        // release the quad themselves.
        owned.push_back(vb);
        return vb;
    }

    void drawColored(VertexBuffer* vb) {
        // Buffer and program are set every time because the previous draw used them up.
        device->setVertexBuffer(0, vb);
        device->setProgram(colorProgram);
        device->draw(0, 6);
    }

    // Draws one quad with the color program and the given extra state.
    template <typename F>
    void drawWith(VertexBuffer* vb, F&& extra) {
        // Has to run before the draw, as these settings last for one draw only.
        extra();
        drawColored(vb);
    }

    Program* colorProgram = nullptr;
    Program* textureProgram = nullptr;
    // References that TearDown releases once each, so an object goes in only once.
    std::vector<Ref*> owned;
};

// ---- commit of changed state only (recorded GL) ----

TEST_F(DrawTest, IdenticalSecondDrawMakesOnlyTheDrawCall) {
    // The first draw sends the full state. The second asks for the same again, and the comparison
    // leaves only the draw call, where 4 is GL_TRIANGLES.
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    drawColored(vb);
    record();
    drawColored(vb);
    EXPECT_EQ(recorded(), (Strings{"glDrawArrays(4, 0, 6)"}));
    EXPECT_EQ(device->getDrawCalls(), 2u);
}

TEST_F(DrawTest, BlendIsDisabledWhenTheNextDrawDoesNotAskForIt) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    drawColored(vb);
    record();
    device->enableBlend();
    device->setBlendFunc(GL_CONSTANT_COLOR, GL_ZERO);
    // Red FF becomes 1 and alpha 80 becomes 128 / 255 = 0.501961 in the glBlendColor call.
    device->setBlendColor(0xFF000080u);
    drawColored(vb);
    EXPECT_EQ(recorded(), (Strings{"glEnable(3042)", "glBlendColor(1, 0, 0, 0.501961)", "glBlendFunc(32769, 0)",
                                   "glBlendEquation(32774)", "glDrawArrays(4, 0, 6)"}));
    record();
    // Nothing asks for blending this time, so it is switched off. The function and equation also
    // fell back to defaults, but they are not sent while blending is off.
    drawColored(vb);
    EXPECT_EQ(recorded(), (Strings{"glDisable(3042)", "glDrawArrays(4, 0, 6)"}));
}

TEST_F(DrawTest, BlendChangesSendOnlyTheirGroup) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    // Varies one value of the function group and one of the equation group; the other arguments
    // stay fixed, so a recorded call can be traced to its cause.
    auto separate = [&](uint16_t srcAlpha, uint16_t eq) {
        device->enableBlend();
        device->setBlendFuncSeparate(GL_ONE, GL_ZERO, srcAlpha, GL_ZERO);
        device->setBlendEquationSeparate(eq, GL_FUNC_ADD);
    };
    drawWith(vb, [&] { separate(GL_ONE, GL_FUNC_ADD); });
    record();
    // Only the source alpha factor changes, from 1 to 770 (GL_SRC_ALPHA), so the equation is not
    // sent again.
    drawWith(vb, [&] { separate(GL_SRC_ALPHA, GL_FUNC_ADD); });
    EXPECT_EQ(recorded(), (Strings{"glBlendFuncSeparate(1, 0, 770, 0)", "glDrawArrays(4, 0, 6)"}));
    record();
    drawWith(vb, [&] { separate(GL_SRC_ALPHA, GL_FUNC_SUBTRACT); });
    EXPECT_EQ(recorded(), (Strings{"glBlendEquationSeparate(32778, 32774)", "glDrawArrays(4, 0, 6)"}));

    // An unrecorded draw that leaves separate mode, so that the next comparison starts from plain
    // blend functions.
    drawWith(vb, [&] {
        device->enableBlend();
        device->setBlendFunc(GL_ONE, GL_ONE);
    });
    record();
    drawWith(vb, [&] {
        device->enableBlend();
        device->setBlendFunc(GL_SRC_ALPHA, GL_ONE);
        device->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    });
    EXPECT_EQ(recorded(), (Strings{"glBlendFunc(770, 1)", "glBlendEquation(32779)", "glDrawArrays(4, 0, 6)"}));
}

TEST_F(DrawTest, DepthWriteWithoutTestTurnsTheTestOnWithAlways) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    drawColored(vb);
    record();
    // GL writes no depth while the depth test is disabled. To honour a write without a test, the
    // device enables the test with 519, GL_ALWAYS, which lets every fragment through.
    drawWith(vb, [&] { device->enableDepthWrite(); });
    EXPECT_EQ(recorded(), (Strings{"glDepthMask(1)", "glEnable(2929)", "glDepthFunc(519)", "glDrawArrays(4, 0, 6)"}));
    // The current state records the forced test too. That is how the next plain draw notices the
    // difference and disables it.
    EXPECT_TRUE(device->getCurrentState().depthTest);
    record();
    drawColored(vb);
    // The write mask is not sent back to 0: with the test off it has no effect.
    EXPECT_EQ(recorded(), (Strings{"glDisable(2929)", "glDrawArrays(4, 0, 6)"}));
}

TEST_F(DrawTest, StencilChangesSendOnlyTheChangedGroups) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    // The baseline already has the stencil test on with default values, so later lists show only
    // changes in function, mask and operation.
    drawWith(vb, [&] { device->enableStencilTest(); });
    record();
    drawWith(vb, [&] {
        device->enableStencilTest();
        device->setStencilFuncBack(GL_ALWAYS, 5, 0xFF); // separate mode
        device->setStencilFunc(GL_ALWAYS, 0, 0xFF);     // both faces, separate off again
    });
    // The last setter returned the state to the baseline, and only the final state is compared, so
    // the detour through separate mode costs no GL call.
    EXPECT_EQ(recorded(), (Strings{"glDrawArrays(4, 0, 6)"}));
    record();
    drawWith(vb, [&] {
        device->enableStencilTest();
        device->setStencilFuncFront(GL_EQUAL, 1, 0xFF);
    });
    // Entering separate mode sends function, mask and operation for front (1028) and back (1029),
    // although only the front function differs from before.
    EXPECT_EQ(recorded(), (Strings{"glStencilFuncSeparate(1028, 514, 1, 255)", "glStencilMaskSeparate(1028, 255)",
                                   "glStencilOpSeparate(1028, 7680, 7680, 7680)",
                                   "glStencilFuncSeparate(1029, 519, 0, 255)", "glStencilMaskSeparate(1029, 255)",
                                   "glStencilOpSeparate(1029, 7680, 7680, 7680)", "glDrawArrays(4, 0, 6)"}));
    record();
    drawWith(vb, [&] {
        device->enableStencilTest();
        // Repeated from the previous draw, since the stencil settings were reset after it; without
        // this line the front function would count as a change.
        device->setStencilFuncFront(GL_EQUAL, 1, 0xFF);
        device->setStencilOpBack(GL_KEEP, GL_KEEP, GL_REPLACE, 0xFF);
    });
    // Separate mode was already on, so one changed group on one face needs one call.
    EXPECT_EQ(recorded(), (Strings{"glStencilOpSeparate(1029, 7680, 7680, 7681)", "glDrawArrays(4, 0, 6)"}));
}

TEST_F(DrawTest, IndexedDrawPassesTheByteOffsetOfTheBase) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    const uint16_t indices[12] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    IndexBuffer* ib = new IndexBuffer();
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, indices, sizeof(indices), 12);
    owned.push_back(ib);
    // Commits the program and vertex state first, leaving only the index buffer and the draw call
    // to be recorded.
    drawColored(vb);
    record();
    device->setIndexBuffer(ib);
    device->setVertexBuffer(0, vb);
    device->setProgram(colorProgram);
    // The base counts indices, but glDrawElements takes bytes: 6 indices of 2 bytes give 12, or
    // 0xc.
    device->draw(6, 6);
    EXPECT_EQ(recorded(), (Strings{"glBindBuffer(34963, " + std::to_string(ib->getHandle()) + ")",
                                   "glDrawElements(4, 6, 5123, 0xc)"}));
}

TEST_F(DrawTest, MissingAttributeIsReportedAndItsLocationStaysOff) {
    VertexFormat* posOnly = new VertexFormat({{"a_position", 2, GL_FLOAT}});
    const float v[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    VertexBuffer* vb = new VertexBuffer();
    vb->init(device, posOnly, GL_STATIC_DRAW, v, sizeof(v), 6);
    owned.push_back(vb);
    // The vertex buffer holds its own reference to the format, so the test can drop its one before
    // the draw.
    posOnly->release();
    record();
    testing::internal::CaptureStdout();
    device->setVertexBuffer(0, vb);
    // The same buffer on two streams makes the device look for a_color twice, hence two identical
    // warnings.
    device->setVertexBuffer(1, vb);
    device->setProgram(colorProgram);
    device->draw(0, 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "W/renderer (1046): Can not find vertex attribute: a_color\n"
                                                      "W/renderer (1046): Can not find vertex attribute: a_color\n");
    const GLint colorLocation = gl::GetAttribLocation(colorProgram->getHandle(), "a_color");
    // The single enable is for a_position. Enabling a_color without a pointer would let GL read
    // from whatever the location last referred to.
    EXPECT_EQ(gl::countOf("glEnableVertexAttribArray"), 1u);
    for (const auto& c : gl::calls()) {
        if (std::string(c.name) == "glEnableVertexAttribArray") {
            EXPECT_NE(c.args[0], std::to_string(colorLocation));
        }
    }
    recorded();
}

// Someone else (the script GL binding) pointed an attribute of the last draw
// at a buffer and deleted it: GL now reads that attribute at an offset into
// memory. An otherwise identical draw points its attributes again.
TEST_F(DrawTest, AttributesChangedBySomeoneElseArePointedAgain) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    drawColored(vb);
    const GLint colorLoc = gl::GetAttribLocation(colorProgram->getHandle(), "a_color");
    GLuint other = 0;
    gl::GenBuffers(1, &other);
    // The changes go through GLStateCache, the shared record of GL state, and that is how the
    // device can tell that its attributes were altered.
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, other);
    GLStateCache::vertexAttribPointer(static_cast<GLuint>(colorLoc), 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                                      reinterpret_cast<void*>(0x1000));
    GLStateCache::disableVertexAttribArray(static_cast<GLuint>(colorLoc));
    GLStateCache::deleteBuffers(1, &other);
    record();
    drawColored(vb);
    const Strings calls = recorded();
    size_t pointers = 0, enables = 0;
    for (const auto& call : calls) {
        if (call.rfind("glVertexAttribPointer", 0) == 0) ++pointers;
        if (call == "glEnableVertexAttribArray(" + std::to_string(colorLoc) + ")") ++enables;
    }
    // Both a_position and a_color are pointed again, but only a_color had been disabled and needs
    // enabling.
    EXPECT_EQ(pointers, 2u);
    EXPECT_EQ(enables, 1u);
    EXPECT_TRUE(same(readPixel(16, 16), 255, 0, 0)) << str(readPixel(16, 16));
}

TEST_F(DrawTest, AttributesNoLongerUsedAreDisabledAndSharedOnesLeftAlone) {
    VertexBuffer* colored = quad(-1, -1, 1, 1, 255, 0, 0);
    drawColored(colored);
    // The positions are all zero and cover no pixels; this test looks only at the calls.
    const float v[24] = {};
    VertexBuffer* textured = new VertexBuffer();
    VertexFormat* format = new VertexFormat({{"a_position", 2, GL_FLOAT}, {"a_uv0", 2, GL_FLOAT}});
    textured->init(device, format, GL_STATIC_DRAW, v, sizeof(v), 6);
    format->release();
    owned.push_back(textured);
    const GLint colorLoc = gl::GetAttribLocation(colorProgram->getHandle(), "a_color");
    const GLint uvLoc = gl::GetAttribLocation(textureProgram->getHandle(), "a_uv0");
    const GLint posLoc = gl::GetAttribLocation(textureProgram->getHandle(), "a_position");
    const GLint colorPosLoc = gl::GetAttribLocation(colorProgram->getHandle(), "a_position");
    record();
    device->setVertexBuffer(0, textured);
    device->setProgram(textureProgram);
    device->draw(0, 6);
    const size_t disables = gl::countOf("glDisableVertexAttribArray");
    bool colorDisabled = false, posToggled = false;
    for (const auto& c : gl::calls()) {
        const std::string name = c.name;
        if (name == "glDisableVertexAttribArray" && c.args[0] == std::to_string(colorLoc)) colorDisabled = true;
        // An enable or disable of the a_position location counts only if both programs put the
        // attribute there.
        if ((name == "glEnableVertexAttribArray" || name == "glDisableVertexAttribArray") &&
            c.args[0] == std::to_string(posLoc) && posLoc == colorPosLoc)
            posToggled = true;
    }
    recorded();
    // The linker chooses the locations. If a_uv0 lands where a_color was, that location stays in
    // use and there is nothing to disable.
    if (colorLoc != uvLoc) {
        EXPECT_TRUE(colorDisabled);
        EXPECT_EQ(disables, 1u);
    }
    EXPECT_FALSE(posToggled);
}

TEST_F(DrawTest, SameTextureOnAUnitIsNotBoundAgain) {
    Texture2D* t = new Texture2D();
    TextureOptions options;
    t->init(device, options);
    owned.push_back(t);
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    // The colour program has no u_texture, yet the texture is still bound to its unit, which is
    // enough to test the binding cache.
    device->setTexture(hashName("u_texture"), t, 1);
    drawColored(vb);
    record();
    device->setTexture(hashName("u_texture"), t, 1);
    drawColored(vb);
    EXPECT_EQ(gl::countOf("glBindTexture"), 0u);
    EXPECT_EQ(gl::countOf("glActiveTexture"), 0u);
    recorded();
}

TEST_F(DrawTest, UniformsAreSentWhenSetOrWhenTheProgramChanges) {
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    const float white[4] = {1, 1, 1, 1};
    drawColored(vb); // sends everything once
    record();
    // The value is the same as before, but setting it marks it for sending; u_depth was not set
    // again and stays out.
    device->setUniformVec4(hashName("u_tint"), white);
    drawColored(vb);
    EXPECT_EQ(gl::countOf("glUniform4fv"), 1u);
    EXPECT_EQ(gl::countOf("glUniform1f"), 0u);
    recorded();

    // Built from the same sources, yet a separate GL program. GL keeps uniform values per program,
    // so both uniforms must be sent again after the switch.
    Program* other = makeProgram(kColorVS, kColorFS);
    owned.push_back(other);
    record();
    device->setVertexBuffer(0, vb);
    device->setProgram(other);
    device->draw(0, 6);
    EXPECT_EQ(gl::countOf("glUseProgram"), 1u);
    EXPECT_EQ(gl::countOf("glUniform4fv"), 1u);
    EXPECT_EQ(gl::countOf("glUniform1f"), 1u);
    recorded();
}

TEST_F(DrawTest, UnlinkedProgramOrNoVertexBufferWarnsAndStillDraws) {
    Program* unlinked = new Program();
    unlinked->init(device, kColorVS, kColorFS);
    owned.push_back(unlinked);
    VertexBuffer* vb = quad(-1, -1, 1, 1, 255, 0, 0);
    record();
    testing::internal::CaptureStdout();
    // The first draw has a vertex buffer but no usable program. It also uses the buffer up, so the
    // second draw has a program and no buffer.
    device->setVertexBuffer(0, vb);
    device->setProgram(unlinked);
    device->draw(0, 3);
    device->setProgram(colorProgram);
    device->draw(0, 3);
    device->draw(0, 3); // no program, no vertex buffer
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "W/renderer (396): Failed to use program: has not linked yet.\n"
              "W/renderer (1002): VertexBuffer not assigned, please call setVertexBuffer before every draw.\n"
              "W/renderer (1002): VertexBuffer not assigned, please call setVertexBuffer before every draw.\n");
    // Warnings do not stop a draw; the third, with neither program nor buffer, is issued as well
    // and warns only about the buffer.
    EXPECT_EQ(gl::countOf("glDrawArrays"), 3u);
    recorded();
}

// ---- pixels ----

TEST_F(DrawTest, ClearAndTriangleReachThePixels) {
    const float blue[4] = {0, 0, 1, 1};
    device->clear(DeviceGraphics::COLOR, blue, 1, 0);
    EXPECT_TRUE(same(readPixel(5, 5), 0, 0, 255)) << str(readPixel(5, 5));

    // The corners cover the lower left half of the view, up to the diagonal. Pixel (2, 2) lies
    // inside it, and (29, 29) beyond it still shows the clear colour.
    const ColorVertex tri[3] = {{-1, -1, 255, 255, 0, 255}, {1, -1, 255, 255, 0, 255}, {-1, 1, 255, 255, 0, 255}};
    VertexBuffer* vb = new VertexBuffer();
    vb->init(device, VertexFormat::PosColor, GL_STATIC_DRAW, tri, sizeof(tri), 3);
    owned.push_back(vb);
    device->setVertexBuffer(0, vb);
    device->setProgram(colorProgram);
    device->draw(0, 3);
    EXPECT_TRUE(same(readPixel(2, 2), 255, 255, 0)) << str(readPixel(2, 2));
    EXPECT_TRUE(same(readPixel(29, 29), 0, 0, 255)) << str(readPixel(29, 29));
    // Also catches a GL error that happened to leave the two pixels right.
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawTest, TexturedQuadSamplesTheMipLevelForItsSize) {
    // Level 0 red (4x4), level 1 green (2x2), level 2 blue (1x1).
    std::vector<uint8_t> l0(4 * 4 * 4), l1(2 * 2 * 4), l2(4);
    // Steps from texel to texel, 4 bytes at a time, setting red and alpha; green and blue keep the
    // zero from the vector.
    for (size_t i = 0; i < l0.size(); i += 4) l0[i] = 255, l0[i + 3] = 255;
    for (size_t i = 0; i < l1.size(); i += 4) l1[i + 1] = 255, l1[i + 3] = 255;
    l2[2] = 255, l2[3] = 255;
    TextureOptions options;
    options.width = options.height = 4;
    options.glFormat = GL_RGBA;
    options.genMipmaps = true;
    options.minFilter = 0;
    options.magFilter = 0;
    options.mipFilter = 0;
    // Levels go from largest to smallest with their byte sizes: 4 * 4 * 4 = 64, 2 * 2 * 4 = 16 and
    // 4.
    options.images = {{l0.data(), 64}, {l1.data(), 16}, {l2.data(), 4}};
    Texture2D* texture = new Texture2D();
    ASSERT_TRUE(texture->init(device, options));
    owned.push_back(texture);

    const float v[24] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    VertexFormat* format = new VertexFormat({{"a_position", 2, GL_FLOAT}, {"a_uv0", 2, GL_FLOAT}});
    VertexBuffer* vb = new VertexBuffer();
    vb->init(device, format, GL_STATIC_DRAW, v, sizeof(v), 6);
    format->release();
    owned.push_back(vb);

    struct Case {
        int size;
        int r, g, b;
    };
    // The quad always shows the whole texture, so the viewport size picks the level: at 4 pixels
    // one pixel covers one level 0 texel, at 2 it covers two across and level 1 fits, and at 1 it
    // covers four and level 2 fits.
    for (const Case& c : {Case{4, 255, 0, 0}, Case{2, 0, 255, 0}, Case{1, 0, 0, 255}}) {
        device->setViewport(0, 0, c.size, c.size);
        device->setVertexBuffer(0, vb);
        device->setProgram(textureProgram);
        device->setTexture(hashName("u_texture"), texture, 0);
        device->draw(0, 6);
        EXPECT_TRUE(same(readPixel(0, 0), c.r, c.g, c.b)) << c.size << ": " << str(readPixel(0, 0));
    }
}

TEST_F(DrawTest, RenderToTextureThenSampleIt) {
    TextureOptions options;
    options.width = options.height = 8;
    options.glFormat = GL_RGBA;
    options.minFilter = options.magFilter = 0;
    Texture2D* target = new Texture2D();
    target->init(device, options);
    owned.push_back(target);
    RenderBuffer* depth = new RenderBuffer();
    depth->init(device, GL_DEPTH_COMPONENT16, 8, 8);
    owned.push_back(depth);
    FrameBuffer* fb = new FrameBuffer();
    fb->init(device, 8, 8);
    fb->setColorBuffer(target, 0);
    fb->setDepthBuffer(depth);
    owned.push_back(fb);

    // From here on viewport, clear and draw act on the 8 x 8 texture. The viewport has to be set
    // as well, because switching frame buffers does not size it.
    device->setFrameBuffer(fb);
    device->setViewport(0, 0, 8, 8);
    const float green[4] = {0, 1, 0, 1};
    device->clear(DeviceGraphics::COLOR | DeviceGraphics::DEPTH, green, 1, 0);
    // Left half of the texture magenta, read straight from the RGBA8 target.
    drawColored(quad(-1, -1, 0, 1, 255, 0, 255));
    // Reads the frame buffer that is bound now, so this must come before the switch back to the
    // host. Alpha is 255 because vertex alpha and tint are both full.
    auto texel = engine::platform::HostFramebuffer::readPixels(1, 1, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(texel.begin(), texel.end()), (std::vector<uint8_t>{255, 0, 255, 255}));

    // The texture must stop being the render target before it is sampled: GL leaves the result
    // undefined when a draw reads the texture it writes to.
    device->setFrameBuffer(nullptr);
    device->setViewport(0, 0, gfxtest::kViewSize, gfxtest::kViewSize);
    const float v[24] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    VertexFormat* format = new VertexFormat({{"a_position", 2, GL_FLOAT}, {"a_uv0", 2, GL_FLOAT}});
    VertexBuffer* vb = new VertexBuffer();
    vb->init(device, format, GL_STATIC_DRAW, v, sizeof(v), 6);
    format->release();
    owned.push_back(vb);
    device->setVertexBuffer(0, vb);
    device->setProgram(textureProgram);
    device->setTexture(hashName("u_texture"), target, 0);
    device->draw(0, 6);
    // The left half holds the magenta quad and the right half the green from the clear, which
    // shows that both reached the texture.
    EXPECT_TRUE(same(readPixel(4, 16), 255, 0, 255)) << str(readPixel(4, 16));
    EXPECT_TRUE(same(readPixel(28, 16), 0, 255, 0)) << str(readPixel(28, 16));
}

TEST_F(DrawTest, DepthTestKeepsTheNearerQuad) {
    const float black[4] = {0, 0, 0, 1};
    device->clear(DeviceGraphics::COLOR | DeviceGraphics::DEPTH, black, 1, 0);
    // Sets the depth uniform and asks for test and write together. Without the write, the second
    // quad would be compared with the cleared depth of 1 and would cover the first.
    auto depthDraw = [&](VertexBuffer* vb, float z) {
        device->setUniformFloat(hashName("u_depth"), z);
        drawWith(vb, [&] {
            device->enableDepthTest();
            device->enableDepthWrite();
        });
    };
    // With w = 1 and GL's default depth range, z maps to (z + 1) / 2: the quads lie at 0.5, 0.75
    // and 0.25. The second is not less than the stored 0.5; the third is.
    depthDraw(quad(-1, -1, 1, 1, 255, 0, 0), 0.0f);
    depthDraw(quad(-1, -1, 1, 1, 0, 255, 0), 0.5f); // behind: fails GL_LESS
    EXPECT_TRUE(same(readPixel(16, 16), 255, 0, 0)) << str(readPixel(16, 16));
    depthDraw(quad(-1, -1, 1, 1, 0, 0, 255), -0.5f); // in front
    EXPECT_TRUE(same(readPixel(16, 16), 0, 0, 255)) << str(readPixel(16, 16));
}

TEST_F(DrawTest, StencilMasksTheSecondDraw) {
    const float black[4] = {0, 0, 0, 1};
    // The last argument is the stencil clear value, so the view starts at 0 and only the first
    // quad can bring in a 1.
    device->clear(DeviceGraphics::COLOR | DeviceGraphics::STENCIL, black, 1, 0);
    // Write stencil 1 over the left half, drawing red there.
    drawWith(quad(-1, -1, 0, 1, 255, 0, 0), [&] {
        device->enableStencilTest();
        // GL_ALWAYS lets the quad through whatever the stencil holds, and GL_REPLACE then stores
        // the reference value 1 for the pixels drawn.
        device->setStencilFunc(GL_ALWAYS, 1, 0xFF);
        device->setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, 0xFF);
    });
    // A full-view white quad only where the stencil holds 1.
    drawWith(quad(-1, -1, 1, 1, 255, 255, 255), [&] {
        device->enableStencilTest();
        device->setStencilFunc(GL_EQUAL, 1, 0xFF);
        // The write mask of 0 keeps the stencil as it is during the masked draw.
        device->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, 0x00);
    });
    EXPECT_TRUE(same(readPixel(4, 16), 255, 255, 255)) << str(readPixel(4, 16));
    EXPECT_TRUE(same(readPixel(28, 16), 0, 0, 0)) << str(readPixel(28, 16));
}

TEST_F(DrawTest, AdditiveAndAlphaBlending) {
    const float blue[4] = {0, 0, 1, 1};
    device->clear(DeviceGraphics::COLOR, blue, 1, 0);
    // Red added to the blue background gives magenta on the left, while the right half stays blue
    // for the checks that follow.
    drawWith(quad(-1, -1, 0, 1, 255, 0, 0), [&] {
        device->enableBlend();
        device->setBlendFunc(GL_ONE, GL_ONE);
    });
    EXPECT_TRUE(same(readPixel(4, 16), 255, 0, 255)) << str(readPixel(4, 16));
    // Zero alpha leaves the destination with SRC_ALPHA / ONE_MINUS_SRC_ALPHA.
    const float clearAlpha[4] = {1, 1, 1, 0};
    // Vertex alpha 255 times tint alpha 0 gives 0, so the result is source * 0 + destination * 1
    // and both halves keep their colour.
    device->setUniformVec4(hashName("u_tint"), clearAlpha);
    drawWith(quad(-1, -1, 1, 1, 0, 255, 0), [&] {
        device->enableBlend();
        device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    });
    EXPECT_TRUE(same(readPixel(4, 16), 255, 0, 255)) << str(readPixel(4, 16));
    EXPECT_TRUE(same(readPixel(28, 16), 0, 0, 255)) << str(readPixel(28, 16));
    // Without blending the same quad overwrites.
    const float white[4] = {1, 1, 1, 1};
    // The tint stays in the device, so white has to be set again before the unblended quad can
    // show its own colour.
    device->setUniformVec4(hashName("u_tint"), white);
    drawColored(quad(-1, -1, 1, 1, 0, 255, 0));
    EXPECT_TRUE(same(readPixel(28, 16), 0, 255, 0)) << str(readPixel(28, 16));
}

} // namespace
