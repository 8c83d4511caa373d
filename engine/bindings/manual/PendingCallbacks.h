#pragma once
// Script callbacks of asynchronous requests, waiting on the main thread for
// their results, keyed by request id; worker threads carry only the id. Part
// of one engine start: a restart drops them, so a late result never reaches a
// callback of a script world that is gone.
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/jswrapper/Value.h"

#include <cstdint>
#include <unordered_map>

class PendingCallbacks final : public se::StartState::Piece {
public:
    // The running start's callbacks; null outside a start.
    static PendingCallbacks* current();

    // Keeps the callback (rooted when it is an object) until taken; ids never
    // repeat in a process, so a result of an earlier start finds nothing.
    uint64_t keep(const se::Value& callback);
    // The callback kept under id, now let go; undefined when there is none.
    se::Value take(uint64_t id);
    void clear() { _byId.clear(); }
    size_t size() const { return _byId.size(); }

    void releaseScriptValues() override { clear(); }

private:
    std::unordered_map<uint64_t, se::Value> _byId;
};
