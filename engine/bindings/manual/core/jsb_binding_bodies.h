#pragma once

// The bodies a binding row gets, written once: native-this check, argument
// count, conversion of every argument before the verdict, the call, the
// result conversion, and the reports each failure writes; the converters
// they pick by parameter type. The rows that define bodies from these are in
// jsb_binding_rows.h (jsb_binding_shape.h gives both).
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/Ref.h"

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

// Script value -> the native parameter type a binding declares. A converter
// may also have `static uint32_t refuse(const se::Value&)`: asked for every
// argument of its type before anything is converted, a non-zero answer stops
// the call and goes to the report policy's refused() (see Reports).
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

// A bound object's script object, made on first use as its class's row
// says (rooted while bound when the runtime owns the class's objects).
template <typename T>
struct ResultConverter<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool to(T* v, se::Value* out) { return native_ptr_to_owned_seval(v, out); }
};

template <>
struct ResultConverter<se::Value> {
    static bool to(const se::Value& v, se::Value* out) {
        *out = v;
        return true;
    }
};

// How a body reports a call it does not make: a wrong argument count, an
// argument that does not convert, and a refusal (by an argument type's
// refuse() or a row's rule) with its code. These are the core's texts; a
// module whose texts differ by contract gives its own policy with the same
// three hooks (JSB_STATIC_REPORTING, staticBodyReporting). Each hook gets the
// state, so it may leave an answer of its own in the result.
struct Reports {
    static void wrongCount(se::State& s, const Site& site, size_t expected) {
        se::internal::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(s.args().size()), static_cast<int>(expected));
    }
    static void notConverted(se::State&, const Site& site) { reportNotConverted(site); }
    static void refused(se::State&, const Site& site, uint32_t) { reportNotConverted(site); }
};

// A callable with a rule: once every argument has converted, and before the
// call, the rule gets the converted values and answers 0 to let the call go,
// or the code the report policy's refused() gets.
template <typename Rule, typename F>
struct Checked {
    Rule rule;
    F fn;
};

template <typename Rule, typename F>
Checked<Rule, F> checked(Rule rule, F fn) {
    return {rule, fn};
}

// What a callable answers when the call itself may refuse once it has run:
// a non-zero code goes to the report policy's refused(), else the value is
// the result.
template <typename T>
struct Verdict {
    T value{};
    uint32_t refused = 0;
};

