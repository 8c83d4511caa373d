/*
 * Converts between V8 values and the engine's Value and Object, and ties native pointers to script
 * objects. The pointer sits in an internal field if the object has one; otherwise setPrivate
 * stores a holder object under a fixed property name, and the holder carries a record with the
 * pointer. On the way in, jsToSeValueSlow uses that pointer to find the Object that already stands
 * for a script object. Holders need the private data class to be set first.
 */
#include "engine/bindings/jswrapper/v8/Utils.h"

#include "engine/bindings/jswrapper/Class.h"
#include "engine/bindings/jswrapper/MappingUtils.h"
#include "engine/bindings/jswrapper/Object.h"

#include <cstdlib>

namespace se {
namespace internal {

// Each array is allocated on its own, so references to arrays in use stay valid when the outer
// vector grows.
std::vector<std::unique_ptr<ValueArray>> ArgumentStack::s_arrays;
size_t ArgumentStack::s_depth = 0;

void ArgumentStack::grow() {
    s_arrays.push_back(std::make_unique<ValueArray>());
    // Calls with up to ten arguments then need no further allocation for the array.
    s_arrays.back()->reserve(10);
}

namespace {
Class* s_privateDataClass = nullptr;
v8::Global<v8::String> s_privateKey;

// The key is created on first use and then cached. The handle belongs to one isolate, so
// resetCachedKeys has to run before another isolate is used.
v8::Local<v8::String> privateKey(v8::Isolate* isolate) {
    if (s_privateKey.IsEmpty()) {
        s_privateKey.Reset(isolate, v8::String::NewFromUtf8Literal(isolate, "__engine_private_data",
                                                                   v8::NewStringType::kInternalized));
    }
    return s_privateKey.Get(isolate);
}

// The private record held by obj's holder property, or null.
PrivateData* holderRecord(v8::Isolate* isolate, v8::Local<v8::Object> obj) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::String> key = privateKey(isolate);
    // Only an own property counts: an object that inherits from one with a holder must not pass
    // for the owner of its native pointer. A lookup that throws counts as not found.
    if (!obj->HasOwnProperty(context, key).FromMaybe(false)) return nullptr;
    v8::Local<v8::Value> holder;
    if (!obj->Get(context, key).ToLocal(&holder) || !holder->IsObject()) return nullptr;
    // Only holders made by setPrivate carry a record: a script may have
    // stored anything under the name.
    if (s_privateDataClass == nullptr || !s_privateDataClass->_getCtorTemplate()->HasInstance(holder)) return nullptr;
    return static_cast<PrivateData*>(internalFieldPointer(holder.As<v8::Object>()));
}
} // namespace

void setPrivateDataClass(Class* cls) { s_privateDataClass = cls; }
Class* privateDataClass() { return s_privateDataClass; }
void resetCachedKeys() { s_privateKey.Reset(); }

void jsToSeValueSlow(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v) {
    if (jsval->IsUndefined()) {
        v->setUndefined();
    } else if (jsval->IsNull()) {
        v->setNull();
    } else if (jsval->IsString()) {
        // Written straight into the value's text: no intermediate copy.
        v8::Local<v8::String> str = jsval.As<v8::String>();
        // The length is in UTF-8 bytes, not characters: "é" takes 2. The string is already that
        // long, so V8 is told to write no terminator.
        const int length = str->Utf8Length(isolate);
        std::string text(static_cast<size_t>(length), '\0');
        str->WriteUtf8(isolate, text.data(), length, nullptr, v8::String::NO_NULL_TERMINATION);
        v->setString(std::move(text));
    } else if (jsval->IsBoolean()) {
        v->setBoolean(jsval.As<v8::Boolean>()->Value());
    } else if (jsval->IsObject()) {
        v8::Local<v8::Object> jsobj = jsval.As<v8::Object>();
        Object* obj = nullptr;
        void* nativePtr = getPrivate(isolate, jsobj);
        if (nativePtr != nullptr) {
            // The lookup returns a reference that must be given back, as does the creation below.
            // The decRef after setObject releases it on either path.
            obj = Object::getObjectWithPtr(nativePtr);
            // A pointer bound to no script object, or to another one, is one
            // whose native object was freed: the address may be in use again.
            if (obj != nullptr && !obj->_isJSObject(jsobj)) {
                obj->decRef();
                obj = nullptr;
            }
        }
        if (obj == nullptr) {
            obj = Object::_createJSObject(nullptr, jsobj);
            // The script object still carries a pointer, but no Object matches both, so the new
            // one is marked as having lost its native side.
            if (nativePtr != nullptr) obj->markNativeGone();
        }
        v->setObject(obj, true);
        obj->decRef();
    }
    // Symbols and big integers leave the value as it was.
}

void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value>& info, ValueArray& outArr) {
    v8::Isolate* isolate = info.GetIsolate();
    const int n = info.Length();
    for (int i = 0; i < n; ++i) {
        // The slot is added first and filled in place, so an argument that cannot be converted
        // still keeps its position.
        outArr.emplace_back();
        jsToSeValue(isolate, info[i], &outArr.back());
    }
}

