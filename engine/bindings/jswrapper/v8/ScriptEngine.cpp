/*
 * Runs one V8 isolate with one context, from set-up through script execution to clean-up. The
 * start method calls init and then the register callbacks; init cleans up a running engine first,
 * so it also serves as a restart. Scripts go through evalString, and their errors, like promise
 * events, end in the exception callbacks. Other threads may only ask for termination, through an
 * isolate pointer guarded by a mutex. Hook lists are emptied as they run, so each entry serves one
 * run.
 */
#include "engine/bindings/jswrapper/ScriptEngine.h"

#include "engine/bindings/jswrapper/Class.h"
#include "engine/bindings/jswrapper/HelperMacros.h"
#include "engine/bindings/jswrapper/MappingUtils.h"
#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/jswrapper/State.h"
#include "engine/bindings/jswrapper/v8/Utils.h"

#include <libplatform/libplatform.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace se {

namespace {

// Created by getInstance and deleted by destroyInstance; the static V8 callbacks find the engine
// through it.
ScriptEngine* s_instance = nullptr;

// The isolate of the running engine, for termination requests from other
// threads; the lock keeps it from being disposed during a request. It is
// there only between a finished set-up and the start of a clean-up: engine
// calls in those two fail when a termination reaches them (a context that is
// never made).
std::mutex s_isolateMutex;
v8::Isolate* s_runningIsolate = nullptr;
// A termination asked for and not cancelled: it also ends the first script of
// an isolate set up later.
bool s_terminationRequested = false;

// A request made before set-up finished could only set the flag, as there was no isolate to stop.
// It takes effect here, under the same lock, so a request arriving at this moment is not lost.
void publishIsolate(v8::Isolate* isolate) {
    std::lock_guard<std::mutex> lock(s_isolateMutex);
    s_runningIsolate = isolate;
    if (s_terminationRequested) isolate->TerminateExecution();
}

void withdrawIsolate() {
    std::lock_guard<std::mutex> lock(s_isolateMutex);
    // Cancelled so that the script calls made during clean-up can run. The request flag is left
    // set, so an isolate published later is terminated again unless cancelTermination is called in
    // between.
    if (s_runningIsolate != nullptr) s_runningIsolate->CancelTerminateExecution();
    s_runningIsolate = nullptr;
}

// The engine's platform lives for the process: V8 cannot be initialised a
// second time, while the engine object may be.
struct ProcessPlatform {
    std::unique_ptr<v8::Platform> platform;
    ProcessPlatform() {
        // A thread count of 0 lets V8 choose the number of worker threads itself.
        platform = v8::platform::NewDefaultPlatform(0, v8::platform::IdleTaskSupport::kDisabled,
                                                    v8::platform::InProcessStackDumping::kDisabled, nullptr);
        v8::V8::InitializePlatform(platform.get());
        // Flags must be set before V8 is initialised. The first one puts the collector into the
        // global object under the name that init looks up; the second keeps V8 from generating
        // executable code at run time.
        std::string flags;
        flags.append(" --expose-gc-as=__jsb_gc__");
        flags.append(" --jitless");
        v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
        v8::V8::Initialize();
    }
};

v8::Platform* processPlatform() {
    // Deliberately never destroyed: disposing V8 at exit races with engines
    // that were never cleaned up.
    static ProcessPlatform* p = new ProcessPlatform();
    return p->platform.get();
}

// The console functions that init replaces, and the console itself.
struct SavedConsole {
    Value object, log, debug, info, warn, error, assert_;
    // Cleanup calls this before the isolate is disposed, because the values refer to script
    // objects living in it.
    void reset() {
        for (Value* v : {&object, &log, &debug, &info, &warn, &error, &assert_}) v->setUndefined();
    }
};
SavedConsole& savedConsole() {
    // Allocated once and never freed, so no static destructor releases script values after the
    // engine has gone.
    static SavedConsole* c = new SavedConsole();
    return *c;
}

std::string valueToText(v8::Isolate* isolate, v8::Local<v8::Value> v) {
    Value sv;
    internal::jsToSeValue(isolate, v, &sv);
    return sv.toStringForce();
}

// Each further argument replaces the first placeholder or, if there is none, is appended after a
// space: "a %d b %s" with 1 and "x" prints "a 1 b x". The letter does not affect the formatting.
// Only the first percent sign is looked at, so "100% of %d" with 5 prints "100% of %d 5". With no
// argument at or after start nothing is printed.
void printConsoleMessage(const char* prefix, const ValueArray& args, size_t start) {
    if (args.size() <= start) return;
    std::string msg = args[start].toStringForce();
    for (size_t i = start + 1; i < args.size(); ++i) {
        std::string text = args[i].toStringForce();
        size_t pos = msg.find('%');
        if (pos != std::string::npos && pos + 1 < msg.size() &&
            (msg[pos + 1] == 'd' || msg[pos + 1] == 'f' || msg[pos + 1] == 's')) {
            msg.replace(pos, 2, text);
        } else {
            msg += " ";
            msg += text;
        }
    }
    std::printf("JS: %s%s\n", prefix, msg.c_str());
}

void callSavedConsole(const Value& fn, const ValueArray& args) {
    if (!fn.isObject()) return;
    // The saved functions are called as methods of the console they were taken from; without a
    // saved console the receiver is null.
    Object* receiver = savedConsole().object.isObject() ? savedConsole().object.toObject() : nullptr;
    fn.toObject()->call(args, receiver);
}

bool JSB_console_log(State& s) {
    printConsoleMessage("", s.args(), 0);
    callSavedConsole(savedConsole().log, s.args());
    return true;
}
SE_BIND_FUNC(JSB_console_log)

bool JSB_console_debug(State& s) {
    printConsoleMessage("[DEBUG]: ", s.args(), 0);
    callSavedConsole(savedConsole().debug, s.args());
    return true;
}
SE_BIND_FUNC(JSB_console_debug)

bool JSB_console_info(State& s) {
    printConsoleMessage("[INFO]: ", s.args(), 0);
    callSavedConsole(savedConsole().info, s.args());
    return true;
}
SE_BIND_FUNC(JSB_console_info)

bool JSB_console_warn(State& s) {
    printConsoleMessage("[WARN]: ", s.args(), 0);
    callSavedConsole(savedConsole().warn, s.args());
    return true;
}
SE_BIND_FUNC(JSB_console_warn)

bool JSB_console_error(State& s) {
    printConsoleMessage("[ERROR]: ", s.args(), 0);
    callSavedConsole(savedConsole().error, s.args());
    return true;
}
SE_BIND_FUNC(JSB_console_error)

bool JSB_console_assert(State& s) {
    const ValueArray& args = s.args();
    // Only a boolean false counts as a failed assertion: 0, null or a missing argument prints
    // nothing.
    if (!args.empty() && args[0].isBoolean() && !args[0].toBoolean()) {
        printConsoleMessage("[ASSERT]: ", args, 1);
        // The saved function gets the condition as well, since it tests it itself, while the line
        // printed above starts at the argument after it.
        callSavedConsole(savedConsole().assert_, args);
    }
    return true;
}
SE_BIND_FUNC(JSB_console_assert)

bool JSB_global_log(State& s) {
    const ValueArray& args = s.args();
    // Only the first argument is printed, and only if it is a string; unlike console.log there is
    // no conversion or formatting.
    if (!args.empty() && args[0].isString()) std::printf("JS: %s\n", args[0].toString().c_str());
    return true;
}
SE_BIND_FUNC(JSB_global_log)

bool JSB_forceGC(State& /*s*/) {
    ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(JSB_forceGC)

void onGCEpilogue(v8::Isolate* /*isolate*/, v8::GCType /*type*/, v8::GCCallbackFlags /*flags*/, void* /*data*/) {
    // Every weak callback of the collection has run: held-back deletions are safe now.
    RefCounter::flushDeferred();
}

// The list is swapped out before the loop, so a hook that adds another one does not change the
// list being walked. The new hook waits in the emptied member list for the next run.
template <typename Hooks>
void runHooks(Hooks& hooks) {
    Hooks running;
    running.swap(hooks);
    for (auto& hook : running) hook();
}

} // namespace

std::string stackTraceToString(v8::Local<v8::StackTrace> stack) {
    std::string text;
    if (stack.IsEmpty()) return text;
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    const int n = stack->GetFrameCount();
    for (int i = 0; i < n; ++i) {
        v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, static_cast<uint32_t>(i));
        std::string fn;
        v8::Local<v8::String> fnName = frame->GetFunctionName();
        if (!fnName.IsEmpty()) fn = *v8::String::Utf8Value(isolate, fnName);
        if (fn.empty()) fn = "anonymous";
        std::string script;
        v8::Local<v8::String> scriptName = frame->GetScriptName();
        if (!scriptName.IsEmpty()) script = *v8::String::Utf8Value(isolate, scriptName);
        if (script.empty()) script = "(no filename)";
        if (i > 0) text += "\n";
        text += "[" + std::to_string(i) + "]" + fn + "@" + script + ":" + std::to_string(frame->GetLineNumber());
    }
    return text;
}

