#pragma once
// A white label over a red shadow on a black view, read back from the host
// framebuffer: where its white, red and lit pixels lie.

#include <gtest/gtest.h>

namespace testsupport {

// The bounding box of the pixels added to it.
struct PixelBox {
    int minX = 1000, minY = 1000, maxX = -1, maxY = -1;
    void add(int x, int y);
    bool empty() const { return maxX < 0; }
};

struct LabelPixels {
    PixelBox white, red, lit; // lit: anything not near black
};

// Scans the kViewSize square of the host framebuffer.
LabelPixels scanLabelPixels();

// The shadow shows `right` pixels right of and `down` pixels below the text
// (both at least 1), give or take a blended edge pixel.
::testing::AssertionResult shadowRightAndBelow(const LabelPixels& p, int right, int down);

} // namespace testsupport
