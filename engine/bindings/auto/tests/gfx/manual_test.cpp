// The hand-written additions: clear, uniforms by name, buffers whose data
// stays readable from script, buffer fields as properties, frame buffers from
// options and script vertex formats.
#include "GfxBindingFixture.h"

#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

namespace {

using engine::renderer::DeviceGraphics;
using engine::renderer::hashName;
using gfxbind::Capture;
using gfxbind::GfxBindingTest;

class ManualTest : public GfxBindingTest {
protected:
    template <typename T>
    T* native(const std::string& script) {
        // Returns the native object behind a script object, or null if the script gives no object.
        // The stored void pointer is cast unchecked, so T must be the type it holds or a base at
        // the same address. No reference is taken: the pointer lasts only while something else,
        // such as a script variable, keeps the object.
        se::Value v = eval(script);
        return v.isObject() ? static_cast<T*>(v.toObject()->getPrivateData()) : nullptr;
    }
};

TEST_F(ManualTest, ClearTakesItsFlagsAndValuesFromTheOptions) {
    eval("var device = gfx.Device.getInstance()");
    // The mask adds up the values present: color gives 16384, depth 256 and stencil 1024, so color
    // with depth is 16640 and depth with stencil 1280. A bad value still clears, using a default:
    // depth 1 for 'x', opaque black for a color that is no array or too short. Single bad
    // components read as 0, and stencil 2.9 is cut to 2.
    const struct {
        const char* options;
        std::vector<std::string> calls;
        const char* err;
    } cases[] = {
        {"{color: [1, 0, 0, 1], depth: 0.5}", {"glClearColor(1, 0, 0, 1)", "glClearDepthf(0.5)", "glClear(16640)"}, ""},
        {"{stencil: 2}", {"glClearStencil(2)", "glClear(1024)"}, ""},
        {"{stencil: 2.9, depth: 'x'}", {"glClearDepthf(1)", "glClearStencil(2)", "glClear(1280)"}, ""},
        {"{color: 'red'}", {"glClearColor(0, 0, 0, 1)", "glClear(16384)"}, "Invalid clear color flag!\n"},
        {"{color: [1, 0]}", {"glClearColor(0, 0, 0, 1)", "glClear(16384)"}, ""},
        {"{color: [0.5, 'x', null, 0]}", {"glClearColor(0.5, 0, 0, 0)", "glClear(16384)"}, ""},
        {"{}", {"glClear(0)"}, ""},
    };
    for (const auto& c : cases) {
        Capture cap;
        record();
        eval(std::string("device.clear(") + c.options + ")");
        std::vector<std::string> clears;
        for (const auto& call : recorded()) {
            // The prefix catches the calls that set clear values as well as glClear itself and
            // skips other state changes. The lists are compared in order: color, depth, stencil,
            // then the clear.
            if (call.rfind("glClear", 0) == 0) clears.push_back(call);
        }
        EXPECT_EQ(c.calls, clears) << c.options;
        EXPECT_EQ(c.err, cap.err()) << c.options;
    }
}

TEST_F(ManualTest, SetUniformStoresByTheNameHash) {
    // Script and native code share this one device, so uniforms set by name in the script can be
    // looked up here by the hash of the same name.
    DeviceGraphics* device = DeviceGraphics::getInstance();
    eval(R"(
        var device = gfx.Device.getInstance();
        device.setUniform('u_float', 0.25);
        device.setUniform('u_flag', true);
        device.setUniform('u_matrix', new Float32Array(16).fill(2));
        device.setUniform('u_bytes', new Uint8Array([1, 2, 3]));)");
    const DeviceGraphics::Uniform* f = device->getUniform(hashName("u_float"));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(DeviceGraphics::UniformElementType::FLOAT, f->elementType);
    EXPECT_EQ(0.25f, *static_cast<const float*>(f->value));
    const DeviceGraphics::Uniform* b = device->getUniform(hashName("u_flag"));
    ASSERT_NE(nullptr, b);
    // A boolean is stored as an integer, true as 1, while a script number becomes a float.
    EXPECT_EQ(DeviceGraphics::UniformElementType::INT, b->elementType);
    EXPECT_EQ(1, *static_cast<const int32_t*>(b->value));
    const DeviceGraphics::Uniform* m = device->getUniform(hashName("u_matrix"));
    ASSERT_NE(nullptr, m);
    // Sixteen floats of 4 bytes make 64 bytes; reading element 15 below checks the far end of the
    // data as well.
    EXPECT_EQ(64u, m->bytes);
    EXPECT_EQ(1u, m->count);
    EXPECT_EQ(2.0f, static_cast<const float*>(m->value)[15]);
    const DeviceGraphics::Uniform* bytes = device->getUniform(hashName("u_bytes"));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(3u, bytes->bytes);

    // Other kinds set nothing and the call returns normally.
    Capture cap;
    // A string and null are ignored without a message or an exception, and the lookups below find
    // nothing under either name.
    const std::string result = run("device.setUniform('u_text', 'x'); device.setUniform('u_none', null)");
    EXPECT_EQ("", cap.err());
    EXPECT_EQ("undefined", result);
    EXPECT_EQ(nullptr, device->getUniform(hashName("u_text")));
    EXPECT_EQ(nullptr, device->getUniform(hashName("u_none")));
}

TEST_F(ManualTest, VertexFormatNativeBuildsTheLayout) {
    // The 5 is no object and is skipped, leaving three elements. The position takes 2 x 4 = 8
    // bytes, so the color starts at offset 8; its four bytes and the 8 of a_uv0 bring the total to
    // 20.
    auto* format = native<engine::renderer::VertexFormat>(R"(
        new gfx.VertexFormatNative([
            {name: 'a_position', type: 5126, num: 2},
            5,
            {name: 'a_color', type: 5121, num: 4, normalize: true},
            {name: 'a_uv0', type: 5126, num: 2}]))");
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(20u, format->getBytes());
    EXPECT_EQ((std::vector<std::string>{"a_position", "a_color", "a_uv0"}), format->getNames());
    ASSERT_NE(nullptr, format->getElement(hashName("a_color")));
    EXPECT_TRUE(format->getElement(hashName("a_color"))->normalize);
    EXPECT_EQ(8u, format->getElement(hashName("a_color"))->offset);
    EXPECT_FALSE(format->getElement(hashName("a_uv0"))->normalize);

    // An argument that isn't an array still gives a format, one without elements and 0 bytes long.
    auto* empty = native<engine::renderer::VertexFormat>("new gfx.VertexFormatNative(7)");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->getBytes());