// After destroyInstance the next call makes a new engine, which uses the same process-wide
// platform.
ScriptEngine* ScriptEngine::getInstance() {
    if (s_instance == nullptr) s_instance = new ScriptEngine();
    return s_instance;
}

void ScriptEngine::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// V8 must be initialised before prepareIsolate can create an isolate.
ScriptEngine::ScriptEngine() { processPlatform(); }

ScriptEngine::~ScriptEngine() {
    cleanup();
    // An isolate that was prepared but never taken over by init still belongs to this object. Its
    // allocator is deleted after it, because disposal releases array buffers through the
    // allocator.
    if (_preparedIsolate != nullptr) _preparedIsolate->Dispose();
    delete _preparedAllocator;
}

// Lets the isolate be created ahead of init; a second call does nothing while one is waiting. Once
// init has taken it over the pointers are null again, so the next run gets a fresh isolate.
void ScriptEngine::prepareIsolate() {
    if (_preparedIsolate != nullptr) return;
    _preparedAllocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = _preparedAllocator;
    _preparedIsolate = v8::Isolate::New(params);
}

void ScriptEngine::addBeforeInitHook(const std::function<void()>& hook) { _beforeInitHookArray.push_back(hook); }
void ScriptEngine::addAfterInitHook(const std::function<void()>& hook) { _afterInitHookArray.push_back(hook); }
void ScriptEngine::addBeforeCleanupHook(const std::function<void()>& hook) { _beforeCleanupHookArray.push_back(hook); }
void ScriptEngine::addAfterCleanupHook(const std::function<void()>& hook) { _afterCleanupHookArray.push_back(hook); }
void ScriptEngine::addRegisterCallback(RegisterCallback cb) { _registerCallbackArray.push_back(cb); }

