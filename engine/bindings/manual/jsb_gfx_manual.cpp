/*
 * Connects the script "gfx" objects to the native renderer where a plain argument-by-argument
 * binding isn't enough. A script call finds its native object, checks the argument count, converts
 * the script values and then calls the device, buffer, frame buffer or vertex format. The vertex
 * and index buffer bodies are templates shared by both classes, while the device and frame buffer
 * bodies read option objects key by key. After init, a buffer can fetch its data again through the
 * "_data" property of its script object. The rows declared with the JSB_ macros take effect when
 * register_all_gfx_manual installs them on the "gfx" namespace object.
 */
#include "engine/bindings/manual/jsb_gfx_manual.h"

#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/math/Color.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

using engine::renderer::DeviceGraphics;
using engine::renderer::FrameBuffer;
using engine::renderer::IndexBuffer;
using engine::renderer::RenderTarget;
using engine::renderer::VertexBuffer;
using engine::renderer::VertexFormat;

namespace {

// A borrowed view into a typed array's storage; it owns nothing and must not outlast the array. A
// null data pointer comes with length 0.
struct Bytes {
    uint8_t* data = nullptr;
    uint32_t length = 0;
};

// The bytes of a typed array (nothing for other values). The device layer
// takes 32-bit lengths; a longer array is only used in part.
Bytes typedArrayBytes(const se::Value& v) {
    Bytes bytes;
    size_t length = 0;
    if (v.isObject() && v.toObject()->getTypedArrayData(&bytes.data, &length) && bytes.data != nullptr) {
        // Clamped rather than just cast, because a cast would wrap: 5,000,000,000 would become
        // 705,032,704, while the clamp gives 4,294,967,295.
        bytes.length = length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                     : static_cast<uint32_t>(length);
    } else {
        // The failed call may already have written the pointer, so it is reset to keep null data
        // and length 0 together.
        bytes.data = nullptr;
    }
    return bytes;
}

// The data-fetch function of a buffer: the typed array in "_data" of the
// buffer's script object. The script object is found through the buffer
// rather than kept, so a buffer that outlives it answers null.
template <typename Buffer>
typename Buffer::FetchDataCallback fetchScriptData(Buffer* buffer) {
    // Captures the buffer as a raw pointer, which doesn't keep it alive; bufferInit stores the
    // function in that same buffer. The count is written only on success, so a caller must test
    // the returned pointer before reading it.
    return [buffer](size_t* count) -> uint8_t* {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // Comes first because the steps below look up and read script objects, which must not
        // happen while the engine is down or in the middle of a collection.
        if (!engine->isValid() || engine->isGarbageCollecting()) return nullptr;
        se::Object* obj = jsb::scriptObjectOf(buffer);
        if (obj == nullptr) return nullptr;
        // The fetch can start from native code with no script call around it, so it opens its own
        // scope for the handles the property read creates. It has to be open before getProperty
        // runs.
        se::AutoHandleScope scope;
        se::Value data;
        if (!obj->getProperty("_data", &data) || !data.isObject()) return nullptr;
        uint8_t* ptr = nullptr;
        size_t length = 0;
        if (!data.toObject()->getTypedArrayData(&ptr, &length)) return nullptr;
        *count = length;
        // Points straight into the array's storage, with no copy made. It stays usable only as
        // long as the script side keeps that array.
        return ptr;
    };
}

// The argument count check of the bindings, with its report.
bool hasArgs(se::State& s, size_t expected) {
    // The match is exact, so surplus arguments are refused too. The bodies index args() without
    // further checks and therefore have to call this first.
    if (s.args().size() == expected) return true;
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(s.args().size()),
                    static_cast<int>(expected));
    return false;
}

} // namespace

// The class this file installs, then the classes of jsb_gfx_auto.cpp it adds
// rows to, in the order they get them.
JSB_MODULE_ROWS()
JSB_CLASS(gfx, VertexFormat, VertexFormat, "VertexFormatNative", void)
JSB_CLASS_ROWS(gfx, DeviceGraphics, DeviceGraphics)
JSB_CLASS_ROWS(gfx, VertexBuffer, VertexBuffer)
JSB_CLASS_ROWS(gfx, IndexBuffer, IndexBuffer)
JSB_CLASS_ROWS(gfx, FrameBuffer, FrameBuffer)

// ---- Device

