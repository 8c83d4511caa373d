/*
 * Reads a rendered view back pixel by pixel, sorts the pixels by colour into bounding boxes, and
 * judges from the box edges whether a red shadow lies beside white text. Rows count upward here,
 * so the bottom edge of a box is its minY.
 */
#include "tests/support/LabelPixels.h"

#include "tests/support/GLTestContext.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

void PixelBox::add(int x, int y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

LabelPixels scanLabelPixels() {
    hostFramebuffer().bind();
    LabelPixels out;
    for (int y = 0; y < kViewSize; ++y)
        for (int x = 0; x < kViewSize; ++x) {
            const Rgba p = readPixel(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) out.white.add(x, y);
            if (p.r > 200 && p.g < 56 && p.b < 56) out.red.add(x, y);
            // White and red pixels count here too, so this box spans the text and its shadow
            // together.
            if (p.r > 56 || p.g > 56 || p.b > 56) out.lit.add(x, y);
        }
    return out;
}

::testing::AssertionResult shadowRightAndBelow(const LabelPixels& p, int right, int down) {
    if (p.white.empty() || p.red.empty()) return ::testing::AssertionFailure() << "no text or no shadow drawn";
    const struct {
        const char* what;
        int actual, expected;
    } edges[] = {
        {"right edge", p.lit.maxX, p.white.maxX + right},
        {"bottom edge", p.lit.minY, p.white.minY - down},
        {"left edge", p.lit.minX, p.white.minX},
        {"top edge", p.lit.maxY, p.white.maxY},
    };
    for (const auto& e : edges) {
        // With white.maxX at 40 and `right` at 3, lit.maxX may be 42, 43 or 44.
        if (std::abs(e.actual - e.expected) > 1)
            return ::testing::AssertionFailure()
                   << "lit " << e.what << " at " << e.actual << ", expected " << e.expected;
    }
    // For an offset of 1 the tolerance above would also accept a shadow hidden behind the text.
    if (p.red.maxX <= p.white.maxX || p.red.minY >= p.white.minY)
        return ::testing::AssertionFailure() << "the red shadow does not show right of and below the text";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
