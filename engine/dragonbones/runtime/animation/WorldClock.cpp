/*
 * Keeps a list of animatables and passes each time step and render call on to them; since a clock
 * is itself an animatable, clocks nest into a tree. Membership is held twice, in the parent's list
 * and in the child's clock field, and add, remove and _switchClock call one another until both
 * agree. Time steps and renders share a walk counter, so a removal during either leaves a null
 * hole that the outermost walk erases.
 */
#include "engine/dragonbones/runtime/animation/WorldClock.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/IArmatureProxy.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

WorldClock* WorldClock::getStaticClock() {
    static WorldClock clock;
    return &clock;
}

WorldClock::WorldClock(float timeValue) : time(timeValue) {}

// Detaches from the parent first, then releases the entries, so neither side keeps a pointer to
// this clock.
WorldClock::~WorldClock() {
    setClock(nullptr);
    clear();
}

void WorldClock::advanceTime(float passedTime) {
    if (!(passedTime > 0.0f) || !std::isfinite(passedTime)) passedTime = 0.0f;
    passedTime *= timeScale;
    // Checked again because the scale can spoil a valid step: 0.5 at scale -1 gives -0.5 and stops
    // here.
    if (!(passedTime > 0.0f) || !std::isfinite(passedTime)) return;
    time += passedTime;
    ++_walking;
    // Entries added during the walk are advanced in this walk too.
    for (std::size_t i = 0; i < _animatebles.size(); ++i) {
        if (IAnimatable* animatable = _animatebles[i]) animatable->advanceTime(passedTime);
    }
    // Only the outermost walk compacts; erasing in a nested one would shift the indexes the outer
    // loop is using.
    if (--_walking == 0 && _hasHoles) {
        _animatebles.erase(std::remove(_animatebles.begin(), _animatebles.end(), nullptr), _animatebles.end());
        _hasHoles = false;
    }
}

// Anything but an armature with a proxy counts as 0, so nested clocks sort to the front.
unsigned int WorldClock::_renderOrderOf(const IAnimatable* value) const {
    const auto* armature = dynamic_cast<const Armature*>(value);
    const IArmatureProxy* proxy = armature != nullptr ? armature->getProxy() : nullptr;
    return proxy != nullptr ? proxy->getRenderOrder() : 0;
}

void WorldClock::render() {
    ++_walking;
    bool sorted = true;
    unsigned int last = 0;
    for (std::size_t i = 0; i < _animatebles.size(); ++i) {
        IAnimatable* animatable = _animatebles[i];
        if (animatable == nullptr) continue;
        animatable->render();
        // Read after rendering: the render pass assigns the order.
        if (i < _animatebles.size() && _animatebles[i] == animatable) {
            const unsigned int order = _renderOrderOf(animatable);
            // Orders 1, 3, 2 clear the flag at 2, as it is below 3.
            if (order < last) sorted = false;
            last = order;
        }
    }
    if (--_walking != 0) return;
    if (_hasHoles) {
        _animatebles.erase(std::remove(_animatebles.begin(), _animatebles.end(), nullptr), _animatebles.end());
        _hasHoles = false;
    }
    if (!sorted) {
        // Stable, so entries with equal order keep their relative places.
        std::stable_sort(_animatebles.begin(), _animatebles.end(), [this](const IAnimatable* a, const IAnimatable* b) {
            return _renderOrderOf(a) < _renderOrderOf(b);
        });
    }
}

bool WorldClock::contains(const IAnimatable* value) const {
    if (value == nullptr || value == this) return false;
    // Walk up the value's clocks; a cycle cannot form (add refuses it).
    for (const WorldClock* clock = value->getClock(); clock != nullptr; clock = clock->getClock()) {
        if (clock == this) return true;
    }
    return false;
}

void WorldClock::add(IAnimatable* value) {
    if (value == nullptr || value == this) return;
    if (std::find(_animatebles.begin(), _animatebles.end(), value) != _animatebles.end()) return;
    // A clock may not run one of its own clocks.
    if (auto* clock = dynamic_cast<WorldClock*>(value)) {
        if (clock->contains(this)) return;
    }
    _animatebles.push_back(value);
    // Listed before this call, so the add that a nested clock's setClock makes in turn finds the
    // entry and returns.
    value->setClock(this);
}

void WorldClock::remove(IAnimatable* value) {
    if (value == nullptr) return;
    const auto it = std::find(_animatebles.begin(), _animatebles.end(), value);
    if (it == _animatebles.end()) return;
    if (_walking > 0) {
        *it = nullptr;
        _hasHoles = true;
    } else {
        _animatebles.erase(it);
    }
    // Skipped when _switchClock started the removal, as the field is already null by then.
    if (value->getClock() == this) value->setClock(nullptr);
}

void WorldClock::clear() {
    // Works on a copy because remove changes the list.
    std::vector<IAnimatable*> entries = _animatebles;
    for (IAnimatable* entry : entries) remove(entry);
}

void WorldClock::_switchClock(IAnimatable* value, WorldClock*& field, WorldClock* target) {
    if (field == target) return;
    // Cleared first: remove and add call back into the value's setClock.
    if (field != nullptr) {
        WorldClock* previous = field;
        field = nullptr;
        previous->remove(value);
    }
    field = target;
    if (target != nullptr) target->add(value);
}

void WorldClock::setClock(WorldClock* value) {
    // Refuses a parent that already runs on this clock, which would close a loop.
    if (value != nullptr && (value == this || contains(value))) return;
    _switchClock(this, _clock, value);
}

} // namespace dragonBones