static bool js_gfx_DeviceGraphics_clear(se::State& s) {
    auto* cobj = jsb::nativeThis<DeviceGraphics>(s);
    SE_PRECONDITION2(cobj, false, "js_gfx_DeviceGraphics_clear : Invalid Native Object");
    if (!hasArgs(s, 1)) return false;
    const auto& args = s.args();
    SE_PRECONDITION2(args[0].isObject(), false, "js_gfx_DeviceGraphics_clear : Error processing arguments");
    se::Object* options = args[0].toObject();

    // Each key found in the options sets its flag, and its value only replaces a default. For
    // example, {depth: "x"} clears depth to 1.0 and leaves colour and stencil out of the flags.
    uint8_t flags = DeviceGraphics::NONE;
    const engine::Color4F black = engine::Color4F::BLACK;
    // A copy of black that is overwritten one component at a time, so with [1, "x", 0, 1] the
    // green component stays that of black.
    float color[4] = {black.r, black.g, black.b, black.a};
    double depth = 1.0;
    int32_t stencil = 0;
    se::Value value;

    if (options->getProperty("color", &value)) {
        // Set before the value is examined: an array whose length isn't 4 still clears the colour,
        // to black. A value that isn't an array does the same and also prints the message below.
        flags |= DeviceGraphics::COLOR;
        uint32_t length = 0;
        if (value.isObject() && value.toObject()->isArray()) {
            se::Object* arr = value.toObject();
            if (arr->getArrayLength(&length) && length == 4) {
                se::Value component;
                for (uint32_t i = 0; i < 4; ++i) {
                    if (arr->getArrayElement(i, &component) && component.isNumber()) color[i] = component.toFloat();
                }
            }
        } else {
            std::fprintf(stderr, "Invalid clear color flag!\n");
            std::fflush(stderr);
        }
    }
    if (options->getProperty("depth", &value)) {
        flags |= DeviceGraphics::DEPTH;
        if (value.isNumber()) depth = value.toNumber();
    }
    if (options->getProperty("stencil", &value)) {
        flags |= DeviceGraphics::STENCIL;
        if (value.isNumber()) stencil = value.toInt32();
    }
    cobj->clear(flags, color, depth, stencil);
    return true;
}
JSB_METHOD_BODY(gfx, DeviceGraphics, "clear", js_gfx_DeviceGraphics_clear)

static bool js_gfx_DeviceGraphics_setUniform(se::State& s) {
    auto* cobj = jsb::nativeThis<DeviceGraphics>(s);
    SE_PRECONDITION2(cobj, false, "js_gfx_DeviceGraphics_setUniform : Invalid Native Object");
    if (!hasArgs(s, 2)) return false;
    const auto& args = s.args();
    std::string name;
    seval_to_std_string(args[0], &name);
    const size_t hash = engine::renderer::hashName(name);
    const se::Value& value = args[1];
    // The script type of the value picks the native call: 1 is sent as a float, true as the
    // integer 1. Values of other types set nothing, and the call still succeeds.
    if (value.isNumber()) {
        cobj->setUniformFloat(hash, value.toFloat());
    } else if (value.isBoolean()) {
        cobj->setUniformInt(hash, value.toBoolean() ? 1 : 0);
    } else if (value.isObject() && value.toObject()->isTypedArray()) {
        const Bytes bytes = typedArrayBytes(value);
        // The length counts bytes and the elements are declared as floats whatever the array's
        // class, so 16 floats arrive as 64 bytes.
        cobj->setUniform(hash, bytes.data, bytes.length, DeviceGraphics::UniformElementType::FLOAT, 1);
    }
    return true;
}
JSB_METHOD_BODY(gfx, DeviceGraphics, "setUniform", js_gfx_DeviceGraphics_setUniform)

// ---- VertexBuffer and IndexBuffer
//
// The two buffer classes share their bodies; each row hands its own site to
// the body so the reports name it.

namespace {

// Returns the condition so that a body can report and leave in one statement. The condition is
// evaluated before the call, so a test that relies on an earlier one needs its own statement after
// it. The text goes through "%s" and is never read as a format.
bool check(const jsb::Site& site, bool condition, const char* text) {
    if (!condition) jsb::reportPrecondition(site.file, site.line, site.name, "%s", text);
    return condition;
}

// The same test as the overload above, but the report carries the file and line of the binding row
// instead of a place in this shared code.
bool hasArgs(se::State& s, const jsb::Site& site, size_t expected) {
    if (s.args().size() == expected) return true;
    jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                     static_cast<int>(s.args().size()), static_cast<int>(expected));
    return false;
}