    // Without its argument the constructor binds no format.
    const size_t bound = se::NativePtrToObjectMap::size();
    {
        Capture quiet;
        EXPECT_EQ("object", run("typeof new gfx.VertexFormatNative()"));
    }
    EXPECT_EQ(bound, se::NativePtrToObjectMap::size());
}

// Arrays are bounded by what can be drawn: a format by GL's attribute count
// (16), the images of a texture by its mip levels (17 for 16-bit sizes). A
// sparse array of length 2^32-2 is refused before any element is read.
TEST_F(ManualTest, ArraysBeyondWhatCanBeDrawnAreRefused) {
    // elements(n) gives distinct names, a0, a1 and so on, with one 4-byte float each. images(n)
    // fills its array with null, which counts as a valid image entry, so the length alone decides
    // whether it is accepted.
    eval("var sparse = []; sparse.length = 4294967294;"
         "function elements(n) { var a = []; for (var i = 0; i < n; i++) a.push({name: 'a' + i, type: 5126, num: 1});"
         " return a; }"
         "function images(n) { return {width: 1, height: 1, images: new Array(n).fill(null)}; }"
         "var device = gfx.Device.getInstance();");
    const size_t bound = se::NativePtrToObjectMap::size();
    // 17 elements is one past the limit; the 16 accepted below are the largest format allowed.
    for (const char* script : {"new gfx.VertexFormatNative(sparse)", "new gfx.VertexFormatNative(elements(17))"}) {
        SCOPED_TRACE(script);
        Capture cap;
        run(std::string("typeof ") + script);
        EXPECT_NE(std::string::npos, cap.err().find("js_gfx_VertexFormat_constructor : Error processing arguments"))
            << cap.err();
        // A refused constructor must not leave a native format bound to the script object.
        EXPECT_EQ(bound, se::NativePtrToObjectMap::size());
    }
    auto* format = native<engine::renderer::VertexFormat>("new gfx.VertexFormatNative(elements(16))");
    ASSERT_NE(nullptr, format);
    // 16 elements of one 4-byte float each.
    EXPECT_EQ(64u, format->getBytes());

    for (const char* options : {"{width: 1, height: 1, images: sparse}", "images(18)"}) {
        SCOPED_TRACE(options);
        Capture cap;
        run(std::string("new gfx.Texture2D().init(device, ") + options + ")");
        EXPECT_NE(std::string::npos, cap.err().find("Convert parameter to TextureOption failed!")) << cap.err();
    }
    Capture cap;
    run("new gfx.Texture2D().init(device, images(17))");
    // Looks for the absence of this one message, so 17 images must pass the conversion, whatever
    // the texture reports later.
    EXPECT_EQ(std::string::npos, cap.err().find("Convert parameter to TextureOption failed!")) << cap.err();
}

