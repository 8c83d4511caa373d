#pragma once

#include "engine/dragonbones/runtime/animation/IAnimatable.h"

#include <vector>

namespace dragonBones {

// Advances armatures and nested clocks. Entries removed while the clock walks
// its list are skipped and dropped after the walk.
class WorldClock : public IAnimatable {
public:
    // The process-wide clock scripts may advance themselves; the runtime's
    // update never does.
    static WorldClock* getStaticClock();

    explicit WorldClock(float timeValue = 0.0f);
    ~WorldClock() override;
    WorldClock(const WorldClock&) = delete;
    WorldClock& operator=(const WorldClock&) = delete;

    float time;
    float timeScale = 1.0f;

    // A negative, NaN or infinite step is 0; the step times the time scale;
    // a step of 0 advances nothing.
    void advanceTime(float passedTime) override;
    // Renders every entry in list order, then sorts the list by render order
    // when it was out of order.
    void render() override;
    // Whether `value` runs on this clock directly or through clocks between
    // (false for the clock itself and for null).
    bool contains(const IAnimatable* value) const;
    // Refuses null, an entry already there and a clock that would run itself.
    void add(IAnimatable* value);
    void remove(IAnimatable* value);
    // Takes every entry off.
    void clear();
    WorldClock* getClock() const override { return _clock; }
    void setClock(WorldClock* value) override;
    const std::vector<IAnimatable*>& getAnimatables() const { return _animatebles; }

    // Moves `value`, whose clock is held in `field`, from that clock to `target`.
    static void _switchClock(IAnimatable* value, WorldClock*& field, WorldClock* target);

private:
    unsigned int _renderOrderOf(const IAnimatable* value) const;

    std::vector<IAnimatable*> _animatebles;
    WorldClock* _clock = nullptr;
    int _walking = 0;
    bool _hasHoles = false;
};

} // namespace dragonBones
