/*
 * Turns a plain binding body, a function from State to bool, into the callbacks that V8 expects.
 * The SE_BIND macros define a callback named after the body with Registry appended, and it
 * forwards to one of the shared entry functions with the body's name and source position. For
 * calls and accessors the entry finds the native object behind this, converts the arguments, runs
 * the body on a State and reports a false result; calls and getters then hand the State's return
 * value to the script. Bodies use the report and precondition macros at the end to explain a
 * failure before they return.
 */
#pragma once

// Binding entries and report helpers. A binding body is
//     static bool js_module_Class_method(se::State& s) { ... }
// followed by SE_BIND_FUNC(js_module_Class_method); the entry it defines,
// _SE(js_module_Class_method), is what gets registered with se::Class or
// se::Object::defineFunction.
#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/jswrapper/State.h"
#include "engine/bindings/jswrapper/Value.h"
#include "engine/bindings/jswrapper/v8/Utils.h"

namespace se {

// A forward declaration is enough, as the class is only passed on by pointer here.
class Class;

namespace internal {

using BindingBody = bool (*)(State&);

// The binding's source file from the engine's root without its extension,
// e.g. "engine/bindings/manual/jsb_global".
std::string sourcePath(const char* file);

// "[ERROR] (file, line): text\n" on standard error.
void reportError(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "jsb: ERROR: File %s: Line: %d, Function: %s\n" then the text, no line break.
void reportPrecondition(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// "[ERROR] Failed to invoke %s, location: %s:%d\n".
void reportFailedInvoke(const char* name, const char* file, int line);

// The engine runs every function and accessor callback inside a handle scope
// of its own, closed when the callback returns; that scope is the entry's.

SE_ENTRY_INLINE void functionEntry(const v8::FunctionCallbackInfo<v8::Value>& info, BindingBody body, const char* name,
                                   const char* file, int line) {
    // nativeThis may be null, for instance when a script applies the method to an unrelated
    // object. The entry does not check this, so a body has to test the pointer before using it.
    v8::Isolate* isolate = info.GetIsolate();
    // Declared before the State that is given a view of it, so the argument storage is destroyed
    // after the State.
    ScopedArguments args(info.Length());
    if (info.Length() > 0) jsToSeArgs(info, args.get());
    Object* bound = nullptr;
    void* nativeThis = getPrivate(isolate, info.This(), &bound);
    State state(nativeThis, info.This(), bound, args.view());
    // A false result only adds a report line; no script exception is raised here, and the return
    // value is still passed on, so the calling script continues.
    if (!body(state)) reportFailedInvoke(name, file, line);
    setReturnValue(state.rval(), info);
}

// Follows the same path as functionEntry but builds the State without arguments, since reading a
// property passes none.
SE_ENTRY_INLINE void getterEntry(const v8::PropertyCallbackInfo<v8::Value>& info, BindingBody body, const char* name,
                                 const char* file, int line) {
    v8::Isolate* isolate = info.GetIsolate();
    Object* bound = nullptr;
    void* nativeThis = getPrivate(isolate, info.This(), &bound);
    State state(nativeThis, info.This(), bound);
    if (!body(state)) reportFailedInvoke(name, file, line);
    setReturnValue(state.rval(), info);
}

// The assigned value becomes the body's single argument, so a setter body reads it as a method
// reads its first. Nothing is returned, because the callback info of a setter has no return value.
SE_ENTRY_INLINE void setterEntry(v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info,
                                 BindingBody body, const char* name, const char* file, int line) {
    v8::Isolate* isolate = info.GetIsolate();
    Object* bound = nullptr;
    void* nativeThis = getPrivate(isolate, info.This(), &bound);
    ScopedArguments args;
    // The slot has to exist first, as the conversion writes into the element at the back.
    args.get().emplace_back();
    jsToSeValue(isolate, value, &args.get().back());
    State state(nativeThis, info.This(), bound, args.get());
    if (!body(state)) reportFailedInvoke(name, file, line);
}

// Constructor and subclass-constructor ("ctor") entries.
void constructorEntry(const v8::FunctionCallbackInfo<v8::Value>& info, BindingBody body, Class* cls,
                      V8FinalizeFunc finalizeCb, const char* name, const char* file, int line);
// Gets the bare native pointer and no callback info, so there are no script arguments and no
// return value to handle.
void finalizerEntry(void* nativeThisObject, BindingBody body, const char* name, const char* file, int line);

} // namespace internal
} // namespace se

// Pastes the suffix on, so _SE(js_video_VideoPlayer_play) becomes
// js_video_VideoPlayer_playRegistry. The SE_BIND macros must build exactly this name, or a
// registration would refer to an undefined function.
#define _SE(name) name##Registry

// The entry is not static although the body may be, so a declaration in a header lets another
// source file register it.
#define SE_DECLARE_FUNC(funcName) void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args)

// __FILE__ and __LINE__ expand where the macro is used, so a failed call is located at the
// SE_BIND_FUNC line and not at the statement that failed. The body must be declared above that
// line.
#define SE_BIND_FUNC(funcName)                                                                                         \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {                                      \
        ::se::internal::functionEntry(_v8args, funcName, #funcName, __FILE__, __LINE__);                               \
    }

// The property name is dropped, so a body shared by two properties could not tell which one was
// read.
#define SE_BIND_PROP_GET(funcName)                                                                                     \
    void funcName##Registry(v8::Local<v8::Name> /*property*/, const v8::PropertyCallbackInfo<v8::Value>& _v8info) {    \
        ::se::internal::getterEntry(_v8info, funcName, #funcName, __FILE__, __LINE__);                                 \
    }

// Takes the value as a separate parameter, as V8 passes it outside the callback info.
#define SE_BIND_PROP_SET(funcName)                                                                                     \
    void funcName##Registry(v8::Local<v8::Name> /*property*/, v8::Local<v8::Value> _value,                             \
                            const v8::PropertyCallbackInfo<void>& _v8info) {                                           \
        ::se::internal::setterEntry(_value, _v8info, funcName, #funcName, __FILE__, __LINE__);                         \
    }

// cls: the variable holding the class; finalizeCb: the finalizer body's name.
#define SE_BIND_CTOR(funcName, cls, finalizeCb)                                                                        \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {                                      \
        ::se::internal::constructorEntry(_v8args, funcName, cls, _SE(finalizeCb), #funcName, __FILE__, __LINE__);      \
    }

// Expands to the same entry as SE_BIND_CTOR, so a change there applies to subclass constructors
// too.
#define SE_BIND_SUB_CLS_CTOR(funcName, cls, finalizeCb) SE_BIND_CTOR(funcName, cls, finalizeCb)

// Needed ahead of SE_BIND_CTOR whenever the finalizer is bound further down, because that macro
// names the finalizer's entry.
#define SE_DECLARE_FINALIZE_FUNC(funcName) void funcName##Registry(void* nativeThisObject)

// The entry takes a void pointer, so it can be stored as a class's finalizer; the body still
// receives a State like the others.
#define SE_BIND_FINALIZE_FUNC(funcName)                                                                                \
    void funcName##Registry(void* nativeThisObject) {                                                                  \
        ::se::internal::finalizerEntry(nativeThisObject, funcName, #funcName, __FILE__, __LINE__);                     \
    }

// Report line: "[ERROR] (file, line): text".
#define SE_REPORT_ERROR(fmt, ...) ::se::internal::reportError(__FILE__, __LINE__, fmt, ##__VA_ARGS__)

// Precondition report, then return ret_value from the body.
#define SE_PRECONDITION2(condition, ret_value, fmt, ...)                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::se::internal::reportPrecondition(__FILE__, __LINE__, __FUNCTION__, fmt, ##__VA_ARGS__);                  \
            return ret_value;                                                                                          \
        }                                                                                                              \
    } while (0)

// For functions returning void, where SE_PRECONDITION2 would have no value to give. The do-while
// makes the expansion one statement, so it can stand before an else, and ## removes the comma when
// the format has no arguments. Unlike the entries' reports, the line given is that of the check
// itself.
#define SE_PRECONDITION2_VOID(condition, fmt, ...)                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::se::internal::reportPrecondition(__FILE__, __LINE__, __FUNCTION__, fmt, ##__VA_ARGS__);                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)