// The caller needs an open handle scope and a running engine.
v8::Local<v8::Context> ScriptEngine::_getContext() const { return _context.Get(_isolate); }

bool ScriptEngine::init() {
    // Returns at once if the engine is not running; otherwise the old isolate is gone before the
    // new one is entered.
    cleanup();
    std::printf("Initializing V8, version: %s\n", v8::V8::GetVersion());
    _engineThreadId = std::this_thread::get_id();
    // The start state spans the whole run: it begins before the first hook and is ended in cleanup
    // after the last one.
    _startState = StartState::begin();
    runHooks(_beforeInitHookArray);

    prepareIsolate();
    // Ownership moves from the prepared pair to the running pair. Clearing the prepared pointers
    // keeps the destructor from disposing the same isolate twice.
    _isolate = _preparedIsolate;
    _allocator = _preparedAllocator;
    _preparedIsolate = nullptr;
    _preparedAllocator = nullptr;
    // The isolate stays entered on this thread for the whole run; the matching Exit is in cleanup.
    _isolate->Enter();
    v8::HandleScope scope(_isolate);

    _isolate->SetCaptureStackTraceForUncaughtExceptions(true, 20, v8::StackTrace::kOverview);
    _isolate->SetFatalErrorHandler(onFatalErrorCallback);
    _isolate->SetOOMErrorHandler(onOOMErrorCallback);
    _isolate->AddMessageListener(onMessageCallback);
    _isolate->SetPromiseRejectCallback(onPromiseRejectCallback);
    // Weak callbacks hold deletions back, and this callback carries them out, so it has to be in
    // place before the first collection.
    _isolate->AddGCEpilogueCallback(onGCEpilogue);

    _context.Reset();
    v8::Local<v8::Context> context = v8::Context::New(_isolate);
    _context.Reset(_isolate, context);
    // Also left entered until cleanup, so that helpers which ask the isolate for its current
    // context get this one.
    context->Enter();

    // The maps and the isolate pointers are set up before the global object, the first one to be
    // wrapped.
    NativePtrToObjectMap::init();
    CtorCreatedNativePtrMap::init();
    Object::setup();
    Class::setIsolate(_isolate);
    Object::setIsolate(_isolate);

    _globalObj = Object::_createJSObject(nullptr, context->Global());
    // The root keeps the global object strongly held for the run; cleanup undoes it with unroot
    // and then gives up its reference.
    _globalObj->root();
    _globalObj->setProperty("window", Value(_globalObj));

    SavedConsole& console = savedConsole();
    if (_globalObj->getProperty("console", &console.object) && console.object.isObject()) {
        Object* consoleObj = console.object.toObject();
        struct Entry {
            const char* name;
            Value* saved;
            v8::FunctionCallback fn;
        } entries[] = {
            {"log", &console.log, _SE(JSB_console_log)},       {"debug", &console.debug, _SE(JSB_console_debug)},
            {"info", &console.info, _SE(JSB_console_info)},    {"warn", &console.warn, _SE(JSB_console_warn)},
            {"error", &console.error, _SE(JSB_console_error)}, {"assert", &console.assert_, _SE(JSB_console_assert)},
        };
        for (const Entry& e : entries) {
            // The original is read before it is replaced. In the other order the saved function
            // would be the replacement, which would then call itself without end.
            consoleObj->getProperty(e.name, e.saved);
            consoleObj->defineFunction(e.name, e.fn);
        }
    } else {
        console.object.setUndefined();
    }

    _globalObj->setProperty("scriptEngineType", Value("V8"));
    _globalObj->defineFunction("log", _SE(JSB_global_log));
    _globalObj->defineFunction("forceGC", _SE(JSB_forceGC));

    // The value owns the collector function and _gcFunc only borrows it, so the two are cleared
    // together in cleanup. If the function is not found, the null pointer sends garbageCollect to
    // its other path.
    _globalObj->getProperty("__jsb_gc__", &_gcFuncValue);
    _gcFunc = (_gcFuncValue.isObject() && _gcFuncValue.toObject()->isFunction()) ? _gcFuncValue.toObject() : nullptr;

    // Instances of this class are the holders that setPrivate attaches to objects without an
    // internal field. It must be registered before such an object is given a native pointer.
    Class* privateDataClass = Class::create("__PrivateData", _globalObj, nullptr, nullptr);
    privateDataClass->defineFinalizeFunction(privateDataFinalize);
    privateDataClass->setCreateProto(false);
    privateDataClass->install();
    internal::setPrivateDataClass(privateDataClass);

    // Set before the hooks run, because evalString refuses to work while the engine is not valid.
    _isValid = true;
    runHooks(_afterInitHookArray);
    // Published last, so a pending termination cannot interrupt the set-up or the after-init
    // hooks.
    publishIsolate(_isolate);
    return _isValid;
}

