/*
 * Implements native functions that scripts call on the global object, `jsb` and `performance`, and
 * registers them with the script engine. Functions that take arguments read them from se::State,
 * put a result into rval() where they have one, and return false after reporting a bad call. The
 * JSB_FUNCTION rows tie script names to these functions, and jsb_register_global_variables defines
 * them group by group on their objects. The pool for image decoding is kept in the state of the
 * current engine start and goes away with it; the image code asks for it through
 * jsb_get_image_thread_pool.
 */
#include "engine/bindings/manual/jsb_global.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_global_image.h"
#include "engine/bindings/manual/jsb_global_loader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/ApplicationServices.h"
#include "engine/widgets/EditBox.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What the global functions keep for one start: the threads that decode images.
struct GlobalStart final : se::StartState::Piece {
    // Set at registration and null again after releaseScriptValues. Other code gets a bare pointer
    // from jsb_get_image_thread_pool and does not own the pool.
    std::shared_ptr<engine::ThreadPool> imagePool;

    // Letting the pool go comes first: from then on a loader that asks for it gets null and gives
    // its callback up instead of queueing a decode. The drain follows, so that it also reaches
    // objects autoreleased up to that point.
    void releaseScriptValues() override {
        imagePool.reset();
        engine::drainAutoreleasePool();
    }
    // What the clean-up's collection handed to the autorelease pool.
    ~GlobalStart() override { engine::drainAutoreleasePool(); }
};

// Runs the script named by the first argument; jsb_run_script gets rval() to write its value into.
// Further arguments are ignored, and a call with none is reported and fails.
bool require(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    return jsb_run_script(path, &s.rval());
}

// Works like require but goes through doModuleRequire, with an optional second argument as the
// directory. When it is left out, dir stays empty, so the loader cannot tell a missing directory
// from an empty one.
bool moduleRequire(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string path;
    std::string dir;
    seval_to_std_string(args[0], &path);
    if (args.size() > 1) seval_to_std_string(args[1], &dir);
    return doModuleRequire(path, &s.rval(), dir);
}

bool JSB_garbageCollect(se::State& /*s*/) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}

// Logs one line for each entry of the map, ordered by class name. The entries are copied into a
// vector first, because the map is keyed by native pointer and cannot be put in that order itself.
bool JSB_dumpNativePtrToSeObjectMap(se::State& /*s*/) {
    const auto& map = se::NativePtrToObjectMap::instance();
    engine::log(">>> total: %d, Dump (native -> jsobj) map begin", static_cast<int>(map.size()));

    std::vector<std::pair<std::string, void*>> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) {
        // An entry may have no script object, or an object without a class; both are listed as
        // "(no class)". The bracket sorts before letters, so these lines come ahead of class names
        // that begin with a letter.
        se::Class* cls = entry.second != nullptr ? entry.second->_getClass() : nullptr;
        entries.emplace_back(cls != nullptr ? cls->getName() : "(no class)", entry.first);
    }
    // Compares names without regard to case, so "audioClip" comes before "Button", which plain
    // byte order would reverse. Entries with equal names may come out in any order, as std::sort
    // is not stable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(
            a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), [](char x, char y) {
                // std::tolower needs a value that fits unsigned char; without the cast a char
                // above 127 could arrive as a negative number, which is undefined behaviour.
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
    });
    for (const auto& entry : entries) engine::log("%s: %p", entry.first.c_str(), entry.second);

    engine::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end", static_cast<int>(map.size()),
                static_cast<int>(se::CtorCreatedNativePtrMap::size()));
    return true;
}

