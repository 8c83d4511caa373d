#include "engine/renderer/flow/RenderLevels.h"

#include <algorithm>

namespace engine {
namespace renderer {

RenderLevels* RenderLevels::_current = nullptr;

namespace {
const size_t INITIAL_LEVELS = 3;
const size_t INITIAL_ENTRIES = 100;

bool isRemoved(const RenderLevels::LevelEntry& entry) { return entry.effectiveOpacity == nullptr; }
} // namespace

RenderLevels::RenderLevels() : _levels(INITIAL_LEVELS), _states(INITIAL_LEVELS) {
    for (Level& level : _levels) level.reserve(INITIAL_ENTRIES);
}

RenderLevels::~RenderLevels() {
    if (_current == this) _current = nullptr;
}

void RenderLevels::addLevelEntry(uint64_t level, const LevelEntry& entry) {
    if (level >= NO_LEVEL || entry.effectiveOpacity == nullptr) return;
    if (level >= _levels.size()) {
        _levels.resize(level + 1);
        _states.resize(level + 1);
    }
    _levels[level].push_back(entry);
}

template <typename Match>
void RenderLevels::removeFirst(uint64_t level, Match match) {
    if (level >= _levels.size()) return;
    Level& entries = _levels[level];
    LevelState& state = _states[level];
    for (size_t i = state.firstLive; i < entries.size(); ++i) {
        LevelEntry& entry = entries[i];
        if (isRemoved(entry) || !match(entry)) continue;
        entry.worldMatrix = nullptr;
        entry.effectiveOpacity = nullptr;
        ++state.removed;
        while (state.firstLive < entries.size() && isRemoved(entries[state.firstLive])) ++state.firstLive;
        // Keeps the dead entries at most as many as the live ones.
        if (state.removed * 2 > entries.size()) compact(level);
        return;
    }
}

void RenderLevels::removeLevelEntry(uint64_t level, const Mat4* worldMatrix) {
    removeFirst(level, [worldMatrix](const LevelEntry& entry) { return entry.worldMatrix == worldMatrix; });
}

void RenderLevels::removeNodeEntry(uint64_t level, const uint8_t* effectiveOpacity) {
    if (effectiveOpacity == nullptr) return;
    removeFirst(level,
                [effectiveOpacity](const LevelEntry& entry) { return entry.effectiveOpacity == effectiveOpacity; });
}

void RenderLevels::compact(size_t level) {
    Level& entries = _levels[level];
    entries.erase(std::remove_if(entries.begin(), entries.end(), isRemoved), entries.end());
    _states[level] = LevelState();
}

const std::vector<RenderLevels::Level>& RenderLevels::getLevels() {
    for (size_t i = 0; i < _levels.size(); ++i) {
        if (_states[i].removed > 0) compact(i);
    }
    return _levels;
}

} // namespace renderer
} // namespace engine