namespace detail {

template <typename... T>
struct TypeList {};

template <typename T>
struct IsVerdict : std::false_type {};
template <typename T>
struct IsVerdict<Verdict<T>> : std::true_type {};

// A row's callable and its rule, for plain callables and Checked ones.
struct NoRule {};

template <typename F>
const F& callableOf(const F& f) {
    return f;
}
template <typename Rule, typename F>
const F& callableOf(const Checked<Rule, F>& c) {
    return c.fn;
}
template <typename F>
NoRule ruleOf(const F&) {
    return {};
}
template <typename Rule, typename F>
const Rule& ruleOf(const Checked<Rule, F>& c) {
    return c.rule;
}

template <typename T, typename Enable = void>
struct Refuses : std::false_type {};
template <typename T>
struct Refuses<T, std::void_t<decltype(ArgConverter<T>::refuse(std::declval<const se::Value&>()))>> : std::true_type {};

// The refusal of argument I by its type, 0 when it has none.
template <typename T>
uint32_t refusalOf(const se::ValueArray& args, size_t i) {
    if constexpr (Refuses<T>::value) {
        return i < args.size() ? static_cast<uint32_t>(ArgConverter<T>::refuse(args[i])) : 0u;
    } else {
        (void)args;
        (void)i;
        return 0;
    }
}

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

enum class Attempt { WrongCount, NotConverted, Refused, Done, ResultNotConverted };

struct Outcome {
    Attempt attempt;
    size_t expected;
    uint32_t code = 0; // of a refusal
};

// Parameter I from the script argument when one is passed, else from the
// trailing defaults (the first of which is parameter M); a missing argument
// without default fails like a failed conversion.
template <size_t I, size_t M, typename T, typename Defaults>
bool fillArg(const se::ValueArray& args, T* out, const Defaults& defaults) {
    (void)defaults;
    if (I < args.size()) return ArgConverter<T>::from(args[I], out);
    if constexpr (I >= M) {
        *out = T(std::get<I - M>(defaults));
        return true;
    } else {
        return false;
    }
}

// Asks the argument types that refuse values (in order, the first refusal
// wins), converts every argument (a failure does not stop the others), asks
// the rule, then calls. A refusal's code goes to *code.
template <typename R, size_t M, typename... A, size_t... I, typename Call, typename Defaults = std::tuple<>,
          typename Rule = NoRule>
SE_ENTRY_INLINE Attempt convertAndCall(TypeList<A...>, std::index_sequence<I...>, const se::ValueArray& args,
                                       se::Value* rval, Call&& call, const Defaults& defaults = {},
                                       const Rule& rule = {}, uint32_t* code = nullptr) {
    (void)args;
    (void)defaults;
    (void)rule;
    (void)code;
    if constexpr ((false || ... || Refuses<std::decay_t<A>>::value)) {
        uint32_t refusal = 0;
        (void)std::initializer_list<int>{
            (refusal = refusal != 0 ? refusal : refusalOf<std::decay_t<A>>(args, I), 0)...};
        if (refusal != 0) {
            if (code != nullptr) *code = refusal;
            return Attempt::Refused;
        }
    }
    std::tuple<std::decay_t<A>...> values;
    bool ok = true;
    (void)std::initializer_list<int>{(ok = fillArg<I, M>(args, &std::get<I>(values), defaults) && ok, 0)...};
    if (!ok) return Attempt::NotConverted;
    if constexpr (!std::is_same<Rule, NoRule>::value) {
        if (const uint32_t refusal = static_cast<uint32_t>(rule(std::get<I>(values)...))) {
            if (code != nullptr) *code = refusal;
            return Attempt::Refused;
        }
    }
    if constexpr (std::is_void<R>::value) {
        call(std::get<I>(values)...);
        return Attempt::Done;
    } else if constexpr (IsVerdict<std::decay_t<R>>::value) {
        auto verdict = call(std::get<I>(values)...);
        if (verdict.refused != 0) {
            if (code != nullptr) *code = verdict.refused;
            return Attempt::Refused;
        }
        return ResultConverter<std::decay_t<decltype(verdict.value)>>::to(verdict.value, rval)
                   ? Attempt::Done
                   : Attempt::ResultNotConverted;
    } else {
        return ResultConverter<std::decay_t<R>>::to(call(std::get<I>(values)...), rval) ? Attempt::Done
                                                                                        : Attempt::ResultNotConverted;
    }
}

template <typename Sig, typename Call, typename Rule = NoRule>
SE_ENTRY_INLINE Outcome attempt(const se::ValueArray& args, se::Value* rval, Call&& call, const Rule& rule = {}) {
    if (args.size() != Sig::arity) return {Attempt::WrongCount, Sig::arity};
    Outcome outcome{Attempt::Done, Sig::arity};
    outcome.attempt = convertAndCall<typename Sig::Result, Sig::arity>(
        typename Sig::Params{}, std::make_index_sequence<Sig::arity>{}, args, rval, std::forward<Call>(call),
        std::tuple<>{}, rule, &outcome.code);
    return outcome;
}

// Tries the overloads whose parameter count matches, in order; writes the
// count, conversion or refusal report when none is taken.
template <typename Policy, typename TryOne, typename... F>
SE_ENTRY_INLINE bool dispatch(se::State& s, const Site& site, TryOne&& tryOne, const F&... overloads) {
    static_assert(sizeof...(F) > 0, "a binding needs at least one callable");
    if constexpr (sizeof...(F) == 1) {
        const Outcome outcome = tryOne(overloads...);
        switch (outcome.attempt) {
            case Attempt::Done: return true;
            case Attempt::WrongCount: Policy::wrongCount(s, site, outcome.expected); return false;
            case Attempt::Refused: Policy::refused(s, site, outcome.code); return false;
            default: Policy::notConverted(s, site); return false;
        }
    } else {
        static_assert(std::is_same<Policy, Reports>::value, "overloads report with the core's texts");
        Outcome taken{Attempt::WrongCount, 0};
        auto step = [&](const auto& fn) {
            if (taken.attempt == Attempt::WrongCount) {
                const Outcome o = tryOne(fn);
                if (o.attempt == Attempt::Done || o.attempt == Attempt::ResultNotConverted ||
                    o.attempt == Attempt::Refused)
                    taken = o;
            }
        };
        (step(overloads), ...);
        switch (taken.attempt) {
            case Attempt::Done: return true;
            case Attempt::WrongCount:
                se::internal::reportError(site.file, site.line, "wrong number of arguments: %d",
                                          static_cast<int>(s.args().size()));
                return false;
            case Attempt::Refused: Policy::refused(s, site, taken.code); return false;
            default: Policy::notConverted(s, site); return false;
        }
    }
}

} // namespace detail

