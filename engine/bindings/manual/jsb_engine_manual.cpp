// The hand-written members of the "engine" module: the scripts' local
// storage object, and what the generated engine classes lack.
#include "engine/bindings/manual/jsb_engine_manual.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/manual/PlistJson.h"
#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/core/jsb_class_extend.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/canvas/CanvasRenderingContext2D.h"
#include "engine/host/Device.h"
#include "engine/host/FileUtils.h"
#include "engine/host/SAXParser.h"
#include "engine/storage/LocalStorage.h"
#include "engine/text/LabelRecords.h"
#include "engine/text/LabelRenderer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

JSB_MODULE_ROWS()

// The wrong-count reports of the storage members name fixed places that
// scripts and logs have always seen, whatever this file's layout.
constexpr const char* kManualFile = "engine/bindings/manual/jsb_engine_manual.cpp";

// The count must match exactly: a surplus argument fails as well as a missing one. The storage
// members call this before they index `args()` or touch the store, so the indexing after it stays
// in range.
bool argumentCount(const se::State& s, size_t expected, const jsb::Site& site) {
    if (s.args().size() == expected) return true;
    jsb::reportError(site.file, site.line, "Invalid number of arguments");
    return false;
}

// ---- What one engine start keeps: the parser's rooted script object, the
// motion array, the exception function and the open store. Its clean-up lets
// go of the script values and clears the exception callback, so no function
// of an old start runs after a restart; its end closes the store.
class EngineStart final : public se::StartState::Piece {
public:
    ~EngineStart() override { engine::closeLocalStorage(); }

    // The callback goes first, so an exception raised while the values are released no longer
    // reaches the script function.
    void releaseScriptValues() override {
        se::ScriptEngine::getInstance()->setJSExceptionCallback(nullptr);
        // The loop takes the members' addresses so that it can null them, which lets a repeated
        // call pass over them. The root is given up before the reference, since dropping the last
        // reference could free the object that unroot still needs.
        for (se::Object** held : {&parserObject, &motionArray}) {
            if (*held == nullptr) continue;
            (*held)->unroot();
            (*held)->decRef();
            *held = nullptr;
        }
        errorFunction.setUndefined();
    }

    // Each holds one reference and one root.
    se::Object* parserObject = nullptr;
    se::Object* motionArray = nullptr;
    // Rooted while it is set.
    se::Value errorFunction;
};

// Callers ask for the piece each time and treat null as failure; a pointer kept across a restart
// would belong to the old start.
EngineStart* engineStart() { return se::StartState::piece<EngineStart>(); }

// ---- sys.localStorage

std::string textOf(const se::Value& v) {
    std::string text;
    seval_to_std_string(v, &text);
    return text;
}

bool JSB_localStorageGetItem(se::State& s, const jsb::Site& site) {
    if (!argumentCount(s, 1, site)) return false;
    std::string value;
    // A false from the store becomes null, which scripts can tell from an item stored as empty
    // text.
    if (engine::getLocalStorageItem(textOf(s.args()[0]), &value)) {
        s.rval().setString(value);
    } else {
        s.rval().setNull();
    }
    return true;
}

bool JSB_localStorageRemoveItem(se::State& s, const jsb::Site& site) {
    if (!argumentCount(s, 1, site)) return false;
    engine::removeLocalStorageItem(textOf(s.args()[0]));
    return true;
}

bool JSB_localStorageSetItem(se::State& s, const jsb::Site& site) {
    if (!argumentCount(s, 2, site)) return false;
    engine::setLocalStorageItem(textOf(s.args()[0]), textOf(s.args()[1]));
    return true;
}

bool JSB_localStorageClear(se::State& s, const jsb::Site& site) {
    if (!argumentCount(s, 0, site)) return false;
    engine::clearLocalStorage();
    return true;
}

bool JSB_localStorageKey(se::State& s, const jsb::Site& site) {
    if (!argumentCount(s, 1, site)) return false;
    int32_t index = 0;
    // Only a failed index conversion is an error. Where the store writes no key, the script gets
    // an empty string, not null.
    if (!seval_to_int32(s.args()[0], &index)) {
        jsb::reportPrecondition(__FILE__, __LINE__, "JSB_localStorageKey", "Error processing arguments");
        return false;
    }
    std::string key;
    engine::getLocalStorageKey(index, &key);
    s.rval().setString(key);
    return true;
}

