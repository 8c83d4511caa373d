#pragma once

#include "engine/bindings/jswrapper/RefCounter.h"
#include "engine/bindings/jswrapper/Value.h"
#include "engine/bindings/jswrapper/v8/ObjectWrap.h"
#include "engine/foundation/ScriptSlot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace se {

class Class;
class Object;

// The hidden record that carries a native pointer for a script object
// without internal fields; allocated with malloc.
struct PrivateData {
    void* data;
    Object* holder;
};

// Finalize callback of private-record holders.
void privateDataFinalize(void* nativeObj);

// Native handle of one script object.
class Object final : public RefCounter {
public:
    enum class TypedArrayType { NONE, INT8, INT16, INT32, UINT8, UINT8_CLAMPED, UINT16, UINT32, FLOAT32, FLOAT64 };

    static Object* createPlainObject();
    static Object* createObjectWithClass(Class* cls);
    static Object* createArrayObject(size_t length);
    // An array of `length` elements, element i given by fill(i, &value),
    // made in one step; null when fill or a conversion fails. Each element
    // is held from the moment it is given, so a collection started by a
    // later one cannot take it.
    template <typename Fill>
    static Object* createArrayObject(size_t length, Fill&& fill);
    static Object* createArrayBufferObject(const void* data, size_t byteLength);
    // A buffer over `data` itself, no copy: `release(data, byteLength, hint)`
    // is called once the script engine is done with it, on any thread.
    static Object* createExternalArrayBufferObject(void* data, size_t byteLength,
                                                   void (*release)(void* data, size_t byteLength, void* hint),
                                                   void* hint);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    static Object* createJSONObject(const std::string& jsonStr);
    static Object* _createJSObject(Class* cls, v8::Local<v8::Object> obj);
    static Object* getObjectWithPtr(void* ptr);

    bool getProperty(const char* name, Value* data);
    bool setProperty(const char* name, const Value& data);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter, v8::AccessorNameSetterCallback setter);
    bool defineFunction(const char* name, v8::FunctionCallback func);

    bool getArrayLength(uint32_t* length) const;
    bool getArrayElement(uint32_t index, Value* data) const;
    bool setArrayElement(uint32_t index, const Value& data);
    bool getAllKeys(std::vector<std::string>* allKeys) const;

    bool isFunction() const;
    bool isArray() const;
    bool isTypedArray() const;
    bool isArrayBuffer() const;
    // Both give false, a null pointer and 0 unless the object is of that kind.
    // The bytes are taken through the backing store, so they do not move.
    bool getTypedArrayData(uint8_t** ptr, size_t* length) const;
    bool getArrayBufferData(uint8_t** ptr, size_t* length) const;
    std::string toString() const;

    bool call(const ValueArray& args, Object* thisObject, Value* rval = nullptr);

    void setPrivateData(void* data);
    // Binds `data` and keeps this object in the native object's own slot,
    // which from then on alone answers which script object stands for it.
    // The link goes when the binding ends (clearPrivateData, a rebinding,
    // the collector, the engine's clean-up) or the runtime gives the native
    // object up (jsb::releaseRuntimeObject), whichever comes first.
    void setPrivateData(void* data, engine::ScriptSlot* slot);
    // Null once the native object is gone, though the script object may still
    // hold its pointer until a later clean-up.
    void* getPrivateData() const;
    void clearPrivateData(bool clearMapping = true);
    // Whether this object is bound to `native`, which is still there.
    bool isBoundTo(const void* native) const { return !_nativeGone && _privateData == native; }
    // The native object is gone: getPrivateData gives null until the next
    // setPrivateData. Touches nothing of the script engine, so a collector's
    // finalizer may call it.
    void markNativeGone() { _nativeGone = true; }
    // Empties the native object's slot, while that object is still there.
    // Touches nothing of the script engine either.
    void unlinkSlot() {
        if (_slot == nullptr) return;
        if (_slot->get() == this) _slot->set(nullptr);
        _slot = nullptr;
    }

    void root();
    void unroot();
    bool isRooted() const { return _rootCount > 0; }
    uint32_t getRootCount() const { return _rootCount; }

    bool attachObject(Object* obj);
    bool detachObject(Object* obj);

    void setFinalizeCallback(V8FinalizeFunc cb) { _finalizeCb = cb; }
    Class* _getClass() const { return _cls; }
    v8::Local<v8::Object> _getJSObject() const;
    // Whether `handle` is this object's script object (no handle is made).
    bool _isJSObject(v8::Local<v8::Object> handle) const { return _obj.persistent() == handle; }
    PersistentWrapper* _getWrap() { return &_obj; }

    static void setIsolate(v8::Isolate* isolate);
    static void setup();
    static void cleanup();
    static void nativeObjectFinalizeHook(void* nativeObj);
    // Number of entries of the live-object map, -1 when it does not exist.
    static int _liveObjectCount();
    // Number of se::Object instances in memory (held by anyone), for leak checks.
    static size_t _instanceCount();

private:
    Object();
    ~Object() override;

    Class* _cls = nullptr;
    mutable PersistentWrapper _obj;
    uint32_t _rootCount = 0;
    mutable void* _privateData = nullptr;
    V8FinalizeFunc _finalizeCb = nullptr;
    PrivateData* _internalData = nullptr;
    engine::ScriptSlot* _slot = nullptr;
    bool _nativeGone = false;

    friend class ScriptEngine;
    friend void privateDataFinalize(void* nativeObj);
};

// Gathers an array's elements as script values under a scope of its own,
// then makes the array from them at once.
class ArrayBuilder final {
public:
    explicit ArrayBuilder(size_t length);
    bool add(const Value& element);
    // The array of the elements added; a new reference for the caller.
    Object* finish();

private:
    ArrayBuilder(const ArrayBuilder&) = delete;
    ArrayBuilder& operator=(const ArrayBuilder&) = delete;
    v8::HandleScope _scope;
    std::vector<v8::Local<v8::Value>> _elements;
};

template <typename Fill>
Object* Object::createArrayObject(size_t length, Fill&& fill) {
    ArrayBuilder builder(length);
    Value element;
    for (size_t i = 0; i < length; ++i) {
        if (!fill(static_cast<uint32_t>(i), &element) || !builder.add(element)) return nullptr;
    }
    return builder.finish();
}

} // namespace se
