#pragma once
// What lives for one start of the script engine and no longer: the engine's
// start makes it and its clean-up destroys it, so a restart begins from
// nothing by construction. Each layer keeps its part here as a piece (script
// objects of the host, name maps, pending callbacks), made on first use.
#include <memory>
#include <utility>
#include <vector>

namespace se {

class StartState final {
public:
    class Piece {
    public:
        virtual ~Piece() = default;
        // Clean-up, while scripts still exist: let go of every script value
        // (the collector runs after). The piece itself lives to the end of
        // the clean-up, for finalizers that still look things up in it.
        virtual void releaseScriptValues() {}
    };

    ~StartState();
    StartState(const StartState&) = delete;
    StartState& operator=(const StartState&) = delete;

    // The running start's state; null before a start and after clean-up.
    static StartState* current();

    // The running start's piece T, made on first use; null outside a start.
    template <typename T>
    static T* piece() {
        StartState* state = current();
        return state != nullptr ? &state->get<T>() : nullptr;
    }

    template <typename T>
    T& get() {
        for (auto& entry : _pieces)
            if (entry.first == key<T>()) return static_cast<T&>(*entry.second);
        _pieces.emplace_back(key<T>(), std::make_unique<T>());
        return static_cast<T&>(*_pieces.back().second);
    }

    // Calls every piece's releaseScriptValues in the order they were made.
    void releaseScriptValues();

    // The engine's start makes the state current; its clean-up ends it.
    static std::unique_ptr<StartState> begin();
    static void end(std::unique_ptr<StartState> state);

private:
    StartState() = default;

    template <typename T>
    static const void* key() {
        static const char k = 0;
        return &k;
    }

    std::vector<std::pair<const void*, std::unique_ptr<Piece>>> _pieces;
};

} // namespace se
