#include "engine/bindings/manual/jsb_gfx_manual.h"

#include "engine/bindings/manual/jsb_binding_shape.h"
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

se::Class* jsb_gfx_VertexFormat_class = nullptr;
se::Object* jsb_gfx_VertexFormat_proto = nullptr;

namespace {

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
        bytes.length = length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                     : static_cast<uint32_t>(length);
    } else {
        bytes.data = nullptr;
    }
    return bytes;
}

// The data-fetch function of a buffer: the typed array in "_data" of the
// buffer's script object. The script object is found through the buffer
// rather than kept, so a buffer that outlives it answers null.
template <typename Buffer>
typename Buffer::FetchDataCallback fetchScriptData(Buffer* buffer) {
    return [buffer](size_t* count) -> uint8_t* {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() || engine->isGarbageCollecting()) return nullptr;
        auto it = se::NativePtrToObjectMap::find(buffer);
        if (it == se::NativePtrToObjectMap::end()) return nullptr;
        se::AutoHandleScope scope;
        se::Value data;
        if (!it->second->getProperty("_data", &data) || !data.isObject()) return nullptr;
        uint8_t* ptr = nullptr;
        size_t length = 0;
        if (!data.toObject()->getTypedArrayData(&ptr, &length)) return nullptr;
        *count = length;
        return ptr;
    };
}

// The argument count check of the bindings, with its report.
bool hasArgs(se::State& s, size_t expected) {
    if (s.args().size() == expected) return true;
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(s.args().size()),
                    static_cast<int>(expected));
    return false;
}

// The prototype of the class `name` in the namespace, or null.
se::Object* prototypeOf(se::Object* ns, const char* name, se::Value* holder) {
    se::Value ctor;
    if (!ns->getProperty(name, &ctor) || !ctor.isObject()) return nullptr;
    if (!ctor.toObject()->getProperty("prototype", holder) || !holder->isObject()) return nullptr;
    return holder->toObject();
}

} // namespace

// ---- Device

static bool js_gfx_DeviceGraphics_clear(se::State& s) {
    auto* cobj = jsb::nativeThis<DeviceGraphics>(s);
    SE_PRECONDITION2(cobj, false, "js_gfx_DeviceGraphics_clear : Invalid Native Object");
    if (!hasArgs(s, 1)) return false;
    const auto& args = s.args();
    SE_PRECONDITION2(args[0].isObject(), false, "js_gfx_DeviceGraphics_clear : Error processing arguments");
    se::Object* options = args[0].toObject();

    uint8_t flags = DeviceGraphics::NONE;
    const engine::Color4F black = engine::Color4F::BLACK;
    float color[4] = {black.r, black.g, black.b, black.a};
    double depth = 1.0;
    int32_t stencil = 0;
    se::Value value;

    if (options->getProperty("color", &value)) {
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
SE_BIND_FUNC(js_gfx_DeviceGraphics_clear)

static bool js_gfx_DeviceGraphics_setUniform(se::State& s) {
    auto* cobj = jsb::nativeThis<DeviceGraphics>(s);
    SE_PRECONDITION2(cobj, false, "js_gfx_DeviceGraphics_setUniform : Invalid Native Object");
    if (!hasArgs(s, 2)) return false;
    const auto& args = s.args();
    std::string name;
    seval_to_std_string(args[0], &name);
    const size_t hash = engine::renderer::hashName(name);
    const se::Value& value = args[1];
    if (value.isNumber()) {
        cobj->setUniformFloat(hash, value.toFloat());
    } else if (value.isBoolean()) {
        cobj->setUniformInt(hash, value.toBoolean() ? 1 : 0);
    } else if (value.isObject() && value.toObject()->isTypedArray()) {
        const Bytes bytes = typedArrayBytes(value);
        cobj->setUniform(hash, bytes.data, bytes.length, DeviceGraphics::UniformElementType::FLOAT, 1);
    }
    return true;
}
SE_BIND_FUNC(js_gfx_DeviceGraphics_setUniform)

// ---- VertexBuffer and IndexBuffer
//
// The two buffer classes share their bindings; each callback hands its own
// name to the body so the reports name it.

namespace {

// Precondition report under the callback's name, then `false`.
#define GFX_BUFFER_CHECK(name, condition, ...)                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            se::internal::reportPrecondition(__FILE__, __LINE__, name, __VA_ARGS__);                                   \
            return false;                                                                                              \
        }                                                                                                              \
    } while (0)

template <typename Buffer>
Buffer* bufferThis(se::State& s, const char* name) {
    auto* cobj = jsb::nativeThis<Buffer>(s);
    if (cobj == nullptr) {
        se::internal::reportPrecondition(__FILE__, __LINE__, name, "%s : Invalid Native Object", name);
    }
    return cobj;
}

// The second argument of init(): a vertex format object, or an index format.
bool toBufferFormat(const se::Value& v, VertexFormat** out) { return seval_to_native_ptr(v, out); }
bool toBufferFormat(const se::Value& v, uint16_t* out) { return seval_to_uint16(v, out); }

// init(device, format, usage, data, count)
template <typename Buffer, typename Format>
bool bufferInit(se::State& s, const char* name) {
    auto* cobj = bufferThis<Buffer>(s, name);
    if (cobj == nullptr) return false;
    if (!hasArgs(s, 5)) return false;
    const auto& args = s.args();
    DeviceGraphics* device = nullptr;
    seval_to_native_ptr(args[0], &device);
    Format format{};
    toBufferFormat(args[1], &format);
    uint16_t usage = 0;
    seval_to_uint16(args[2], &usage);
    const Bytes data = typedArrayBytes(args[3]);
    uint32_t count = 0;
    seval_to_uint32(args[4], &count);
    cobj->init(device, format, usage, data.data, data.length, count);
    cobj->setFetchDataCallback(fetchScriptData(cobj));
    return true;
}

// update(offset, typedArray)
template <typename Buffer>
bool bufferUpdate(se::State& s, const char* name) {
    auto* cobj = bufferThis<Buffer>(s, name);
    if (cobj == nullptr) return false;
    if (!hasArgs(s, 2)) return false;
    const auto& args = s.args();
    uint32_t offset = 0;
    GFX_BUFFER_CHECK(name, seval_to_uint32(args[0], &offset), "Convert arg0 offset failed!");
    GFX_BUFFER_CHECK(name, args[1].isObject(), "arg1 isn't an object!");
    GFX_BUFFER_CHECK(name, args[1].toObject()->isTypedArray(), "arg1 isn't a typed array!");
    const Bytes data = typedArrayBytes(args[1]);
    cobj->update(offset, data.data, data.length);
    return true;
}

// self(): the native address, as a number.
template <typename Buffer>
bool bufferSelf(se::State& s, const char* name) {
    auto* cobj = bufferThis<Buffer>(s, name);
    if (cobj == nullptr) return false;
    s.rval().setUlong(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cobj)));
    return true;
}

