#pragma once

#include "engine/bindings/jswrapper/v8/ObjectWrap.h"

#include <string>
#include <vector>

namespace se {

class Object;

// A script class bound to a native type, installed as a constructor on a
// namespace object.
class Class final {
public:
    static Class* create(const std::string& className, Object* obj, Object* parentProto, v8::FunctionCallback ctor);

    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter, v8::AccessorNameSetterCallback setter);
    bool defineStaticFunction(const char* name, v8::FunctionCallback func);
    bool defineFinalizeFunction(V8FinalizeFunc func);
    bool install();

    Object* getProto() const { return _proto; }
    const char* getName() const { return _name.c_str(); }
    void setCreateProto(bool createProto) { _createProto = createProto; }
    // Whether the runtime owns the native objects of this class: their
    // script objects are then rooted while bound, so a script that drops one
    // gets the same one back while the native object lives.
    void setRuntimeOwned(bool runtimeOwned) { _runtimeOwned = runtimeOwned; }
    bool isRuntimeOwned() const { return _runtimeOwned; }
    V8FinalizeFunc _getFinalizeFunction() const { return _finalizeFunc; }
    // The class whose prototype this class's prototype inherits from, or null.
    Class* _getParentClass() const;

    v8::Local<v8::FunctionTemplate> _getCtorTemplate() const;
    static v8::Local<v8::Object> _createJSObjectWithClass(Class* cls);
    static void setIsolate(v8::Isolate* isolate);
    static void cleanup();
    static size_t _classCount() { return allClasses().size(); }

private:
    Class();
    ~Class();
    bool init(const std::string& className, Object* obj, Object* parentProto, v8::FunctionCallback ctor);
    void destroy();
    static std::vector<Class*>& allClasses();

    std::string _name;
    Object* _parent = nullptr;
    Object* _parentProto = nullptr;
    Object* _proto = nullptr;
    v8::FunctionCallback _ctor = nullptr;
    v8::Global<v8::FunctionTemplate> _ctorTemplate;
    V8FinalizeFunc _finalizeFunc = nullptr;
    bool _createProto = true;
    bool _runtimeOwned = false;
};

} // namespace se