// The receiver's native object, or null when it has none, when the pointer
// is bound to no script object (an instance whose constructor bound nothing),
// or when it belongs to a class unrelated to Native (a method moved onto
// another object by script).
//
// A native object with a script slot is checked against the receiver's own
// script object, without a lookup: an object made at a freed one's address
// has not been bound to the receiver.
template <typename Native>
SE_ENTRY_INLINE Native* nativeThis(se::State& s) {
    void* ptr = s.nativeThisObject();
    if (ptr == nullptr) return nullptr;
    if constexpr (se::internal::kHasScriptSlot<Native>) {
        se::Object* obj = s.receiverObject();
        if (obj == nullptr || !obj->isBoundTo(ptr)) return nullptr;
        se::Class* expected = JSBClassRegistry::classOf<Native>();
        if (obj->_getClass() != expected && !se::internal::classMatches(obj->_getClass(), expected)) return nullptr;
        auto* self = static_cast<Native*>(ptr);
        return self->scriptSlot().get() == obj ? self : nullptr;
    }
    se::Object* obj = s.thisObject();
    if (obj == nullptr || !se::internal::classMatches(obj->_getClass(), JSBClassRegistry::classOf<Native>()))
        return nullptr;
    return static_cast<Native*>(ptr);
}

template <typename Native, typename... F>
SE_ENTRY_INLINE bool methodBody(se::State& s, const Site& site, const F&... overloads) {
    Native* self = nativeThis<Native>(s);
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    auto tryOne = [&](const auto& row) SE_ENTRY_INLINE_LAMBDA {
        const auto& fn = detail::callableOf(row);
        using Sig = detail::MethodSignature<std::decay_t<decltype(fn)>>;
        return detail::attempt<Sig>(
            s.args(), &s.rval(), [&](auto&... a) -> decltype(auto) { return std::invoke(fn, self, a...); },
            detail::ruleOf(row));
    };
    return detail::dispatch<Reports>(s, site, tryOne, overloads...);
}

// A callable whose last sizeof...(D) parameters have defaults: every count
// from the required ones to the full list is taken, the missing trailing
// arguments filled from `defaults`; other counts report the full count.
template <typename F, typename... D>
struct WithDefaults {
    F fn;
    std::tuple<D...> defaults;
};

template <typename F, typename... D>
WithDefaults<F, D...> withDefaults(F fn, D... defaults) {
    return {fn, std::make_tuple(defaults...)};
}

namespace detail {

// Takes every count from the required arguments to the full list, the
// missing trailing ones from the row's defaults, and calls `call`.
template <typename Sig, typename F, typename... D, typename Call>
bool callWithDefaults(se::State& s, const Site& site, const WithDefaults<F, D...>& row, Call&& call) {
    static_assert(sizeof...(D) <= Sig::arity, "more defaults than parameters");
    constexpr size_t required = Sig::arity - sizeof...(D);
    const size_t argc = s.args().size();
    if (argc < required || argc > Sig::arity) {
        se::internal::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(argc), static_cast<int>(Sig::arity));
        return false;
    }
    const Attempt a =
        convertAndCall<typename Sig::Result, required>(typename Sig::Params{}, std::make_index_sequence<Sig::arity>{},
                                                       s.args(), &s.rval(), std::forward<Call>(call), row.defaults);
    if (a == Attempt::Done) return true;
    reportNotConverted(site);
    return false;
}

} // namespace detail

template <typename Native, typename F, typename... D>
bool methodBody(se::State& s, const Site& site, const WithDefaults<F, D...>& row) {
    Native* self = nativeThis<Native>(s);
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    return detail::callWithDefaults<detail::MethodSignature<F>>(
        s, site, row, [&](auto&... v) -> decltype(auto) { return std::invoke(row.fn, self, v...); });
}

