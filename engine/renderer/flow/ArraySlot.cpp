#include "engine/renderer/flow/ArraySlot.h"

#include "engine/bindings/jswrapper/Object.h"

namespace engine {
namespace renderer {

bool ArraySlot::attach(se::Object* object) {
    if (object == _object) return false;
    clear();
    if (object == nullptr || !object->isTypedArray()) return true;
    _object = object;
    _object->root();
    _object->incRef();
    // Moves a small array's bytes off the collector's heap, so they stay put
    // while the root holds.
    _object->getTypedArrayData(&_data, &_length);
    if (_data == nullptr) _length = 0;
    return true;
}

void ArraySlot::clear() {
    se::Object* old = _object;
    _object = nullptr;
    _data = nullptr;
    _length = 0;
    if (old != nullptr) {
        old->unroot();
        old->decRef();
    }
}

} // namespace renderer
} // namespace engine
