/*
 * Wraps a V8 object in a reference-counted native Object and gives native code access to its
 * properties, elements, buffers and calls. The factories end in _createJSObject(), which enters
 * the wrapper in a table of live objects. Binding a native pointer records it on the script object
 * and in NativePtrToObjectMap, which then owns the creation reference; the finalize path looks the
 * wrapper up there, runs its finalizer and drops that reference. Roots are counted apart from
 * references and keep the script object from being collected. setIsolate() and setup() come before
 * any object, and cleanup() undoes both while the isolate still exists.
 */
#include "engine/bindings/jswrapper/Object.h"

#include "engine/bindings/jswrapper/Class.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/HelperMacros.h"
#include "engine/bindings/jswrapper/MappingUtils.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/bindings/jswrapper/v8/Utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace se {

namespace {
v8::Isolate* s_isolate = nullptr;
// Used as a set of live wrappers: the mapped value is null throughout. It is null before setup()
// and after cleanup(), which the users of the map check for.
std::unordered_map<Object*, void*>* s_objectMap = nullptr;
// Goes on counting wrappers that outlive the map.
size_t s_instanceCount = 0;

v8::Local<v8::Context> currentContext() { return s_isolate->GetCurrentContext(); }

// False when V8 cannot make the string; callers then give up before touching the object.
bool makeName(const char* name, v8::Local<v8::String>* out) {
    return v8::String::NewFromUtf8(s_isolate, name, v8::NewStringType::kNormal).ToLocal(out);
}

// A buffer holding a copy of `data`, or zeros when there is none.
v8::Local<v8::ArrayBuffer> newArrayBuffer(const void* data, size_t byteLength) {
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(s_isolate, byteLength);
    // An empty buffer may have no data pointer, so it is neither copied to nor cleared.
    if (byteLength > 0) {
        void* dst = buffer->GetBackingStore()->Data();
        if (data != nullptr) {
            std::memcpy(dst, data, byteLength);
        } else {
            std::memset(dst, 0, byteLength);
        }
    }
    return buffer;
}
} // namespace

// Takes the isolate entered on this thread, not the one stored in this file, so an isolate must be
// entered.
AutoHandleScope::AutoHandleScope() : _scope(v8::Isolate::GetCurrent()) {}

Object::Object() { ++s_instanceCount; }

Object::~Object() {
    unlinkSlot();
    // However high the count, root() took a single strong reference, so one unref() balances it.
    if (_rootCount > 0) _obj.unref();
    if (s_objectMap != nullptr) s_objectMap->erase(this);
    // A bound object must not outlive its map entry: a later native object
    // at the same address would be given this stale script object.
    if (_privateData != nullptr) {
        auto it = NativePtrToObjectMap::find(_privateData);
        // The entry may by now belong to another wrapper for the same address, which must keep it.
        if (it != NativePtrToObjectMap::end() && it->second == this) NativePtrToObjectMap::erase(it);
    }
    --s_instanceCount;
}

void Object::setIsolate(v8::Isolate* isolate) {
    s_isolate = isolate;
    PersistentWrapper::setIsolate(isolate);
}

// Objects created before this are not tracked, and cleanup() would not dispose their handles. A
// repeated call keeps the existing map.
void Object::setup() {
    if (s_objectMap == nullptr) {
        s_objectMap = new (std::nothrow) std::unordered_map<Object*, void*>();
        if (s_objectMap != nullptr) s_objectMap->max_load_factor(1.0f);
    }
}

// -1 means there is no map, as distinct from a map with no objects.
int Object::_liveObjectCount() { return s_objectMap == nullptr ? -1 : static_cast<int>(s_objectMap->size()); }
size_t Object::_instanceCount() { return s_instanceCount; }

// The wrapper starts with one reference, which belongs to the caller until a native pointer is
// bound. Returns null when memory runs out.
Object* Object::_createJSObject(Class* cls, v8::Local<v8::Object> obj) {
    auto* ret = new (std::nothrow) Object();
    if (ret == nullptr) return nullptr;
    ret->_cls = cls;
    ret->_obj.init(obj);
    ret->_obj.setFinalizeCallback(nativeObjectFinalizeHook);
    if (s_objectMap != nullptr) s_objectMap->emplace(ret, nullptr);
    return ret;
}

