#pragma once
// Moves vertex positions by a world matrix. The assemblers and the
// middleware producers all move their positions through this one class, so a
// batched vertex lands on the same bits whoever wrote it.
#include "engine/foundation/math/Mat4.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {
namespace renderer {

// The matrix in values of its own: the loops store through byte pointers,
// which could alias a matrix read in place, so the compiler would read it
// again for every vertex.
class PositionMover {
public:
    // (x, y) moves bit for bit as Mat4::transformVector(x, y, 0, 1) gives it,
    // (x, y, z) as Mat4::transformVector(x, y, z, 1).
    explicit PositionMover(const Mat4& world) : PositionMover(world, 0.0f * world.m[8], 0.0f * world.m[9]) {}
    // (x, y) to m0 x + m4 y + m12, m1 x + m5 y + m13, without the z column's
    // term: adding -0 leaves every value as it is.
    static PositionMover flat(const Mat4& world) { return PositionMover(world, -0.0f, -0.0f); }

    // The position at `from` (two floats) to `to`, which may be `from`.
    void move(const void* from, void* to) const {
        float xy[2];
        std::memcpy(xy, from, sizeof(xy));
        const float moved[2] = {xy[0] * _m0 + xy[1] * _m4 + _z0 + _m12, xy[0] * _m1 + xy[1] * _m5 + _z1 + _m13};
        std::memcpy(to, moved, sizeof(moved));
    }
    // The vertex's position (its first two floats), in place.
    void move(uint8_t* vertex) const { move(vertex, vertex); }
    // A three-float position, in place.
    void move3(uint8_t* vertex) const {
        float p[3];
        std::memcpy(p, vertex, sizeof(p));
        const float moved[3] = {p[0] * _m0 + p[1] * _m4 + p[2] * _m8 + _m12,
                                p[0] * _m1 + p[1] * _m5 + p[2] * _m9 + _m13,
                                p[0] * _m2 + p[1] * _m6 + p[2] * _m10 + _m14};
        std::memcpy(vertex, moved, sizeof(moved));
    }
    // `count` positions of 2 or 3 floats (others: nothing), `stride` bytes apart.
    void moveAll(uint8_t* first, size_t count, size_t stride, uint32_t components) const {
        if (components == 3) {
            for (size_t i = 0; i < count; ++i, first += stride) move3(first);
        } else if (components == 2) {
            for (size_t i = 0; i < count; ++i, first += stride) move(first);
        }
    }

private:
    PositionMover(const Mat4& world, float z0, float z1)
        : _m0(world.m[0]), _m1(world.m[1]), _m4(world.m[4]), _m5(world.m[5]), _z0(z0), _z1(z1), _m12(world.m[12]),
          _m13(world.m[13]), _m2(world.m[2]), _m6(world.m[6]), _m8(world.m[8]), _m9(world.m[9]), _m10(world.m[10]),
          _m14(world.m[14]) {}

    float _m0, _m1, _m4, _m5, _z0, _z1, _m12, _m13;
    // For three-float positions only.
    float _m2, _m6, _m8, _m9, _m10, _m14;
};

} // namespace renderer
} // namespace engine
