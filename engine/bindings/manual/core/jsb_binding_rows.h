#pragma once

// The rows of a binding module: its class list (each class once, with script
// name, parent and the owner of its native objects), the rows that bind
// members, functions and lifetimes, and the module that installs them in
// declaration order. The bodies the rows define are jsb_binding_bodies.h's.
#include "engine/bindings/manual/core/jsb_binding_bodies.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jsb {

// Who owns the native objects of a class: their reference count (the script
// object holds one reference), the script object that a script constructor
// made them for, or the runtime, which frees or pools them itself (their
// script objects are rooted while bound; jsb::releaseRuntimeObject ends that).
enum class Owner { Counted, Script, Runtime };

namespace detail {

template <typename T>
constexpr Owner ownerByType() {
    return std::is_base_of<engine::Ref, T>::value ? Owner::Counted : Owner::Script;
}

// Counted names exactly the reference-counted types.
template <typename T>
constexpr bool ownerFits(Owner owner) {
    return (owner == Owner::Counted) == std::is_base_of<engine::Ref, T>::value;
}

// One class of a module and, in declaration order, what its rows define on
// it. A class that another file of the module installs (scriptName null)
// gets this file's rows on its prototype once it is installed.
struct ClassRows {
    // A constant is a getter on the prototype and on the constructor.
    enum class Kind { Method, Static, Property, Constant };
    struct Row {
        Kind kind;
        const char* name;
        v8::FunctionCallback entry;
        v8::AccessorNameGetterCallback getter;
        v8::AccessorNameSetterCallback setter;
    };
    const char* scriptName = nullptr;
    se::Class* (*parentClass)() = nullptr;
    se::Class* (*registeredClass)() = nullptr;
    void (*enter)(se::Class*) = nullptr;
    Owner owner = Owner::Script;
    // js_register_<module>_<Cls>, which installs the class on a namespace.
    bool (*registration)(se::Object* ns) = nullptr;
    v8::FunctionCallback ctor = nullptr;
    se::V8FinalizeFunc finalizer = nullptr;
    // Run once the class is installed and registered (e.g. its "extend").
    void (*afterInstall)() = nullptr;
    std::vector<Row> rows;
    // The class this engine start installed from these rows.
    se::Class* installed = nullptr;
};

// Functions of a module that belong to no class, each defined on the object
// its target names ("global", "jsb", ...).
struct FunctionRow {
    const char* target;
    const char* name;
    v8::FunctionCallback entry;
    // A property instead of a function when a getter is given.
    v8::AccessorNameGetterCallback getter = nullptr;
    v8::AccessorNameSetterCallback setter = nullptr;
};

} // namespace detail

// The rows of one module file, in declaration order.
class Module {
public:
    void addClass(detail::ClassRows* cls) { _classes.push_back(cls); }
    void addFunction(const detail::FunctionRow& row) { _functions.push_back(row); }
    // Installs the classes on `ns` (or adds rows to classes installed
    // elsewhere) in declaration order.
    void installClasses(se::Object* ns) const;
    // Defines the functions and properties whose target is `target` on
    // `obj`, in declaration order.
    void defineFunctions(const char* target, se::Object* obj) const;

private:
    std::vector<detail::ClassRows*> _classes;
    std::vector<detail::FunctionRow> _functions;
};