Object* Object::createPlainObject() { return _createJSObject(nullptr, v8::Object::New(s_isolate)); }

// The script-side constructor callback is not run; the caller binds a native pointer itself.
Object* Object::createObjectWithClass(Class* cls) {
    v8::Local<v8::Object> jsobj = Class::_createJSObjectWithClass(cls);
    return _createJSObject(cls, jsobj);
}

Object* Object::createArrayObject(size_t length) {
    return _createJSObject(nullptr, v8::Array::New(s_isolate, static_cast<int>(length)));
}

// _elements holds plain local handles, which live only as long as a handle scope. The builder
// therefore keeps its own scope open until finish() has moved them into an array.
ArrayBuilder::ArrayBuilder(size_t length) : _scope(s_isolate) { _elements.reserve(length); }

// False means the value has no script form, and nothing is appended, so later elements would take
// the place of the missing one.
bool ArrayBuilder::add(const Value& element) {
    v8::Local<v8::Value> value;
    internal::seToJsValue(s_isolate, element, &value);
    if (value.IsEmpty()) return false;
    _elements.push_back(value);
    return true;
}

Object* ArrayBuilder::finish() {
    return Object::_createJSObject(nullptr, v8::Array::New(s_isolate, _elements.data(), _elements.size()));
}

Object* Object::createArrayBufferObject(const void* data, size_t byteLength) {
    return _createJSObject(nullptr, newArrayBuffer(data, byteLength));
}

// The memory is used in place, not copied. It has to stay valid until V8 calls release, with the
// same data, length and hint, once the backing store is no longer used.
Object* Object::createExternalArrayBufferObject(void* data, size_t byteLength,
                                                void (*release)(void* data, size_t byteLength, void* hint),
                                                void* hint) {
    std::shared_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(data, byteLength, release, hint);
    return _createJSObject(nullptr, v8::ArrayBuffer::New(s_isolate, std::move(store)));
}