bool JSB_localStorage_getLength(se::State& s, const jsb::Site& site) {
    if (!argumentCount(s, 0, site)) return false;
    int length = 0;
    engine::getLocalStorageLength(&length);
    s.rval().setInt32(length);
    return true;
}

// The database file in the writable folder, without a doubled separator.
std::string storePath() {
    // The path is empty when there is no file layer or no writable folder; that test also has to
    // precede `back()`, which needs a character. "/data" and "/data/" both give
    // "/data/jsb.sqlite".
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files == nullptr) return std::string();
    std::string path = files->getWritablePath();
    if (path.empty()) return path;
    if (path.back() != '/') path += '/';
    return path + "jsb.sqlite";
}

JSB_PINNED_SITE(JSB_localStorageGetItem, kManualFile, 242)
JSB_PINNED_SITE(JSB_localStorageRemoveItem, kManualFile, 261)
JSB_PINNED_SITE(JSB_localStorageSetItem, kManualFile, 284)
JSB_PINNED_SITE(JSB_localStorageClear, kManualFile, 299)
JSB_PINNED_SITE(JSB_localStorageKey, kManualFile, 318)
JSB_PINNED_SITE(JSB_localStorage_getLength, kManualFile, 335)
JSB_FUNCTION("localStorage", "getItem", JSB_localStorageGetItem)
JSB_FUNCTION("localStorage", "removeItem", JSB_localStorageRemoveItem)
JSB_FUNCTION("localStorage", "setItem", JSB_localStorageSetItem)
JSB_FUNCTION("localStorage", "clear", JSB_localStorageClear)
JSB_FUNCTION("localStorage", "key", JSB_localStorageKey)
JSB_OBJECT_GETTER("localStorage", "length", JSB_localStorage_getLength)

// ---- PlistParser: the one delegator's parser, and parse.

bool js_PlistParser_getInstance(se::State& s) {
    EngineStart* start = engineStart();
    jsb::JSPlistDelegator* delegator = jsb::JSPlistDelegator::getInstance();
    if (start == nullptr || delegator == nullptr) return false;
    // Made on the first call and kept for the rest of the start, so scripts get the same object
    // every time.
    if (start->parserObject == nullptr) {
        se::Value made;
        if (!native_ptr_to_rooted_seval(&delegator->parser, &made)) return false;
        start->parserObject = made.toObject();
        // The rooted conversion supplied the root; this adds the reference that outlives the local
        // `made`. releaseScriptValues gives both back.
        start->parserObject->incRef();
    }
    s.rval().setObject(start->parserObject);
    return true;
}

bool js_PlistParser_parse(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::reportError(site.file, site.line, "%s : wrong number of arguments: %d, was expecting %d", site.name,
                         static_cast<int>(args.size()), 1);
        return false;
    }
    // From here on a failure is not an error for the script: without a delegator, with an argument
    // it cannot parse, or with JSON the engine rejects, the call succeeds and returns this null.
    s.rval().setNull();
    jsb::JSPlistDelegator* delegator = jsb::JSPlistDelegator::getInstance();
    if (delegator == nullptr) return true;
    std::optional<std::string> json = delegator->parse(textOf(args[0]));
    if (!json) return true;
    // JSON forbids a raw line break inside a string, so one in a text value would make the whole
    // document unreadable. Between tokens a space means the same; inside a value the break reaches
    // the script as a space.
    std::replace(json->begin(), json->end(), '\n', ' ');
    if (se::Object* parsed = se::Object::createJSONObject(*json)) {
        s.rval().setObject(parsed);
        parsed->decRef();
    }
    // Rejected JSON can leave an exception pending; it is dropped so that the script sees null
    // instead of a throw.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

JSB_CLASS_ROWS(engine, SAXParser, engine::SAXParser)
JSB_STATIC_BODY(engine, SAXParser, "getInstance", js_PlistParser_getInstance)
JSB_PINNED_SITE(js_PlistParser_parse, kManualFile, 114)
JSB_METHOD_BODY(engine, SAXParser, "parse", js_PlistParser_parse)

// ---- Device: the motion reading in one array per engine start.

