#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Border around a w x h glyph: a fifth of its larger side, at least 3.
int32_t distanceFieldPadding(int32_t width, int32_t height);

// The largest padded grid side computed: it still fits an empty 1024 x 1024
// label atlas frame (which leaves 1022 x 1020 pixels for one glyph).
constexpr int32_t kMaxDistanceFieldSide = 1020;

struct DistanceField {
    int32_t padding = 0;
    int32_t width = 0;  // glyph width + 2 x padding
    int32_t height = 0; // glyph height + 2 x padding
    std::vector<uint8_t> data;
};

// Cells of the padded grid of a w x h glyph's field; 0 when it would not be
// computed (a negative size or a side past kMaxDistanceFieldSide).
size_t distanceFieldCells(int32_t width, int32_t height);

// The working memory of one field. Reused from one field to the next, it
// allocates nothing once it has room for the largest grid, so fields can be
// computed on threads that take no heap of their own.
struct DistanceFieldWork {
    std::vector<double> image, gradientX, gradientY, outside, inside;
    std::vector<int16_t> nearestX, nearestY;
    void reserve(size_t cells);
};

// Turns an 8-bit coverage bitmap (rows of `width` bytes back to back) into an
// 8-bit signed distance field: 128 on the edge, 16 levels per pixel, higher
// inside. Uses the anti-aliased Euclidean distance transform EDTAA3 on the
// coverage and on its inverse. False (nothing computed) when the padded grid
// would be wider or taller than kMaxDistanceFieldSide or a size is negative.
bool makeDistanceField(const uint8_t* coverage, int32_t width, int32_t height, DistanceField& out);
// The same in `work`; `out.data` is resized, within its capacity when that
// is enough.
bool makeDistanceField(const uint8_t* coverage, int32_t width, int32_t height, DistanceField& out,
                       DistanceFieldWork& work);

} // namespace engine