bool js_setDebugViewText(se::State& s) {
    const auto& args = s.args();
    if (args.size() == 2) {
        int32_t index = 0;
        const bool ok = seval_to_int32(args[0], &index);
        SE_PRECONDITION2(ok, false, "Convert arg0 index failed!");
        std::string text;
        seval_to_std_string(args[1], &text);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
    return false;
}

bool JSB_openDebugView(se::State& /*s*/) { return true; }

bool JSB_disableBatchGLCommandsToNative(se::State& /*s*/) { return true; }

// Reads an options object and opens the edit box with it. defaultValue, maxLength and multiple are
// required; the other seven keys are optional, but one that is present with the wrong type still
// fails the call. The box is shown only after every check has passed, so a bad call opens nothing.
bool JSB_showInputBox(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // Fields whose keys the script leaves out keep the values ShowInfo starts with.
    engine::EditBox::ShowInfo info;

    // Anything but an object has none of the required keys.
    SE_PRECONDITION2(args[0].isObject(), false, "defaultValue is invalid!");
    se::Object* obj = args[0].toObject();
    se::Value v;

    // v is reused for key after key, so its type is looked at only when getProperty has succeeded;
    // otherwise a value left over from the key before could pass the check.
    SE_PRECONDITION2(obj->getProperty("defaultValue", &v) && v.isString(), false, "defaultValue is invalid!");
    info.defaultValue = v.toString();
    SE_PRECONDITION2(obj->getProperty("maxLength", &v) && v.isNumber(), false, "maxLength is invalid!");
    info.maxLength = v.toInt32();
    SE_PRECONDITION2(obj->getProperty("multiple", &v) && v.isBoolean(), false, "multiple is invalid!");
    info.multiple = v.toBoolean();

    if (obj->getProperty("confirmHold", &v)) {
        SE_PRECONDITION2(v.isBoolean(), false, "confirmHold is invalid!");
        info.confirmHold = v.toBoolean();
    }
    if (obj->getProperty("confirmType", &v)) {
        SE_PRECONDITION2(v.isString(), false, "confirmType is invalid!");
        info.confirmType = v.toString();
    }
    if (obj->getProperty("inputType", &v)) {
        SE_PRECONDITION2(v.isString(), false, "inputType is invalid!");
        info.inputType = v.toString();
    }
    if (obj->getProperty("originX", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "originX is invalid!");
        info.originX = v.toInt32();
    }
    if (obj->getProperty("originY", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "originY is invalid!");
        info.originY = v.toInt32();
    }
    if (obj->getProperty("width", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "width is invalid!");
        info.width = v.toInt32();
    }
    if (obj->getProperty("height", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "height is invalid!");
        info.height = v.toInt32();
    }
    engine::EditBox::show(info);
    return true;
}

bool JSB_hideInputBox(se::State& /*s*/) {
    engine::EditBox::hide();
    return true;
}

// Takes x, y, width and height in that order. All four are checked before the box is touched, so a
// bad argument cannot leave a half-applied rectangle.
bool JSB_updateInputBoxRect(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    SE_PRECONDITION2(args[0].isNumber(), false, "x is invalid!");
    SE_PRECONDITION2(args[1].isNumber(), false, "y is invalid!");
    SE_PRECONDITION2(args[2].isNumber(), false, "width is invalid!");
    SE_PRECONDITION2(args[3].isNumber(), false, "height is invalid!");
    engine::EditBox::updateRect(args[0].toInt32(), args[1].toInt32(), args[2].toInt32(), args[3].toInt32());
    return true;
}

bool JSBCore_os(se::State& s) {
    s.rval().setString("iOS");
    return true;
}

// Position carries the meaning here: the number of the application's current language is used as
// the index, so the order must match those numbers. A code inserted in the middle would shift
// every code after it.
const char* const kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                      "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};

// Maps 0 to "en", 9 to "ja" and 18 to "bg", the last of the 19 entries; -1 or 19 gives "unknown"
// instead of reading outside the table. The count comes from the array's size, so appending a code
// extends the range by itself.
const char* languageCodeForIndex(int index) {
    const int count = static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    return index >= 0 && index < count ? kLanguageCodes[index] : "unknown";
}

bool JSBCore_version(se::State& /*s*/) { return true; }

bool JSB_cleanScript(se::State& /*s*/) { return true; }

// Tells whether a script object has a native object behind it. A value that is no object, such as
// null or a number, gives false without an error; only a wrong argument count fails the call.
bool JSB_isObjectValid(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments: %d. Expecting: 1", static_cast<int>(args.size()));
        return false;
    }
    void* nativePtr = args[0].isObject() ? args[0].toObject()->getPrivateData() : nullptr;
    s.rval().setBoolean(nativePtr != nullptr);
    return true;
}

