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
#include <functional>
#include <unordered_map>

namespace jsb {

class PendingCallbacks final : public se::StartState::Piece {
public:
    PendingCallbacks() = default;
    PendingCallbacks(const PendingCallbacks&) = delete;
    PendingCallbacks& operator=(const PendingCallbacks&) = delete;

    // The running start's shared table; null outside a start.
    static PendingCallbacks* current();

    // keep() in the running start's table; 0 outside a start (the callback
    // is let go at once).
    static uint64_t keepInStart(const se::Value& callback);
    // take() from the running start's table; undefined outside a start.
    static se::Value takeFromStart(uint64_t id);
    // find() in the running start's table; undefined outside a start.
    static se::Value findInStart(uint64_t id);
    // Takes the function kept under id and calls it with `build`'s
    // arguments, as callScriptFunction does; false when there was none.
    static bool callTaken(uint64_t id, const std::function<void(se::ValueArray*)>& build);

    // Keeps the callback under a new id, never 0 and never reused in the
    // process, so a result of an earlier start finds nothing.
    uint64_t keep(const se::Value& callback);
    // The callback kept under id, now let go; undefined when there is none.
    se::Value take(uint64_t id);
    // The callback kept under id, still kept; undefined when there is none.
    se::Value find(uint64_t id) const;
    void clear() { _byId.clear(); }
    size_t size() const { return _byId.size(); }

    void releaseScriptValues() override { clear(); }

private:
    std::unordered_map<uint64_t, se::Value> _byId;
};

} // namespace jsb
