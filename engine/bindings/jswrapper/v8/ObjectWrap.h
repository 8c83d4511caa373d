#pragma once

#include "engine/bindings/jswrapper/v8/Base.h"

namespace se {

using V8FinalizeFunc = void (*)(void* nativeObj);

// The persistent handle of one script object: weak unless referenced, and a
// finalize callback the collector's weak callback passes the native pointer to.
class PersistentWrapper final {
public:
    PersistentWrapper() = default;
    ~PersistentWrapper();

    void init(v8::Local<v8::Object> handle);
    v8::Local<v8::Object> handle();
    v8::Local<v8::Object> handle(v8::Isolate* isolate);
    v8::Global<v8::Object>& persistent() { return _handle; }
    const v8::Global<v8::Object>& persistent() const { return _handle; }

    void wrap(void* nativeObj);
    static void* unwrap(v8::Local<v8::Object> handle);
    void* nativePointer() const { return _nativeObj; }

    void setFinalizeCallback(V8FinalizeFunc cb) { _finalizeCb = cb; }

    void ref();
    void unref();
    // Drops the handle without a callback (engine clean-up).
    void dispose();

    static void setIsolate(v8::Isolate* isolate) { s_isolate = isolate; }

private:
    PersistentWrapper(const PersistentWrapper&) = delete;
    PersistentWrapper& operator=(const PersistentWrapper&) = delete;

    void makeWeak();
    static void weakCallback(const v8::WeakCallbackInfo<PersistentWrapper>& data);

    int32_t _refs = 0;
    v8::Global<v8::Object> _handle;
    void* _nativeObj = nullptr;
    V8FinalizeFunc _finalizeCb = nullptr;
    // Primitive results of JSON parsing are held strongly: only objects die.
    bool _isObject = true;

    static v8::Isolate* s_isolate;
};

} // namespace se