bool js_engine_Device_getDeviceMotionValue(se::State& s) {
    EngineStart* start = engineStart();
    if (start == nullptr) return false;
    // One array serves all calls: each call overwrites its elements and returns the same object. A
    // script that wants to compare two readings has to copy the first.
    if (start->motionArray == nullptr) {
        start->motionArray = se::Object::createArrayObject(9);
        // The reference from createArrayObject stays with the field; the root keeps the garbage
        // collector away while only native code points to the array.
        start->motionArray->root();
    }
    const engine::Device::MotionValue* v = engine::Device::getDeviceMotionValue();
    // Scripts index by this order: 0 to 2 acceleration, 3 to 5 acceleration with gravity, 6 to 8
    // rotation rate. The count of nine is repeated at the array's creation and in the loop.
    const float values[9] = {v->accelerationX,
                             v->accelerationY,
                             v->accelerationZ,
                             v->accelerationIncludingGravityX,
                             v->accelerationIncludingGravityY,
                             v->accelerationIncludingGravityZ,
                             v->rotationRateAlpha,
                             v->rotationRateBeta,
                             v->rotationRateGamma};
    for (uint32_t i = 0; i < 9; ++i) start->motionArray->setArrayElement(i, se::Value(static_cast<double>(values[i])));
    s.rval().setObject(start->motionArray);
    return true;
}

JSB_CLASS_ROWS(engine, Device, engine::Device)
JSB_STATIC_BODY(engine, Device, "getDeviceMotionValue", js_engine_Device_getDeviceMotionValue)

// ---- CanvasRenderingContext2D: the properties as accessors. Their reports
// keep the texts they have always had, the same for every property.

using engine::CanvasRenderingContext2D;

CanvasRenderingContext2D* canvasOf(se::State& s) { return jsb::nativeThis<CanvasRenderingContext2D>(s); }

// `name` is the accessor's own callback, which the first report line names.
template <typename T>
bool canvasGetter(se::State& s, const char* name, T CanvasRenderingContext2D::*field) {
    // The getter reads the field straight through the member pointer, while canvasSetter goes
    // through the class's own set method, so that anything the method does beyond storing still
    // happens.
    CanvasRenderingContext2D* canvas = canvasOf(s);
    if (canvas == nullptr) {
        jsb::reportPrecondition(__FILE__, __LINE__, name, "js_#cls_get_#property : Invalid Native Object");
        return false;
    }
    return jsb::ResultConverter<T>::to(canvas->*field, &s.rval());
}

// T is the setter's parameter type. For a setter taking `const std::string&` it is a const
// reference, which cannot serve as a local to fill; decay turns it into std::string, which also
// picks the matching converter.
template <typename T>
bool canvasSetter(se::State& s, const char* name, void (CanvasRenderingContext2D::*set)(T)) {
    CanvasRenderingContext2D* canvas = canvasOf(s);
    if (canvas == nullptr) {
        jsb::reportPrecondition(__FILE__, __LINE__, name, "js_#cls_set_#property : Invalid Native Object");
        return false;
    }
    std::decay_t<T> value{};
    if (!jsb::ArgConverter<std::decay_t<T>>::from(s.args()[0], &value)) {
        jsb::reportPrecondition(__FILE__, __LINE__, name, "js_#cls_set_#property : Error processing arguments");
        return false;
    }
    (canvas->*set)(value);
    return true;
}

// For `lineWidth` the macro below makes js_cls_get_lineWidth, which reads `_lineWidth`, and
// js_cls_set_lineWidth, which calls setLineWidth, then binds the pair as "lineWidth". A field's
// type needs converters in both directions.
JSB_CLASS_ROWS(engine, CanvasRenderingContext2D, CanvasRenderingContext2D)