// Callbacks run in the order they were added, and the first one to return false ends the loop and
// makes the result false. With no callbacks the result is false too. The list is emptied in either
// case.
bool ScriptEngine::start() {
    if (!init()) return false;
    // Handles created by the register callbacks live in this scope, as the one in init has already
    // closed.
    v8::HandleScope scope(_isolate);
    _startTime = std::chrono::steady_clock::now();
    bool ok = false;
    for (RegisterCallback cb : _registerCallbackArray) {
        ok = cb(_globalObj);
        if (!ok) break;
    }
    _registerCallbackArray.clear();
    return ok;
}

void ScriptEngine::cleanup() {
    // Makes repeated calls harmless: init and the destructor both call this without knowing
    // whether the engine runs.
    if (!_isValid) return;
    // Comes first: from here on no other thread can reach the isolate, which is disposed below, or
    // stop the script that the hooks may run.
    withdrawIsolate();
    std::printf("ScriptEngine::cleanup begin ...\n");
    _isInCleanup = true;
    {
        v8::HandleScope scope(_isolate);
        // The script values and the hooks need a live isolate and context, so both are dealt with
        // before anything is torn down.
        _startState->releaseScriptValues();
        runHooks(_beforeCleanupHookArray);

        _globalObj->unroot();
        _globalObj->decRef();
        _globalObj = nullptr;

        Object::cleanup();
        Class::cleanup();
        internal::setPrivateDataClass(nullptr);
        // The epilogue callback is still registered here, so deletions held back by this
        // collection's finalizers are carried out when it ends.
        garbageCollect();

        savedConsole().reset();
        _gcFunc = nullptr;
        _gcFuncValue.setUndefined();

        // The context is exited before its handle is dropped, and the block then closes the handle
        // scope while the isolate is still entered.
        _context.Get(_isolate)->Exit();
        _context.Reset();
    }
    _isolate->RemoveGCEpilogueCallback(onGCEpilogue);
    _isolate->Exit();
    // V8 requires an isolate to be exited before disposal. The allocator has to outlive it, since
    // disposal may still free array buffers.
    _isolate->Dispose();
    delete _allocator;
    _allocator = nullptr;

    _isolate = nullptr;
    _globalObj = nullptr;
    _isValid = false;
    // Register callbacks added while the engine is up are dropped here, including when start is
    // called again without a clean-up first. Add them after cleanup.
    _registerCallbackArray.clear();

    // These hooks run without an isolate: evalString returns false and getCurrentStackTrace
    // returns an empty string.
    runHooks(_afterCleanupHookArray);
    StartState::end(std::move(_startState));
    _isInCleanup = false;

    // The maps go last, after the hooks and the start state have ended.
    NativePtrToObjectMap::destroy();
    CtorCreatedNativePtrMap::destroy();
    std::printf("ScriptEngine::cleanup end ...\n");
}

