#pragma once
// The offscreen GL context the text fuzz targets need: atlases make textures.

#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/HostFramebuffer.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/text/LabelRecords.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

inline void ensureTextFuzzGL() {
    static bool ok = [] {
        static std::unique_ptr<engine::platform::EGLContext> context = engine::platform::EGLContext::create(2);
        static engine::platform::HostFramebuffer host;
        return context && host.create(16, 16) && engine::renderer::DeviceGraphics::getInstance();
    }();
    if (!ok) abort();
}

// A label from fuzz bytes: the first 12 are the `_cfg` record, the next 60
// the `_layout` record, the rest the label's text (any bytes). False when
// too short, or when a size is large but valid: those only cost time, and
// the refused ones are what is fuzzed.
struct FuzzLabel {
    engine::LabelRendererConfig config;
    engine::LabelLayoutInfo info;
    std::string text;

    bool read(const uint8_t* data, size_t size) {
        if (size < 72) return false;
        std::memcpy(&config, data, sizeof(config));
        std::memcpy(&info, data + 12, sizeof(info));
        text.assign(reinterpret_cast<const char*>(data) + 72, size - 72);
        auto slow = [](float s) { return s > 200.0f && s < 2049.0f; };
        return !slow(config.fontSize) && !slow(config.fontSizeRetina);
    }
};
