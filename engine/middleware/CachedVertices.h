#pragma once
// The per-vertex and per-index loops both cached displays run when they
// replay a frame into the shared mesh buffer. They are the whole cost of a
// cached frame, so they are written for the compiler to vectorise at the
// project's optimisation level: a plain loop with an unknown count stays
// scalar there, and rebasing indices in place after copying them reads back
// what was just stored.
#include "engine/renderer/flow/PositionMover.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {
namespace middleware {

// out[k] = in[k] + base for `count` indices, in blocks of eight.
inline void copyIndicesMoved(uint16_t* out, const uint16_t* in, size_t count, uint16_t base) {
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint16_t block[8];
        std::memcpy(block, in + k, sizeof(block));
        for (uint16_t& index : block) index = static_cast<uint16_t>(index + base);
        std::memcpy(out + k, block, sizeof(block));
    }
    for (; k < count; ++k) out[k] = static_cast<uint16_t>(in[k] + base);
}

// Batched positions move as every assembler moves them.
using renderer::PositionMover;

} // namespace middleware
} // namespace engine