// The second argument of init(): a vertex format object, or an index format.
bool toBufferFormat(const se::Value& v, VertexFormat** out) { return seval_to_native_ptr(v, out); }
// The type of the out pointer selects the overload: bufferInit passes a VertexFormat** for vertex
// buffers and a uint16_t* for index buffers.
bool toBufferFormat(const se::Value& v, uint16_t* out) { return seval_to_uint16(v, out); }

// init(device, format, usage, data, count)
template <typename Buffer, typename Format>
bool bufferInit(se::State& s, const jsb::Site& site) {
    // selfOrReport has already made the report when it returns null, so the body just leaves.
    auto* cobj = jsb::selfOrReport<Buffer>(s, site);
    if (cobj == nullptr) return false;
    if (!hasArgs(s, site, 5)) return false;
    const auto& args = s.args();
    DeviceGraphics* device = nullptr;
    seval_to_native_ptr(args[0], &device);
    // The braces make this null for a vertex format pointer and 0 for an index format before the
    // conversion runs.
    Format format{};
    toBufferFormat(args[1], &format);
    uint16_t usage = 0;
    seval_to_uint16(args[2], &usage);
    // An argument that is no typed array, such as null, isn't an error here: init then receives
    // null data and length 0 along with the count.
    const Bytes data = typedArrayBytes(args[3]);
    uint32_t count = 0;
    seval_to_uint32(args[4], &count);
    cobj->init(device, format, usage, data.data, data.length, count);
    // The array given as data isn't kept by this function. A later fetch reads whatever "_data"
    // holds at that moment, so the script has to keep that property up to date.
    cobj->setFetchDataCallback(fetchScriptData(cobj));
    return true;
}

// update(offset, typedArray)
template <typename Buffer>
bool bufferUpdate(se::State& s, const jsb::Site& site) {
    auto* cobj = jsb::selfOrReport<Buffer>(s, site);
    if (cobj == nullptr) return false;
    if (!hasArgs(s, site, 2)) return false;
    const auto& args = s.args();
    uint32_t offset = 0;
    if (!check(site, seval_to_uint32(args[0], &offset), "Convert arg0 offset failed!")) return false;
    // Must pass before the next check, which calls toObject() on the same value.
    if (!check(site, args[1].isObject(), "arg1 isn't an object!")) return false;
    if (!check(site, args[1].toObject()->isTypedArray(), "arg1 isn't a typed array!")) return false;
    const Bytes data = typedArrayBytes(args[1]);
    cobj->update(offset, data.data, data.length);
    return true;
}

// self(): an id that tells the buffer apart from every other one; never its
// address, which would let scripts learn the heap's layout.
template <typename Buffer>
bool bufferSelf(se::State& s, const jsb::Site& site) {
    auto* cobj = jsb::selfOrReport<Buffer>(s, site);
    if (cobj == nullptr) return false;
    s.rval().setUlong(cobj->getSerial());
    return true;
}

// The value of "_format": a script vertex format object, whose native format
// sits on the "VertexFormatNative" object in "_nativeObj".
struct ScriptVertexFormat {
    // A separate type, so that "_format" can have its own conversion through "_nativeObj", while
    // init() takes a VertexFormat* straight from its argument.
    VertexFormat* format = nullptr;
};

bool seval_to_ScriptVertexFormat(const se::Value& v, ScriptVertexFormat* out) {
    se::Value nativeObj;
    return v.isObject() && v.toObject()->getProperty("_nativeObj", &nativeObj) &&
           seval_to_native_ptr(nativeObj, &out->format);
}

// Setters of the buffer fields store the converted value and nothing else.
const char kFieldNotConverted[] = "Convert arg0 offset failed!";

} // namespace

// Ties the wrapper type to its converter for the "_format" setter below, whose lambda takes a
// ScriptVertexFormat and passes on only the pointer inside.
JSB_ARG_CONVERTER(ScriptVertexFormat, seval_to_ScriptVertexFormat)

