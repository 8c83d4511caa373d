/*
 * Manages an effect's techniques and selects the one whose passes the inherited editing methods
 * act on. The current technique is a plain pointer without a reference of its own, valid just as
 * long as the list holds that technique. That is why init, clear and copy set it again when they
 * change the list.
 */
#include "engine/renderer/core/Effect.h"

namespace engine {
namespace renderer {

namespace {
uint64_t g_lastSerial = 0;
} // namespace

// Incremented before use, so the first effect gets 1 and 0 is left unused.
Effect::Effect() : _serial(++g_lastSerial) {}

Effect::~Effect() = default;

RefVector<Pass>& Effect::getPasses() {
    if (_currentTechnique == nullptr) {
        // Callers may edit the list they get; keep the stand-in empty.
        _noPasses.clear();
        return _noPasses;
    }
    return _currentTechnique->getPasses();
}

const RefVector<Pass>& Effect::getPasses() const {
    return _currentTechnique != nullptr ? _currentTechnique->getPasses() : _noPasses;
}

void Effect::init(const RefVector<Technique>& techniques) {
    if (&techniques != &_techniques) _techniques = techniques;
    _currentTechnique = _techniques.empty() ? nullptr : _techniques.front();
}

void Effect::switchTechnique(int index) {
    // An index outside the list leaves the current technique as it was.
    if (index < 0 || static_cast<size_t>(index) >= _techniques.size()) return;
    _currentTechnique = _techniques[static_cast<size_t>(index)];
}

void Effect::clear() {
    _currentTechnique = nullptr;
    _techniques.clear();
}

void Effect::copy(const Effect& other) {
    // From a snapshot: `other` may be this effect.
    const RefVector<Technique> source(other._techniques);
    for (Technique* technique : source) {
        auto* copied = new Technique();
        copied->copy(*technique);
        _techniques.pushBack(copied);
        // The list holds its own reference by now, so dropping the creator's leaves the list as
        // owner.
        copied->release();
    }
    _currentTechnique = _techniques.empty() ? nullptr : _techniques.front();
}

} // namespace renderer
} // namespace engine