// byteLength counts bytes, and the element count is rounded down: 10 bytes as INT32 give 10 / 4 =
// 2 elements, with the last 2 bytes in the buffer but outside the view. A null data pointer gives
// zeros.
Object* Object::createTypedArray(TypedArrayType type, const void* data, size_t byteLength) {
    if (type == TypedArrayType::NONE) {
        std::fputs("Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    // Refused before the buffer is allocated, as NONE is.
    if (type == TypedArrayType::UINT8_CLAMPED) {
        std::fputs("Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    v8::Local<v8::ArrayBuffer> buffer = newArrayBuffer(data, byteLength);
    v8::Local<v8::Object> arr;
    switch (type) {
        case TypedArrayType::INT8: arr = v8::Int8Array::New(buffer, 0, byteLength); break;
        case TypedArrayType::INT16: arr = v8::Int16Array::New(buffer, 0, byteLength / 2); break;
        case TypedArrayType::INT32: arr = v8::Int32Array::New(buffer, 0, byteLength / 4); break;
        case TypedArrayType::UINT8: arr = v8::Uint8Array::New(buffer, 0, byteLength); break;
        case TypedArrayType::UINT16: arr = v8::Uint16Array::New(buffer, 0, byteLength / 2); break;
        case TypedArrayType::UINT32: arr = v8::Uint32Array::New(buffer, 0, byteLength / 4); break;
        case TypedArrayType::FLOAT32: arr = v8::Float32Array::New(buffer, 0, byteLength / 4); break;
        case TypedArrayType::FLOAT64: arr = v8::Float64Array::New(buffer, 0, byteLength / 8); break;
        default: return nullptr;
    }
    return _createJSObject(nullptr, arr);
}

Object* Object::createJSONObject(const std::string& jsonStr) {
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::String> str;
    // The explicit length lets the text contain NUL characters.
    if (!v8::String::NewFromUtf8(s_isolate, jsonStr.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(jsonStr.size()))
             .ToLocal(&str)) {
        return nullptr;
    }
    // Keeps a syntax error from reaching the calling script; the caller only sees null.
    v8::TryCatch tryCatch(s_isolate);
    v8::Local<v8::Value> parsed;
    if (!v8::JSON::Parse(context, str).ToLocal(&parsed)) return nullptr;
    // A primitive result is carried as is: it can be set into values and
    // handed back to scripts.
    return _createJSObject(nullptr, v8::Local<v8::Object>::Cast(parsed));
}

// The result carries a reference of its own, which the caller has to release with decRef(). Null
// means no wrapper is bound to the pointer.
Object* Object::getObjectWithPtr(void* ptr) {
    auto it = NativePtrToObjectMap::find(ptr);
    if (it == NativePtrToObjectMap::end()) return nullptr;
    it->second->incRef();
    return it->second;
}

// The local handle belongs to the caller's handle scope, so that scope must be open. An empty
// handle means the script object is gone, which is why the methods below test for it first.
v8::Local<v8::Object> Object::_getJSObject() const { return _obj.handle(s_isolate); }

// On failure the output is undefined, not its earlier content. The lookup includes the prototype
// chain, so inherited members are found too.
bool Object::getProperty(const char* name, Value* data) {
    v8::HandleScope scope(s_isolate);
    data->setUndefined();
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    v8::Local<v8::Context> context = currentContext();
    // Asking first tells a missing property, which gives false, from one that holds undefined,
    // which gives true.
    if (!obj->Has(context, key).FromMaybe(false)) return false;
    v8::Local<v8::Value> result;
    if (!obj->Get(context, key).ToLocal(&result)) return false;
    internal::jsToSeValue(s_isolate, result, data);
    return true;
}

bool Object::setProperty(const char* name, const Value& data) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    v8::Local<v8::Value> value;
    internal::seToJsValue(s_isolate, data, &value);
    if (value.IsEmpty()) return false;
    // Nothing means that script threw, for instance in a setter.
    if (obj->Set(currentContext(), key, value).IsNothing()) {
        std::printf("ERROR: %s, Set return nothing ...\n", "setProperty");
        return false;
    }
    return true;
}

// Adds the accessor to this one object; Class::defineProperty() adds it for all instances.
bool Object::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                            v8::AccessorNameSetterCallback setter) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    return obj->SetAccessor(currentContext(), key, getter, setter).FromMaybe(false);
}

bool Object::defineFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Function> fn;
    if (!v8::FunctionTemplate::New(s_isolate, func)->GetFunction(context).ToLocal(&fn)) return false;
    // Without a name the function would be anonymous in script stack traces.
    fn->SetName(key);
    return obj->Set(context, key, fn).FromMaybe(false);
}

// Reads "length" as an ordinary property, so array-like objects work as well. The output is 0 on
// the early failures.
bool Object::getArrayLength(uint32_t* length) const {
    *length = 0;
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Value> value;
    if (!obj->Get(context, v8::String::NewFromUtf8Literal(s_isolate, "length")).ToLocal(&value)) return false;
    v8::Local<v8::Object> boxed;
    // Undefined would convert to the number 0 and pass for an empty array; ToObject() refuses it,
    // so an object without a length gives false.
    if (!value->ToObject(context).ToLocal(&boxed)) return false;
    return boxed->Uint32Value(context).To(length);
}

// An index past the end is no failure: the result is true with an undefined value.
bool Object::getArrayElement(uint32_t index, Value* data) const {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::Value> result;
    if (!obj->Get(currentContext(), index).ToLocal(&result)) return false;
    internal::jsToSeValue(s_isolate, result, data);
    return true;
}

bool Object::setArrayElement(uint32_t index, const Value& data) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::Value> value;
    internal::seToJsValue(s_isolate, data, &value);
    if (value.IsEmpty()) return false;
    return obj->Set(currentContext(), index, value).FromMaybe(false);
}