// Buffer fields as properties: the getter answers the field, the setter
// stores the converted value and nothing else.
template <typename Buffer, typename Get>
bool bufferFieldGet(se::State& s, const char* name, Get get) {
    auto* cobj = bufferThis<Buffer>(s, name);
    if (cobj == nullptr) return false;
    s.rval().setNumber(static_cast<double>((cobj->*get)()));
    return true;
}

template <typename Buffer, typename Type>
bool bufferFieldSet(se::State& s, const char* name, bool (*convert)(const se::Value&, Type*),
                    void (Buffer::*set)(Type)) {
    auto* cobj = bufferThis<Buffer>(s, name);
    if (cobj == nullptr) return false;
    if (!hasArgs(s, 1)) return false;
    Type value = 0;
    GFX_BUFFER_CHECK(name, convert(s.args()[0], &value), "Convert arg0 offset failed!");
    (cobj->*set)(value);
    return true;
}

} // namespace

#define GFX_BUFFER_FUNC(Buffer, method, body)                                                                          \
    static bool js_gfx_##Buffer##_##method(se::State& s) { return body(s, __func__); }                                 \
    SE_BIND_FUNC(js_gfx_##Buffer##_##method)

GFX_BUFFER_FUNC(VertexBuffer, init, (bufferInit<VertexBuffer, VertexFormat*>))
GFX_BUFFER_FUNC(IndexBuffer, init, (bufferInit<IndexBuffer, uint16_t>))
GFX_BUFFER_FUNC(VertexBuffer, update, bufferUpdate<VertexBuffer>)
GFX_BUFFER_FUNC(IndexBuffer, update, bufferUpdate<IndexBuffer>)
GFX_BUFFER_FUNC(VertexBuffer, self, bufferSelf<VertexBuffer>)
GFX_BUFFER_FUNC(IndexBuffer, self, bufferSelf<IndexBuffer>)

#define GFX_BUFFER_FIELD(Buffer, Prop, Type, convert, getField, setField)                                              \
    static bool js_gfx_##Buffer##_prop_get##Prop(se::State& s) {                                                       \
        return bufferFieldGet<Buffer>(s, __func__, &Buffer::getField);                                                 \
    }                                                                                                                  \
    SE_BIND_PROP_GET(js_gfx_##Buffer##_prop_get##Prop)                                                                 \
    static bool js_gfx_##Buffer##_prop_set##Prop(se::State& s) {                                                       \
        return bufferFieldSet<Buffer, Type>(s, __func__, convert, &Buffer::setField);                                  \
    }                                                                                                                  \
    SE_BIND_PROP_SET(js_gfx_##Buffer##_prop_set##Prop)

GFX_BUFFER_FIELD(VertexBuffer, Usage, uint16_t, seval_to_uint16, getUsage, setUsage)
GFX_BUFFER_FIELD(VertexBuffer, Bytes, uint32_t, seval_to_uint32, getBytes, setBytes)
GFX_BUFFER_FIELD(VertexBuffer, NumVertices, uint32_t, seval_to_uint32, getCount, setCount)
GFX_BUFFER_FIELD(IndexBuffer, Format, uint16_t, seval_to_uint16, getFormat, setFormat)
GFX_BUFFER_FIELD(IndexBuffer, Usage, uint16_t, seval_to_uint16, getUsage, setUsage)
GFX_BUFFER_FIELD(IndexBuffer, BytesPerIndex, uint32_t, seval_to_uint32, getBytesPerIndex, setBytesPerIndex)
GFX_BUFFER_FIELD(IndexBuffer, Bytes, uint32_t, seval_to_uint32, getBytes, setBytes)
GFX_BUFFER_FIELD(IndexBuffer, NumIndices, uint32_t, seval_to_uint32, getCount, setCount)

// The value is a script vertex format object; its native format sits on the
// "VertexFormatNative" object in "_nativeObj".
static bool js_gfx_VertexBuffer_prop_setFormat(se::State& s) {
    auto* cobj = jsb::nativeThis<VertexBuffer>(s);
    SE_PRECONDITION2(cobj, false, "js_gfx_VertexBuffer_prop_setFormat : Invalid Native Object");
    if (!hasArgs(s, 1)) return false;
    const auto& args = s.args();
    se::Value nativeObj;
    VertexFormat* format = nullptr;
    const bool ok = args[0].isObject() && args[0].toObject()->getProperty("_nativeObj", &nativeObj) &&
                    seval_to_native_ptr(nativeObj, &format);
    SE_PRECONDITION2(ok, false, "js_gfx_VertexBuffer_prop_setFormat : Error processing new value");
    cobj->setFormat(format);
    return true;
}
SE_BIND_PROP_SET(js_gfx_VertexBuffer_prop_setFormat)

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
    ok = seval_to_uint16(args[1], &width) && ok;
    ok = seval_to_uint16(args[2], &height) && ok;
    SE_PRECONDITION2(ok, false, "js_gfx_FrameBuffer_init : Error processing arguments");
    SE_PRECONDITION2(args[3].isObject(), false, "options argument isn't an object!");
    se::Object* options = args[3].toObject();

    boolean_to_seval(cobj->init(device, width, height), &s.rval());

    se::Value value;
    uint32_t length = 0;
    if (options->getProperty("colors", &value) && value.isObject() && value.toObject()->isArray() &&
        value.toObject()->getArrayLength(&length) && length > 0) {
        se::Object* colors = value.toObject();
        // A sparse array can claim billions of elements; no device has more
        // than a handful of colour attachments.
        constexpr uint32_t kMaxColorTargets = 16;
        length = std::min(length, kMaxColorTargets);
        std::vector<RenderTarget*> targets;
        targets.reserve(length);
        se::Value element;
        for (uint32_t i = 0; i < length; ++i) {
            RenderTarget* target = nullptr;
            if (colors->getArrayElement(i, &element)) seval_to_native_ptr(element, &target);
            targets.push_back(target);
        }
        cobj->setColorBuffers(targets);
    }
    const struct {
        const char* key;
        void (FrameBuffer::*set)(RenderTarget*);
    } attachments[] = {{"depth", &FrameBuffer::setDepthBuffer},
                       {"stencil", &FrameBuffer::setStencilBuffer},
                       {"depthStencil", &FrameBuffer::setDepthStencilBuffer}};
    for (const auto& attachment : attachments) {
        if (options->getProperty(attachment.key, &value) && value.isObject()) {
            RenderTarget* target = nullptr;
            seval_to_native_ptr(value, &target);
            (cobj->*attachment.set)(target);
        }
    }
    return true;
}
SE_BIND_FUNC(js_gfx_FrameBuffer_init)