JSB_CUSTOM(gfx, VertexBuffer, "init", init, (bufferInit<VertexBuffer, VertexFormat*>))
JSB_CUSTOM(gfx, VertexBuffer, "update", update, bufferUpdate<VertexBuffer>)
JSB_SETTER(gfx, VertexBuffer, "_format", prop_setFormat,
           [](VertexBuffer* b, ScriptVertexFormat f) { b->setFormat(f.format); })
JSB_PROPERTY_REPORTING(gfx, VertexBuffer, "_usage", prop_getUsage, &VertexBuffer::getUsage, prop_setUsage,
                       kFieldNotConverted, &VertexBuffer::setUsage)
JSB_PROPERTY_REPORTING(gfx, VertexBuffer, "_bytes", prop_getBytes, &VertexBuffer::getBytes, prop_setBytes,
                       kFieldNotConverted, &VertexBuffer::setBytes)
JSB_PROPERTY_REPORTING(gfx, VertexBuffer, "_numVertices", prop_getNumVertices, &VertexBuffer::getCount,
                       prop_setNumVertices, kFieldNotConverted, &VertexBuffer::setCount)
JSB_CUSTOM(gfx, VertexBuffer, "self", self, bufferSelf<VertexBuffer>)

JSB_CUSTOM(gfx, IndexBuffer, "init", init, (bufferInit<IndexBuffer, uint16_t>))
JSB_CUSTOM(gfx, IndexBuffer, "update", update, bufferUpdate<IndexBuffer>)
JSB_PROPERTY_REPORTING(gfx, IndexBuffer, "_format", prop_getFormat, &IndexBuffer::getFormat, prop_setFormat,
                       kFieldNotConverted, &IndexBuffer::setFormat)
JSB_PROPERTY_REPORTING(gfx, IndexBuffer, "_usage", prop_getUsage, &IndexBuffer::getUsage, prop_setUsage,
                       kFieldNotConverted, &IndexBuffer::setUsage)
JSB_PROPERTY_REPORTING(gfx, IndexBuffer, "_bytesPerIndex", prop_getBytesPerIndex, &IndexBuffer::getBytesPerIndex,
                       prop_setBytesPerIndex, kFieldNotConverted, &IndexBuffer::setBytesPerIndex)
JSB_PROPERTY_REPORTING(gfx, IndexBuffer, "_bytes", prop_getBytes, &IndexBuffer::getBytes, prop_setBytes,
                       kFieldNotConverted, &IndexBuffer::setBytes)
JSB_PROPERTY_REPORTING(gfx, IndexBuffer, "_numIndices", prop_getNumIndices, &IndexBuffer::getCount, prop_setNumIndices,
                       kFieldNotConverted, &IndexBuffer::setCount)
JSB_CUSTOM(gfx, IndexBuffer, "self", self, bufferSelf<IndexBuffer>)

// ---- FrameBuffer

