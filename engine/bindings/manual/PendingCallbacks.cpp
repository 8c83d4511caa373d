/*
 * Gives each kept callback back at most once: keep() stores it under the next number of a
 * process-wide counter, and take() removes it from the table.
 */
#include "engine/bindings/manual/PendingCallbacks.h"

#include "engine/bindings/jswrapper/Object.h"

#include <atomic>

namespace jsb {

PendingCallbacks* PendingCallbacks::current() { return se::StartState::piece<PendingCallbacks>(); }

uint64_t PendingCallbacks::keep(const se::Value& callback) {
    static std::atomic<uint64_t> nextId{1};
    const uint64_t id = nextId++;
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
    // Copied first, because the erase destroys the table's own value.
    se::Value callback = it->second;
    _byId.erase(it);
    return callback;
}

} // namespace jsb
