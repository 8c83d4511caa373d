#pragma once

namespace dragonBones {

class WorldClock;

// What a world clock advances: armatures and nested clocks.
class IAnimatable {
public:
    virtual ~IAnimatable() = default;

    virtual void advanceTime(float passedTime) = 0;
    virtual void render() = 0;
    virtual WorldClock* getClock() const = 0;
    // Leaves the current clock and joins `value` (none for null); the clock
    // it already has changes nothing.
    virtual void setClock(WorldClock* value) = 0;
};

} // namespace dragonBones
