/*
 * Turns an 8-bit coverage bitmap into a padded byte map of distances to its outline: 128 on the
 * edge, 16 levels per pixel, higher inside. makeDistanceField runs one pass over the coverage and
 * one over its inverse, then subtracts the results. A pass takes gradients at the edge pixels,
 * seeds each cell from its own coverage, and lets Transform hand nearest-edge offsets from
 * neighbour to neighbour until nothing changes.
 */
#include "engine/text/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

constexpr double kSqrt2 = 1.4142136;
// Stands for no edge found yet. A blank bitmap keeps it in every cell of the outside pass, and the
// final clamp turns that into byte 0.
constexpr double kFar = 1000000.0;
// Least gain that counts as a change. An accepted change lowers a distance by more than this, so
// the sweeps come to an end.
constexpr double kEpsilon = 0.001;

// Edge gradient of every edge pixel (0 < coverage < 1), Sobel-like with the
// diagonal weight, normalised; the outermost ring is left as it is.
void computeGradient(const double* img, int w, int h, double* gx, double* gy) {
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            if (img[k] > 0.0 && img[k] < 1.0) {
                gx[k] = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] + kSqrt2 * img[k + 1] +
                        img[k + w + 1];
                gy[k] = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] + kSqrt2 * img[k + w] +
                        img[k + w + 1];
                double length = gx[k] * gx[k] + gy[k] * gy[k];
                if (length > 0.0) {
                    length = std::sqrt(length);
                    gx[k] /= length;
                    gy[k] /= length;
                }
            }
        }
    }
}

// Distance from a pixel centre to the edge through it, from its coverage and
// the edge direction, whose length is given.
double edgeDistance(double gx, double gy, double length, double a) {
    if (gx == 0.0 || gy == 0.0) return 0.5 - a;
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) std::swap(gx, gy);
    // With gx >= gy > 0, a1 is the area of the corner triangle cut off when the edge runs through
    // a pixel corner. Coverage below a1 is such a triangle, above 1 - a1 all but one, and between
    // them the distance is linear. For (0.8, 0.6) a1 is 0.375: a = 0.5 gives 0, a = 0.1 gives 0.7
    // - sqrt(0.096), about 0.39, and a = 0.9 the same negated.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1) return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double edgeDistance(double gx, double gy, double a) {
    if (gx == 0.0 || gy == 0.0) return 0.5 - a;
    return edgeDistance(gx, gy, std::sqrt(gx * gx + gy * gy), a);
}

// An edge distance is never below -(|gx| + |gy|) / 2 of a unit direction,
// -0.7072 at worst; this bound keeps a margin over that and rounding.
constexpr double kEdgeDistanceFloor = -0.75;

// distX and distY hold, per cell, the offset from its nearest known edge pixel to the cell itself;
// dist holds the distance that goes with it.
struct Transform {
    const double* img;
    const double* gx;
    const double* gy;
    int w, h;
    int16_t* distX;
    int16_t* distY;
    double* dist;
    bool changed = false;

    // Distance of pixel `c`'s nearest edge pixel as seen from offset (xi, yi),
    // whose squared length is given.
    double candidate(int c, int xc, int yc, int xi, int yi, double lengthSquared) const {
        const int closest = c - xc - yc * w;
        double a = img[closest];
        if (a < 0.0) a = 0.0;
        if (a > 1.0) a = 1.0;
        // The neighbour has no edge yet: its offset is still (0, 0) and points at its own empty
        // cell.
        if (a == 0.0) return kFar;
        const double di = std::sqrt(lengthSquared);
        // Away from the edge pixel, the direction from it to the cell stands in for the gradient.
        const double df = di == 0.0 ? edgeDistance(gx[closest], gy[closest], a) : edgeDistance(xi, yi, di, a);
        return di + df;
    }

    // Tries neighbour i + offset, whose offsets move by (dx, dy) on the way to i.
    void test(int i, int offset, int dx, int dy, double& old) {
        const int c = i + offset;
        const int cx = distX[c], cy = distY[c];
        const int nx = cx + dx, ny = cy + dy;
        const double lengthSquared = double(nx) * nx + double(ny) * ny;
        // A candidate is its offset's length plus an edge distance of at
        // least kEdgeDistanceFloor: when even that cannot beat `old`, it is
        // not computed (the sweeps come out the same).
        const double reach = old - kEpsilon - kEdgeDistanceFloor;
        // For old = 1 reach is 1.749 and its square about 3.06: offset (1, 1) is computed, (2, 0)
        // is skipped. A negative reach would lose its sign when squared.
        if (reach > 0.0 && lengthSquared >= reach * reach) return;
        const double d = candidate(c, cx, cy, nx, ny, lengthSquared);
        if (d < old - kEpsilon) {
            distX[i] = static_cast<int16_t>(nx);
            distY[i] = static_cast<int16_t>(ny);
            dist[i] = d;
            old = d;
            changed = true;
        }
    }

    struct Step {
        int offset, dx, dy;
    };
    template <size_t N>
    void visit(int i, const Step (&steps)[N]) {
        double old = dist[i];
        if (old <= 0.0) return;
        for (const Step& s : steps) test(i, s.offset, s.dx, s.dy, old);
    }

