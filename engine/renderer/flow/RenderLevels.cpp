/*
 * Keeps the node entries of the tree by depth, so that a pass can run level by level. Adding
 * appends; removing only marks the entry dead by nulling two of its addresses, and the dead ones
 * are squeezed out later, either when they outnumber the live ones or when getLevels hands the
 * table to a pass. _levels and _states run in parallel, one state per level, and have to grow
 * together. Order within a level survives both steps, which is what lets a remembered position
 * serve as a search limit.
 */
#include "engine/renderer/flow/RenderLevels.h"

#include <algorithm>

namespace engine {
namespace renderer {

RenderLevels* RenderLevels::_current = nullptr;

namespace {
const size_t INITIAL_LEVELS = 3;
const size_t INITIAL_ENTRIES = 100;

// Live entries have a non-null effective opacity, since addLevelEntry refuses them otherwise, so
// null can stand for dead.
bool isRemoved(const RenderLevels::LevelEntry& entry) { return entry.effectiveOpacity == nullptr; }
} // namespace

RenderLevels::RenderLevels() : _levels(INITIAL_LEVELS), _states(INITIAL_LEVELS) {
    for (Level& level : _levels) level.reserve(INITIAL_ENTRIES);
}

RenderLevels::~RenderLevels() {
    if (_current == this) _current = nullptr;
}

void RenderLevels::addLevelEntry(uint64_t level, const LevelEntry& entry) {
    // The level pass writes through these: an entry missing one is refused.
    const bool complete = entry.dirty != nullptr && entry.localMatrix != nullptr && entry.worldMatrix != nullptr &&
                          entry.opacity != nullptr && entry.effectiveOpacity != nullptr;
    if (level >= NO_LEVEL || !complete) return;
    if (level >= _levels.size()) {
        _levels.resize(level + 1);
        _states.resize(level + 1);
    }
    _levels[level].push_back(entry);
}

// Learns whether the entry was accepted by comparing sizes, as addLevelEntry returns nothing.
size_t RenderLevels::addNodeEntry(uint64_t level, const LevelEntry& entry) {
    const size_t before = level < _levels.size() ? _levels[level].size() : 0;
    addLevelEntry(level, entry);
    return level < _levels.size() && _levels[level].size() > before ? before : NO_HINT;
}

template <typename Match>
void RenderLevels::removeFirst(uint64_t level, Match match) {
    if (level >= _levels.size()) return;
    const Level& entries = _levels[level];
    for (size_t i = _states[level].firstLive; i < entries.size(); ++i) {
        if (!isRemoved(entries[i]) && match(entries[i])) {
            markRemoved(level, i);
            return;
        }
    }
}

// Compaction waits until more than half is dead: with 10 entries the fifth removal leaves them in
// place (10 > 10 is false) and the sixth compacts.
void RenderLevels::markRemoved(size_t level, size_t position) {
    Level& entries = _levels[level];
    LevelState& state = _states[level];
    entries[position].worldMatrix = nullptr;
    entries[position].effectiveOpacity = nullptr;
    ++state.removed;
    while (state.firstLive < entries.size() && isRemoved(entries[state.firstLive])) ++state.firstLive;
    // Keeps the dead entries at most as many as the live ones.
    if (state.removed * 2 > entries.size()) compact(level);
}

void RenderLevels::removeLevelEntry(uint64_t level, const Mat4* worldMatrix) {
    removeFirst(level, [worldMatrix](const LevelEntry& entry) { return entry.worldMatrix == worldMatrix; });
}

void RenderLevels::removeNodeEntry(uint64_t level, const uint8_t* effectiveOpacity, size_t hint) {
    if (effectiveOpacity == nullptr || level >= _levels.size()) return;
    const Level& entries = _levels[level];
    const size_t firstLive = _states[level].firstLive;
    // The hint is cut to the last index because compaction may have shortened the level. With 10
    // entries and hint 9, the first round tests positions 0 and 9. Dead entries cannot match,
    // since the address sought is not null.
    if (hint != NO_HINT && !entries.empty()) {
        // Down from the hint and up from the first live entry, in turn: both
        // ends of a level are found at once.
        for (size_t low = firstLive, high = std::min(hint, entries.size() - 1) + 1; low < high; ++low) {
            size_t found = entries[low].effectiveOpacity == effectiveOpacity ? low : NO_HINT;
            if (found == NO_HINT && entries[--high].effectiveOpacity == effectiveOpacity) found = high;
            if (found != NO_HINT) {
                markRemoved(level, found);
                return;
            }
        }
    }
    removeFirst(level,
                [effectiveOpacity](const LevelEntry& entry) { return entry.effectiveOpacity == effectiveOpacity; });
}

// Positions move down here, so afterwards a stored hint is only an upper bound.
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
