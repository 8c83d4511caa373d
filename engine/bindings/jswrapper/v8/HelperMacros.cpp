/*
 * Carries the shared steps behind the binding macros: native constructors and finalizers enter
 * here, and failures are printed to stderr. An entry function wraps the script call or native
 * pointer in a State, runs the binding body on it and reports a false result. The report functions
 * shorten source paths first, so messages do not depend on where the tree was built.
 */
#include "engine/bindings/jswrapper/HelperMacros.h"

#include "engine/bindings/jswrapper/Class.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace se {
namespace internal {

namespace {
// The source root is what precedes this file's own path from the root.
const char kSelfFromRoot[] = "engine/bindings/jswrapper/v8/HelperMacros.cpp";

// With __FILE__ as "/src/engine/bindings/jswrapper/v8/HelperMacros.cpp" the result is 5, the
// length of "/src/". It is 0 when the path does not end as expected or has nothing in front.
size_t sourceRootLength() {
    static const size_t length = [] {
        const char* self = __FILE__;
        size_t n = std::strlen(self), m = sizeof(kSelfFromRoot) - 1;
        if (n >= m && std::strcmp(self + n - m, kSelfFromRoot) == 0) return n - m;
        return size_t(0);
    }();
    return length;
}
} // namespace

// Strips the root and the extension: under root "/src/", "/src/engine/a/b.cpp" becomes
// "engine/a/b". Paths outside the root are cut at "engine/" if that starts a path component.
std::string sourcePath(const char* file) {
    std::string path(file);
    size_t root = sourceRootLength();
    if (root > 0 && path.compare(0, root, __FILE__, root) == 0) {
        path.erase(0, root);
    } else {
        size_t at = path.find("engine/");
        if (at != std::string::npos && (at == 0 || path[at - 1] == '/')) path.erase(0, at);
    }
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory name and stays.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path;
}

// Messages longer than 1023 characters are cut, not overrun.
void reportError(const char* file, int line, const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::fprintf(stderr, "[ERROR] (%s, %d): %s\n", sourcePath(file).c_str(), line, text);
    std::fflush(stderr);
}

// Adds no line break after the text, so the format has to bring its own.
void reportPrecondition(const char* file, int line, const char* function, const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n%s", sourcePath(file).c_str(), line, function,
                 text);
    std::fflush(stderr);
}

void reportFailedInvoke(const char* name, const char* file, int line) {
    std::fprintf(stderr, "[ERROR] Failed to invoke %s, location: %s:%d\n", name, sourcePath(file).c_str(), line);
    std::fflush(stderr);
}

void constructorEntry(const v8::FunctionCallbackInfo<v8::Value>& info, BindingBody body, Class* cls,
                      V8FinalizeFunc finalizeCb, const char* name, const char* file, int line) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    ScopedArguments args;
    jsToSeArgs(info, args.get());
    Object* thisObject = Object::_createJSObject(cls, info.This());
    // Set before the body runs, and it takes precedence over the finalizer of the class.
    thisObject->setFinalizeCallback(finalizeCb);
    bool ok;
    {
        // The inner block ends the State before the script's _ctor runs.
        State state(thisObject, args.get());
        ok = body(state);
    }
    if (!ok) reportFailedInvoke(name, file, line);

    Value ctorVal;
    // Runs with the same arguments and receiver, even when the body reported failure.
    if (thisObject->getProperty("_ctor", &ctorVal) && ctorVal.isObject()) {
        ctorVal.toObject()->call(args.get(), thisObject);
    }
    // Binding a native pointer hands the creation reference to the pointer
    // map; a body that bound nothing leaves it to us.
    if (thisObject->getPrivateData() == nullptr) thisObject->decRef();
}

void finalizerEntry(void* nativeThisObject, BindingBody body, const char* name, const char* file, int line) {
    if (nativeThisObject == nullptr) return;
    ScriptEngine* engine = ScriptEngine::getInstance();
    // The previous state is restored rather than cleared, so a finalizer nested in another leaves
    // the flag set for the outer one.
    bool wasCollecting = engine->isGarbageCollecting();
    engine->_setGarbageCollecting(true);
    {
        State state(nativeThisObject);
        if (!body(state)) reportFailedInvoke(name, file, line);
    }
    engine->_setGarbageCollecting(wasCollecting);
}

} // namespace internal
} // namespace se