namespace detail {

// Installs one class from its rows on `ns`: for a module whose registration
// installs its classes one by one in an order of its own.
void installClass(detail::ClassRows& rows, se::Object* ns);

template <typename T>
se::Class* registeredClass() {
    if constexpr (std::is_void<T>::value) {
        return nullptr;
    } else {
        return JSBClassRegistry::classOf<T>();
    }
}

template <typename T>
void enterClass(se::Class* cls) {
    JSBClassRegistry::emplace<T>(cls);
}

// Static-initialisation helpers of the row macros: each adds its row where
// it is declared.
struct AddClass {
    AddClass(Module& module, detail::ClassRows& cls, const char* scriptName, se::Class* (*parentClass)(),
             se::Class* (*registered)(), void (*enter)(se::Class*), Owner owner = Owner::Script,
             bool (*registration)(se::Object*) = nullptr) {
        cls.scriptName = scriptName;
        cls.parentClass = parentClass;
        cls.registeredClass = registered;
        cls.enter = enter;
        cls.owner = owner;
        cls.registration = registration;
        module.addClass(&cls);
    }
};

struct AddRow {
    AddRow(detail::ClassRows& cls, detail::ClassRows::Kind kind, const char* name, v8::FunctionCallback entry) {
        cls.rows.push_back({kind, name, entry, nullptr, nullptr});
    }
};

// A getter and a setter row of one name make one property, where the first
// of them is declared.
void addAccessor(detail::ClassRows& cls, const char* name, v8::AccessorNameGetterCallback getter,
                 v8::AccessorNameSetterCallback setter);

struct AddAccessor {
    AddAccessor(detail::ClassRows& cls, const char* name, v8::AccessorNameGetterCallback getter,
                v8::AccessorNameSetterCallback setter) {
        addAccessor(cls, name, getter, setter);
    }
};

struct AddConstant {
    AddConstant(detail::ClassRows& cls, const char* name, v8::AccessorNameGetterCallback getter) {
        cls.rows.push_back({detail::ClassRows::Kind::Constant, name, nullptr, getter, nullptr});
    }
};

struct SetLifetime {
    SetLifetime(detail::ClassRows& cls, v8::FunctionCallback ctor, se::V8FinalizeFunc finalizer) {
        if (ctor != nullptr) cls.ctor = ctor;
        if (finalizer != nullptr) cls.finalizer = finalizer;
    }
};

struct SetAfterInstall {
    SetAfterInstall(detail::ClassRows& cls, void (*hook)()) { cls.afterInstall = hook; }
};

struct AddFunction {
    AddFunction(Module& module, const char* target, const char* name, v8::FunctionCallback entry) {
        module.addFunction({target, name, entry});
    }
    AddFunction(Module& module, const char* target, const char* name, v8::AccessorNameGetterCallback getter,
                v8::AccessorNameSetterCallback setter) {
        module.addFunction({target, name, nullptr, getter, setter});
    }
};

} // namespace detail

// The script object bound to `native`, when there is one, loses it (its
// later calls report "Invalid Native Object") and the pointer map's reference.
void unbindScriptObject(void* native);

// The runtime that owns `native` frees it or takes it back into a pool: the
// address leaves the pointer map at once (a new object there gets a script
// object of its own); the script object is unbound, unrooted and let go of,
// now or, inside a collector's finalizer, at the autorelease pool's next
// drain (at the latest by the start's clean-up). `beforeRelease` first sees
// the script object. While the engine is invalid or in its own clean-up,
// which drops every script object itself, only the map entry goes.
void releaseRuntimeObject(void* native, void (*beforeRelease)(se::Object* obj, void* native) = nullptr);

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

// ---- The row vocabulary. A module file opens with JSB_MODULE_ROWS(), then
// lists its classes (the class list, written once) and their rows; its
// registration callback walks them with installClasses/defineFunctions.

// What a start runs once (the rows' lists, the classes' registration) is
// built for size, not speed.
#define JSB_DETAIL_ONCE __attribute__((cold))

#define JSB_MODULE_ROWS()                                                                                              \
    JSB_DETAIL_ONCE static ::jsb::Module& jsb_this_module() {                                                          \
        static ::jsb::Module module;                                                                                   \
        return module;                                                                                                 \
    }

#define JSB_DETAIL_CLASS_DECLARE(module, Cls, NativeType)                                                              \
    using jsb_detail_native_##module##_##Cls = NativeType;                                                             \
    JSB_DETAIL_ONCE static ::jsb::detail::ClassRows& jsb_detail_rows_##module##_##Cls() {                              \
        static ::jsb::detail::ClassRows rows;                                                                          \
        return rows;                                                                                                   \
    }

// The class's registration js_register_<module>_<Cls>, which installs it
// (its parent's must have run before), and its place in the module's list.
#define JSB_DETAIL_CLASS_LISTED(module, Cls, NativeType, scriptName, Parent, owner)                                    \
    JSB_DETAIL_ONCE static bool js_register_##module##_##Cls(se::Object* ns) {                                         \
        ::jsb::detail::installClass(jsb_detail_rows_##module##_##Cls(), ns);                                           \
        return true;                                                                                                   \
    }                                                                                                                  \
    static const ::jsb::detail::AddClass jsb_class_##module##_##Cls(                                                   \
        jsb_this_module(), jsb_detail_rows_##module##_##Cls(), scriptName, &::jsb::detail::registeredClass<Parent>,    \
        &::jsb::detail::registeredClass<NativeType>, &::jsb::detail::enterClass<NativeType>, owner,                    \
        &js_register_##module##_##Cls);