// Appends the object's own enumerable names to what the vector already holds. If a key cannot be
// read, the whole vector is emptied, earlier content included.
bool Object::getAllKeys(std::vector<std::string>* allKeys) const {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Array> keys;
    if (!obj->GetOwnPropertyNames(context).ToLocal(&keys)) return false;
    const uint32_t n = keys->Length();
    for (uint32_t i = 0; i < n; ++i) {
        v8::Local<v8::Value> key;
        if (!keys->Get(context, i).ToLocal(&key)) {
            allKeys->clear();
            return false;
        }
        // V8 returns index keys as numbers here, not as strings, so they need the second branch to
        // become text.
        if (key->IsString()) {
            v8::String::Utf8Value utf8(s_isolate, key);
            allKeys->emplace_back(*utf8 != nullptr ? std::string(*utf8, utf8.length()) : std::string());
        } else if (key->IsNumber()) {
            // Index names run up to 2^32 - 2.
            char buf[16];
            // The largest index, 4294967294, has ten digits, so 16 bytes hold it with its
            // terminator.
            std::snprintf(buf, sizeof(buf), "%u", key->Uint32Value(context).FromMaybe(0));
            allKeys->emplace_back(buf);
        }
    }
    return true;
}

namespace {
// Whether the object is still alive and passes one of V8's type tests.
bool passes(const Object& object, bool (v8::Value::*test)() const) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = object._getJSObject();
    return !obj.IsEmpty() && ((*obj)->*test)();
}
} // namespace

// This test and the three after it give false for an object whose script side is gone.
bool Object::isFunction() const { return passes(*this, &v8::Value::IsFunction); }
bool Object::isArray() const { return passes(*this, &v8::Value::IsArray); }
bool Object::isTypedArray() const { return passes(*this, &v8::Value::IsTypedArray); }
bool Object::isArrayBuffer() const { return passes(*this, &v8::Value::IsArrayBuffer); }

// The pointer is borrowed: the shared store is let go on return, so the caller must keep the
// script object alive while using it. A view that starts 8 bytes into its buffer gives the store's
// address plus 8.
bool Object::getTypedArrayData(uint8_t** ptr, size_t* length) const {
    *ptr = nullptr;
    *length = 0;
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty() || !obj->IsTypedArray()) return false;
    v8::Local<v8::TypedArray> arr = obj.As<v8::TypedArray>();
    // Buffer() moves data held inside the heap out to a backing store, which
    // stays where it is while native code keeps the pointer.
    std::shared_ptr<v8::BackingStore> store = arr->Buffer()->GetBackingStore();
    *length = arr->ByteLength();
    *ptr = store->Data() != nullptr ? static_cast<uint8_t*>(store->Data()) + arr->ByteOffset() : nullptr;
    return true;
}

// The pointer is borrowed under the same rule as in getTypedArrayData(); the length is that of the
// whole buffer.
bool Object::getArrayBufferData(uint8_t** ptr, size_t* length) const {
    *ptr = nullptr;
    *length = 0;
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty() || !obj->IsArrayBuffer()) return false;
    std::shared_ptr<v8::BackingStore> store = obj.As<v8::ArrayBuffer>()->GetBackingStore();
    *ptr = static_cast<uint8_t*>(store->Data());
    *length = store->ByteLength();
    return true;
}

std::string Object::toString() const {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) return "[object Object]";
    // These kinds go through script's own toString, which can run script code and throw; the
    // exception is swallowed and the text is empty. Other objects get a fixed text without running
    // any script.
    if (obj->IsFunction() || obj->IsArray() || obj->IsTypedArray()) {
        v8::TryCatch tryCatch(s_isolate);
        v8::Local<v8::String> str;
        if (obj->ToString(currentContext()).ToLocal(&str)) {
            v8::String::Utf8Value utf8(s_isolate, str);
            if (*utf8 != nullptr) return std::string(*utf8, utf8.length());
        }
        return std::string();
    }
    if (obj->IsArrayBuffer()) return "[object ArrayBuffer]";
    return "[object Object]";
}