// Static body reporting through the policy Policy (see Reports); a callable
// may be Checked.
template <typename Policy, typename... F>
bool staticBodyReporting(se::State& s, const Site& site, const F&... overloads) {
    auto tryOne = [&](const auto& row) {
        const auto& fn = detail::callableOf(row);
        using Sig = detail::StaticSignature<std::decay_t<decltype(fn)>>;
        return detail::attempt<Sig>(
            s.args(), &s.rval(), [&](auto&... a) -> decltype(auto) { return fn(a...); }, detail::ruleOf(row));
    };
    return detail::dispatch<Policy>(s, site, tryOne, overloads...);
}

template <typename... F>
bool staticBody(se::State& s, const Site& site, const F&... overloads) {
    return staticBodyReporting<Reports>(s, site, overloads...);
}

template <typename F, typename... D>
bool staticBody(se::State& s, const Site& site, const WithDefaults<F, D...>& row) {
    return detail::callWithDefaults<detail::StaticSignature<F>>(
        s, site, row, [&](auto&... v) -> decltype(auto) { return row.fn(v...); });
}

// Constructor body of a reference-counted type T: the script object owns the
// new native object's one reference. Made is T or a concrete subclass of it.
template <typename T, typename Made = T>
bool constructRef(se::State& s) {
    Made* made = new (std::nothrow) Made();
    if (made == nullptr) return false;
    T* cobj = made;
    se::internal::bindNative(s.thisObject(), cobj);
    return true;
}

namespace detail {

// Finalizer body of a reference-counted type.
template <typename T>
bool releaseRef(se::State& s) {
    static_cast<T*>(s.nativeThisObject())->release();
    return true;
}

// A new native object bound to the object under construction. One without
// reference count is recorded as made by a script constructor, which alone
// lets the finalizer delete it (objects only wrapped stay their owner's).
template <typename T>
void bindMade(se::State& s, T* made) {
    se::internal::bindNative(s.thisObject(), made);
    if constexpr (!std::is_base_of<engine::Ref, T>::value) se::CtorCreatedNativePtrMap::emplace(made);
}

template <typename T>
bool constructOwned(se::State& s) {
    T* made = new (std::nothrow) T();
    if (made == nullptr) return false;
    bindMade(s, made);
    return true;
}

// Finalizer body: releases a counted object; deletes an uncounted one only
// when a script constructor made it.
template <typename T>
bool finalizeNative(se::State& s) {
    if constexpr (std::is_base_of<engine::Ref, T>::value) {
        return releaseRef<T>(s);
    } else {
        auto made = se::CtorCreatedNativePtrMap::find(s.nativeThisObject());
        if (made != se::CtorCreatedNativePtrMap::end()) {
            se::CtorCreatedNativePtrMap::erase(made);
            delete static_cast<T*>(s.nativeThisObject());
        }
        return true;
    }
}

} // namespace detail

// An int32 argument of which the native call takes the low 16 bits.
struct Int32Low16 {
    Int32Low16(int32_t v = 0) : value(static_cast<uint16_t>(v & 0xFFFF)) {}
    operator uint16_t() const { return value; }
    uint16_t value;
};

// A script object handed over unconverted: a typed array, or none for
// undefined and null; any other value fails like a failed conversion.
struct ScriptObject {
    ScriptObject(se::Object* o = nullptr) : obj(o) {}
    operator se::Object*() const { return obj; }
    se::Object* obj;
};

// A native pointer that must name an object: null and undefined fail.
template <typename T>
struct NotNull {
    operator T*() const { return ptr; }
    T* ptr = nullptr;
};

// An index or a size: a whole number from 0, read as a signed one so that a
// negative value fails like a failed conversion instead of wrapping.
struct Index {
    Index(size_t v = 0) : value(v) {}
    operator size_t() const { return value; }
    size_t value;
};

template <>
struct ArgConverter<Index> {
    static bool from(const se::Value& v, Index* out) {
        int64_t n = 0;
        if (!seval_to_long(v, &n) || n < 0) return false;
        out->value = static_cast<size_t>(n);
        return true;
    }
};

template <>
struct ArgConverter<Int32Low16> {
    static bool from(const se::Value& v, Int32Low16* out) {
        int32_t i = 0;
        const bool ok = seval_to_int32(v, &i);
        *out = Int32Low16(i);
        return ok;
    }
};