// Without an isolate this only prints the two counts. They are printed before and after, so the
// difference shows what the collection released.
void ScriptEngine::garbageCollect() {
    std::printf("GC begin ..., (js->native map) size: %d, all objects: %d\n",
                static_cast<int>(NativePtrToObjectMap::size()), Object::_liveObjectCount());
    if (_isolate != nullptr) {
        v8::HandleScope scope(_isolate);
        // At clean-up the collector function's handle is already gone.
        if (_gcFunc != nullptr && !_gcFunc->_getJSObject().IsEmpty()) {
            _gcFunc->call(EmptyValueArray, nullptr);
        } else {
            _isolate->ContextDisposedNotification(true);
            // The deadline is an absolute time in seconds on the platform's clock, so this allows
            // the collector one second from now.
            _isolate->IdleNotificationDeadline(processPlatform()->MonotonicallyIncreasingTime() + 1.0);
            _isolate->LowMemoryNotification();
        }
    }
    std::printf("GC end ..., (js->native map) size: %d, all objects: %d\n",
                static_cast<int>(NativePtrToObjectMap::size()), Object::_liveObjectCount());
}

// May be called from any thread. The request outlives the isolate: with none published only the
// flag is set, and publishIsolate acts on it later.
void ScriptEngine::terminateExecution() {
    std::lock_guard<std::mutex> lock(s_isolateMutex);
    s_terminationRequested = true;
    if (s_runningIsolate != nullptr) s_runningIsolate->TerminateExecution();
}

void ScriptEngine::cancelTermination() {
    std::lock_guard<std::mutex> lock(s_isolateMutex);
    // The flag is cleared along with the running isolate's state; otherwise the next isolate to be
    // published would be terminated.
    s_terminationRequested = false;
    if (s_runningIsolate != nullptr) s_runningIsolate->CancelTerminateExecution();
}

