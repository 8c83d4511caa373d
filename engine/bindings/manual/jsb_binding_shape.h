#pragma once

// The shape of a generated binding, written once: native-this check, argument
// count, conversion of every argument before the verdict, the call, the result
// conversion, and the reports each failure writes. A module file then lists
// its bindings one row each:
//
//     JSB_CLASS(gfx, Texture, engine::renderer::Texture)
//     JSB_METHOD(gfx, Texture, "getWidth", getWidth, &Texture::getWidth)
//     JSB_METHOD(gfx, DeviceGraphics, "setBlendColor", setBlendColor,
//                [](DeviceGraphics* d, uint32_t rgba) { d->setBlendColor(rgba); },
//                [](DeviceGraphics* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { ... })
//
// A row defines the body js_<module>_<Class>_<method>, whose reports carry
// that name and the row's file and line, and adds it under the script name to
// the class's rows, from which installClass() defines the script functions.
// The C++ parameter types of a row's callable (after the native object) pick
// the converters; several callables are overloads tried in order.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_conversions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace jsb {

// The body a report names, with the file and line it is reported from.
struct Site {
    const char* name;
    const char* file;
    int line;
};

inline void reportInvalidNative(const Site& site) {
    se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Invalid Native Object", site.name);
}

inline void reportNotConverted(const Site& site) {
    se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Error processing arguments", site.name);
}

// Script value -> the native parameter type a binding declares.
template <typename T, typename Enable = void>
struct ArgConverter;

#define JSB_ARG_CONVERTER(Type, convert)                                                                               \
    namespace jsb {                                                                                                    \
    template <>                                                                                                        \
    struct ArgConverter<Type> {                                                                                        \
        static bool from(const se::Value& v, Type* out) { return convert(v, out); }                                    \
    };                                                                                                                 \
    }

template <typename T>
struct ArgConverter<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool from(const se::Value& v, T** out) { return seval_to_native_ptr(v, out); }
};

// Native result -> script value.
template <typename T, typename Enable = void>
struct ResultConverter;

#define JSB_RESULT_CONVERTER(Type, convert)                                                                            \
    namespace jsb {                                                                                                    \
    template <>                                                                                                        \
    struct ResultConverter<Type> {                                                                                     \
        static bool to(const Type& v, se::Value* out) { return convert(v, out); }                                      \
    };                                                                                                                 \
    }

template <typename T>
struct ResultConverter<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool to(T* v, se::Value* out) { return native_ptr_to_seval(v, out); }
};

template <>
struct ResultConverter<se::Value> {
    static bool to(const se::Value& v, se::Value* out) {
        *out = v;
        return true;
    }
};

template <typename... T>
struct TypeList {};

// What a row's callable takes from script and gives back. Member functions
// and callables whose first parameter is the native object serve methods;
// callables without it serve static functions.
template <typename R, typename... A>
struct SignatureOf {
    using Result = R;
    using Params = TypeList<A...>;
    static constexpr size_t arity = sizeof...(A);
};

template <typename F>
struct LambdaMethod;
template <typename R, typename L, typename Self, typename... A>
struct LambdaMethod<R (L::*)(Self, A...) const> : SignatureOf<R, A...> {};

template <typename F, typename Enable = void>
struct MethodSignature;
template <typename R, typename C, typename... A>
struct MethodSignature<R (C::*)(A...), void> : SignatureOf<R, A...> {};
template <typename R, typename C, typename... A>
struct MethodSignature<R (C::*)(A...) const, void> : SignatureOf<R, A...> {};
template <typename R, typename Self, typename... A>
struct MethodSignature<R (*)(Self, A...), void> : SignatureOf<R, A...> {};
template <typename F>
struct MethodSignature<F, std::enable_if_t<std::is_class<F>::value>> : LambdaMethod<decltype(&F::operator())> {};

template <typename F>
struct LambdaStatic;
template <typename R, typename L, typename... A>
struct LambdaStatic<R (L::*)(A...) const> : SignatureOf<R, A...> {};