// ---- VertexFormatNative

static bool js_engine_renderer_VertexFormat_finalize(se::State& s) {
    static_cast<VertexFormat*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_renderer_VertexFormat_finalize)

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
            if (!elements->getArrayElement(i, &element) || !element.isObject()) continue;
            se::Object* e = element.toObject();
            std::string name;
            uint16_t type = 0;
            uint32_t num = 0;
            bool normalize = false;
            if (e->getProperty("name", &value)) seval_to_std_string(value, &name);
            if (e->getProperty("type", &value)) seval_to_uint16(value, &type);
            if (e->getProperty("num", &value)) seval_to_uint32(value, &num);
            if (e->getProperty("normalize", &value)) seval_to_boolean(value, &normalize);
            infos.emplace_back(name, num, type, normalize);
        }
    }
    auto* format = new (std::nothrow) VertexFormat(infos);
    if (format == nullptr) return false;
    s.thisObject()->setPrivateData(format);
    return true;
}
SE_BIND_CTOR(js_gfx_VertexFormat_constructor, jsb_gfx_VertexFormat_class, js_engine_renderer_VertexFormat_finalize)

bool js_register_gfx_VertexFormat(se::Object* obj) {
    return jsb::installClass<VertexFormat>(obj, "VertexFormatNative", nullptr, _SE(js_gfx_VertexFormat_constructor),
                                           _SE(js_engine_renderer_VertexFormat_finalize), jsb::Rows(),
                                           &jsb_gfx_VertexFormat_class, &jsb_gfx_VertexFormat_proto);
}

