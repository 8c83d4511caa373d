#pragma once

#include "engine/bindings/jswrapper/Value.h"

#include <v8.h>

namespace se {

class Object;

// The call frame a binding body receives.
class State final {
public:
    explicit State(void* nativeThisObject) : _nativeThisObject(nativeThisObject) {}
    State(void* nativeThisObject, const ValueArray& args) : _nativeThisObject(nativeThisObject), _args(&args) {}
    // A call on `receiver`, whose native pointer is `nativeThisObject` and
    // whose own bound script object is `receiverObject` (both as the entry
    // read them from the receiver).
    State(void* nativeThisObject, v8::Local<v8::Object> receiver, Object* receiverObject, const ValueArray& args)
        : _nativeThisObject(nativeThisObject), _receiver(receiver), _receiverObject(receiverObject), _args(&args) {}
    State(void* nativeThisObject, v8::Local<v8::Object> receiver, Object* receiverObject)
        : _nativeThisObject(nativeThisObject), _receiver(receiver), _receiverObject(receiverObject) {}
    State(Object* thisObject, const ValueArray& args);
    ~State() {
        if (_thisObject != nullptr) releaseThis();
    }

    void* nativeThisObject() const { return _nativeThisObject; }
    // The script object bound to the native pointer; null when there is none
    // or, in a script call, when it is not the receiver.
    Object* thisObject();
    // The receiver's own bound script object, read from the receiver without
    // a lookup and without a reference taken; null when the frame has no
    // receiver or its receiver holds no native pointer.
    Object* receiverObject() const { return _nativeThisObject != nullptr ? _receiverObject : nullptr; }
    const ValueArray& args() const { return _args != nullptr ? *_args : EmptyValueArray; }
    Value& rval() { return _retVal; }

private:
    void releaseThis();

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void* _nativeThisObject = nullptr;
    // Empty when the frame was not made for a script call.
    v8::Local<v8::Object> _receiver;
    Object* _receiverObject = nullptr;
    Object* _thisObject = nullptr;
    const ValueArray* _args = nullptr;
    Value _retVal;
};

} // namespace se