#define JSB_DETAIL_OWNER(NativeType, ownedBy)                                                                          \
    static_assert(::jsb::detail::ownerFits<NativeType>(::jsb::Owner::ownedBy), "Counted is for counted types only");

// The class Cls, bound to NativeType, installed as scriptName; Parent is the
// native type of the parent class, or void. Its objects are counted when
// NativeType is, else the script's that made them; JSB_CLASS_OWNED_BY names
// the owner (Counted, Script or Runtime, see jsb::Owner).
#define JSB_CLASS(module, Cls, NativeType, scriptName, Parent)                                                         \
    JSB_DETAIL_CLASS_DECLARE(module, Cls, NativeType)                                                                  \
    JSB_DETAIL_CLASS_LISTED(module, Cls, NativeType, scriptName, Parent, ::jsb::detail::ownerByType<NativeType>())

#define JSB_CLASS_OWNED_BY(module, Cls, NativeType, scriptName, Parent, ownedBy)                                       \
    JSB_DETAIL_OWNER(NativeType, ownedBy)                                                                              \
    JSB_DETAIL_CLASS_DECLARE(module, Cls, NativeType)                                                                  \
    JSB_DETAIL_CLASS_LISTED(module, Cls, NativeType, scriptName, Parent, ::jsb::Owner::ownedBy)

// A module whose rows fill several files still lists its classes once, in
// the order its registration installs them (every parent before its
// children), in the file whose registration calls installClasses: a class
// whose rows another file binds is listed there with JSB_SHARED_CLASS
// (at namespace scope, outside any unnamed namespace), and that file names
// it with JSB_SHARED_CLASS_ROWS before its rows. A class's rows sit in one
// file, so their order is that file's:
//
//     // jsb_renderer_auto.cpp: the class list
//     JSB_MODULE_ROWS()
//     JSB_CLASS(renderer, AssemblerBase, AssemblerBase, "AssemblerBase", void)
//     JSB_SHARED_CLASS(renderer, CustomAssembler, CustomAssembler, "CustomAssembler", AssemblerBase)
//     JSB_CLASS(renderer, MemPool, MemPool, "MemPool", void)
//     ...
//     jsb_this_module().installClasses(ns);   // in its registration
//
//     // jsb_renderer_assemblers_auto.cpp: the rows
//     JSB_SHARED_CLASS_ROWS(renderer, CustomAssembler, CustomAssembler)
//     JSB_METHOD(renderer, CustomAssembler, "clearEffect", clearEffect, &CustomAssembler::clearEffect)
#define JSB_DETAIL_SHARED_CLASS_DECLARE(module, Cls, NativeType)                                                       \
    using jsb_detail_native_##module##_##Cls = NativeType;                                                             \
    ::jsb::detail::ClassRows& jsb_detail_rows_##module##_##Cls();

#define JSB_SHARED_CLASS(module, Cls, NativeType, scriptName, Parent)                                                  \
    JSB_DETAIL_SHARED_CLASS_DECLARE(module, Cls, NativeType)                                                           \
    JSB_DETAIL_CLASS_LISTED(module, Cls, NativeType, scriptName, Parent, ::jsb::detail::ownerByType<NativeType>())

#define JSB_SHARED_CLASS_OWNED_BY(module, Cls, NativeType, scriptName, Parent, ownedBy)                                \
    JSB_DETAIL_OWNER(NativeType, ownedBy)                                                                              \
    JSB_DETAIL_SHARED_CLASS_DECLARE(module, Cls, NativeType)                                                           \
    JSB_DETAIL_CLASS_LISTED(module, Cls, NativeType, scriptName, Parent, ::jsb::Owner::ownedBy)

// Defined beside the rows: the list's reference to it links the rows' file
// in, from a static library too.
#define JSB_SHARED_CLASS_ROWS(module, Cls, NativeType)                                                                 \
    JSB_DETAIL_SHARED_CLASS_DECLARE(module, Cls, NativeType)                                                           \
    JSB_DETAIL_ONCE ::jsb::detail::ClassRows& jsb_detail_rows_##module##_##Cls() {                                     \
        static ::jsb::detail::ClassRows rows;                                                                          \
        return rows;                                                                                                   \
    }

