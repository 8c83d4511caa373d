#include "engine/bindings/jswrapper/State.h"

#include "engine/bindings/jswrapper/Object.h"

namespace se {

State::State(Object* thisObject, const ValueArray& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject != nullptr) _thisObject->incRef();
}

void State::releaseThis() { _thisObject->decRef(); }

Object* State::thisObject() {
    if (_thisObject == nullptr && _nativeThisObject != nullptr) {
        _thisObject = Object::getObjectWithPtr(_nativeThisObject);
        // The receiver still holds a pointer the native side freed, and a new
        // object at the same address is bound to another script object
        // before the receiver was let go of: it has no native object now.
        if (_thisObject != nullptr && !_receiver.IsEmpty() && !_thisObject->_isJSObject(_receiver)) {
            _thisObject->decRef();
            _thisObject = nullptr;
        }
    }
    return _thisObject;
}

} // namespace se