static bool js_gfx_FrameBuffer_init(se::State& s) {
    auto* cobj = jsb::nativeThis<FrameBuffer>(s);
    SE_PRECONDITION2(cobj, false, "js_gfx_FrameBuffer_init : Invalid Native Object");
    if (!hasArgs(s, 4)) return false;
    const auto& args = s.args();
    DeviceGraphics* device = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    bool ok = seval_to_native_ptr(args[0], &device);
    // The conversion stands left of && so that it runs even after an earlier one failed; one check
    // then covers all three results.
    ok = seval_to_uint16(args[1], &width) && ok;
    ok = seval_to_uint16(args[2], &height) && ok;
    SE_PRECONDITION2(ok, false, "js_gfx_FrameBuffer_init : Error processing arguments");
    // Tested before init() is called, so a bad options argument leaves the frame buffer untouched.
    SE_PRECONDITION2(args[3].isObject(), false, "options argument isn't an object!");
    se::Object* options = args[3].toObject();

    // The script receives the result of init(), while the true returned at the end only says that
    // the call was carried out. The attachments below are set whatever this result is.
    boolean_to_seval(cobj->init(device, width, height), &s.rval());

    se::Value value;
    uint32_t length = 0;
    // With "colors" missing, not an array or empty, setColorBuffers isn't called at all.
    if (options->getProperty("colors", &value) && value.isObject() && value.toObject()->isArray() &&
        value.toObject()->getArrayLength(&length) && length > 0) {
        se::Object* colors = value.toObject();
        // A sparse array can claim billions of elements; no device has more
        // than a handful of colour attachments.
        constexpr uint32_t kMaxColorTargets = 16;
        // With 1000 elements, for example, only the first 16 are read and the rest are ignored.
        length = std::min(length, kMaxColorTargets);
        std::vector<RenderTarget*> targets;
        targets.reserve(length);
        se::Value element;
        for (uint32_t i = 0; i < length; ++i) {
            // Starts as null for each element, and the push below is unconditional, so an entry
            // without a target still takes its slot: in [a, null, b], b remains at index 2.
            RenderTarget* target = nullptr;
            if (colors->getArrayElement(i, &element)) seval_to_native_ptr(element, &target);
            targets.push_back(target);
        }
        cobj->setColorBuffers(targets);
    }
    // Pairs each option key with its setter, so one loop handles the three single attachments; a
    // further one needs only a new entry.
    const struct {
        const char* key;
        void (FrameBuffer::*set)(RenderTarget*);
    } attachments[] = {{"depth", &FrameBuffer::setDepthBuffer},
                       {"stencil", &FrameBuffer::setStencilBuffer},
                       {"depthStencil", &FrameBuffer::setDepthStencilBuffer}};
    for (const auto& attachment : attachments) {
        // A key that is missing or holds no object leaves its setter uncalled, so that attachment
        // stays as it was.
        if (options->getProperty(attachment.key, &value) && value.isObject()) {
            RenderTarget* target = nullptr;
            seval_to_native_ptr(value, &target);
            (cobj->*attachment.set)(target);
        }
    }
    return true;
}
JSB_METHOD_BODY(gfx, FrameBuffer, "init", js_gfx_FrameBuffer_init)

// ---- VertexFormatNative

static bool js_engine_renderer_VertexFormat_finalize(se::State& s) {
    // Gives up the reference the script object has held since the constructor stored the format as
    // its private data.
    static_cast<VertexFormat*>(s.nativeThisObject())->release();
    return true;
}

// Builds a format from an array of {name, type, num, normalize} objects. An argument that isn't an
// array gives a format without attributes rather than an error.
static bool js_gfx_VertexFormat_constructor(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    std::vector<VertexFormat::Info> infos;
    uint32_t length = 0;
    if (args[0].isObject() && args[0].toObject()->isArray() && args[0].toObject()->getArrayLength(&length)) {
        // No draw reads more attributes than GL has.
        SE_PRECONDITION2(length <= static_cast<uint32_t>(engine::renderer::GLStateCache::MAX_ATTRIBUTES), false,
                         "js_gfx_VertexFormat_constructor : Error processing arguments");
        se::Object* elements = args[0].toObject();
        se::Value element;
        se::Value value;
        for (uint32_t i = 0; i < length; ++i) {
            // Holes and values that aren't objects are skipped, so three elements with one hole
            // give two attributes.
            if (!elements->getArrayElement(i, &element) || !element.isObject()) continue;
            se::Object* e = element.toObject();
            // Declared inside the loop so that a key missing from one element gets its default and
            // not the value of the element before.
            std::string name;
            uint16_t type = 0;
            uint32_t num = 0;
            bool normalize = false;
            if (e->getProperty("name", &value)) seval_to_std_string(value, &name);
            if (e->getProperty("type", &value)) seval_to_uint16(value, &type);
            if (e->getProperty("num", &value)) seval_to_uint32(value, &num);
            if (e->getProperty("normalize", &value)) seval_to_boolean(value, &normalize);
            // The count goes before the type here, unlike the order of the reads above. Both are
            // integers, so the compiler wouldn't object to a swap.
            infos.emplace_back(name, num, type, normalize);
        }
    }
    // The nothrow form turns a failed allocation into null, which fails the constructor before any
    // private data is set.
    auto* format = new (std::nothrow) VertexFormat(infos);
    if (format == nullptr) return false;
    // From here on the script object holds the format, and the finalizer above is its counterpart.
    s.thisObject()->setPrivateData(format);
    return true;
}
JSB_CUSTOM_CONSTRUCTOR(gfx, VertexFormat, js_gfx_VertexFormat_constructor, js_engine_renderer_VertexFormat_finalize)

bool register_all_gfx_manual(se::Object* obj) {
    // Receives the value of the "gfx" namespace object and stays in scope until the classes are
    // installed on it.
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "gfx", &holder));
    return true;
}