TEST_F(ManualTest, BuffersKeepTheirScriptDataReadable) {
    // The store is filled with 4 floats, but _data is then set to 6. The differing lengths let the
    // checks below tell which of the two the fetch callback returns.
    eval(R"(
        var device = gfx.Device.getInstance();
        var fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);
        var vb = new gfx.VertexBuffer();
        vb.init(device, fmt, 35048, new Float32Array([0, 0, 1, 1]), 2);
        vb._data = new Float32Array([1, 2, 3, 4, 5, 6]);
        var ib = new gfx.IndexBuffer();
        ib.init(device, 5123, 35044, new Uint16Array([0, 1, 2]), 3);)");
    auto* vb = native<engine::renderer::VertexBuffer>("vb");
    ASSERT_NE(nullptr, vb);
    EXPECT_NE(0u, vb->getHandle());
    EXPECT_EQ(35048, vb->getUsage());
    // Taken from init: 4 floats make 16 bytes for 2 vertices of 8 bytes each.
    EXPECT_EQ(16u, vb->getBytes());
    EXPECT_EQ(2u, vb->getCount());
    ASSERT_TRUE(vb->getFetchDataCallback());
    size_t count = 0;
    const float* data = reinterpret_cast<const float*>(vb->getFetchDataCallback()(&count));
    ASSERT_NE(nullptr, data);
    // The callback reports bytes, and those of _data: 6 floats x 4 = 24, not the 16 passed to
    // init.
    EXPECT_EQ(24u, count);
    EXPECT_EQ(6.0f, data[5]);

    // Without "_data" the fetch answers null and leaves the count.
    auto* ib = native<engine::renderer::IndexBuffer>("ib");
    ASSERT_NE(nullptr, ib);
    EXPECT_EQ(2u, ib->getBytesPerIndex());
    // A value the callback wouldn't produce by chance, so finding it again shows that the count
    // wasn't written.
    count = 7;
    EXPECT_EQ(nullptr, ib->getFetchDataCallback()(&count));
    EXPECT_EQ(7u, count);

    // Updates within and beyond the store; the device keeps to the bytes passed.
    EXPECT_EQ("16,2", run("vb.update(8, new Float32Array([9, 9])); [vb._bytes, vb._numVertices].join()"));
    EXPECT_EQ("24,3", run("vb.update(0, new Float32Array(6)); [vb._bytes, vb._numVertices].join()"));

    // A buffer that outlives its script object answers null.
    vb->retain();
    eval("vb = null; ib = null;");
    collectGarbage();
    collectGarbage();
    count = 0;
    // The callback depends on the script object for its data, so with that gone it must answer
    // null instead of using a stale pointer.
    EXPECT_EQ(nullptr, vb->getFetchDataCallback()(&count));
    vb->release();
}

