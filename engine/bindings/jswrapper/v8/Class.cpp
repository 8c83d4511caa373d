/*
 * Builds script classes on V8 function templates. create() makes the template, the define calls
 * add members to it, and install() turns it into a constructor function stored on the parent
 * object, so definitions come before installation and a parent class before its children. Every
 * Class sits in one shared list from construction to destruction. At shutdown cleanup() empties
 * each class at once but leaves the deletion to a hook that runs after the engine's clean-up.
 */
#include "engine/bindings/jswrapper/Class.h"

#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"

#include <algorithm>

namespace se {

namespace {
// Set through setIsolate(), which has to come before any class is created.
v8::Isolate* s_isolate = nullptr;

bool makeName(const char* name, v8::Local<v8::String>* out) {
    return v8::String::NewFromUtf8(s_isolate, name, v8::NewStringType::kNormal).ToLocal(out);
}
} // namespace

// A function-local static is built on first use, so it exists however early the first Class is
// made.
std::vector<Class*>& Class::allClasses() {
    static std::vector<Class*> classes;
    return classes;
}

Class::Class() { allClasses().push_back(this); }

// Finds nothing when the clean-up hook deletes classes, because the hook has already swapped the
// list out.
Class::~Class() {
    auto& classes = allClasses();
    classes.erase(std::remove(classes.begin(), classes.end(), this), classes.end());
}

// Returns null both when memory runs out and when init() fails; the half-made class also leaves
// the list through its destructor.
Class* Class::create(const std::string& className, Object* obj, Object* parentProto, v8::FunctionCallback ctor) {
    auto* cls = new (std::nothrow) Class();
    if (cls != nullptr && !cls->init(className, obj, parentProto, ctor)) {
        delete cls;
        cls = nullptr;
    }
    return cls;
}

bool Class::init(const std::string& className, Object* obj, Object* parentProto, v8::FunctionCallback ctor) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> name;
    // The name comes first: a failure here returns before any reference is taken, so create() can
    // simply delete the class.
    if (!makeName(className.c_str(), &name)) return false;
    _name = className;
    _parent = obj;
    if (_parent != nullptr) _parent->incRef();
    _parentProto = parentProto;
    if (_parentProto != nullptr) _parentProto->incRef();
    _ctor = ctor;
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(s_isolate, _ctor);
    tmpl->SetClassName(name);
    // The native pointer, and the script object bound to it.
    tmpl->InstanceTemplate()->SetInternalFieldCount(2);
    _ctorTemplate.Reset(s_isolate, tmpl);
    return true;
}

// Gives back the references taken by init() and the root and reference that install() got with the
// prototype. Each pointer is nulled, so a second call does nothing.
void Class::destroy() {
    if (_parent != nullptr) _parent->decRef();
    _parent = nullptr;
    if (_proto != nullptr) {
        _proto->unroot();
        _proto->decRef();
    }
    _proto = nullptr;
    if (_parentProto != nullptr) _parentProto->decRef();
    _parentProto = nullptr;
    _ctorTemplate.Reset();
}

v8::Local<v8::FunctionTemplate> Class::_getCtorTemplate() const { return _ctorTemplate.Get(s_isolate); }

// The prototype object leads back to its class because install() wraps it with `this` as the
// class.
Class* Class::_getParentClass() const { return _parentProto != nullptr ? _parentProto->_getClass() : nullptr; }

// Goes on the prototype template, so instances share one function.
bool Class::defineFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    _ctorTemplate.Get(s_isolate)->PrototypeTemplate()->Set(key, v8::FunctionTemplate::New(s_isolate, func));
    return true;
}

bool Class::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                           v8::AccessorNameSetterCallback setter) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    _ctorTemplate.Get(s_isolate)->PrototypeTemplate()->SetAccessor(key, getter, setter);
    return true;
}

// Set on the function template itself, so the member appears on the constructor and not on
// instances.
bool Class::defineStaticFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name, &key)) return false;
    _ctorTemplate.Get(s_isolate)->Set(key, v8::FunctionTemplate::New(s_isolate, func));
    return true;
}

// Used only for objects that have no finalize callback of their own.
bool Class::defineFinalizeFunction(V8FinalizeFunc func) {
    _finalizeFunc = func;
    return true;
}

bool Class::install() {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::FunctionTemplate> tmpl = _ctorTemplate.Get(s_isolate);
    Class* parentClass = _getParentClass();
    // Inheritance must be set before GetFunction() instantiates the template.
    if (parentClass != nullptr) tmpl->Inherit(parentClass->_getCtorTemplate());

    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::Function> ctor;
    if (!tmpl->GetFunction(context).ToLocal(&ctor)) return false;
    v8::Local<v8::String> name;
    if (!makeName(_name.c_str(), &name)) return false;
    v8::Local<v8::Object> parent = _parent->_getJSObject();
    if (parent.IsEmpty() || !parent->Set(context, name, ctor).FromMaybe(false)) return false;

    v8::Local<v8::Value> proto;
    if (!ctor->Get(context, v8::String::NewFromUtf8Literal(s_isolate, "prototype")).ToLocal(&proto)) return false;
    if (_createProto && proto->IsObject()) {
        // Rooted so that the prototype wrapper keeps its script object until destroy().
        _proto = Object::_createJSObject(this, proto.As<v8::Object>());
        if (_proto != nullptr) _proto->root();
    }
    return true;
}

// Instantiating the instance template gives the object its two internal fields without running the
// constructor callback. The handle belongs to the caller's scope, and a failed instantiation
// aborts the process.
v8::Local<v8::Object> Class::_createJSObjectWithClass(Class* cls) {
    v8::Local<v8::ObjectTemplate> instanceTmpl = cls->_ctorTemplate.Get(s_isolate)->InstanceTemplate();
    return instanceTmpl->NewInstance(s_isolate->GetCurrentContext()).ToLocalChecked();
}

void Class::setIsolate(v8::Isolate* isolate) { s_isolate = isolate; }

void Class::cleanup() {
    for (Class* cls : allClasses()) cls->destroy();
    // Class pointers stay valid to the end of the engine's clean-up.
    ScriptEngine::getInstance()->addAfterCleanupHook([] {
        std::vector<Class*> classes;
        // Each destructor erases from allClasses(); swapping first keeps the loop's own vector
        // unchanged.
        classes.swap(allClasses());
        for (Class* cls : classes) delete cls;
    });
}

} // namespace se