// Converts the arguments and the receiver, checks that none has been released, and only then
// calls. On failure it returns false and leaves rval as it was.
bool Object::call(const ValueArray& args, Object* thisObject, Value* rval) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> fn = _getJSObject();
    if (fn.IsEmpty()) {
        std::printf("Function object is released!\n");
        return false;
    }
    // The arguments live on the stack; only a call with more than a handful
    // takes the heap.
    constexpr size_t kStackArguments = 16;
    v8::Local<v8::Value> stackArgv[kStackArguments];
    std::vector<v8::Local<v8::Value>> heapArgv;
    v8::Local<v8::Value>* argv = stackArgv;
    const size_t argc = args.size();
    // Sixteen arguments still fit on the stack; the seventeenth moves them all to the vector.
    if (argc > kStackArguments) {
        heapArgv.resize(argc);
        argv = heapArgv.data();
    }
    internal::seToJsArgs(s_isolate, args, argv);

    // Without a receiver the function gets undefined, which a non-strict function sees as the
    // global object.
    v8::Local<v8::Value> recv = v8::Undefined(s_isolate);
    if (thisObject != nullptr) {
        v8::Local<v8::Object> thisJs = thisObject->_getJSObject();
        if (thisJs.IsEmpty()) {
            std::printf("This object is released!\n");
            return false;
        }
        recv = thisJs;
    }
    // An argument without a script value stops the call before any script has run.
    for (size_t i = 0; i < argc; ++i) {
        if (argv[i].IsEmpty()) {
            std::printf("%s argv[%d] is released!\n", "call", static_cast<int>(i));
            return false;
        }
    }
    v8::Local<v8::Context> context = currentContext();
    v8::MaybeLocal<v8::Value> result;
    // A script exception stops here, reported, even when script called the
    // native code that calls this function; a termination goes on.
    v8::TryCatch block(s_isolate);
    if (fn->IsFunction()) {
        result = fn.As<v8::Function>()->Call(context, recv, static_cast<int>(argc), argv);
    } else {
        // Covers objects that are callable without being functions; others fail here and are
        // reported below.
        result = fn->CallAsFunction(context, recv, static_cast<int>(argc), argv);
    }
    v8::Local<v8::Value> value;
    if (!result.ToLocal(&value)) {
        // Termination is meant to unwind the whole script stack, so it is passed on without a
        // report. Swallowing it would let the outer script continue.
        if (block.HasTerminated()) {
            block.ReThrow();
            return false;
        }
        if (block.HasCaught() && !block.Message().IsEmpty())
            ScriptEngine::onMessageCallback(block.Message(), v8::Local<v8::Value>());
        SE_REPORT_ERROR("Invoking function (%p) failed!", static_cast<void*>(this));
        ScriptEngine::getInstance()->clearException();
        return false;
    }
    if (rval != nullptr) internal::jsToSeValue(s_isolate, value, rval);
    return true;
}

// Ties the wrapper and the native pointer together in both directions: the script object gets the
// pointer and a way back to this wrapper, and the map leads from the pointer to the wrapper. From
// then on the creation reference belongs to the map entry.
void Object::setPrivateData(void* data) {
    v8::HandleScope scope(s_isolate);
    unlinkSlot();
    if (_privateData != nullptr && _internalData != nullptr) {
        // Rebinding replaces the old holder rather than leaking it.
        internal::clearPrivate(s_isolate, _obj, _internalData);
        _internalData = nullptr;
    }
    internal::setPrivate(s_isolate, _obj, data, &_internalData);
    internal::setBoundObject(_obj.handle(s_isolate), this);
    NativePtrToObjectMap::emplace(data, this);
    _privateData = data;
    // A new binding makes getPrivateData() answer again after an earlier native object had gone.
    _nativeGone = false;
}