TEST_F(ManualTest, BufferFieldsAreProperties) {
    // Values written through the underscore properties come back through the getters as well, for
    // instance _bytes through getBytes(), so both share one field. String() is needed for the
    // unset _format, since join would turn undefined into empty text.
    EXPECT_EQ("35048,undefined,100,7,5125,35040,4,12,3", run(R"(
        const vb = new gfx.VertexBuffer();
        vb._usage = 35048; vb._bytes = 100; vb._numVertices = 7;
        const ib = new gfx.IndexBuffer();
        ib._format = 5125; ib._usage = 35040; ib._bytesPerIndex = 4; ib._bytes = 12; ib._numIndices = 3;
        [vb._usage, String(vb._format), vb.getBytes(), vb.getCount(), ib._format, ib.getUsage(), ib._bytesPerIndex,
         ib.getBytes(), ib.getCount()].join())"));
    // Setting fields touches no GL object.
    EXPECT_EQ("0", run("const b = new gfx.VertexBuffer(); b._usage = 35048; b.getHandle()"));
    EXPECT_EQ("true", run("const v = new gfx.VertexBuffer(); v.self() === v.self() && v.self() > 0"));

    // The _format property takes a wrapper and reads the native format from its _nativeObj member.
    // The layout of 3 floats, 12 bytes, shows that the buffer got that very format.
    auto* vb = native<engine::renderer::VertexBuffer>(R"(
        var fmtObj = {_nativeObj: new gfx.VertexFormatNative([{name: 'a', type: 5126, num: 3}])};
        var withFormat = new gfx.VertexBuffer();
        withFormat._format = fmtObj;
        withFormat)");
    ASSERT_NE(nullptr, vb);
    ASSERT_NE(nullptr, vb->getFormat());
    EXPECT_EQ(12u, vb->getFormat()->getBytes());
}

// self() tells buffers apart without giving away where they live.
TEST_F(ManualTest, BufferSelfIsAnOpaqueIdNotAnAddress) {
    // Asks that an id stays the same between calls, that vertex and index buffers don't share ids,
    // and that each id is a positive integer a script number holds exactly.
    EXPECT_EQ("true,true,true", run(R"(
        var v1 = new gfx.VertexBuffer(), v2 = new gfx.VertexBuffer(), i1 = new gfx.IndexBuffer();
        var ids = [v1.self(), v2.self(), i1.self()];
        [v1.self() === ids[0] && i1.self() === ids[2], new Set(ids).size === 3,
         ids.every(function (id) { return id > 0 && Number.isSafeInteger(id); })].join())"));
    for (const char* name : {"v1", "i1"}) {
        // The address is converted to double, the form a script number has, so that it can be
        // compared with the id. One buffer of each kind is tried.
        const uintptr_t address = reinterpret_cast<uintptr_t>(native<engine::Ref>(name));
        ASSERT_NE(0u, address);
        EXPECT_NE(static_cast<double>(address), eval(std::string(name) + ".self()").toNumber()) << name;
    }
}

TEST_F(ManualTest, FrameBufferInitAttachesTheOptionTargets) {
    // The targets are global variables, so the native pointers can be looked up by name after
    // init.
    eval(R"(
        var device = gfx.Device.getInstance();
        var texture = new gfx.Texture2D();
        texture.init(device, {width: 16, height: 16, glInternalFormat: 0x1908, glFormat: 0x1908});
        var rb = gfx.RenderBuffer.create(device, 0x81A5, 16, 16);
        var fb = new gfx.FrameBuffer();)");
    // The stencil value 5 is no render target: init still returns true, and the stencil buffer
    // stays null.
    EXPECT_EQ("true", run("fb.init(device, 16, 16, {colors: [texture], depth: rb, stencil: 5})"));
    auto* fb = native<engine::renderer::FrameBuffer>("fb");
    ASSERT_NE(nullptr, fb);
    ASSERT_EQ(1u, fb->getColorBuffers().size());
    // Compares pointers: the frame buffer must hold the native object behind the script's texture
    // itself, not another one like it.
    EXPECT_EQ(native<engine::renderer::RenderTarget>("texture"), fb->getColorBuffers()[0]);
    EXPECT_EQ(native<engine::renderer::RenderTarget>("rb"), fb->getDepthBuffer());
    EXPECT_EQ(nullptr, fb->getStencilBuffer());
    EXPECT_EQ(16, fb->getWidth());
}

} // namespace
