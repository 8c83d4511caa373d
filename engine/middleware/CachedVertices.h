#pragma once
// The per-vertex and per-index loops both cached displays run when they
// replay a frame into the shared mesh buffer. They are the whole cost of a
// cached frame, so they are written for the compiler to vectorise at the
// project's optimisation level: a plain loop with an unknown count stays
// scalar there, and rebasing indices in place after copying them reads back
// what was just stored.
#include "engine/foundation/math/Mat4.h"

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

// A node's world matrix as it moves positions, in values of its own: the
// loops store through byte pointers, which could alias a matrix read in
// place, so the compiler would read it again for every vertex.
class PositionMover {
public:
    explicit PositionMover(const Mat4& world)
        : _m0(world.m[0]), _m1(world.m[1]), _m4(world.m[4]), _m5(world.m[5]), _z0(0.0f * world.m[8]),
          _z1(0.0f * world.m[9]), _m12(world.m[12]), _m13(world.m[13]) {}

    // The vertex's position (its first two floats), bit for bit as
    // Mat4::transformVector(x, y, 0, 1) gives it.
    void move(uint8_t* vertex) const {
        float xy[2];
        std::memcpy(xy, vertex, sizeof(xy));
        const float moved[2] = {xy[0] * _m0 + xy[1] * _m4 + _z0 + _m12, xy[0] * _m1 + xy[1] * _m5 + _z1 + _m13};
        std::memcpy(vertex, moved, sizeof(moved));
    }

private:
    float _m0, _m1, _m4, _m5, _z0, _z1, _m12, _m13;
};

} // namespace middleware
} // namespace engine
