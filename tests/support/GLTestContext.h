#pragma once

#include "engine/platform/gl/HostFramebuffer.h"

namespace testsupport {

constexpr int kViewSize = 32;

// One surfaceless GL context and one kViewSize square host framebuffer for
// the whole test program, made on first use; false when none can be had.
bool ensureGLContext();
engine::platform::HostFramebuffer& hostFramebuffer();

struct Rgba {
    int r, g, b, a;
};
// One pixel of the bound framebuffer.
Rgba readPixel(int x, int y);

// GL_BUFFER_SIZE of a buffer name; the target's binding is restored.
int bufferSize(unsigned target, unsigned name);

} // namespace testsupport