    void run() {
        const int n = w * h;
        for (int i = 0; i < n; ++i) {
            distX[i] = 0;
            distY[i] = 0;
            if (img[i] <= 0.0)
                dist[i] = kFar;
            else if (img[i] < 1.0)
                dist[i] = edgeDistance(gx[i], gy[i], img[i]);
            else
                dist[i] = 0.0;
        }
        // The left neighbour (-1) has dx = 1, because the cell lies one to its right: offset (2,
        // 0) there becomes (3, 0) here. The edge tables leave out neighbours beyond the row's
        // ends.
        const int up = -w, down = w;
        const Step leftEdgeDown[] = {{up, 0, 1}, {up + 1, -1, 1}};
        const Step middleDown[] = {{-1, 1, 0}, {up - 1, 1, 1}, {up, 0, 1}, {up + 1, -1, 1}};
        const Step rightEdgeDown[] = {{-1, 1, 0}, {up - 1, 1, 1}, {up, 0, 1}};
        const Step fromRight[] = {{1, -1, 0}};
        const Step rightEdgeUp[] = {{down, 0, -1}, {down - 1, 1, -1}};
        const Step middleUp[] = {{1, -1, 0}, {down + 1, -1, -1}, {down, 0, -1}, {down - 1, 1, -1}};
        const Step leftEdgeUp[] = {{1, -1, 0}, {down + 1, -1, -1}, {down, 0, -1}};
        const Step fromLeft[] = {{-1, 1, 0}};
        do {
            changed = false;
            // Row 0 has no row above it and is left to the upward sweep. Rows are run both ways,
            // so offsets can spread left and right within one round.
            for (int y = 1; y < h; ++y) {
                int i = y * w;
                visit(i, leftEdgeDown);
                for (++i; i < y * w + w - 1; ++i) visit(i, middleDown);
                visit(i, rightEdgeDown);
                for (i = y * w + w - 2; i >= y * w; --i) visit(i, fromRight);
            }
            for (int y = h - 2; y >= 0; --y) {
                int i = y * w + w - 1;
                visit(i, rightEdgeUp);
                for (--i; i > y * w; --i) visit(i, middleUp);
                visit(i, leftEdgeUp);
                for (i = y * w + 1; i < y * w + w; ++i) visit(i, fromLeft);
            }
        } while (changed);
    }
};

} // namespace

// A fifth of the larger side, at least 3: 32 x 20 gives 6, so a 44 x 32 grid. The empty border
// keeps edge pixels off the outermost ring, where computeGradient writes nothing.
int32_t distanceFieldPadding(int32_t width, int32_t height) {
    const double larger = std::max(0.2 * width, 0.2 * height);
    const int32_t p = static_cast<int32_t>(larger);
    return p < 4 ? 3 : p;
}

// Returns 0 only to refuse a size: an empty 0 x 0 bitmap still gets its padding, 6 x 6 = 36 cells.
size_t distanceFieldCells(int32_t width, int32_t height) {
    if (width < 0 || height < 0 || width > kMaxDistanceFieldSide || height > kMaxDistanceFieldSide) return 0;
    const int32_t p = distanceFieldPadding(width, height);
    const int32_t W = width + 2 * p, H = height + 2 * p;
    if (W > kMaxDistanceFieldSide || H > kMaxDistanceFieldSide) return 0;
    return static_cast<size_t>(W) * H;
}

void DistanceFieldWork::reserve(size_t cells) {
    for (std::vector<double>* v : {&image, &gradientX, &gradientY, &outside, &inside}) v->reserve(cells);
    nearestX.reserve(cells);
    nearestY.reserve(cells);
}

bool makeDistanceField(const uint8_t* coverage, int32_t width, int32_t height, DistanceField& out) {
    DistanceFieldWork work;
    return makeDistanceField(coverage, width, height, out, work);
}

bool makeDistanceField(const uint8_t* coverage, int32_t width, int32_t height, DistanceField& out,
                       DistanceFieldWork& work) {
    const size_t n = distanceFieldCells(width, height);
    if (n == 0) return false;
    if (width > 0 && height > 0 && coverage == nullptr) return false;
    const int32_t p = distanceFieldPadding(width, height);
    const int32_t W = width + 2 * p, H = height + 2 * p;

    std::vector<double>&image = work.image, &gradientX = work.gradientX, &gradientY = work.gradientY;
    // Cleared because work may carry values from an earlier call: the copy below skips the
    // padding, and computeGradient writes edge pixels only.
    image.assign(n, 0.0);
    gradientX.assign(n, 0.0);
    gradientY.assign(n, 0.0);
    // The transform sets every cell of these before reading it.
    work.outside.resize(n);
    work.inside.resize(n);
    work.nearestX.resize(n);
    work.nearestY.resize(n);
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
            image[static_cast<size_t>(p + j) * W + (p + i)] = coverage[static_cast<size_t>(j) * width + i] / 255.0;

    auto pass = [&](std::vector<double>& dist) {
        computeGradient(image.data(), W, H, gradientX.data(), gradientY.data());
        Transform t{image.data(),         gradientX.data(),     gradientY.data(), W, H,
                    work.nearestX.data(), work.nearestY.data(), dist.data()};
        t.run();
        // A cell more than half covered comes out negative. The other pass measures the same
        // stretch as a positive distance, so it is dropped here rather than counted twice.
        for (double& d : dist)
            if (d < 0.0) d = 0.0;
    };
    pass(work.outside);
    for (double& v : image) v = 1.0 - v;
    pass(work.inside);

    out.padding = p;
    out.width = W;
    out.height = H;
    out.data.resize(n);
    for (size_t k = 0; k < n; ++k) {
        // Two pixels outside gives 128 - 32 = 96. From 8 pixels on the value reaches a limit, and
        // the clamp keeps the cast to a byte in range.
        double v = 128.0 - 16.0 * (work.outside[k] - work.inside[k]);
        if (v < 0.0) v = 0.0;
        if (v > 255.0) v = 255.0;
        out.data[k] = static_cast<uint8_t>(v);
    }
    return true;
}

} // namespace engine