#define CANVAS_ACCESSOR(property, field, setter)                                                                       \
    bool js_cls_get_##property(se::State& s) {                                                                         \
        return canvasGetter(s, "js_cls_get_" #property, &CanvasRenderingContext2D::field);                             \
    }                                                                                                                  \
    bool js_cls_set_##property(se::State& s) {                                                                         \
        return canvasSetter(s, "js_cls_set_" #property, &CanvasRenderingContext2D::setter);                            \
    }                                                                                                                  \
    JSB_ACCESSOR_BODY(engine, CanvasRenderingContext2D, #property, js_cls_get_##property, js_cls_set_##property)

CANVAS_ACCESSOR(_width, _width, setWidth)
CANVAS_ACCESSOR(_height, _height, setHeight)
CANVAS_ACCESSOR(lineWidth, _lineWidth, setLineWidth)
CANVAS_ACCESSOR(lineJoin, _lineJoin, setLineJoin)
CANVAS_ACCESSOR(lineCap, _lineCap, setLineCap)
CANVAS_ACCESSOR(font, _font, setFont)
CANVAS_ACCESSOR(textAlign, _textAlign, setTextAlign)
CANVAS_ACCESSOR(textBaseline, _textBaseline, setTextBaseline)
CANVAS_ACCESSOR(fillStyle, _fillStyle, setFillStyle)
CANVAS_ACCESSOR(strokeStyle, _strokeStyle, setStrokeStyle)
CANVAS_ACCESSOR(globalCompositeOperation, _globalCompositeOperation, setGlobalCompositeOperation)
#undef CANVAS_ACCESSOR

// The bitmap callback: a copy of the bytes in a new Uint8Array, passed to the
// function with the context's script object as this.
class ScriptBitmapCallback {
public:
    explicit ScriptBitmapCallback(const jsb::AttachedFunction& fn) : _fn(fn) {}
    void operator()(const engine::Data& bitmap) const {
        // The callback may run outside any script call, so the handles made here get a scope of
        // their own, which frees them on return.
        se::AutoHandleScope scope;
        se::ValueArray args(1);
        Data_to_seval(bitmap, &args[0]);
        _fn.call(args);
    }
    // Lets the function that sets the callback find the old one through std::function::target,
    // which gives null unless the stored callable is exactly this class. Wrapped in a lambda, it
    // would not be found and would stay attached.
    const jsb::AttachedFunction& function() const { return _fn; }

private:
    jsb::AttachedFunction _fn;
};

bool js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback(se::State& s) {
    CanvasRenderingContext2D* canvas = canvasOf(s);
    SE_PRECONDITION2(canvas != nullptr, false,
                     "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback : Invalid Native Object");
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // The function set before goes with its callback.
    if (const auto* previous = canvas->getCanvasBufferUpdatedCallback().target<ScriptBitmapCallback>())
        previous->function().detach();
    // By now the old function is detached; the new one goes under the same hidden name, so the
    // order has to stay. Anything that is not a function, such as null or a number, clears the
    // callback without an error.
    if (args[0].isObject() && args[0].toObject()->isFunction()) {
        canvas->setCanvasBufferUpdatedCallback(
            ScriptBitmapCallback(jsb::AttachedFunction(s.thisObject(), args[0].toObject(), "__bitmapCallback")));
    } else {
        canvas->setCanvasBufferUpdatedCallback(nullptr);
    }
    return true;
}

bool js_CanvasRenderingContext2D_setPremultiply(se::State& s) {
    CanvasRenderingContext2D* canvas = canvasOf(s);
    SE_PRECONDITION2(canvas != nullptr, false, "js_CanvasRenderingContext2D_setPremultiply : Invalid Native Object");
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    bool premultiply = false;
    seval_to_boolean(args[0], &premultiply);
    canvas->setPremultiply(premultiply);
    return true;
}

JSB_METHOD_BODY(engine, CanvasRenderingContext2D, "_setCanvasBufferUpdatedCallback",
                js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback)
JSB_METHOD_BODY(engine, CanvasRenderingContext2D, "_setPremultiply", js_CanvasRenderingContext2D_setPremultiply)

// ---- FileUtils.listFilesRecursively into the caller's array.

bool js_engine_FileUtils_listFilesRecursively(se::State& s) {
    auto* files = jsb::nativeThis<engine::FileUtils>(s);
    SE_PRECONDITION2(files != nullptr, false, "js_engine_FileUtils_listFilesRecursively : Invalid Native Object");
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    std::vector<std::string> listed;
    files->listFilesRecursively(textOf(args[0]), &listed);
    SE_PRECONDITION2(args[1].isObject() && args[1].toObject()->isArray(), false,
                     "js_engine_FileUtils_listFilesRecursively : 2nd argument should be an Array");
    se::Object* out = args[1].toObject();
    for (size_t i = 0; i < listed.size(); ++i) out->setArrayElement(static_cast<uint32_t>(i), se::Value(listed[i]));
    // Cuts off what the caller's array held beyond the new entries: with five old elements and
    // three files listed, elements 3 and 4 go. With nothing listed the array becomes empty.
    out->setProperty("length", se::Value(static_cast<uint32_t>(listed.size())));
    return true;
}

JSB_CLASS_ROWS(engine, FileUtils, engine::FileUtils)
JSB_METHOD_BODY(engine, FileUtils, "listFilesRecursively", js_engine_FileUtils_listFilesRecursively)

// ---- LabelRenderer: its two records, and their field layouts for scripts.

// A zero-filled ArrayBuffer of `size` bytes with `writeDefaults` applied.
se::Object* recordBuffer(size_t size, void (*writeDefaults)(void*)) {
    se::Object* buffer = se::Object::createArrayBufferObject(nullptr, size);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // The writer gets only a pointer and no size, so it may run only when the buffer has exactly
    // the record's length. Otherwise the buffer is returned without defaults.
    if (buffer->getArrayBufferData(&bytes, &length) && length == size) writeDefaults(bytes);
    return buffer;
}

bool js_engine_LabelRenderer_init(se::State& s) {
    auto* label = jsb::nativeThis<engine::LabelRenderer>(s);
    SE_PRECONDITION2(label != nullptr, false, "js_engine_LabelRenderer_init : Invalid Native Object");
    const se::ValueArray& args = s.args();
    if (!args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 0);
        return false;
    }
    // The scoped roots keep both buffers from being collected during the next allocation and the
    // property writes; afterwards the `_cfg` and `_layout` properties hold them. Each size must be
    // that of the record its writer fills.
    se::ScopedObjectRoot config(recordBuffer(sizeof(engine::LabelRendererConfig), engine::writeLabelConfigDefaults));
    se::ScopedObjectRoot layout(recordBuffer(sizeof(engine::LabelLayoutInfo), engine::writeLabelLayoutDefaults));
    se::Object* self = s.thisObject();
    self->setProperty("_cfg", se::Value(config.get()));
    self->setProperty("_layout", se::Value(layout.get()));
    // The renderer gets the very buffers scripts see in the two properties, so both sides work on
    // the same bytes. Calling init again puts new buffers with default values in their place.
    label->init(self, config.get(), layout.get());
    return true;
}