// Rows of this file for a class another file of the module installs.
#define JSB_CLASS_ROWS(module, Cls, NativeType)                                                                        \
    JSB_DETAIL_CLASS_DECLARE(module, Cls, NativeType)                                                                  \
    static const ::jsb::detail::AddClass jsb_class_##module##_##Cls(                                                   \
        jsb_this_module(), jsb_detail_rows_##module##_##Cls(), nullptr, nullptr,                                       \
        &::jsb::detail::registeredClass<NativeType>, nullptr);

#define JSB_DETAIL_ROW(module, Cls, kind, scriptName, body)                                                            \
    SE_BIND_FUNC(body)                                                                                                 \
    static const ::jsb::detail::AddRow body##_row(jsb_detail_rows_##module##_##Cls(),                                  \
                                                  ::jsb::detail::ClassRows::Kind::kind, scriptName, _SE(body));

#define JSB_DETAIL_SITE(module, Cls, method)                                                                           \
    ::jsb::Site { "js_" #module "_" #Cls "_" #method, __FILE__, __LINE__ }

// Method js_<module>_<Cls>_<method>: callables tried as overloads.
#define JSB_METHOD(module, Cls, scriptName, method, ...)                                                               \
    static bool js_##module##_##Cls##_##method(se::State& s) {                                                         \
        return ::jsb::methodBody<jsb_detail_native_##module##_##Cls>(s, JSB_DETAIL_SITE(module, Cls, method),          \
                                                                     __VA_ARGS__);                                     \
    }                                                                                                                  \
    JSB_DETAIL_ROW(module, Cls, Method, scriptName, js_##module##_##Cls##_##method)

// Method `name` calling the native object's member of the same name.
#define JSB_MEMBER(module, Cls, name) JSB_METHOD(module, Cls, #name, name, &jsb_detail_native_##module##_##Cls::name)

// Method js_<module>_<Cls>_<name> under scriptName whose body is written by
// hand in the module's namespace `ns`: ns::name takes the native object
// first, as a member would, then the converted arguments.
#define JSB_HAND_MEMBER(module, Cls, scriptName, ns, name) JSB_METHOD(module, Cls, scriptName, name, &ns::name)

// Static function js_<module>_<Cls>_<method> of the class.
#define JSB_STATIC(module, Cls, scriptName, method, ...)                                                               \
    static bool js_##module##_##Cls##_##method(se::State& s) {                                                         \
        return ::jsb::staticBody(s, JSB_DETAIL_SITE(module, Cls, method), __VA_ARGS__);                                \
    }                                                                                                                  \
    JSB_DETAIL_ROW(module, Cls, Static, scriptName, js_##module##_##Cls##_##method)

// Static function whose reports follow the policy Policy (see
// jsb::Reports); a callable may be jsb::checked(rule, fn).
#define JSB_STATIC_REPORTING(module, Cls, scriptName, method, Policy, ...)                                             \
    static bool js_##module##_##Cls##_##method(se::State& s) {                                                         \
        return ::jsb::staticBodyReporting<Policy>(s, JSB_DETAIL_SITE(module, Cls, method), __VA_ARGS__);               \
    }                                                                                                                  \
    JSB_DETAIL_ROW(module, Cls, Static, scriptName, js_##module##_##Cls##_##method)

#define JSB_DETAIL_CUSTOM(module, Cls, kind, scriptName, method, body)                                                 \
    static bool js_##module##_##Cls##_##method(se::State& s) { return body(s, JSB_DETAIL_SITE(module, Cls, method)); } \
    JSB_DETAIL_ROW(module, Cls, kind, scriptName, js_##module##_##Cls##_##method)

// Method js_<module>_<Cls>_<method> with a hand-written body
// bool(se::State&, const jsb::Site&), which reports under the row's name.
#define JSB_CUSTOM(module, Cls, scriptName, method, body)                                                              \
    JSB_DETAIL_CUSTOM(module, Cls, Method, scriptName, method, body)

// Static function js_<module>_<Cls>_<method> of the class with a
// hand-written body bool(se::State&, const jsb::Site&), which reports under
// the row's name.
#define JSB_CUSTOM_STATIC(module, Cls, scriptName, method, body)                                                       \
    JSB_DETAIL_CUSTOM(module, Cls, Static, scriptName, method, body)

// Method whose hand-written body is the function `body` (bool(se::State&)),
// reported under that name.
#define JSB_METHOD_BODY(module, Cls, scriptName, body) JSB_DETAIL_ROW(module, Cls, Method, scriptName, body)

// Static function of the class with the hand-written body `body`
// (bool(se::State&)), reported under that name.
#define JSB_STATIC_BODY(module, Cls, scriptName, body) JSB_DETAIL_ROW(module, Cls, Static, scriptName, body)

// Property with hand-written accessor bodies (bool(se::State&)), each
// reported under its own name; JSB_GETTER_BODY makes a read-only one.
#define JSB_GETTER_BODY(module, Cls, scriptName, getter)                                                               \
    SE_BIND_PROP_GET(getter)                                                                                           \
    static const ::jsb::detail::AddAccessor getter##_row(jsb_detail_rows_##module##_##Cls(), scriptName, _SE(getter),  \
                                                         nullptr);

#define JSB_ACCESSOR_BODY(module, Cls, scriptName, getter, setter)                                                     \
    SE_BIND_PROP_GET(getter)                                                                                           \
    SE_BIND_PROP_SET(setter)                                                                                           \
    static const ::jsb::detail::AddAccessor getter##_row(jsb_detail_rows_##module##_##Cls(), scriptName, _SE(getter),  \
                                                         _SE(setter));