void setDefinedReturnValue(const Value& data, v8::ReturnValue<v8::Value> ret) {
    switch (data.getType()) {
        case Value::Type::Undefined: ret.SetUndefined(); break;
        case Value::Type::Null: ret.SetNull(); break;
        case Value::Type::Number: {
            const double d = data.toNumber();
            // Whole numbers in the 32-bit range are returned as integers: 3.0 becomes 3, while 2.5
            // and 3e9 stay doubles. The range test comes before the cast, which is undefined for
            // values that do not fit, and NaN fails it. Negative zero stays a double because an
            // integer would lose its sign.
            if (d >= -2147483648.0 && d <= 2147483647.0) {
                const auto i = static_cast<int32_t>(d);
                if (static_cast<double>(i) == d && (i != 0 || !std::signbit(d))) {
                    ret.Set(i);
                    break;
                }
            }
            ret.Set(d);
            break;
        }
        case Value::Type::Boolean: ret.Set(data.toBoolean()); break;
        default: ret.Set(toJsValueSlow(ret.GetIsolate(), data)); break;
    }
}

// Returns an empty handle if V8 cannot create the string, for instance because it is too long.
v8::Local<v8::Value> toJsValueSlow(v8::Isolate* isolate, const Value& v) {
    switch (v.getType()) {
        case Value::Type::Undefined: return v8::Undefined(isolate);
        case Value::Type::Null: return v8::Null(isolate);
        case Value::Type::Number: return v8::Number::New(isolate, v.toNumber());
        case Value::Type::Boolean: return v8::Boolean::New(isolate, v.toBoolean());
        case Value::Type::String: {
            const std::string& s = v.toString();
            v8::Local<v8::String> str;
            if (v8::String::NewFromUtf8(isolate, s.data(), v8::NewStringType::kNormal, static_cast<int>(s.size()))
                    .ToLocal(&str)) {
                return str;
            }
            return v8::Local<v8::Value>();
        }
        case Value::Type::Object: return v.toObject()->_getJSObject();
    }
    return v8::Local<v8::Value>();
}

void seToJsValue(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* outJsVal) {
    *outJsVal = toJsValueSlow(isolate, v);
}

void seToJsArgs(v8::Isolate* isolate, const ValueArray& args, v8::Local<v8::Value>* out) {
    // The caller provides room for one handle per argument.
    for (const Value& v : args) *out++ = toJsValueSlow(isolate, v);
}

void* getPrivateSlow(v8::Isolate* isolate, v8::Local<v8::Object> obj) {
    PrivateData* record = holderRecord(isolate, obj);
    return record != nullptr ? record->data : nullptr;
}

// On success a null outInternalData means that the pointer went into the internal field; otherwise
// it is the holder's record, which clearPrivate needs to undo this. On failure it is null as well,
// so check the result.
bool setPrivate(v8::Isolate* isolate, PersistentWrapper& wrapper, void* data, PrivateData** outInternalData) {
    *outInternalData = nullptr;
    v8::Local<v8::Object> obj = wrapper.handle(isolate);
    if (obj.IsEmpty()) return false;
    if (obj->InternalFieldCount() > 0) {
        wrapper.wrap(data);
        return true;
    }
    if (s_privateDataClass == nullptr) return false;
    Object* holder = Object::createObjectWithClass(s_privateDataClass);
    if (holder == nullptr) return false;
    auto* record = static_cast<PrivateData*>(std::malloc(sizeof(PrivateData)));
    if (record == nullptr) {
        holder->decRef();
        return false;
    }
    record->data = data;
    // The record keeps the reference from the creation above; clearPrivate gives it back.
    record->holder = holder;
    holder->_getWrap()->setFinalizeCallback(privateDataFinalize);
    holder->_getWrap()->wrap(record);
    if (!obj->Set(isolate->GetCurrentContext(), privateKey(isolate), holder->_getJSObject()).FromMaybe(false)) {
        // The finalizer is removed before the record is freed, or a later collection of the holder
        // would be given a dangling pointer.
        holder->_getWrap()->setFinalizeCallback(nullptr);
        holder->decRef();
        std::free(record);
        return false;
    }
    *outInternalData = record;
    return true;
}

// Pass the record that setPrivate returned, or null if the pointer is in the internal field. The
// object itself may already be collected; the holder and its record are released all the same.
void clearPrivate(v8::Isolate* isolate, PersistentWrapper& wrapper, PrivateData* record) {
    v8::Local<v8::Object> obj = wrapper.handle(isolate);
    if (record == nullptr) {
        if (!obj.IsEmpty() && obj->InternalFieldCount() > 0) wrapper.wrap(nullptr);
        return;
    }
    // The holder goes now: its own finalization must never see the record.
    Object* holder = record->holder;
    holder->_getWrap()->setFinalizeCallback(nullptr);
    holder->_getWrap()->dispose();
    holder->decRef();
    std::free(record);
    // With the property gone, a later getPrivateSlow finds no holder and returns null.
    if (!obj.IsEmpty()) obj->Delete(isolate->GetCurrentContext(), privateKey(isolate)).FromMaybe(false);
}

} // namespace internal
} // namespace se
