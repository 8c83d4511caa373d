#include "engine/bindings/jswrapper/StartState.h"

namespace se {

namespace {
StartState* s_current = nullptr;
} // namespace

StartState::~StartState() {
    // Later pieces may refer to earlier ones: undo in reverse.
    while (!_pieces.empty()) _pieces.pop_back();
}

StartState* StartState::current() { return s_current; }

std::unique_ptr<StartState> StartState::begin() {
    auto state = std::unique_ptr<StartState>(new StartState());
    s_current = state.get();
    return state;
}

void StartState::end(std::unique_ptr<StartState> state) {
    // Lookups from the pieces' destructors find no state rather than a
    // half-destroyed one.
    if (s_current == state.get()) s_current = nullptr;
    state.reset();
}

void StartState::releaseScriptValues() {
    // A release may make another piece: walk by index.
    for (size_t i = 0; i < _pieces.size(); ++i) _pieces[i].second->releaseScriptValues();
}

} // namespace se
