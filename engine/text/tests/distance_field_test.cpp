// Distance fields: padding and grid sizes, and field values against a
// brute-force signed distance on small binary shapes.
#include "engine/text/DistanceField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

TEST(DistanceField, PaddingAndGridSizes) {
    struct Case {
        int w, h, padding, gridW, gridH;
    };
    for (const Case& c :
         {Case{0, 0, 3, 6, 6}, Case{30, 10, 6, 42, 22}, Case{19, 19, 3, 25, 25}, Case{20, 20, 4, 28, 28},
          Case{10, 24, 4, 18, 32}, Case{1, 1, 3, 7, 7}, Case{100, 3, 20, 140, 43}}) {
        std::vector<uint8_t> coverage(size_t(c.w) * c.h, 255);
        DistanceField field;
        ASSERT_TRUE(makeDistanceField(coverage.data(), c.w, c.h, field)) << c.w << "x" << c.h;
        EXPECT_EQ(distanceFieldPadding(c.w, c.h), c.padding) << c.w << "x" << c.h;
        EXPECT_EQ(field.padding, c.padding);
        EXPECT_EQ(field.width, c.gridW);
        EXPECT_EQ(field.height, c.gridH);
        EXPECT_EQ(field.data.size(), size_t(c.gridW) * c.gridH);
    }
}

TEST(DistanceField, GridsThatCannotFitAFrameAreNotComputed) {
    DistanceField field;
    std::vector<uint8_t> row(900, 255);
    // 900 wide: padding 180, grid 1260.
    EXPECT_FALSE(makeDistanceField(row.data(), 900, 1, field));
    EXPECT_TRUE(field.data.empty());
    EXPECT_FALSE(makeDistanceField(row.data(), -1, 1, field));
    // 725 wide: padding 145, grid 1015, still fits.
    EXPECT_TRUE(makeDistanceField(row.data(), 725, 1, field));
    EXPECT_EQ(field.width, 1015);
}

// Exact signed distance from each pixel centre to the boundary of the union
// of covered pixel squares, mapped as the field maps it.
std::vector<double> bruteForce(const std::vector<uint8_t>& grid, int W, int H) {
    std::vector<double> out(grid.size());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool inside = grid[size_t(y) * W + x] != 0;
            double best = 1e9;
            // Nearest square of the other kind; outside the grid counts as uncovered.
            for (int v = -1; v <= H; ++v) {
                for (int u = -1; u <= W; ++u) {
                    const bool covered = u >= 0 && v >= 0 && u < W && v < H && grid[size_t(v) * W + u] != 0;
                    if (covered == inside) continue;
                    const double dx = std::max(0.0, std::fabs(double(u - x)) - 0.5);
                    const double dy = std::max(0.0, std::fabs(double(v - y)) - 0.5);
                    best = std::min(best, std::hypot(dx, dy));
                }
            }
            out[size_t(y) * W + x] = std::clamp(128.0 + (inside ? 16.0 : -16.0) * best, 0.0, 255.0);
        }
    }
    return out;
}

struct Shape {
    const char* name;
    int w, h;
    std::vector<std::string> rows; // '#' covered
};

TEST(DistanceField, MatchesBruteForceDistanceOnBinaryShapes) {
    const Shape shapes[] = {
        {"bar", 12, 4, {"############", "############", "############", "############"}},
        {"block", 20, 20, std::vector<std::string>(20, std::string(20, '#'))},
        {"ell", 8, 8, {"##......", "##......", "##......", "##......", "##......", "##......", "########", "########"}},
        {"ring", 7, 7, {"#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######"}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> coverage;
        for (const std::string& row : s.rows)
            for (char ch : row) coverage.push_back(ch == '#' ? 255 : 0);
        DistanceField field;
        ASSERT_TRUE(makeDistanceField(coverage.data(), s.w, s.h, field));
        const int p = field.padding, W = field.width, H = field.height;
        std::vector<uint8_t> grid(size_t(W) * H, 0);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) grid[size_t(y + p) * W + x + p] = coverage[size_t(y) * s.w + x];
        const std::vector<double> expected = bruteForce(grid, W, H);
        int worst = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t k = size_t(y) * W + x;
                const int diff = std::abs(int(field.data[k]) - int(expected[k]));
                worst = std::max(worst, diff);
                // Straight edges (the middle column and row of the shape) within one level.
                if (x == p + s.w / 2 || y == p + s.h / 2) {
                    EXPECT_LE(diff, 1) << "at " << x << "," << y << " got " << int(field.data[k]) << " want "
                                       << expected[k];
                }
            }
        }
        EXPECT_LE(worst, 3);
    }
}

TEST(DistanceField, DeepInsideIsFullAndFarOutsideIsZero) {
    std::vector<uint8_t> coverage(40 * 40, 255);
    DistanceField field;
    ASSERT_TRUE(makeDistanceField(coverage.data(), 40, 40, field));
    const int p = field.padding, W = field.width;
    EXPECT_EQ(p, 8);
    EXPECT_EQ(field.data[size_t(p + 20) * W + p + 20], 255); // 20 pixels inside
    EXPECT_EQ(field.data[0], 0);                             // corner of the border
    EXPECT_NEAR(field.data[size_t(p + 20) * W], 8, 1);       // 7.5 pixels out on a straight edge
}

TEST(DistanceField, HalfCoveredEdgePixelSitsOnTheEdge) {
    // A 10 x 10 square whose right column is half covered.
    std::vector<uint8_t> coverage(100, 255);
    for (int y = 0; y < 10; ++y) coverage[size_t(y) * 10 + 9] = 128;
    DistanceField field;
    ASSERT_TRUE(makeDistanceField(coverage.data(), 10, 10, field));
    const int p = field.padding, W = field.width;
    EXPECT_NEAR(field.data[size_t(p + 5) * W + p + 9], 128, 2);
}

} // namespace
