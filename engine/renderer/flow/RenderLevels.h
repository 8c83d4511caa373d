#pragma once

#include "engine/foundation/math/Mat4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

// The nodes of each depth of the node tree, so that a pass can finish the
// parents of a level before its children. The render flow owns one table and
// installs it as the current one; with none installed the node proxies keep
// no level bookkeeping.
class RenderLevels {
public:
    // Addresses of one node's records; all point into the node arrays except
    // the two effective opacities, which live in the node proxies.
    struct LevelEntry {
        uint32_t* dirty = nullptr;
        uint32_t* parentDirty = nullptr;
        Mat4* parentWorldMatrix = nullptr;
        uint8_t* parentEffectiveOpacity = nullptr;
        Mat4* localMatrix = nullptr;
        Mat4* worldMatrix = nullptr;
        uint8_t* opacity = nullptr;
        uint8_t* effectiveOpacity = nullptr;
    };
    using Level = std::vector<LevelEntry>;

    // The level of a node in no table.
    static constexpr uint64_t NO_LEVEL = 0xFFFFFFFF;

    RenderLevels();
    ~RenderLevels();
    RenderLevels(const RenderLevels&) = delete;
    RenderLevels& operator=(const RenderLevels&) = delete;

    static RenderLevels* getCurrent() { return _current; }
    // The table destroyed last uninstalls itself.
    static void setCurrent(RenderLevels* levels) { _current = levels; }

    // Grows the table to level + 1 levels when needed and appends the entry.
    // NO_LEVEL and beyond never grow it, and an entry without one of the
    // node's own five addresses is refused.
    void addLevelEntry(uint64_t level, const LevelEntry& entry);
    // Erases the first entry of that level with this world-matrix address.
    void removeLevelEntry(uint64_t level, const Mat4* worldMatrix);
    // For the node proxies: each owns at most one entry, known by the address
    // of its effective opacity (unique to one proxy for its whole life, unlike
    // world matrices). addNodeEntry gives the position the entry went in at;
    // removals only ever move entries towards the front, so removeNodeEntry
    // searches between the first live entry and there. Without a hint it
    // takes the first match.
    static constexpr size_t NO_HINT = ~static_cast<size_t>(0);
    size_t addNodeEntry(uint64_t level, const LevelEntry& entry);
    void removeNodeEntry(uint64_t level, const uint8_t* effectiveOpacity, size_t hint = NO_HINT);

    size_t getLevelCount() const { return _levels.size(); }
    // The levels with removals applied; main thread, before a pass reads them.
    const std::vector<Level>& getLevels();

private:
    // Removals only mark an entry (worldMatrix and effectiveOpacity null) and
    // compaction keeps the order, so the result equals erasing each at once.
    struct LevelState {
        size_t firstLive = 0;
        size_t removed = 0;
    };

    template <typename Match>
    void removeFirst(uint64_t level, Match match);
    void markRemoved(size_t level, size_t position);
    void compact(size_t level);

    std::vector<Level> _levels;
    std::vector<LevelState> _states;
    static RenderLevels* _current;
};

} // namespace renderer
} // namespace engine
