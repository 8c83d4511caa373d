#pragma once

// A running engine with the "gfx" and "renderer" classes, for the renderer
// binding tests.
#include "engine/bindings/auto/jsb_gfx_auto.h"
#include "engine/bindings/auto/jsb_renderer_auto.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/host/Image.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/Golden.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace renderertest {

using engine::renderer::Effect;
using engine::renderer::Pass;
using engine::renderer::Technique;

// The whole 32x32 view against the PNG `golden`, a path in the source tree.
inline void expectViewMatchesGolden(const std::string& golden) {
    testsupport::hostFramebuffer().bind();
    std::vector<uint8_t> rgba;
    const int size = testsupport::kViewSize;
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const testsupport::Rgba p = testsupport::readPixel(x, y);
            rgba.insert(rgba.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b),
                                     static_cast<uint8_t>(p.a)});
        }
    }
    const std::string dir = testsupport::makeTempDir("view_golden_");
    ASSERT_FALSE(dir.empty());
    const std::string png = dir + "view.png";
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), size, size, 8));
    ASSERT_TRUE(image->saveImageToPNG(png, false));
    image->release();
    testsupport::expectMatchesGolden(png, golden, 8);
    testsupport::removeTree(dir);
}

class RendererBindingTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
        testsupport::hostFramebuffer().bind();
        engine::renderer::GLStateCache::invalidate();
        ASSERT_TRUE(startEngine(registrations(), true));
    }
    void TearDown() override { stopEngine(); }

    virtual std::vector<se::ScriptEngine::RegisterCallback> registrations() {
        return {register_all_gfx, register_all_renderer};
    }

    // What a script writes to standard error, line numbers as "N".
    std::string reportsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        run(script);
        return std::regex_replace(capture.err(), std::regex("(Line: |, |:)[0-9]+"), "$1N");
    }

    // An effect of one technique with `passes` passes, as the script global `name`.
    Effect* effectWithPasses(const char* name, int passes) {
        engine::RefVector<Pass> list;
        for (int i = 0; i < passes; ++i) {
            auto* p = new Pass("p" + std::to_string(i));
            list.pushBack(p);
            p->release();
        }
        auto* t = new Technique("t", list);
        engine::RefVector<Technique> techniques;
        techniques.pushBack(t);
        t->release();
        auto* e = new Effect();
        e->init(techniques);
        se::AutoHandleScope scope;
        se::Value v;
        native_ptr_to_seval(e, &v);
        e->release(); // the script object's reference remains
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(name, v);
        return e;
    }
};

// The report lines of a binding in `source`, line numbers as "N".
struct Reports {
    std::string source;
    std::string failed(const std::string& name) const {
        return "[ERROR] Failed to invoke " + name + ", location: " + source + ":N\n";
    }
    std::string where(const std::string& name) const {
        return "jsb: ERROR: File " + source + ": Line: N, Function: " + name + "\n";
    }
    std::string count(const std::string& name, const std::string& text) const {
        return "[ERROR] (" + source + ", N): " + text + "\n" + failed(name);
    }
    // A precondition text under the binding's name, then the failed call.
    std::string text(const std::string& name, const std::string& text) const {
        return where(name) + text + failed(name);
    }
    std::string conversion(const std::string& name) const { return text(name, name + " : Error processing arguments"); }
};

} // namespace renderertest