// Gives the milliseconds since the script engine's start time, on a clock that does not jump when
// the system time is changed.
bool js_performance_now(se::State& s) {
    const auto elapsed = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // The integer division drops whatever is below a microsecond: 1234567 nanoseconds become 1234
    // microseconds and then 1.234 milliseconds.
    s.rval().setNumber(static_cast<double>(nanos / 1000) * 0.001);
    return true;
}

// Services of the application object.

engine::ApplicationServices* application() { return engine::ApplicationServices::current(); }

bool JSB_openURL(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string url;
    seval_to_std_string(args[0], &url);
    // With no application object the request is dropped and the call still succeeds; the functions
    // below that go through application() do the same.
    if (engine::ApplicationServices* app = application()) app->openURL(url);
    return true;
}

bool JSB_copyTextToClipboard(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string text;
    seval_to_std_string(args[0], &text);
    if (engine::ApplicationServices* app = application()) app->copyTextToClipboard(text);
    return true;
}

bool JSB_setPreferredFramesPerSecond(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    int32_t fps = 0;
    const bool ok = seval_to_int32(args[0], &fps);
    // A failed conversion ends the call here, so the application never receives the initial 0 in
    // place of a real rate.
    SE_PRECONDITION2(ok, false, "fps is invalid!");
    if (engine::ApplicationServices* app = application()) app->setPreferredFramesPerSecond(fps);
    return true;
}

bool JSBCore_platform(se::State& s) {
    // Without an application rval() is left as it was, so the getters built like this one set no
    // result and still return true.
    if (engine::ApplicationServices* app = application()) s.rval().setInt32(static_cast<int32_t>(app->getPlatform()));
    return true;
}

bool JSBCore_getOSVersion(se::State& s) {
    if (engine::ApplicationServices* app = application()) s.rval().setString(app->getSystemVersion());
    return true;
}

// Picks a code from the table above by the application's language number, while
// JSBCore_getCurrentLanguageCode passes on what the application itself supplies. The two answers
// need not agree.
bool JSBCore_getCurrentLanguage(se::State& s) {
    if (engine::ApplicationServices* app = application()) {
        s.rval().setString(languageCodeForIndex(static_cast<int>(app->getCurrentLanguage())));
    }
    return true;
}

bool JSBCore_getCurrentLanguageCode(se::State& s) {
    if (engine::ApplicationServices* app = application()) s.rval().setString(app->getCurrentLanguageCode());
    return true;
}

// The script engine is cleaned up and started again on a later turn of the
// main loop, so this call returns first.
bool JSB_core_restartVM(se::State& /*s*/) {
    if (engine::ApplicationServices* app = application()) app->restart();
    return true;
}

// The application records the request; the current frame finishes, the
// application is destroyed and the process exits with status 0.
bool JSB_closeWindow(se::State& /*s*/) {
    engine::ApplicationServices::end();
    return true;
}

} // namespace

// The script functions, in the order they are defined on their objects:
// "loader" and "global" on the global object, "jsb" on `jsb`, "performance"
// on `performance`.
JSB_MODULE_ROWS()
JSB_FUNCTION("loader", "require", require)
JSB_FUNCTION("loader", "requireModule", moduleRequire)
JSB_FUNCTION("jsb", "garbageCollect", JSB_garbageCollect)
JSB_FUNCTION("jsb", "dumpNativePtrToSeObjectMap", JSB_dumpNativePtrToSeObjectMap)
JSB_FUNCTION("jsb", "loadImage", js_loadImage)
JSB_FUNCTION("jsb", "saveImageData", js_saveImageData)
JSB_FUNCTION("jsb", "setDebugViewText", js_setDebugViewText)
JSB_FUNCTION("jsb", "openDebugView", JSB_openDebugView)
JSB_FUNCTION("jsb", "disableBatchGLCommandsToNative", JSB_disableBatchGLCommandsToNative)
JSB_FUNCTION("jsb", "openURL", JSB_openURL)
JSB_FUNCTION("jsb", "copyTextToClipboard", JSB_copyTextToClipboard)
JSB_FUNCTION("jsb", "setPreferredFramesPerSecond", JSB_setPreferredFramesPerSecond)
JSB_FUNCTION("jsb", "showInputBox", JSB_showInputBox)
JSB_FUNCTION("jsb", "hideInputBox", JSB_hideInputBox)
JSB_FUNCTION("jsb", "updateInputBoxRect", JSB_updateInputBoxRect)
JSB_FUNCTION("global", "__getPlatform", JSBCore_platform)
JSB_FUNCTION("global", "__getOS", JSBCore_os)
JSB_FUNCTION("global", "__getOSVersion", JSBCore_getOSVersion)
JSB_FUNCTION("global", "__getCurrentLanguage", JSBCore_getCurrentLanguage)
JSB_FUNCTION("global", "__getCurrentLanguageCode", JSBCore_getCurrentLanguageCode)
JSB_FUNCTION("global", "__getVersion", JSBCore_version)
JSB_FUNCTION("global", "__restartVM", JSB_core_restartVM)
JSB_FUNCTION("global", "__cleanScript", JSB_cleanScript)
JSB_FUNCTION("global", "__isObjectValid", JSB_isObjectValid)
JSB_FUNCTION("global", "close", JSB_closeWindow)
JSB_FUNCTION("performance", "now", js_performance_now)