// Also records the wrapper in a slot owned by the native object. Binding comes first because it
// unlinks any slot this wrapper had before.
void Object::setPrivateData(void* data, engine::ScriptSlot* slot) {
    setPrivateData(data);
    // The slot is the native object's own: an entry that an object freed at
    // this address left behind gives way.
    auto entry = NativePtrToObjectMap::find(data);
    if (entry != NativePtrToObjectMap::end()) entry->second = this;
    // The previous wrapper forgets the slot, so its own later unlinking cannot disturb the new
    // owner's entry.
    if (auto* stale = static_cast<Object*>(slot->get()); stale != nullptr && stale != this) stale->_slot = nullptr;
    slot->set(this);
    _slot = slot;
}

void* Object::getPrivateData() const {
    // Tested first, so that a pointer still stored on the script object is not read back after the
    // native object has gone.
    if (_nativeGone) return nullptr;
    if (_privateData == nullptr) {
        v8::HandleScope scope(s_isolate);
        v8::Local<v8::Object> obj = _getJSObject();
        // Fetched from the script object once and then cached, which is why a const method writes
        // the field.
        if (!obj.IsEmpty()) _privateData = internal::getPrivate(s_isolate, obj);
    }
    return _privateData;
}

// Undoes a binding without running the finalizer and without dropping the creation reference. With
// clearMapping false the map entry stays and is left to the caller.
void Object::clearPrivateData(bool clearMapping) {
    unlinkSlot();
    if (_privateData == nullptr) return;
    if (clearMapping) {
        auto it = NativePtrToObjectMap::find(_privateData);
        // Erases only this wrapper's entry; another wrapper may have taken over the address.
        if (it != NativePtrToObjectMap::end() && it->second == this) NativePtrToObjectMap::erase(it);
    }
    v8::HandleScope scope(s_isolate);
    // Needs _internalData, so the fields are nulled only after the script side is cleared.
    internal::clearPrivate(s_isolate, _obj, _internalData);
    internal::setBoundObject(_obj.handle(s_isolate), nullptr);
    _internalData = nullptr;
    _privateData = nullptr;
}

// Only the first root makes the handle strong. After two root() calls and one unroot() the count
// is 1 and the object is still held.
void Object::root() {
    if (_rootCount == 0) _obj.ref();
    ++_rootCount;
}

void Object::unroot() {
    // A surplus unroot() is ignored, so the count cannot fall below zero.
    if (_rootCount == 0) return;
    if (--_rootCount == 0) _obj.unref();
}

namespace {
// Keeps the link between two objects on the script side, by calling a function of the global jsb
// object with both of them. The result tells whether that function was found, not whether the call
// succeeded; false also covers a missing global or jsb object.
bool callNativeRef(Object* self, Object* other, const char* fnName) {
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    if (global == nullptr) return false;
    Value jsbVal;
    if (!global->getProperty("jsb", &jsbVal) || !jsbVal.isObject()) return false;
    Value fnVal;
    bool found = jsbVal.toObject()->getProperty(fnName, &fnVal);
    if (found && fnVal.isObject()) {
        ValueArray args;
        args.reserve(2);
        args.emplace_back(self);
        args.emplace_back(other);
        fnVal.toObject()->call(args, global);
    }
    return found;
}
} // namespace

bool Object::attachObject(Object* obj) { return callNativeRef(this, obj, "registerNativeRef"); }
bool Object::detachObject(Object* obj) { return callNativeRef(this, obj, "unregisterNativeRef"); }

// Runs when the script object of a bound wrapper has been collected. A pointer without a map entry
// is ignored, so a binding whose entry was already erased is not finalized here. The wrapper's own
// callback wins over the class finalizer, and at most one of them runs.
void Object::nativeObjectFinalizeHook(void* nativeObj) {
    if (nativeObj == nullptr) return;
    auto it = NativePtrToObjectMap::find(nativeObj);
    if (it == NativePtrToObjectMap::end()) return;
    Object* obj = it->second;
    // The finalizer may free the native object, and the slot with it.
    obj->unlinkSlot();
    if (obj->_finalizeCb != nullptr) {
        obj->_finalizeCb(nativeObj);
    } else if (obj->_cls != nullptr && obj->_cls->_getFinalizeFunction() != nullptr) {
        obj->_cls->_getFinalizeFunction()(nativeObj);
    }
    // The finalizer may have changed the map; look the entry up again.
    it = NativePtrToObjectMap::find(nativeObj);
    if (it != NativePtrToObjectMap::end() && it->second == obj) NativePtrToObjectMap::erase(it);
    // With the pointer cleared, the destructor has no map entry to look for if the next line drops
    // the last reference.
    obj->_privateData = nullptr;
    // Drops the creation reference that binding handed to the map.
    obj->decRef();
}