// Works only on the thread that last called init, and returns false elsewhere. The result is true
// only if the script compiled and ran to its end. When it ends with undefined, ret is left as it
// was, so the caller should give it a starting value.
bool ScriptEngine::evalString(const char* script, ssize_t length, Value* ret, const char* fileName) {
    // Before start or after clean-up there is no isolate to run on.
    if (std::this_thread::get_id() != _engineThreadId || !_isValid) return false;
    // A negative length means that the script is zero-terminated.
    if (length < 0) length = static_cast<ssize_t>(std::strlen(script));
    if (fileName == nullptr) fileName = "(no filename)";

    std::string sourceName(fileName);
    static const char kQuickScripts[] = "/temp/quick-scripts/";
    // Scripts below this directory are named relative to it: "/data/temp/quick-scripts/a/b.js"
    // becomes "a/b.js". The size of the array includes the terminator, hence the minus one. The
    // failure messages still show the full name.
    size_t at = sourceName.find(kQuickScripts);
    if (at != std::string::npos) sourceName = sourceName.substr(at + sizeof(kQuickScripts) - 1);

    v8::HandleScope scope(_isolate);
    // The copy supplies the terminator that the conversion below relies on; a caller who passes a
    // length need not have one.
    std::string text(script, static_cast<size_t>(length));
    v8::Local<v8::String> source;
    v8::Local<v8::String> name;
    if (!v8::String::NewFromUtf8(_isolate, text.c_str(), v8::NewStringType::kNormal).ToLocal(&source)) return false;
    if (!v8::String::NewFromUtf8(_isolate, sourceName.c_str(), v8::NewStringType::kNormal).ToLocal(&name)) {
        return false;
    }

    v8::Local<v8::Context> context = _getContext();
    v8::ScriptOrigin origin(_isolate, name);
    v8::Local<v8::Script> compiled;
    // Compiled outside the try-catch below, so a syntax error is not caught in this method.
    if (!v8::Script::Compile(context, source, &origin).ToLocal(&compiled)) {
        std::fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", fileName);
        return false;
    }

    v8::MaybeLocal<v8::Value> result;
    v8::Local<v8::Message> caughtMessage;
    bool caught = false;
    {
        // The block limits the try-catch to the run itself; the message is kept in a handle of the
        // outer scope so that it can be reported afterwards.
        v8::TryCatch block(_isolate);
        result = compiled->Run(context);
        if (block.HasCaught()) {
            caught = true;
            caughtMessage = block.Message();
        }
    }
    v8::Local<v8::Value> value;
    bool ok = result.ToLocal(&value);
    if (ok && ret != nullptr && !value->IsUndefined()) internal::jsToSeValue(_isolate, value, ret);

    // Reported outside the try-catch, so an exception in "__errorHandler"
    // reaches the message listener.
    if (caught) {
        std::fprintf(stderr, "ScriptEngine::evalString catch exception:\n");
        if (!caughtMessage.IsEmpty()) onMessageCallback(caughtMessage, v8::Local<v8::Value>());
    }
    if (!ok) {
        std::fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", fileName);
        return false;
    }
    return true;
}

// The text comes from the file delegate. No delegate, an unreadable file that yields no text and a
// file that is really empty all look the same here and return false.
bool ScriptEngine::runScript(const std::string& path, Value* ret) {
    std::string text;
    if (_fileOperationDelegate.onGetStringFromFile) text = _fileOperationDelegate.onGetStringFromFile(path);
    if (text.empty()) {
        std::fprintf(stderr, "ScriptEngine::runScript script %s, buffer is empty!\n", path.c_str());
        return false;
    }
    return evalString(text.c_str(), static_cast<ssize_t>(text.size()), ret, path.c_str());
}

std::string ScriptEngine::getCurrentStackTrace() {
    // The check keeps this usable at any time; a running engine gives at most 20 frames.
    if (!_isValid) return std::string();
    v8::HandleScope scope(_isolate);
    return stackTraceToString(v8::StackTrace::CurrentStackTrace(_isolate, 20, v8::StackTrace::kOverview));
}

// Either callback may be unset. The native one is told first.
void ScriptEngine::callExceptionCallback(const char* location, const char* message, const char* stack) {
    if (_nativeExceptionCallback) _nativeExceptionCallback(location, message, stack);
    if (_jsExceptionCallback) _jsExceptionCallback(location, message, stack);
}