template <typename F, typename Enable = void>
struct StaticSignature;
template <typename R, typename... A>
struct StaticSignature<R (*)(A...), void> : SignatureOf<R, A...> {};
template <typename F>
struct StaticSignature<F, std::enable_if_t<std::is_class<F>::value>> : LambdaStatic<decltype(&F::operator())> {};

enum class Attempt { WrongCount, NotConverted, Done, ResultNotConverted };

struct Outcome {
    Attempt attempt;
    size_t expected;
};

// Converts every argument (a failure does not stop the others), then calls.
template <typename R, typename... A, size_t... I, typename Call>
Attempt convertAndCall(TypeList<A...>, std::index_sequence<I...>, const se::ValueArray& args, se::Value* rval,
                       Call&& call) {
    (void)args;
    std::tuple<std::decay_t<A>...> values;
    bool ok = true;
    (void)std::initializer_list<int>{
        (ok = ArgConverter<std::decay_t<A>>::from(args[I], &std::get<I>(values)) && ok, 0)...};
    if (!ok) return Attempt::NotConverted;
    if constexpr (std::is_void<R>::value) {
        call(std::get<I>(values)...);
        return Attempt::Done;
    } else {
        return ResultConverter<std::decay_t<R>>::to(call(std::get<I>(values)...), rval) ? Attempt::Done
                                                                                        : Attempt::ResultNotConverted;
    }
}

template <typename Sig, typename Call>
Outcome attempt(const se::ValueArray& args, se::Value* rval, Call&& call) {
    if (args.size() != Sig::arity) return {Attempt::WrongCount, Sig::arity};
    return {convertAndCall<typename Sig::Result>(typename Sig::Params{}, std::make_index_sequence<Sig::arity>{}, args,
                                                 rval, std::forward<Call>(call)),
            Sig::arity};
}

// Tries the overloads whose parameter count matches, in order; writes the
// count or conversion report when none is taken.
template <typename TryOne, typename... F>
bool dispatch(const Site& site, size_t argc, TryOne&& tryOne, const F&... overloads) {
    static_assert(sizeof...(F) > 0, "a binding needs at least one callable");
    if constexpr (sizeof...(F) == 1) {
        const Outcome outcome = tryOne(overloads...);
        switch (outcome.attempt) {
            case Attempt::Done: return true;
            case Attempt::WrongCount:
                se::internal::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                                          static_cast<int>(argc), static_cast<int>(outcome.expected));
                return false;
            default: reportNotConverted(site); return false;
        }
    } else {
        Attempt taken = Attempt::WrongCount;
        auto step = [&](const auto& fn) {
            if (taken == Attempt::WrongCount) {
                const Attempt a = tryOne(fn).attempt;
                if (a == Attempt::Done || a == Attempt::ResultNotConverted) taken = a;
            }
        };
        (step(overloads), ...);
        if (taken == Attempt::Done) return true;
        if (taken == Attempt::ResultNotConverted) {
            reportNotConverted(site);
            return false;
        }
        se::internal::reportError(site.file, site.line, "wrong number of arguments: %d", static_cast<int>(argc));
        return false;
    }
}

// The receiver's native object, or null when it has none, when the pointer
// is bound to no script object (an instance whose constructor bound nothing),
// or when it belongs to a class unrelated to Native (a method moved onto
// another object by script).
template <typename Native>
Native* nativeThis(se::State& s) {
    void* ptr = s.nativeThisObject();
    if (ptr == nullptr) return nullptr;
    se::Object* obj = s.thisObject();
    if (obj == nullptr || !se::internal::classMatches(obj->_getClass(), JSBClassRegistry::classOf<Native>()))
        return nullptr;
    return static_cast<Native*>(ptr);
}

