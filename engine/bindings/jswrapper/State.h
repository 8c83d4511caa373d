#pragma once

#include "engine/bindings/jswrapper/Value.h"

namespace se {

class Object;

// The call frame a binding body receives.
class State final {
public:
    explicit State(void* nativeThisObject) : _nativeThisObject(nativeThisObject) {}
    State(void* nativeThisObject, const ValueArray& args) : _nativeThisObject(nativeThisObject), _args(&args) {}
    State(Object* thisObject, const ValueArray& args);
    ~State() {
        if (_thisObject != nullptr) releaseThis();
    }

    void* nativeThisObject() const { return _nativeThisObject; }
    Object* thisObject();
    const ValueArray& args() const { return _args != nullptr ? *_args : EmptyValueArray; }
    Value& rval() { return _retVal; }

private:
    void releaseThis();

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void* _nativeThisObject = nullptr;
    Object* _thisObject = nullptr;
    const ValueArray* _args = nullptr;
    Value _retVal;
};

} // namespace se
