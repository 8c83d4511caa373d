#pragma once
// The offscreen GL context the text fuzz targets need: atlases make textures.

#include "engine/platform/EGLContext.h"
#include "engine/platform/HostFramebuffer.h"
#include "engine/renderer/gfx/DeviceGraphics.h"

#include <cstdlib>
#include <memory>

inline void ensureTextFuzzGL() {
    static bool ok = [] {
        static std::unique_ptr<engine::platform::EGLContext> context = engine::platform::EGLContext::create(2);
        static engine::platform::HostFramebuffer host;
        return context && host.create(16, 16) && engine::renderer::DeviceGraphics::getInstance();
    }();
    if (!ok) abort();
}