template <typename Native, typename... F>
bool methodBody(se::State& s, const Site& site, const F&... overloads) {
    Native* self = nativeThis<Native>(s);
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    auto tryOne = [&](const auto& fn) {
        using Sig = MethodSignature<std::decay_t<decltype(fn)>>;
        return attempt<Sig>(s.args(), &s.rval(),
                            [&](auto&... a) -> decltype(auto) { return std::invoke(fn, self, a...); });
    };
    return dispatch(site, s.args().size(), tryOne, overloads...);
}

template <typename... F>
bool staticBody(se::State& s, const Site& site, const F&... overloads) {
    auto tryOne = [&](const auto& fn) {
        using Sig = StaticSignature<std::decay_t<decltype(fn)>>;
        return attempt<Sig>(s.args(), &s.rval(), [&](auto&... a) -> decltype(auto) { return fn(a...); });
    };
    return dispatch(site, s.args().size(), tryOne, overloads...);
}

// Constructor body of a reference-counted type T: the script object owns the
// new native object's one reference. Made is T or a concrete subclass of it.
template <typename T, typename Made = T>
bool constructRef(se::State& s) {
    Made* made = new (std::nothrow) Made();
    if (made == nullptr) return false;
    T* cobj = made;
    s.thisObject()->setPrivateData(cobj);
    return true;
}

// Finalizer body of a reference-counted type.
template <typename T>
bool releaseRef(se::State& s) {
    static_cast<T*>(s.nativeThisObject())->release();
    return true;
}

// The functions rows add to a class before it is installed.
struct Rows {
    struct Row {
        const char* name;
        v8::FunctionCallback entry;
    };
    std::vector<Row> methods;
    std::vector<Row> statics;
};

struct AddRow {
    AddRow(std::vector<Rows::Row>& list, const char* name, v8::FunctionCallback entry) {
        list.push_back({name, entry});
    }
};

// Creates, fills and installs a class, enters it in the bound-class registry
// and keeps it and its prototype in the module's two variables.
template <typename Native>
bool installClass(se::Object* ns, const char* name, se::Object* parentProto, v8::FunctionCallback ctor,
                  se::V8FinalizeFunc finalizer, const Rows& rows, se::Class** clsOut, se::Object** protoOut) {
    se::Class* cls = se::Class::create(name, ns, parentProto, ctor);
    if (cls == nullptr) return false;
    for (const auto& row : rows.methods) cls->defineFunction(row.name, row.entry);
    for (const auto& row : rows.statics) cls->defineStaticFunction(row.name, row.entry);
    if (finalizer != nullptr) cls->defineFinalizeFunction(finalizer);
    cls->install();
    JSBClassRegistry::emplace<Native>(cls);
    *clsOut = cls;
    *protoOut = cls->getProto();
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

// The namespace object `name` of the global object, made when absent.
inline se::Object* namespaceObject(se::Object* global, const char* name, se::Value* holder) {
    if (!global->getProperty(name, holder) || !holder->isObject()) {
        se::ScopedObjectRoot ns(se::Object::createPlainObject());
        global->setProperty(name, se::Value(ns.get()));
        holder->setObject(ns.get());
    }
    return holder->toObject();
}

} // namespace jsb

// Declares the bound class Cls of a module: its native type, its rows and the
// two variables that keep its script class and prototype.
#define JSB_CLASS(module, Cls, NativeType)                                                                             \
    using jsb_native_##module##_##Cls = NativeType;                                                                    \
    static ::jsb::Rows& jsb_rows_##module##_##Cls() {                                                                  \
        static ::jsb::Rows rows;                                                                                       \
        return rows;                                                                                                   \
    }                                                                                                                  \
    se::Class* jsb_##module##_##Cls##_class = nullptr;                                                                 \
    se::Object* jsb_##module##_##Cls##_proto = nullptr;