bool register_all_gfx_manual(se::Object* obj) {
    se::Value holder;
    se::Object* ns = jsb::namespaceObject(obj, "gfx", &holder);
    js_register_gfx_VertexFormat(ns);

    // The generated registration made these classes; they have no functions
    // of these names of their own.
    se::Value protoHolder;
    if (se::Object* proto = prototypeOf(ns, "Device", &protoHolder)) {
        proto->defineFunction("clear", _SE(js_gfx_DeviceGraphics_clear));
        proto->defineFunction("setUniform", _SE(js_gfx_DeviceGraphics_setUniform));
    }
    if (se::Object* proto = prototypeOf(ns, "VertexBuffer", &protoHolder)) {
        proto->defineFunction("init", _SE(js_gfx_VertexBuffer_init));
        proto->defineFunction("update", _SE(js_gfx_VertexBuffer_update));
        proto->defineProperty("_format", nullptr, _SE(js_gfx_VertexBuffer_prop_setFormat));
        proto->defineProperty("_usage", _SE(js_gfx_VertexBuffer_prop_getUsage), _SE(js_gfx_VertexBuffer_prop_setUsage));
        proto->defineProperty("_bytes", _SE(js_gfx_VertexBuffer_prop_getBytes), _SE(js_gfx_VertexBuffer_prop_setBytes));
        proto->defineProperty("_numVertices", _SE(js_gfx_VertexBuffer_prop_getNumVertices),
                              _SE(js_gfx_VertexBuffer_prop_setNumVertices));
        proto->defineFunction("self", _SE(js_gfx_VertexBuffer_self));
    }
    if (se::Object* proto = prototypeOf(ns, "IndexBuffer", &protoHolder)) {
        proto->defineFunction("init", _SE(js_gfx_IndexBuffer_init));
        proto->defineFunction("update", _SE(js_gfx_IndexBuffer_update));
        proto->defineProperty("_format", _SE(js_gfx_IndexBuffer_prop_getFormat),
                              _SE(js_gfx_IndexBuffer_prop_setFormat));
        proto->defineProperty("_usage", _SE(js_gfx_IndexBuffer_prop_getUsage), _SE(js_gfx_IndexBuffer_prop_setUsage));
        proto->defineProperty("_bytesPerIndex", _SE(js_gfx_IndexBuffer_prop_getBytesPerIndex),
                              _SE(js_gfx_IndexBuffer_prop_setBytesPerIndex));
        proto->defineProperty("_bytes", _SE(js_gfx_IndexBuffer_prop_getBytes), _SE(js_gfx_IndexBuffer_prop_setBytes));
        proto->defineProperty("_numIndices", _SE(js_gfx_IndexBuffer_prop_getNumIndices),
                              _SE(js_gfx_IndexBuffer_prop_setNumIndices));
        proto->defineFunction("self", _SE(js_gfx_IndexBuffer_self));
    }
    if (se::Object* proto = prototypeOf(ns, "FrameBuffer", &protoHolder)) {
        proto->defineFunction("init", _SE(js_gfx_FrameBuffer_init));
    }
    return true;
}
