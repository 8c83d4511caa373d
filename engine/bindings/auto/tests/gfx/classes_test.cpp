// The generated classes from script: chains, constructors and their
// defaults, statics, overloads and ownership.
#include "GfxBindingFixture.h"

#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"

namespace {

using engine::renderer::DeviceGraphics;
using gfxbind::Capture;
using gfxbind::GfxBindingTest;
using gfxbind::lines;

class ClassesTest : public GfxBindingTest {};

// Compares the direct prototype, so a class hung under a grandparent fails although instanceof
// would still accept it. The script at the end checks the longest chain from an object's side,
// down to a method inherited from the root class.
TEST_F(ClassesTest, EveryClassInheritsFromItsParentsPrototype) {
    struct Chain {
        const char* cls;
        const char* parent; // null: a root class
    };
    const Chain chains[] = {
        {"GraphicsHandle", nullptr},
        {"RenderTarget", "GraphicsHandle"},
        {"RenderBuffer", "RenderTarget"},
        {"VertexBuffer", "GraphicsHandle"},
        {"Device", nullptr},
        {"Texture", "RenderTarget"},
        {"Program", "GraphicsHandle"},
        {"Texture2D", "Texture"},
        {"IndexBuffer", "GraphicsHandle"},
        {"FrameBuffer", "GraphicsHandle"},
        {"VertexFormatNative", nullptr},
    };
    for (const Chain& c : chains) {
        const std::string expected =
            c.parent ? std::string("gfx.") + c.parent + ".prototype" : std::string("Object.prototype");
        EXPECT_EQ("true", run(std::string("Object.getPrototypeOf(gfx.") + c.cls + ".prototype) === " + expected))
            << c.cls;
    }
    EXPECT_EQ("true,true,true,true", run(R"(
        const t = new gfx.Texture2D();
        [t instanceof gfx.Texture, t instanceof gfx.RenderTarget, t instanceof gfx.GraphicsHandle,
         typeof t.getHandle === 'function'].join())"));
}

TEST_F(ClassesTest, ConstructedObjectsCarryTheNativeDefaults) {
    // Objects made without init. The expected text is the getters' results joined with commas.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"new gfx.GraphicsHandle().getHandle()", "0"},
        {"const vb = new gfx.VertexBuffer(); [vb.getHandle(), vb.getCount(), vb.getUsage(), vb.getBytes()].join()",
         "0,0,35044,0"},
        {"const ib = new gfx.IndexBuffer(); [ib.getCount(), ib.getUsage(), ib._format, ib._bytesPerIndex].join()",
         "0,35044,5123,0"},
        {"const p = new gfx.Program(); [p.getID(), p.getHandle()].join()", "0,0"},
        {"const t = new gfx.Texture2D(); [t.getWidth(), t.getHeight(), t.getTarget(), t.isAlphaAtlas()].join()",
         "4,4,0,false"},
        {"const f = new gfx.FrameBuffer(); [f.getWidth(), f.getHeight(), f.getHandle()].join()", "0,0,0"},
        {"new gfx.RenderBuffer().getHandle()", "0"},
    };
    // The braces turn each script into a block, so its const names do not stay in the global
    // scope; the value of the block is that of its last expression.
    for (const auto& c : cases) EXPECT_EQ(c.expected, run(std::string("{") + c.script + "}")) << c.script;
}

// Script gets one wrapper for the native device. It is rooted, so it survives a collection even
// when no script refers to it, and its private data is the same pointer that C++ gets from
// getInstance().
TEST_F(ClassesTest, DeviceIsOneRootedObjectWithoutConstructor) {
    EXPECT_EQ("true,true", run(R"(
        const a = gfx.Device.getInstance(), b = gfx.Device.getInstance();
        [a === b, a instanceof gfx.Device].join())"));
    se::Value device = eval("gfx.Device.getInstance()");
    ASSERT_TRUE(device.isObject());
    EXPECT_TRUE(device.toObject()->isRooted());
    EXPECT_EQ(DeviceGraphics::getInstance(), device.toObject()->getPrivateData());

    // The constructor makes no device: its methods report the missing object.
    std::string result, err;
    {
        // The output is read while the capture is still alive, and the scope ends it before the
        // checks. The failing call does not throw: it logs an error and returns undefined.
        Capture cap;
        result = run("new gfx.Device().getDrawCalls()");
        err = cap.err();
    }
    EXPECT_EQ("undefined", result);
    EXPECT_NE(std::string::npos, err.find("js_gfx_DeviceGraphics_getDrawCalls : Invalid Native Object")) << err;
}

// Covers both ways to a buffer, the static create and a constructor followed by init, which
// reports success as true. A handle above 0 is a real GL object, unlike the 0 of a buffer that was
// only constructed.
TEST_F(ClassesTest, RenderBufferCreateAndInitMakeGLRenderBuffers) {
    EXPECT_EQ("true,true,true", run(R"(
        const device = gfx.Device.getInstance();
        const rb = gfx.RenderBuffer.create(device, 0x81A5, 16, 16);
        [rb instanceof gfx.RenderBuffer, rb.getHandle() > 0,
         new gfx.RenderBuffer().init(device, 0x81A5, 16, 16)].join())"));
}

TEST_F(ClassesTest, DeviceOverloadsAreChosenByArgumentCount) {
    DeviceGraphics* device = DeviceGraphics::getInstance();
    // A reference to the device's pending state, so the checks below see what each script changed
    // without asking for it again.
    const auto& next = device->getNextState();
    eval("gfx.Device.getInstance().setBlendColor(0x11223344)");
    EXPECT_EQ(0x11223344u, next.blendColor);
    // The four-argument form packs its bytes with the first one highest: 0xAA, 0xBB, 0xCC, 0xDD
    // become 0xAABBCCDD, the same layout the one-argument form takes whole.
    eval("gfx.Device.getInstance().setBlendColor(0xAA, 0xBB, 0xCC, 0xDD)");
    EXPECT_EQ(0xAABBCCDDu, next.blendColor);
    std::string err;
    {
        Capture cap;
        eval("gfx.Device.getInstance().setBlendColor(1, 2)");
        err = cap.err();
    }
    // Two arguments match neither form. The call logs two lines, the first with the count, and
    // leaves the colour as it was.
    ASSERT_EQ(2u, lines(err).size()) << err;
    EXPECT_NE(std::string::npos, lines(err)[0].find("): wrong number of arguments: 2"));
    EXPECT_EQ(0xAABBCCDDu, next.blendColor);

    eval(R"(
        const vb = new gfx.VertexBuffer();
        gfx.Device.getInstance().setVertexBuffer(1, vb, 7);
        gfx.Device.getInstance().setVertexBuffer(0, vb);)");
    // Setting slot 1 before slot 0 makes the lists long enough for both. The size is asserted
    // before indexing, and the slot set without an offset gets 0.
    ASSERT_GE(next.vertexBufferOffsets.size(), 2u);
    EXPECT_EQ(0, next.vertexBufferOffsets[0]);
    EXPECT_EQ(7, next.vertexBufferOffsets[1]);
    EXPECT_NE(nullptr, next.vertexBuffers[0]);
    EXPECT_EQ(next.vertexBuffers[0], next.vertexBuffers[1]);
    // Empties both slots, so the device, which outlives this test, is not left with a buffer that
    // belongs to its script.
    eval("gfx.Device.getInstance().setVertexBuffer(0, null); gfx.Device.getInstance().setVertexBuffer(1, null)");
}

TEST_F(ClassesTest, EnumsKeepSixteenBitsAndSettersTouchOnlyTheirField) {
    // 0x1FFFF loses its top bit and reads back as 0xFFFF, which is 65535. Setting the format
    // leaves _bytesPerIndex at its initial 0.
    EXPECT_EQ("5125,0,65535", run(R"(
        const ib = new gfx.IndexBuffer();
        ib.setFormat(5125);
        const vb = new gfx.VertexBuffer();
        vb.setUsage(0x1FFFF);
        [ib._format, ib._bytesPerIndex, vb.getUsage()].join())"));
    DeviceGraphics* device = DeviceGraphics::getInstance();
    eval("gfx.Device.getInstance().setBlendFuncSep(0x10302, 0x303, 0x302, 0x303)");
    // 0x10302 is cut to its low sixteen bits, 0x0302.
    EXPECT_EQ(0x0302, device->getNextState().blendSrc);
    EXPECT_TRUE(device->getNextState().blendSeparate);
    // Sets the blend function again, so the separate one does not stay on the shared device.
    eval("gfx.Device.getInstance().setBlendFunc(1, 0)");
}

TEST_F(ClassesTest, Texture2DTakesOptionsFromScript) {
    // Both scripts of this test declare t, which the braces keep apart. The image has 8 * 2 pixels
    // of 4 bytes, 64 bytes in all; the second script's 4 by 4 image comes to 64 as well.
    EXPECT_EQ("true,8,2,3553,true", run(R"({
        const t = new gfx.Texture2D();
        const ok = t.init(gfx.Device.getInstance(), {
            width: 8, height: 2, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401,
            images: [new Uint8Array(8 * 2 * 4)]});
        t.setAlphaAtlas(true);
        [ok, t.getWidth(), t.getHeight(), t.getTarget(), t.isAlphaAtlas()].join()})"));
    // Updates keep to the bytes the script passed.
    EXPECT_EQ("4,4", run(R"({
        const t = new gfx.Texture2D();
        t.init(gfx.Device.getInstance(), {width: 2, height: 2, glFormat: 0x1908, glInternalFormat: 0x1908});
        t.updateNative({width: 4, height: 4, glFormat: 0x1908, glInternalFormat: 0x1908, images: [null]});
        t.updateImage({image: new Uint8Array(64), width: 4, height: 4, level: 0});
        const sub = new Uint32Array(8 + 4);
        sub.set([1, 1, 2, 2, 0, 0, 0, 16]);
        t.updateSubImageNative(sub);
        [t.getWidth(), t.getHeight()].join()})"));
}

// Counts the entries that link native objects to script objects. The loop makes 8 objects 20
// times, so at least 160 must be added, and after collection the count must be back at its start.
// The function around the loop keeps the objects out of the global scope, where they would stay
// reachable.
TEST_F(ClassesTest, FinalizersReleaseWhatScriptsMade) {
    const size_t before = se::NativePtrToObjectMap::size();
    eval(R"((function() {
        for (let i = 0; i < 20; ++i) {
            new gfx.VertexBuffer(); new gfx.IndexBuffer(); new gfx.Texture2D(); new gfx.Program();
            new gfx.FrameBuffer(); new gfx.RenderBuffer(); new gfx.GraphicsHandle();
            new gfx.VertexFormatNative([{name: 'a', type: 5126, num: 2}]);
        }
    })())");
    EXPECT_GE(se::NativePtrToObjectMap::size(), before + 160);
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(before, se::NativePtrToObjectMap::size());
}

} // namespace