void privateDataFinalize(void* nativeObj) {
    auto* record = static_cast<PrivateData*>(nativeObj);
    if (record == nullptr) return;
    auto it = NativePtrToObjectMap::find(record->data);
    // The record is freed below. A wrapper that still pointed at it would have clearPrivate() or
    // cleanup() use it again.
    if (it != NativePtrToObjectMap::end() && it->second->_internalData == record) it->second->_internalData = nullptr;
    // The record is still needed for its data pointer and holder, so it is freed last.
    Object::nativeObjectFinalizeHook(record->data);
    record->holder->decRef();
    std::free(record);
}

// Takes everything down in a fixed order: deferred releases, then bound native objects, then the
// handles of all wrappers, then the isolate pointers. Each step still relies on what the later
// ones remove.
void Object::cleanup() {
    RefCounter::flushDeferred();
    // Finalizers do not run when the isolate goes away: release here what
    // the pointer map still holds.
    std::vector<std::pair<void*, Object*>> bound(NativePtrToObjectMap::instance().begin(),
                                                 NativePtrToObjectMap::instance().end());
    // Walks a copy, because finalizers can erase entries from the real map.
    for (auto& entry : bound) {
        Object* obj = entry.second;
        // A finalizer run earlier in this loop may have released it.
        if (s_objectMap != nullptr && s_objectMap->count(obj) == 0) continue;
        obj->unlinkSlot();
        if (obj->_finalizeCb != nullptr) {
            obj->_finalizeCb(entry.first);
        } else if (obj->_cls != nullptr && obj->_cls->_getFinalizeFunction() != nullptr) {
            obj->_cls->_getFinalizeFunction()(entry.first);
        }
        if (obj->_internalData != nullptr) {
            // privateDataFinalize() will not run for this record any more, so it is freed here;
            // its holder is released further down.
            std::free(obj->_internalData);
            obj->_internalData = nullptr;
        }
        obj->_privateData = nullptr;
        // A native object freed by a later finalizer must not find it.
        auto it = NativePtrToObjectMap::find(entry.first);
        if (it != NativePtrToObjectMap::end() && it->second == obj) NativePtrToObjectMap::erase(it);
        // Drops the creation reference, as the finalize hook does during normal running.
        obj->decRef();
    }
    NativePtrToObjectMap::clear();
    CtorCreatedNativePtrMap::clear();

    if (s_objectMap != nullptr) {
        std::vector<Object*> holders;
        for (auto& entry : *s_objectMap) {
            Object* obj = entry.first;
            // Handles have to be given up while the isolate still exists. Zeroing the root count
            // keeps the destructor of a wrapper that lives on from unreferencing a disposed
            // handle.
            obj->_obj.dispose();
            obj->_rootCount = 0;
            // Reads the class of each object, so Class instances must still exist now;
            // Class::cleanup() puts off their deletion for such uses.
            if (obj->_cls != nullptr && std::strcmp(obj->_cls->getName(), "__PrivateData") == 0) {
                holders.push_back(obj);
            }
        }
        // Done after the loop, since a last release destroys the wrapper and its destructor erases
        // from the map being walked.
        for (Object* holder : holders) holder->decRef();
        delete s_objectMap;
        // Null tells the destructors of wrappers still referenced elsewhere that there is no map
        // to leave.
        s_objectMap = nullptr;
    }
    // Handles releases that were deferred during the steps above, before the isolate pointer goes.
    RefCounter::flushDeferred();
    internal::resetCachedKeys();
    s_isolate = nullptr;
    PersistentWrapper::setIsolate(nullptr);
}

} // namespace se
