#pragma once

// Conversions at the boundary between the script engine's values and
// se::Value, used by the binding entries.
#include "engine/bindings/jswrapper/Value.h"
#include "engine/bindings/jswrapper/v8/Base.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace se {

class Object;
class Class;
class PersistentWrapper;
struct PrivateData;

namespace internal {

// Argument arrays are reused per nesting depth, so a binding call makes no
// allocation of its own once the depth has been reached before.
class ArgumentStack final {
public:
    static ValueArray* acquire() {
        if (s_depth == s_arrays.size()) grow();
        return s_arrays[s_depth++].get();
    }
    static void release(ValueArray* args) {
        args->clear();
        --s_depth;
    }

private:
    static void grow();
    // Each array has its own allocation, so a deeper call's growth moves
    // none that an outer call holds.
    static std::vector<std::unique_ptr<ValueArray>> s_arrays;
    static size_t s_depth;
};

// An array from the argument stack for `count` arguments; a call without
// arguments takes none and sees the shared empty array.
class ScopedArguments final {
public:
    SE_ENTRY_INLINE explicit ScopedArguments(int count = 1) : _args(count > 0 ? ArgumentStack::acquire() : nullptr) {}
    SE_ENTRY_INLINE ~ScopedArguments() {
        if (_args != nullptr) ArgumentStack::release(_args);
    }
    // Only when made for at least one argument.
    ValueArray& get() { return *_args; }
    const ValueArray& view() const { return _args != nullptr ? *_args : EmptyValueArray; }

private:
    ScopedArguments(const ScopedArguments&) = delete;
    ScopedArguments& operator=(const ScopedArguments&) = delete;
    ValueArray* _args;
};

void jsToSeValueSlow(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v);

inline void jsToSeValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v) {
    if (jsval->IsNumber()) {
        v->setNumber(jsval.As<v8::Number>()->Value());
        return;
    }
    jsToSeValueSlow(isolate, jsval, v);
}

// Appends the call's arguments to outArr.
void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value>& info, ValueArray& outArr);

void seToJsValue(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* outJsVal);
// Fills out[0 .. args.size()).
void seToJsArgs(v8::Isolate* isolate, const ValueArray& args, v8::Local<v8::Value>* out);

void* getPrivateSlow(v8::Isolate* isolate, v8::Local<v8::Object> obj);

// The native pointer in an instance's field, or null. An instance whose
// constructor bound nothing still holds undefined there: a tagged reference,
// whose low bit is set, where a stored pointer is aligned and has it clear.
// Testing that bit spares reading the field as a value (a handle and two
// library calls) on every binding call.
inline void* internalFieldPointer(v8::Local<v8::Object> obj) {
    void* field = obj->GetAlignedPointerFromInternalField(0);
    if ((reinterpret_cast<uintptr_t>(field) & 1) != 0) return nullptr;
    return field;
}

// A class instance keeps its bound script object in its second field, so a
// call finds it without a lookup; set and cleared with the native pointer.
inline void setBoundObject(v8::Local<v8::Object> obj, Object* bound) {
    if (!obj.IsEmpty() && obj->InternalFieldCount() > 1) obj->SetAlignedPointerInInternalField(1, bound);
}

// The native pointer of a call's receiver and, for a bound class instance,
// its script object (else null), from one look at the receiver.
SE_ENTRY_INLINE void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> obj, Object** bound) {
    const int fields = obj->InternalFieldCount();
    if (fields == 0) {
        *bound = nullptr;
        return getPrivateSlow(isolate, obj);
    }
    void* native = internalFieldPointer(obj);
    void* field = native != nullptr && fields > 1 ? obj->GetAlignedPointerFromInternalField(1) : nullptr;
    *bound = (reinterpret_cast<uintptr_t>(field) & 1) == 0 ? static_cast<Object*>(field) : nullptr;
    return native;
}

inline void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> obj) {
    if (obj->InternalFieldCount() > 0) return internalFieldPointer(obj);
    return getPrivateSlow(isolate, obj);
}

inline void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (!value->IsObject()) return nullptr;
    return getPrivate(isolate, value.As<v8::Object>());
}

bool setPrivate(v8::Isolate* isolate, PersistentWrapper& wrapper, void* data, PrivateData** outInternalData);
void clearPrivate(v8::Isolate* isolate, PersistentWrapper& wrapper, PrivateData* record);

v8::Local<v8::Value> toJsValueSlow(v8::Isolate* isolate, const Value& v);

// Hands a result other than undefined back through ret; whole numbers in
// range go back as small integers, without the library call that boxes a
// double. Out of line: inlined into every entry, it made the program's code
// a start touches larger.
void setDefinedReturnValue(const Value& data, v8::ReturnValue<v8::Value> ret);

SE_ENTRY_INLINE void setReturnValue(const Value& data, v8::ReturnValue<v8::Value> ret) {
    if (data.getType() == Value::Type::Undefined) {
        ret.SetUndefined();
        return;
    }
    setDefinedReturnValue(data, ret);
}

SE_ENTRY_INLINE void setReturnValue(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& info) {
    setReturnValue(data, info.GetReturnValue());
}

SE_ENTRY_INLINE void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& info) {
    setReturnValue(data, info.GetReturnValue());
}

// The internal class whose instances carry the private record of script
// objects without internal fields.
void setPrivateDataClass(Class* cls);
Class* privateDataClass();
// Drops the engine strings cached for the current isolate.
void resetCachedKeys();

} // namespace internal
} // namespace se