template <>
struct ArgConverter<ScriptObject> {
    static bool from(const se::Value& v, ScriptObject* out) {
        out->obj = nullptr;
        if (v.isNullOrUndefined()) return true;
        if (!v.isObject() || !v.toObject()->isTypedArray()) return false;
        out->obj = v.toObject();
        return true;
    }
};

// A script object handed back as it is, or null.
template <>
struct ResultConverter<ScriptObject> {
    static bool to(const ScriptObject& v, se::Value* out) {
        if (v.obj != nullptr)
            out->setObject(v.obj);
        else
            out->setNull();
        return true;
    }
};

template <typename T>
struct ArgConverter<NotNull<T>> {
    static bool from(const se::Value& v, NotNull<T>* out) {
        return seval_to_native_ptr(v, &out->ptr) && out->ptr != nullptr;
    }
};

namespace detail {

// Accessor bodies. A getter converts what the callable answers; a setter
// converts its one value for the callable and reports a value that does not
// convert with `failure`, or with "<name> : Error processing new value".
template <typename Native, typename Get>
bool getterBody(se::State& s, const Site& site, const Get& get) {
    Native* self = nativeThis<Native>(s);
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    using R = std::decay_t<decltype(std::invoke(get, self))>;
    return ResultConverter<R>::to(std::invoke(get, self), &s.rval());
}

template <typename T>
struct OnlyParam;
template <typename T>
struct OnlyParam<TypeList<T>> {
    using Type = std::decay_t<T>;
};

template <typename Native, typename Set>
bool setterBody(se::State& s, const Site& site, const char* failure, const Set& set) {
    Native* self = nativeThis<Native>(s);
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    using T = typename OnlyParam<typename MethodSignature<Set>::Params>::Type;
    T value{};
    if (s.args().size() != 1 || !ArgConverter<T>::from(s.args()[0], &value)) {
        if (failure != nullptr) {
            se::internal::reportPrecondition(site.file, site.line, site.name, "%s", failure);
        } else {
            se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Error processing new value",
                                             site.name);
        }
        return false;
    }
    std::invoke(set, self, value);
    return true;
}

// A constructor callable's signature: what it answers is bound, not returned.
template <typename Sig>
struct MadeBy : Sig {
    using Result = void;
};

// Constructor body with arguments: the overload taken makes the native object
// (null when it could not) and the script object owns its one reference.
template <typename Native, typename... F>
bool constructorBody(se::State& s, const Site& site, const F&... overloads) {
    static_assert(std::is_base_of<engine::Ref, Native>::value, "constructor rows make reference-counted objects");
    bool made = true;
    auto tryOne = [&](const auto& fn) {
        using Sig = MadeBy<StaticSignature<std::decay_t<decltype(fn)>>>;
        return attempt<Sig>(s.args(), &s.rval(), [&](auto&... a) {
            Native* obj = fn(a...);
            made = obj != nullptr;
            if (made) se::internal::bindNative(s.thisObject(), obj);
        });
    };
    return dispatch<Reports>(s, site, tryOne, overloads...) && made;
}

// Constructor body converting by position, without a count check: extra
// arguments are ignored, a missing one fails like a failed conversion. The
// callable answers the new native object (null when it could not make one).
template <typename Native, typename F>
bool positionalConstructorBody(se::State& s, const Site& site, const F& fn) {
    using Sig = StaticSignature<F>;
    Native* made = nullptr;
    const Attempt a = convertAndCall<void, Sig::arity>(typename Sig::Params{}, std::make_index_sequence<Sig::arity>{},
                                                       s.args(), &s.rval(), [&](auto&... v) { made = fn(v...); });
    if (a != Attempt::Done) {
        reportNotConverted(site);
        return false;
    }
    if (made == nullptr) return false;
    bindMade<Native>(s, made);
    return true;
}

// A script class's `ctor` refuses an object that already has its native
// object: it reports and binds nothing.
inline bool ctorAllowed(const v8::FunctionCallbackInfo<v8::Value>& info, const Site& site) {
    if (se::internal::getPrivate(info.GetIsolate(), info.This()) == nullptr) return true;
    reportNotConverted(site);
    se::internal::reportFailedInvoke(site.name, site.file, site.line);
    return false;
}

} // namespace detail

} // namespace jsb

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
