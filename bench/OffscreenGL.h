#pragma once
// The drawing target of the GL benchmarks: a surfaceless context and an
// offscreen framebuffer, bound.

#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/HostFramebuffer.h"

#include <cstdio>
#include <memory>

namespace benchsupport {

struct OffscreenGL {
    std::unique_ptr<engine::platform::EGLContext> context;
    engine::platform::HostFramebuffer host;

    // False when the machine has no GL.
    bool open(int width, int height) {
        context = engine::platform::EGLContext::create(2);
        if (!context || !host.create(width, height)) return false;
        host.bind();
        return true;
    }
};

// The one T of the run, made on first use; null (said once) when its
// setUp() finds no GL.
template <typename T>
T* setUpOnce() {
    static T* made = [] {
        auto* t = new T();
        if (!t->setUp()) {
            std::printf("no GL context for the benchmark\n");
            return static_cast<T*>(nullptr);
        }
        return t;
    }();
    return made;
}

} // namespace benchsupport
