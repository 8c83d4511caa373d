/*
 * Holds a script object weakly until native code takes a reference, then strongly until the last
 * one is given back. When the collector finds a weak object dead, the weak callback passes the
 * stored native pointer to the finalize callback. The isolate is shared by all wrappers and must
 * be set before init.
 */
#include "engine/bindings/jswrapper/v8/ObjectWrap.h"

#include "engine/bindings/jswrapper/RefCounter.h"
#include "engine/bindings/jswrapper/v8/Utils.h"

namespace se {

v8::Isolate* PersistentWrapper::s_isolate = nullptr;

PersistentWrapper::~PersistentWrapper() { dispose(); }

void PersistentWrapper::dispose() {
    if (_handle.IsEmpty()) return;
    if (_isObject) _handle.ClearWeak();
    _handle.Reset();
}

void PersistentWrapper::init(v8::Local<v8::Object> handle) {
    _handle.Reset(s_isolate, handle);
    _isObject = !handle.IsEmpty() && handle->IsObject();
    makeWeak();
}

v8::Local<v8::Object> PersistentWrapper::handle() { return handle(s_isolate); }

v8::Local<v8::Object> PersistentWrapper::handle(v8::Isolate* isolate) {
    if (_handle.IsEmpty()) return v8::Local<v8::Object>();
    return _handle.Get(isolate);
}

void PersistentWrapper::wrap(void* nativeObj) {
    _nativeObj = nativeObj;
    if (_handle.IsEmpty() || !_isObject) return;
    v8::Local<v8::Object> obj = _handle.Get(s_isolate);
    // Without an internal field the pointer stays only in _nativeObj, and unwrap returns null for
    // that object.
    if (obj->InternalFieldCount() > 0) obj->SetAlignedPointerInInternalField(0, nativeObj);
}

void* PersistentWrapper::unwrap(v8::Local<v8::Object> handle) {
    if (handle.IsEmpty() || handle->InternalFieldCount() == 0) return nullptr;
    return internal::internalFieldPointer(handle);
}

void PersistentWrapper::makeWeak() {
    if (_handle.IsEmpty() || !_isObject) return;
    _handle.SetWeak(this, weakCallback, v8::WeakCallbackType::kParameter);
}

void PersistentWrapper::ref() {
    // Only the step from 0 to 1 touches the handle: after two calls here and one unref the count
    // is 1 and the object stays strong.
    if (_refs++ == 0 && !_handle.IsEmpty() && _isObject) _handle.ClearWeak();
}

void PersistentWrapper::unref() {
    if (_refs == 0) return;
    if (--_refs == 0) makeWeak();
}

void PersistentWrapper::weakCallback(const v8::WeakCallbackInfo<PersistentWrapper>& data) {
    PersistentWrapper* wrapper = data.GetParameter();
    void* nativeObj = wrapper->_nativeObj;
    V8FinalizeFunc cb = wrapper->_finalizeCb;
    // V8 requires a weak callback to reset its handle before it returns.
    wrapper->_handle.Reset();
    // Other weak callbacks of this collection may still name objects that a
    // finalizer releases: their deletion waits for the end of the collection.
    RefCounter::deferDeletion();
    if (cb != nullptr) cb(nativeObj);
}

} // namespace se
