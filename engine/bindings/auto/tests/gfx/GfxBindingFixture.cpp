#include "GfxBindingFixture.h"

#include "engine/bindings/auto/jsb_gfx_auto.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/platform/EGLContext.h"
#include "engine/platform/GLDispatch.h"
#include "engine/platform/HostFramebuffer.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <fstream>
#include <memory>
#include <unistd.h>

namespace gfxbind {

namespace {
std::unique_ptr<engine::platform::EGLContext> context;
engine::platform::HostFramebuffer* host = nullptr;

bool ensureContext() {
    if (!context) {
        context = engine::platform::EGLContext::create(2);
        if (!context) return false;
        host = new engine::platform::HostFramebuffer();
        if (!host->create(kViewSize, kViewSize)) return false;
    }
    return true;
}

std::string readAll(FILE* f) {
    std::string text;
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    return text;
}
} // namespace

Capture::Capture() {
    std::fflush(stdout);
    std::fflush(stderr);
    _outFile = std::tmpfile();
    _errFile = std::tmpfile();
    _savedOut = dup(STDOUT_FILENO);
    _savedErr = dup(STDERR_FILENO);
    dup2(fileno(_outFile), STDOUT_FILENO);
    dup2(fileno(_errFile), STDERR_FILENO);
}

Capture::~Capture() { stop(); }

void Capture::stop() {
    if (_stopped) return;
    _stopped = true;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(_savedOut, STDOUT_FILENO);
    dup2(_savedErr, STDERR_FILENO);
    close(_savedOut);
    close(_savedErr);
    _out = readAll(_outFile);
    _err = readAll(_errFile);
    std::fclose(_outFile);
    std::fclose(_errFile);
}

const std::string& Capture::out() {
    stop();
    return _out;
}

const std::string& Capture::err() {
    stop();
    return _err;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

int sourceLine(const std::string& pathFromRoot, const std::string& needle) {
    std::ifstream in(std::string(GFXBIND_SOURCE_ROOT) + "/" + pathFromRoot);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(needle) != std::string::npos) return n;
    }
    return -1;
}

Pixel readPixel(int x, int y) {
    auto p = engine::platform::HostFramebuffer::readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

void GfxBindingTest::SetUp() {
    ASSERT_TRUE(ensureContext()) << "no surfaceless EGL context";
    host->bind();
    engine::renderer::GLStateCache::invalidate();
    engine = se::ScriptEngine::getInstance();
    engine->addBeforeInitHook([] { JSBClassRegistry::init(); });
    engine->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
    engine->addRegisterCallback(register_all_gfx);
    engine->addRegisterCallback(register_all_gfx_manual);
    Capture quiet;
    ASSERT_TRUE(engine->start());
}

void GfxBindingTest::TearDown() {
    Capture quiet;
    engine->cleanup();
    while (engine::gl::GetError() != GL_NO_ERROR) {
    }
}

se::Value GfxBindingTest::eval(const std::string& script) {
    se::Value result;
    EXPECT_TRUE(engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), &result)) << script;
    return result;
}

std::string GfxBindingTest::run(const std::string& script) {
    se::Value result;
    if (!engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), &result)) return "<failed>";
    return result.toStringForce();
}

void GfxBindingTest::collectGarbage() {
    Capture quiet;
    engine->garbageCollect();
}

} // namespace gfxbind
