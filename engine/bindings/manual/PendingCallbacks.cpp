#include "engine/bindings/manual/PendingCallbacks.h"

#include "engine/bindings/jswrapper/Object.h"

namespace jsb {

uint64_t PendingCallbacks::keep(const se::Value& callback) {
    const uint64_t id = _nextId++;
    se::Value& kept = _byId[id];
    if (callback.isObject()) {
        kept.setObject(callback.toObject(), true); // rooted until taken
    } else {
        kept = callback;
    }
    return id;
}

se::Value PendingCallbacks::take(uint64_t id) {
    auto it = _byId.find(id);
    if (it == _byId.end()) return se::Value::Undefined;
    se::Value callback = it->second;
    _byId.erase(it);
    return callback;
}

} // namespace jsb
