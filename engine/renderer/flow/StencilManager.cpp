/*
 * Turns nested masks into stencil settings on an effect's passes. The stack holds one inverted
 * flag per open mask, its depth picks the stencil bit, and the stage set by the begin methods
 * picks how handleEffect uses that bit. Pushing does not change the stage, so a begin call has to
 * follow before the new mask has an effect.
 */
#include "engine/renderer/flow/StencilManager.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/Pass.h"

namespace engine {
namespace renderer {

namespace {

constexpr uint16_t kNever = 512;    // GL_NEVER
constexpr uint16_t kEqual = 514;    // GL_EQUAL
constexpr uint16_t kZero = 0;       // GL_ZERO
constexpr uint16_t kKeep = 7680;    // GL_KEEP
constexpr uint16_t kReplace = 7681; // GL_REPLACE

// Levels past 64 have no bit at all; 64-bit arithmetic keeps levels 32 to 64
// well defined.
uint64_t levelBit(size_t level) { return level - 1 < 64 ? uint64_t(1) << (level - 1) : 0; }
// Bits of the levels up to this one: level 3 gives binary 111, or 7, while its own bit is 4.
uint64_t levelsMask(size_t level) { return level < 64 ? (uint64_t(1) << level) - 1 : ~uint64_t(0); }

} // namespace

// Never deleted, so it stays usable while other statics are destroyed at exit.
StencilManager* StencilManager::getInstance() {
    static StencilManager* instance = new StencilManager();
    return instance;
}

void StencilManager::reset() {
    _maskStack.clear();
    _stage = STAGE_OFF;
}

void StencilManager::pushMask(bool inverted) {
    if (_maskStack.size() >= static_cast<size_t>(_maxLevel)) {
        engine::log("StencilManager:pushMask _maxLevel:%d is out of range", _maxLevel);
    }
    _maskStack.push_back(inverted);
}

void StencilManager::exitMask() {
    if (_maskStack.empty()) {
        engine::log("StencilManager:exitMask _maskStack:%zu size is 0", _maskStack.size());
        _stage = STAGE_OFF;
        return;
    }
    _maskStack.pop_back();
    // With outer masks still open, drawing goes back to testing against them.
    _stage = _maskStack.empty() ? STAGE_OFF : STAGE_TEST;
}

EffectBase* StencilManager::handleEffect(EffectBase* effect) {
    if (effect == nullptr) return effect;
    RefVector<Pass>& passes = effect->getPasses();
    if (_stage == STAGE_OFF) {
        for (Pass* pass : passes) {
            if (pass->getState(Pass::STENCIL_TEST) != 0) pass->setStencilTest(false);
        }
        return effect;
    }
    const size_t level = _maskStack.size();
    if (level == 0) return effect;

    const uint64_t bit = levelBit(level);
    const bool inverted = _maskStack.back();
    // GL_NEVER fails each fragment, so no colour is drawn and the fail operation alone changes the
    // stencil.
    uint16_t func = kNever;
    int32_t ref = static_cast<int32_t>(bit & 0xff);
    uint8_t mask = static_cast<uint8_t>(bit);
    uint16_t failOp = kKeep;
    switch (_stage) {
        case STAGE_CLEAR: failOp = inverted ? kReplace : kZero; break;
        case STAGE_WRITE: failOp = inverted ? kZero : kReplace; break;
        // At level 3 both ref and mask are 7: a fragment passes only where the low three bits are
        // all set, and higher bits are ignored.
        case STAGE_TEST:
            func = kEqual;
            ref = static_cast<int32_t>(levelsMask(level));
            mask = static_cast<uint8_t>(levelsMask(level));
            break;
        default: return effect;
    }
    // Limits writes to the top level's bit, so the outer masks' bits survive.
    const uint8_t writeMask = static_cast<uint8_t>(bit);
    for (Pass* pass : passes) {
        pass->setStencilFront(func, ref, mask, failOp, kKeep, kKeep, writeMask);
        pass->setStencilBack(func, ref, mask, failOp, kKeep, kKeep, writeMask);
    }
    return effect;
}

} // namespace renderer
} // namespace engine
