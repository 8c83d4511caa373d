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
    }
    return _thisObject;
}

} // namespace se