JSB_CLASS_ROWS(engine, LabelRenderer, engine::LabelRenderer)
JSB_METHOD_BODY(engine, LabelRenderer, "init", js_engine_LabelRenderer_init)

void setParsed(se::Object* target, const char* name, const std::string& json) {
    if (se::Object* parsed = se::Object::createJSONObject(json)) {
        target->setProperty(name, se::Value(parsed));
        parsed->decRef();
    }
}

void exportLabelFields(se::Object* jsb) {
    se::Value cls;
    // Needs the class to be on `jsb` already, so this runs after the classes are installed. If it
    // is missing, the exports are skipped silently.
    if (!jsb->getProperty("LabelRenderer", &cls) || !cls.isObject()) return;
    cls.toObject()->setProperty("__isLittleEndian__", se::Value(true));
    setParsed(cls.toObject(), "_cfgFields", engine::labelConfigFieldsJSON());
    setParsed(cls.toObject(), "_layoutFields", engine::labelLayoutFieldsJSON());
}

// ---- jsb.onError: the scripts' exception function.

bool js_se_setExceptionCallback(se::State& s) {
    const se::ValueArray& args = s.args();
    // Null is refused too, so scripts can replace the function but not remove it; it goes at the
    // start's clean-up.
    if (args.size() != 1 || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("expect 1 arguments of Function type, %d provided", static_cast<int>(args.size()));
        return false;
    }
    EngineStart* start = engineStart();
    if (start == nullptr) return false;
    // Stored before the callback is installed, so the callback has a function to call from its
    // first use. The `true` asks for the root.
    start->errorFunction.setObject(args[0].toObject(), true);
    se::ScriptEngine::getInstance()->setJSExceptionCallback(
        [](const char* location, const char* message, const char* stack) {
            // The lambda captures nothing and looks the function up at call time. It therefore
            // follows a replacement, and returns quietly once the start is gone or its function is
            // cleared.
            EngineStart* current = engineStart();
            if (current == nullptr || !current->errorFunction.isObject()) return;
            // Held for the call: the function may replace itself.
            const se::Value fn = current->errorFunction;
            se::AutoHandleScope scope;
            se::ValueArray args{se::Value(location), se::Value(message), se::Value(stack)};
            fn.toObject()->call(args, nullptr);
        });
    return true;
}