namespace {
// The native type that names the class of "__gl", an object without a native one.
struct WebGLRenderingContext {};
} // namespace

// Lists the class for installClasses, which must have run before JSB_INSTALLED_CLASS is asked for
// it by the same two names.
JSB_CLASS(global, WebGLRenderingContext, WebGLRenderingContext, "WebGLRenderingContext", void)

engine::ThreadPool* jsb_get_image_thread_pool() {
    // The pool belongs to GlobalStart, so the pointer is only borrowed and should be fetched
    // afresh for each use. A missing start and a released pool both give null, which callers must
    // check.
    GlobalStart* start = se::StartState::piece<GlobalStart>();
    return start != nullptr ? start->imagePool.get() : nullptr;
}

// Sets things up in a fixed order: the pool, the loader functions, `jsb`, the classes and `__gl`,
// then the remaining function groups. A group can be defined only once its target object exists,
// and the class must be installed before `__gl` is made from it.
bool jsb_register_global_variables(se::Object* global) {
    // Replaces a pool left from an earlier registration in the same start. With three threads, up
    // to three images decode at once and further ones wait their turn.
    se::StartState::current()->get<GlobalStart>().imagePool.reset(engine::ThreadPool::newFixedThreadPool(3));

    jsb_this_module().defineFunctions("loader", global);

    engine::ScriptObjects& objects = se::StartState::current()->get<engine::ScriptObjects>();
    se::Value jsbVal;
    // If registration runs again, the reference held from the last time is given back before the
    // pointer is overwritten; otherwise it would leak.
    if (objects.jsb != nullptr) objects.jsb->decRef();
    // A `jsb` object that already exists is reused, so properties put on it earlier survive. It is
    // borrowed from jsbVal, hence the incRef; a newly created object brings a reference of its
    // own, which ScriptObjects keeps.
    if (global->getProperty("jsb", &jsbVal) && jsbVal.isObject()) {
        objects.jsb = jsbVal.toObject();
        objects.jsb->incRef();
    } else {
        objects.jsb = se::Object::createPlainObject();
        global->setProperty("jsb", se::Value(objects.jsb));
    }

    jsb_this_module().installClasses(global);
    // References are swapped as for `jsb`, but `__gl` is made anew each time, because it has to
    // come from the class just installed.
    if (objects.gl != nullptr) objects.gl->decRef();
    objects.gl = se::Object::createObjectWithClass(JSB_INSTALLED_CLASS(global, WebGLRenderingContext));
    global->setProperty("__gl", se::Value(objects.gl));

    se::Object* jsb = objects.jsb;
    jsb_this_module().defineFunctions("jsb", jsb);

    jsb_this_module().defineFunctions("global", global);

    {
        // Unlike `jsb` and `__gl`, this object gets no lasting native reference: the root guards
        // it until the global object's property holds it, and lets go at the end of the block.
        se::ScopedObjectRoot performance(se::Object::createPlainObject());
        jsb_this_module().defineFunctions("performance", performance.get());
        global->setProperty("performance", se::Value(performance.get()));
    }

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Drops a script exception left pending by the steps above, so that it does not surface in a
    // later, unrelated script call.
    engine->clearException();

    return true;
}
