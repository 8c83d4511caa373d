#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class EffectBase;

// The open masks of the node visit, one stencil bit per nesting level, and
// the stage that decides what the next batches do with the top level's bit.
// One process-wide instance; main thread only.
class StencilManager final {
public:
    enum Stage : int32_t {
        STAGE_OFF = 0,   // no mask open: no stencil test
        STAGE_CLEAR = 1, // clear (inverted: set) the top bit where drawn
        STAGE_WRITE = 2, // set (inverted: clear) the top bit where drawn
        STAGE_TEST = 3,  // draw only where every open level's bit is set
    };

    static StencilManager* getInstance();

    void reset();
    // Past the maximum level the push is logged and still made; its bit lies
    // outside the 8 stencil bits.
    void pushMask(bool inverted);
    void exitMask();
    void beginClear() { _stage = STAGE_CLEAR; }
    void beginWrite() { _stage = STAGE_WRITE; }
    void beginTest() { _stage = STAGE_TEST; }

    // Rewrites the stencil words of every pass of the effect for the current
    // stage, in place; returns the effect.
    EffectBase* handleEffect(EffectBase* effect);

    int32_t getStage() const { return _stage; }
    size_t getLevel() const { return _maskStack.size(); }
    int32_t getMaxLevel() const { return _maxLevel; }

private:
    StencilManager() = default;

    int32_t _maxLevel = 8;
    std::vector<bool> _maskStack;
    int32_t _stage = STAGE_OFF;
};

} // namespace renderer
} // namespace engine