#define JSB_METHOD(module, Cls, scriptName, method, ...)                                                               \
    static bool js_##module##_##Cls##_##method(se::State& s) {                                                         \
        return ::jsb::methodBody<jsb_native_##module##_##Cls>(                                                         \
            s, ::jsb::Site{"js_" #module "_" #Cls "_" #method, __FILE__, __LINE__}, __VA_ARGS__);                      \
    }                                                                                                                  \
    SE_BIND_FUNC(js_##module##_##Cls##_##method)                                                                       \
    static const ::jsb::AddRow js_##module##_##Cls##_##method##_row(jsb_rows_##module##_##Cls().methods, scriptName,   \
                                                                    _SE(js_##module##_##Cls##_##method));

#define JSB_STATIC(module, Cls, scriptName, method, ...)                                                               \
    static bool js_##module##_##Cls##_##method(se::State& s) {                                                         \
        return ::jsb::staticBody(s, ::jsb::Site{"js_" #module "_" #Cls "_" #method, __FILE__, __LINE__}, __VA_ARGS__); \
    }                                                                                                                  \
    SE_BIND_FUNC(js_##module##_##Cls##_##method)                                                                       \
    static const ::jsb::AddRow js_##module##_##Cls##_##method##_row(jsb_rows_##module##_##Cls().statics, scriptName,   \
                                                                    _SE(js_##module##_##Cls##_##method));

// Constructor and release finalizer of a reference-counted class whose
// default constructor scripts may call: js_<module>_<Cls>_constructor and
// js_<ns>_<Cls>_finalize, ns being the native namespace as the names give it.
#define JSB_REF_CONSTRUCTOR(module, ns, Cls, CtorType)                                                                 \
    static bool js_##ns##_##Cls##_finalize(se::State& s) { return ::jsb::releaseRef<jsb_native_##module##_##Cls>(s); } \
    SE_BIND_FINALIZE_FUNC(js_##ns##_##Cls##_finalize)                                                                  \
    static bool js_##module##_##Cls##_constructor(se::State& s) {                                                      \
        return ::jsb::constructRef<jsb_native_##module##_##Cls, CtorType>(s);                                          \
    }                                                                                                                  \
    SE_BIND_CTOR(js_##module##_##Cls##_constructor, jsb_##module##_##Cls##_class, js_##ns##_##Cls##_finalize)

// Release finalizer alone, for classes scripts cannot construct.
#define JSB_REF_FINALIZER(module, ns, Cls)                                                                             \
    static bool js_##ns##_##Cls##_finalize(se::State& s) { return ::jsb::releaseRef<jsb_native_##module##_##Cls>(s); } \
    SE_BIND_FINALIZE_FUNC(js_##ns##_##Cls##_finalize)

// The plain types every module uses; modules add their own with the same macros.
JSB_ARG_CONVERTER(int32_t, seval_to_int32)
JSB_ARG_CONVERTER(uint32_t, seval_to_uint32)
JSB_ARG_CONVERTER(int8_t, seval_to_int8)
JSB_ARG_CONVERTER(uint8_t, seval_to_uint8)
JSB_ARG_CONVERTER(uint16_t, seval_to_uint16)
JSB_ARG_CONVERTER(int64_t, seval_to_long)
JSB_ARG_CONVERTER(uint64_t, seval_to_ulong)
JSB_ARG_CONVERTER(float, seval_to_float)
JSB_ARG_CONVERTER(double, seval_to_double)
JSB_ARG_CONVERTER(bool, seval_to_boolean)
JSB_ARG_CONVERTER(std::string, seval_to_std_string)

JSB_RESULT_CONVERTER(int32_t, int32_to_seval)
JSB_RESULT_CONVERTER(uint32_t, uint32_to_seval)
JSB_RESULT_CONVERTER(uint16_t, uint16_to_seval)
JSB_RESULT_CONVERTER(uint8_t, uint8_to_seval)
JSB_RESULT_CONVERTER(bool, boolean_to_seval)
JSB_RESULT_CONVERTER(float, float_to_seval)
JSB_RESULT_CONVERTER(double, double_to_seval)
JSB_RESULT_CONVERTER(int64_t, long_to_seval)
JSB_RESULT_CONVERTER(std::string, std_string_to_seval)
