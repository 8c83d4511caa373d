// Drawing from script through gfx.Device into the host framebuffer, read
// back pixel by pixel.
#include "GfxBindingFixture.h"

#include "engine/platform/gl/GLDispatch.h"

#include <string>

namespace {

using gfxbind::GfxBindingTest;
using gfxbind::kViewSize;
using gfxbind::Pixel;
using gfxbind::readPixel;

// Gives a pixel as "r,g,b", so a failed comparison shows the colour at once.
std::string str(const Pixel& p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }

class DrawTest : public GfxBindingTest {
protected:
    // The names are declared with var and function at the top level, so scripts evaluated later in
    // a test can use device and program. The view is cleared to blue, hence a pixel that nothing
    // drew on reads 0,0,255.
    void SetUp() override {
        GfxBindingTest::SetUp();
        eval(R"(
            var device = gfx.Device.getInstance();
            device.setFrameBuffer(null);
            device.setViewport(0, 0, 32, 32);
            device.clear({color: [0, 0, 1, 1], depth: 1});
            function program(vs, fs) {
                const p = new gfx.Program();
                p.init(device, vs, fs);
                p.link();
                return p;
            })");
    }
};

TEST_F(DrawTest, IndexedQuadWithAUniformColour) {
    // The vertices span x from -1 to 0, which the 32-pixel viewport maps to columns 0 to 15. The
    // indices 0,1,2 and 1,3,2 form two triangles sharing an edge. Resetting the counter first
    // makes the single draw read as exactly 1; the second 1 says that the program has a GL name.
    ASSERT_EQ("1,1", run(R"(
        const prog = program(
            'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
            'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }');
        const fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);
        const vb = new gfx.VertexBuffer();
        // The left half of the view.
        vb.init(device, fmt, 35044, new Float32Array([-1, -1, 0, -1, -1, 1, 0, 1]), 4);
        const ib = new gfx.IndexBuffer();
        ib.init(device, 5123, 35044, new Uint16Array([0, 1, 2, 1, 3, 2]), 6);
        device.resetDrawCalls();
        device.setVertexBuffer(0, vb);
        device.setIndexBuffer(ib);
        device.setProgram(prog);
        device.setUniform('u_color', new Float32Array([1, 0, 0, 1]));
        device.setPrimitiveType(4);
        device.draw(0, 6);
        [device.getDrawCalls(), prog.getHandle() > 0 ? 1 : 0].join())"));
    EXPECT_EQ("255,0,0", str(readPixel(4, 16)));
    EXPECT_EQ("255,0,0", str(readPixel(12, 4)));
    // Columns 20 and 28 lie right of the quad's edge at 16 and must keep the blue of the clear.
    EXPECT_EQ("0,0,255", str(readPixel(20, 16)));
    EXPECT_EQ("0,0,255", str(readPixel(28, 28)));
}

TEST_F(DrawTest, FrameBufferOnATextureTakesClearsAndSubImages) {
    // Opened before the script, because the second sub-image update in it is meant to be refused
    // and its message is checked afterwards.
    gfxbind::Capture cap;
    // Eight header words take 32 bytes and the 2x2 block of 4-byte pixels another 16. The second
    // update reuses the array but claims 17 pixel bytes, one more than it has, and aims at (0, 0).
    // The script ends with the frame buffer's GL name, which the native side needs.
    const std::string handle = run(R"(
        const texture = new gfx.Texture2D();
        texture.init(device, {width: 8, height: 8, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401});
        var fb = new gfx.FrameBuffer();
        fb.init(device, 8, 8, {colors: [texture]});
        device.setFrameBuffer(fb);
        device.setViewport(0, 0, 8, 8);
        device.clear({color: [0, 1, 0, 1]});
        // A 2x2 red block at (4, 4), written in place from the script's array.
        const sub = new Uint8Array(32 + 16);
        new Uint32Array(sub.buffer, 0, 8).set([4, 4, 2, 2, 0, 0, 0, 16]);
        for (let i = 0; i < 4; ++i) sub.set([255, 0, 0, 255], 32 + i * 4);
        texture.updateSubImageNative(sub);
        // A length beyond the array is refused before GL reads anything.
        new Uint32Array(sub.buffer, 0, 8).set([0, 0, 2, 2, 0, 0, 0, 17]);
        texture.updateSubImageNative(sub);
        fb.getHandle())");
    EXPECT_NE(std::string::npos, cap.err().find("Convert parameter to TextureSubImageOption failed!"));
    // Name 0 is the default framebuffer; going on with it would read pixels from the wrong
    // surface, so the test stops here.
    ASSERT_NE("0", handle);
    // Binds the texture's frame buffer directly in GL, so the reads below come from it whatever
    // the device left bound.
    engine::gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(std::stoul(handle)));
    EXPECT_EQ("0,255,0", str(readPixel(1, 1)));
    EXPECT_EQ("255,0,0", str(readPixel(4, 4)));
    EXPECT_EQ("255,0,0", str(readPixel(5, 5)));
    // The block covers columns and rows 4 and 5, so (6, 6) is the first pixel diagonally outside
    // it.
    EXPECT_EQ("0,255,0", str(readPixel(6, 6)));
    // Lies in the area the refused update aimed at; green shows that it wrote nothing.
    EXPECT_EQ("0,255,0", str(readPixel(0, 0)));
    // Puts the device back on the default framebuffer through its own interface, since the bind
    // above went past it.
    eval("device.setFrameBuffer(null)");
}

} // namespace