// An int32 constant `value` under scriptName, read-only, on the prototype
// and on the constructor; `getter` names its accessor.
#define JSB_CONSTANT(module, Cls, scriptName, getter, value)                                                           \
    static bool getter(se::State& s) {                                                                                 \
        s.rval().setInt32(static_cast<int32_t>(value));                                                                \
        return true;                                                                                                   \
    }                                                                                                                  \
    SE_BIND_PROP_GET(getter)                                                                                           \
    static const ::jsb::detail::AddConstant getter##_row(jsb_detail_rows_##module##_##Cls(), scriptName, _SE(getter));

// The script class this start installed from Cls's rows (null before).
#define JSB_INSTALLED_CLASS(module, Cls) (jsb_detail_rows_##module##_##Cls().installed)

// Property getter and setter rows; a getter callable takes the native object,
// a setter callable the native object and the new value.
#define JSB_GETTER(module, Cls, scriptName, getName, getter)                                                           \
    static bool js_##module##_##Cls##_##getName(se::State& s) {                                                        \
        return ::jsb::detail::getterBody<jsb_detail_native_##module##_##Cls>(s, JSB_DETAIL_SITE(module, Cls, getName), \
                                                                             getter);                                  \
    }                                                                                                                  \
    SE_BIND_PROP_GET(js_##module##_##Cls##_##getName)                                                                  \
    static const ::jsb::detail::AddAccessor js_##module##_##Cls##_##getName##_row(                                     \
        jsb_detail_rows_##module##_##Cls(), scriptName, _SE(js_##module##_##Cls##_##getName), nullptr);

#define JSB_SETTER_REPORTING(module, Cls, scriptName, setName, failure, setter)                                        \
    static bool js_##module##_##Cls##_##setName(se::State& s) {                                                        \
        return ::jsb::detail::setterBody<jsb_detail_native_##module##_##Cls>(s, JSB_DETAIL_SITE(module, Cls, setName), \
                                                                             failure, setter);                         \
    }                                                                                                                  \
    SE_BIND_PROP_SET(js_##module##_##Cls##_##setName)                                                                  \
    static const ::jsb::detail::AddAccessor js_##module##_##Cls##_##setName##_row(                                     \
        jsb_detail_rows_##module##_##Cls(), scriptName, nullptr, _SE(js_##module##_##Cls##_##setName));

#define JSB_SETTER(module, Cls, scriptName, setName, setter)                                                           \
    JSB_SETTER_REPORTING(module, Cls, scriptName, setName, nullptr, setter)

// A property with both accessors, in one row.
#define JSB_PROPERTY(module, Cls, scriptName, getName, getter, setName, setter)                                        \
    JSB_GETTER(module, Cls, scriptName, getName, getter)                                                               \
    JSB_SETTER(module, Cls, scriptName, setName, setter)

#define JSB_PROPERTY_REPORTING(module, Cls, scriptName, getName, getter, setName, failure, setter)                     \
    JSB_GETTER(module, Cls, scriptName, getName, getter)                                                               \
    JSB_SETTER_REPORTING(module, Cls, scriptName, setName, failure, setter)

// Constructor js_<module>_<Cls>_constructor with arguments and release
// finalizer js_<ns>_<Cls>_finalize of a reference-counted class: callables
// tried as overloads, each answering the new native object.
#define JSB_CONSTRUCTOR(module, ns, Cls, ...)                                                                          \
    JSB_REF_FINALIZER(module, ns, Cls)                                                                                 \
    static bool js_##module##_##Cls##_constructor(se::State& s) {                                                      \
        return ::jsb::detail::constructorBody<jsb_detail_native_##module##_##Cls>(                                     \
            s, JSB_DETAIL_SITE(module, Cls, constructor), __VA_ARGS__);                                                \
    }                                                                                                                  \
    JSB_LIFETIME(module, Cls, js_##module##_##Cls##_constructor, js_##ns##_##Cls##_finalize)

// Constructor and finalizer of the class, as hand-written bodies.
#define JSB_CUSTOM_CONSTRUCTOR(module, Cls, ctorBody, finalizerBody)                                                   \
    SE_BIND_FINALIZE_FUNC(finalizerBody)                                                                               \
    JSB_LIFETIME(module, Cls, ctorBody, finalizerBody)

// Finalizer of the class with the hand-written body `finalizerBody`
// (bool(se::State&)).
#define JSB_FINALIZER_BODY(module, Cls, finalizerBody)                                                                 \
    SE_BIND_FINALIZE_FUNC(finalizerBody)                                                                               \
    static const ::jsb::detail::SetLifetime finalizerBody##_row(jsb_detail_rows_##module##_##Cls(), nullptr,           \
                                                                _SE(finalizerBody));