// Reports one script error, whether V8 calls it as a listener or evalString passes on a caught
// message. It writes the error to stderr, then tells the exception callbacks, then calls the
// script's "__errorHandler".
void ScriptEngine::onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> /*data*/) {
    ScriptEngine* engine = getInstance();
    v8::Isolate* isolate = engine->_isolate;
    if (isolate == nullptr) return;
    v8::HandleScope scope(isolate);

    Value msgVal, resourceName, line, column;
    internal::jsToSeValue(isolate, message->Get(), &msgVal);
    v8::ScriptOrigin origin = message->GetScriptOrigin();
    internal::jsToSeValue(isolate, origin.ResourceName(), &resourceName);
    // These are the offsets of the script within its resource, not the position of the error.
    // Scripts run by evalString have 0 here, which is why the location below turns into "(see
    // stack)" when there is a stack.
    line.setInt32(origin.LineOffset());
    column.setInt32(origin.ColumnOffset());

    std::string msgText = msgVal.toStringForce();
    std::string location = resourceName.toStringForce() + ":" + line.toStringForce() + ":" + column.toStringForce();
    std::string text = msgText + ", location: " + location;
    std::string stack = stackTraceToString(message->GetStackTrace());
    if (!stack.empty()) {
        if (line.toInt32() == 0) location = "(see stack)";
        text += "\nSTACK:\n" + stack;
    }
    std::fprintf(stderr, "ERROR: %s\n", text.c_str());
    std::fflush(stderr);

    engine->callExceptionCallback(location.c_str(), msgText.c_str(), stack.c_str());

    // Guards against recursion: an exception thrown by the handler comes back to this listener
    // while the flag is set, and then only the short line below is printed instead of calling the
    // handler again.
    if (!engine->_isErrorHandleWorking) {
        engine->_isErrorHandleWorking = true;
        Value handler;
        // Looked up for each error, so a script may set or replace the handler at any time.
        if (engine->_globalObj != nullptr && engine->_globalObj->getProperty("__errorHandler", &handler) &&
            handler.isObject() && handler.toObject()->isFunction()) {
            ValueArray args;
            args.reserve(4);
            args.push_back(resourceName);
            args.push_back(line);
            args.push_back(msgVal);
            args.emplace_back(stack);
            // The engine calls listeners inside a silent try-catch of its own:
            // a verbose one here makes the handler's exception come back to
            // this listener (and its line below) on every path.
            v8::TryCatch handlerException(isolate);
            handlerException.SetVerbose(true);
            handler.toObject()->call(args, engine->_globalObj);
        }
        engine->_isErrorHandleWorking = false;
    } else {
        std::fprintf(stderr, "ERROR: __errorHandler has exception\n");
        std::fflush(stderr);
    }
}

void ScriptEngine::onFatalErrorCallback(const char* location, const char* message) {
    std::string text = std::string("[FATAL ERROR] location: ") + location + ", message: " + message;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    // The engine is failing: only native code may run now, never script.
    ScriptEngine* engine = getInstance();
    if (engine->_nativeExceptionCallback) engine->_nativeExceptionCallback(location, message, "(no stack information)");
}

// Like the fatal error handler it calls the native callback only, because script cannot run on an
// exhausted heap.
void ScriptEngine::onOOMErrorCallback(const char* location, bool isHeapOom) {
    std::string detail = std::string("is heap out of memory: ") + (isHeapOom ? "true" : "false");
    std::string text = std::string("[OOM ERROR] location: ") + location + ", " + detail;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    ScriptEngine* engine = getInstance();
    if (engine->_nativeExceptionCallback) {
        engine->_nativeExceptionCallback(location, detail.c_str(), "(no stack information)");
    }
}

// V8 calls this for late handlers and repeated settling too, not just for rejections without a
// handler. The callbacks get an empty location, the event name as the message, and the value's
// text followed by the current stack as the stack.
void ScriptEngine::onPromiseRejectCallback(v8::PromiseRejectMessage msg) {
    ScriptEngine* engine = getInstance();
    v8::Isolate* isolate = engine->_isolate;
    if (isolate == nullptr) return;
    v8::HandleScope scope(isolate);
    const char* eventName;
    switch (msg.GetEvent()) {
        case v8::kPromiseRejectWithNoHandler: eventName = "unhandledRejectedPromise"; break;
        case v8::kPromiseHandlerAddedAfterReject: eventName = "handlerAddedAfterPromiseRejected"; break;
        case v8::kPromiseRejectAfterResolved: eventName = "rejectAfterPromiseResolved"; break;
        case v8::kPromiseResolveAfterResolved: eventName = "resolveAfterPromiseResolved"; break;
        default: eventName = "[invalidatePromiseEvent]"; break;
    }
    std::string text;
    v8::Local<v8::Value> value = msg.GetValue();
    if (!value.IsEmpty()) {
        // Conversion can run a script's own toString, and it throws for a symbol. The try-catch
        // keeps that exception from leaving this callback, and the engine's own conversion is used
        // instead.
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::String> str;
        if (value->ToString(engine->_getContext()).ToLocal(&str)) {
            text += *v8::String::Utf8Value(isolate, str);
        } else {
            text += valueToText(isolate, value);
        }
        text += "\n";
    }
    text += "stacktrace: \n";
    text += engine->getCurrentStackTrace();
    text += "\n";
    engine->callExceptionCallback("", eventName, text.c_str());
}

} // namespace se