namespace {

// A red quad over the whole view from vertex buffer vb and index buffer ib.
const char* kQuad = R"(
    var prog = program(
        'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
        'precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }');
    var fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);
    var vb = new gfx.VertexBuffer();
    vb.init(device, fmt, 35044, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), 4);
    var ib = new gfx.IndexBuffer();
    ib.init(device, 5123, 35044, new Uint16Array([0, 1, 2, 1, 3, 2]), 6);
    function quad(useIndices) {
        device.setVertexBuffer(0, vb);
        if (useIndices) device.setIndexBuffer(ib);
        device.setProgram(prog);
        device.setPrimitiveType(4);
        device.draw(0, 6);
        return device.getDrawCalls();
    })";

} // namespace

TEST_F(DrawTest, DestroyedBuffersAreNeverDrawnFrom) {
    eval(kQuad);
    // The rows are steps of one sequence and can't be reordered: the counter is reset in the first
    // row alone, and a destroyed buffer stays destroyed. It goes 1, stays 1 once the index buffer
    // is gone, rises to 2 for a draw without indices, and stays 2 after the vertex buffer is
    // destroyed.
    struct Case {
        const char* script;
        const char* drawCalls;
    } cases[] = {
        {"device.resetDrawCalls(); quad(true)", "1"},
        // GL names 0: the offsets would be read as addresses.
        {"ib.destroy(); quad(true)", "1"},
        {"quad(false)", "2"},
        {"vb.destroy(); quad(false)", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        gfxbind::Capture cap;
        // Recording restarts for each row; otherwise the draw of the first would count against the
        // second.
        record();
        EXPECT_EQ(c.drawCalls, run(c.script));
        bool drew = false;
        // The prefix matches both glDrawArrays and glDrawElements, so the GL calls themselves
        // confirm what the device's counter says.
        for (const auto& call : recorded()) drew = drew || call.rfind("glDraw", 0) == 0;
        // The expectation comes from the script text: a row that mentions destroy must not draw. A
        // new row that destroys something and still draws would need a column of its own.
        EXPECT_EQ(std::string(c.script).find("destroy") == std::string::npos, drew);
    }
    // The red of the earlier draws is still there, so the skipped ones left the picture alone.
    EXPECT_EQ("255,0,0", str(readPixel(16, 16)));
}