// The lifetime row: constructor with the hand-written body `ctorBody`
// (bool(se::State&)), beside a finalizer that an earlier row bound
// (JSB_FINALIZER_BODY, JSB_FINALIZER, JSB_REF_FINALIZER).
#define JSB_LIFETIME(module, Cls, ctorBody, finalizerBody)                                                             \
    SE_BIND_CTOR(ctorBody, jsb_detail_rows_##module##_##Cls().installed, finalizerBody)                                \
    static const ::jsb::detail::SetLifetime ctorBody##_row(jsb_detail_rows_##module##_##Cls(), _SE(ctorBody),          \
                                                           _SE(finalizerBody));

// Positional constructor js_<module>_<Cls>_constructor and its finalizer
// js_<ns>_<Cls>_finalize: the callable gets the arguments by position.
#define JSB_POSITIONAL_CONSTRUCTOR(module, ns, Cls, make)                                                              \
    JSB_FINALIZER(module, ns, Cls)                                                                                     \
    static bool js_##module##_##Cls##_constructor(se::State& s) {                                                      \
        return ::jsb::detail::positionalConstructorBody<jsb_detail_native_##module##_##Cls>(                           \
            s, JSB_DETAIL_SITE(module, Cls, constructor), make);                                                       \
    }                                                                                                                  \
    JSB_LIFETIME(module, Cls, js_##module##_##Cls##_constructor, js_##ns##_##Cls##_finalize)

// Default constructor and finalizer: a counted object is owned through its
// reference, an uncounted one by the script constructor that made it.
#define JSB_OWNED_CONSTRUCTOR(module, ns, Cls, CtorType)                                                               \
    JSB_FINALIZER(module, ns, Cls)                                                                                     \
    static bool js_##module##_##Cls##_constructor(se::State& s) { return ::jsb::detail::constructOwned<CtorType>(s); } \
    JSB_LIFETIME(module, Cls, js_##module##_##Cls##_constructor, js_##ns##_##Cls##_finalize)

#define JSB_FINALIZER(module, ns, Cls)                                                                                 \
    static bool js_##ns##_##Cls##_finalize(se::State& s) {                                                             \
        return ::jsb::detail::finalizeNative<jsb_detail_native_##module##_##Cls>(s);                                   \
    }                                                                                                                  \
    SE_BIND_FINALIZE_FUNC(js_##ns##_##Cls##_finalize)                                                                  \
    static const ::jsb::detail::SetLifetime js_##ns##_##Cls##_finalize_row(jsb_detail_rows_##module##_##Cls(),         \
                                                                           nullptr, _SE(js_##ns##_##Cls##_finalize));

// Method "ctor" (js_<module>_<Cls>_ctor): the class's constructor body run on
// the object it is called on, after which its "_ctor" is called.
#define JSB_CTOR_METHOD(module, Cls, ctorBody, finalizerBody)                                                          \
    static bool js_##module##_##Cls##_ctor(se::State& s) { return ctorBody(s); }                                       \
    SE_BIND_SUB_CLS_CTOR(js_##module##_##Cls##_ctor, jsb_detail_rows_##module##_##Cls().installed, finalizerBody)      \
    static void js_##module##_##Cls##_ctorEntry(const v8::FunctionCallbackInfo<v8::Value>& info) {                     \
        if (::jsb::detail::ctorAllowed(info, JSB_DETAIL_SITE(module, Cls, ctor)))                                      \
            _SE(js_##module##_##Cls##_ctor)(info);                                                                     \
    }                                                                                                                  \
    static const ::jsb::detail::AddRow js_##module##_##Cls##_ctor_row(jsb_detail_rows_##module##_##Cls(),              \
                                                                      ::jsb::detail::ClassRows::Kind::Method, "ctor",  \
                                                                      js_##module##_##Cls##_ctorEntry);

// Runs extendHook once the class is installed, to give it the scripts'
// class-extension function as its "extend".
#define JSB_EXTEND(module, Cls, extendHook)                                                                            \
    static const ::jsb::detail::SetAfterInstall jsb_after_##module##_##Cls(jsb_detail_rows_##module##_##Cls(),         \
                                                                           extendHook);

// Function of the module on the object `target` names, with the hand-written
// body `body` (bool(se::State&)), reported under that name.
#define JSB_FUNCTION(target, scriptName, body)                                                                         \
    SE_BIND_FUNC(body)                                                                                                 \
    static const ::jsb::detail::AddFunction body##_row(jsb_this_module(), target, scriptName, _SE(body));

// Read-only property of the module on the object `target` names, with the
// hand-written getter `getter` (bool(se::State&)), reported under that name.
#define JSB_OBJECT_GETTER(target, scriptName, getter)                                                                  \
    SE_BIND_PROP_GET(getter)                                                                                           \
    static const ::jsb::detail::AddFunction getter##_row(jsb_this_module(), target, scriptName, _SE(getter), nullptr);

// A body whose reports name a fixed file and line, whatever the layout of
// the file that holds it: the hand-written `body` takes the site
// (bool(se::State&, const jsb::Site&)); this row makes the bool(se::State&)
// of the same name that the other rows bind.
#define JSB_PINNED_SITE(body, file, line)                                                                              \
    static bool body(se::State& s) { return body(s, ::jsb::Site{#body, file, line}); }

// Constructor and release finalizer of a reference-counted class whose
// default constructor scripts may call: js_<module>_<Cls>_constructor and
// js_<ns>_<Cls>_finalize, ns being the native namespace as the names give it.
#define JSB_REF_CONSTRUCTOR(module, ns, Cls, CtorType)                                                                 \
    JSB_REF_FINALIZER(module, ns, Cls)                                                                                 \
    static bool js_##module##_##Cls##_constructor(se::State& s) {                                                      \
        return ::jsb::constructRef<jsb_detail_native_##module##_##Cls, CtorType>(s);                                   \
    }                                                                                                                  \
    JSB_LIFETIME(module, Cls, js_##module##_##Cls##_constructor, js_##ns##_##Cls##_finalize)

// Release finalizer alone, for classes scripts cannot construct.
#define JSB_REF_FINALIZER(module, ns, Cls)                                                                             \
    static bool js_##ns##_##Cls##_finalize(se::State& s) {                                                             \
        return ::jsb::detail::releaseRef<jsb_detail_native_##module##_##Cls>(s);                                       \
    }                                                                                                                  \
    SE_BIND_FINALIZE_FUNC(js_##ns##_##Cls##_finalize)                                                                  \
    static const ::jsb::detail::SetLifetime js_##ns##_##Cls##_finalize_row(jsb_detail_rows_##module##_##Cls(),         \
                                                                           nullptr, _SE(js_##ns##_##Cls##_finalize));
