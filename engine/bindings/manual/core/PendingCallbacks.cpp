/*
 * Keeps script callbacks in a table under a number, so code awaiting a result needs to hold only
 * that number. The static functions look up the running start's table on each call and forward to
 * keep, take or find. callTaken joins a take with a guarded call into script.
 */
#include "engine/bindings/manual/core/PendingCallbacks.h"

#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/manual/core/jsb_attached_function.h"

#include <atomic>

namespace jsb {

PendingCallbacks* PendingCallbacks::current() { return se::StartState::piece<PendingCallbacks>(); }

uint64_t PendingCallbacks::keepInStart(const se::Value& callback) {
    PendingCallbacks* pending = current();
    return pending != nullptr ? pending->keep(callback) : 0;
}

se::Value PendingCallbacks::takeFromStart(uint64_t id) {
    PendingCallbacks* pending = current();
    return pending != nullptr ? pending->take(id) : se::Value::Undefined;
}

se::Value PendingCallbacks::findInStart(uint64_t id) {
    PendingCallbacks* pending = current();
    return pending != nullptr ? pending->find(id) : se::Value::Undefined;
}

bool PendingCallbacks::callTaken(uint64_t id, const std::function<void(se::ValueArray*)>& build) {
    // The entry is gone before the function runs, so a second result for the same id, even from
    // inside that function, gets undefined and returns false.
    const se::Value fn = takeFromStart(id);
    if (!fn.isObject() || !fn.toObject()->isFunction()) return false;
    return callScriptFunction(fn.toObject(), nullptr, build);
}

uint64_t PendingCallbacks::keep(const se::Value& callback) {
    // One counter serves all tables: if one start used ids 1 and 2, the next start's first id is
    // 3.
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
    se::Value callback = it->second;
    _byId.erase(it);
    return callback;
}

se::Value PendingCallbacks::find(uint64_t id) const {
    auto it = _byId.find(id);
    return it != _byId.end() ? it->second : se::Value::Undefined;
}

} // namespace jsb