JSB_FUNCTION("jsb", "onError", js_se_setExceptionCallback)

} // namespace

// The steps depend on their order: classes go onto `jsb` before exportLabelFields looks for
// LabelRenderer there. The file layer has to exist by the time the store is opened, or storePath
// gives an empty path.
bool register_all_engine_manual(se::Object* global) {
    se::Value jsbHolder;
    se::Object* jsb = jsb::namespaceObject(global, "jsb", &jsbHolder);
    jsb_this_module().installClasses(jsb);

    se::Value sysHolder;
    se::Object* sys = jsb::namespaceObject(global, "sys", &sysHolder);
    // Rooted by the scope until the function ends; once the property is set, `sys` keeps the
    // object reachable.
    se::ScopedObjectRoot storage(se::Object::createPlainObject());
    sys->setProperty("localStorage", se::Value(storage.get()));
    jsb_this_module().defineFunctions("localStorage", storage.get());
    engine::openLocalStorage(storePath());
    // The store, the parser and the motion array go with the start.
    engineStart();

    exportLabelFields(jsb);
    jsb_this_module().defineFunctions("jsb", jsb);
    return true;
}

// ---- Pieces the rows of jsb_engine_auto.cpp bind.

void jsb::extendLabelRenderer() { jsb_set_extend_property("jsb", "LabelRenderer"); }

namespace {

// A script object that names the file layer, or null.
bool fileUtilsArgument(const se::Value& v, engine::FileUtils** out) {
    *out = nullptr;
    // Success with a null result: null means no delegate, unlike the failures below, which return
    // false.
    if (v.isNullOrUndefined()) return true;
    if (!v.isObject()) return false;
    se::Object* obj = v.toObject();
    // getPrivateData gives an untyped pointer, so the class has to be checked before the cast; an
    // object of an unrelated class would otherwise be used as a file layer.
    if (!se::internal::classMatches(obj->_getClass(), JSBClassRegistry::classOf<engine::FileUtils>())) return false;
    *out = static_cast<engine::FileUtils*>(obj->getPrivateData());
    // An object of the right class that has no native pointer fails here instead of passing for
    // "no delegate".
    return *out != nullptr;
}

} // namespace

bool jsb::setFileUtilsDelegate(se::State& s, const Site& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                         static_cast<int>(args.size()), 1);
        return false;
    }
    engine::FileUtils* delegate = nullptr;
    engine::FileUtils* current = engine::FileUtils::getInstance();
    // The layer in use is refused, because the steps below would unbind the script object just
    // passed in. The null test keeps a null argument valid when there is no current layer either
    // and both pointers are equal.
    if (!fileUtilsArgument(args[0], &delegate) || (delegate != nullptr && delegate == current)) {
        jsb::reportNotConverted(site);
        return false;
    }
    // Done before the switch, while `current` is sure to be alive. Scripts that kept the old
    // layer's object lose its native pointer, also when the new delegate is null.
    if (current != nullptr) jsb::unbindScriptObject(current);
    engine::FileUtils::setDelegate(delegate);
    return true;
}

engine::ValueMap jsb::valueMapFromData(engine::FileUtils* files, const std::string& text, int32_t size) {
    // Has to precede the cast: -1 as size_t is a huge number, and the minimum would then be the
    // whole text.
    if (size < 0) return engine::ValueMap();
    // `size` counts bytes and is capped at what the text holds: 50 with a text of 10 bytes gives
    // 10, while 4 gives the first 4. The result never exceeds `size`, so it fits an int.
    const size_t bytes = std::min(static_cast<size_t>(size), text.size());
    return files->getValueMapFromData(text.data(), static_cast<int>(bytes));
}
