#pragma once

#include "engine/bindings/jswrapper/Value.h"
#include "engine/bindings/jswrapper/v8/Base.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace v8 {
class Platform;
}

namespace se {

class Object;
class StartState;

// Owner of the embedded script engine: one platform per process, one isolate
// and context per start.
class ScriptEngine final {
public:
    struct FileOperationDelegate {
        std::function<void(const std::string&, const std::function<void(const uint8_t*, size_t)>&)> onReadDataFromFile;
        std::function<std::string(const std::string&)> onGetStringFromFile;
        std::function<bool(const std::string&)> onCheckFileExists;
        std::function<std::string(const std::string&)> onResolveFullPath;

        bool isValid() const {
            return onReadDataFromFile && onGetStringFromFile && onCheckFileExists && onResolveFullPath;
        }
    };

    using RegisterCallback = bool (*)(Object*);
    using ExceptionCallback = std::function<void(const char* location, const char* message, const char* stack)>;

    static ScriptEngine* getInstance();
    static void destroyInstance();

    bool start();
    void cleanup();
    // Makes the next start's isolate now, so that a host can pay for it while
    // it waits on something else (the GL driver's load). Call it on the thread
    // that starts the engine; nothing when one is made already.
    void prepareIsolate();
    bool isValid() const { return _isValid; }
    bool isInCleanup() const { return _isInCleanup; }
    bool isGarbageCollecting() const { return _isGarbageCollecting; }
    void _setGarbageCollecting(bool isGarbageCollecting) { _isGarbageCollecting = isGarbageCollecting; }

    void addBeforeInitHook(const std::function<void()>& hook);
    void addAfterInitHook(const std::function<void()>& hook);
    void addBeforeCleanupHook(const std::function<void()>& hook);
    void addAfterCleanupHook(const std::function<void()>& hook);
    void addRegisterCallback(RegisterCallback cb);

    bool evalString(const char* script, ssize_t length = -1, Value* ret = nullptr, const char* fileName = nullptr);
    bool runScript(const std::string& path, Value* ret = nullptr);

    void setFileOperationDelegate(const FileOperationDelegate& delegate) { _fileOperationDelegate = delegate; }
    const FileOperationDelegate& getFileOperationDelegate() const { return _fileOperationDelegate; }
    void setExceptionCallback(const ExceptionCallback& cb) { _nativeExceptionCallback = cb; }
    void setJSExceptionCallback(const ExceptionCallback& cb) { _jsExceptionCallback = cb; }
    void clearException() {}

    Object* getGlobalObject() const { return _globalObj; }
    std::string getCurrentStackTrace();
    void garbageCollect();
    // Ends the script running now (or the next one to start) from any thread;
    // the interrupted call fails like a throwing one. The request holds until
    // cancelTermination: an engine set up meanwhile has its first script ended.
    static void terminateExecution();
    // Main thread: lets scripts run again after a termination that may not
    // have reached a script yet.
    static void cancelTermination();
    const std::chrono::steady_clock::time_point& getStartTime() const { return _startTime; }
    v8::Local<v8::Context> _getContext() const;

    // Engine-level callbacks (public so the engine's C callbacks reach them).
    static void onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
    static void onFatalErrorCallback(const char* location, const char* message);
    static void onOOMErrorCallback(const char* location, bool isHeapOom);
    static void onPromiseRejectCallback(v8::PromiseRejectMessage msg);

private:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    bool init();
    void callExceptionCallback(const char* location, const char* message, const char* stack);

    std::chrono::steady_clock::time_point _startTime;
    std::vector<RegisterCallback> _registerCallbackArray;
    std::vector<std::function<void()>> _beforeInitHookArray;
    std::vector<std::function<void()>> _afterInitHookArray;
    std::vector<std::function<void()>> _beforeCleanupHookArray;
    std::vector<std::function<void()>> _afterCleanupHookArray;
    v8::Global<v8::Context> _context;
    v8::Isolate* _isolate = nullptr;
    v8::ArrayBuffer::Allocator* _allocator = nullptr;
    // The next start's isolate and its allocator, once prepareIsolate made them.
    v8::Isolate* _preparedIsolate = nullptr;
    v8::ArrayBuffer::Allocator* _preparedAllocator = nullptr;
    Object* _globalObj = nullptr;
    Value _gcFuncValue;
    Object* _gcFunc = nullptr;
    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _nativeExceptionCallback;
    ExceptionCallback _jsExceptionCallback;
    std::thread::id _engineThreadId;
    std::unique_ptr<StartState> _startState;
    bool _isValid = false;
    bool _isGarbageCollecting = false;
    bool _isInCleanup = false;
    bool _isErrorHandleWorking = false;
};

// Text of a captured script stack, one "[i]function@script:line" per frame.
std::string stackTraceToString(v8::Local<v8::StackTrace> stack);

} // namespace se
