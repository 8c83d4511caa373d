#pragma once

// Script callbacks waiting for an asynchronous result, kept on the main thread
// by request id; worker threads carry only the id. Each kept callback is
// rooted until it is taken or the table is cleared. The shared table is part
// of one engine start (current()): clean-up drops it, so a late result never
// reaches a callback of an engine that is gone.
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/jswrapper/Value.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace jsb {

class PendingCallbacks final : public se::StartState::Piece {
public:
    PendingCallbacks() = default;
    PendingCallbacks(const PendingCallbacks&) = delete;
    PendingCallbacks& operator=(const PendingCallbacks&) = delete;

    // The running start's shared table; null outside a start.
    static PendingCallbacks* current();

    // Keeps the callback under a new id, never 0 and never reused in the
    // process, so a result of an earlier start finds nothing.
    uint64_t keep(const se::Value& callback);
    // The callback kept under id, now let go; undefined when there is none.
    se::Value take(uint64_t id);
    void clear() { _byId.clear(); }
    size_t size() const { return _byId.size(); }

    void releaseScriptValues() override { clear(); }

private:
    std::unordered_map<uint64_t, se::Value> _byId;
};

} // namespace jsb
