/*
 * Builds the host's parts in dependency order, tears them down again and forwards script requests
 * to the platform layer. The constructor publishes the instance and scheduler first, then makes
 * the view, reads the GL state that needs the view's context, and creates the render texture,
 * script engine and main loop. Frames begin only with start(), which hands the view to the main
 * loop. The instance pointer and the end-request flag are shared by the static functions, so end()
 * can be called without holding the object. Sizes pass through setViewSize, which keeps the
 * renderer's copy equal to the application's.
 */
#include "engine/host/Application.h"

#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/host/Configuration.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/host/MainLoop.h"
#include "engine/host/RenderTexture.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/system/Platform.h"
#include "engine/renderer/core/ForwardRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctype.h>

namespace engine {

namespace {
Application* g_instance = nullptr;
bool g_endRequested = false;

// GL depth formats by the depth-format code of onCreateView.
constexpr uint32_t kDepthFormats[] = {
    0,                      // no depth buffer
    0x81A6, 0x81A6, 0x81A6, // GL_DEPTH_COMPONENT24_OES
    0x88F0, 0x88F0,         // GL_DEPTH24_STENCIL8_OES
    0x84F9,                 // GL_DEPTH_STENCIL_OES
};
// Row 4 of the table above, 0x88F0: 24 bits of depth with an 8-bit stencil.
constexpr int kDefaultDepthFormatCode = 4;

// The position in this list is the number getCurrentLanguage returns, so the order is part of the
// interface: "en" is 0, "fr" is 2, "bg" is 18. Append new codes at the end, since inserting one
// shifts the numbers after it.
const char* const kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru", "ko", "ja",
                                      "hu", "pt", "ar", "nb", "pl", "tr", "uk", "ro", "bg"};
} // namespace

Application::Application(const std::string& /*name*/, int width, int height) {
    g_instance = this;
    g_endRequested = false;
    MainThread::setScheduler(std::make_shared<Scheduler>());

    int pixelformat = PIXEL_FORMAT_RGB565;
    int depthFormatCode = kDefaultDepthFormatCode;
    int multisamplingCount = 0;
    onCreateView(pixelformat, depthFormatCode, multisamplingCount);
    // RGB565 is set beforehand, so an unsupported format only logs and carries on with it.
    const char* colorFormat = EngineEAGLView::ColorFormatRGB565;
    if (pixelformat == PIXEL_FORMAT_RGBA8) {
        colorFormat = EngineEAGLView::ColorFormatRGBA8;
    } else if (pixelformat != PIXEL_FORMAT_RGB565) {
        engine::log("Unsupported pixel format is set, iOS only support RGB565 or RGBA8. Change to use RGB565");
    }
    // A code outside the table takes the default row rather than reading past it.
    if (depthFormatCode < 0 || depthFormatCode >= static_cast<int>(std::size(kDepthFormats)))
        depthFormatCode = kDefaultDepthFormatCode;
    _view = EngineEAGLView::viewWithFrame(static_cast<float>(width), static_cast<float>(height), colorFormat,
                                          kDepthFormats[depthFormatCode], false, nullptr, multisamplingCount != 0,
                                          static_cast<unsigned int>(std::max(0, multisamplingCount)));
    EngineEAGLView::setMain(_view);
    if (_view) {
        _view->setMultipleTouchEnabled(_multiTouch);
        // Configuration queries GL when it is first created, so it is made only once the view has
        // a context. The framebuffer bound at this moment is remembered as the main one; binding
        // another before this point would record the wrong id.
        if (_view->getContext()) {
            Configuration::getInstance();
            GLint fbo = 0;
            gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
            _mainFBO = fbo;
        }
    }
    _renderTexture = new (std::nothrow) RenderTexture(static_cast<float>(width), static_cast<float>(height));
    se::ScriptEngine::getInstance();
    _mainLoop = new (std::nothrow) MainLoop(this);
    // The size is stored before the resize event goes out, so a listener that asks for the view
    // size gets the new one.
    setViewSize(width, height);
    EventDispatcher::dispatchResizeEvent(width, height);
}

// Teardown order matters: the end is announced first, and the event dispatcher and script engine
// go while the main loop, view and instance pointer still exist. The loop is stopped before it is
// deleted, and the view is given up through release(), not delete. The instance pointer is cleared
// last, so code run during the earlier steps can still reach the application.
Application::~Application() {
    MainThread::notifyEnd();
    EventDispatcher::destroy();
    se::ScriptEngine::destroyInstance();
    if (_mainLoop) {
        _mainLoop->stopMainLoop();
        delete _mainLoop;
        _mainLoop = nullptr;
    }
    if (_view) {
        _view->release();
        _view = nullptr;
    }
    delete _renderTexture;
    _renderTexture = nullptr;
    renderer::ForwardRenderer::clearViewSize();
    EngineEAGLView::setMain(nullptr);
    // Work finished from now on has no main thread to come back to.
    MainThread::setScheduler(nullptr);
    g_instance = nullptr;
}

bool Application::applicationDidFinishLaunching() { return true; }
void Application::onPause() {}
void Application::onResume() {}

void Application::onCreateView(int& pixelformat, int& depthFormat, int& multisamplingCount) {
    pixelformat = PIXEL_FORMAT_RGB565;
    depthFormat = kDefaultDepthFormatCode;
    multisamplingCount = 0;
}

Application* Application::getInstance() { return g_instance; }

// Lives here because the conversion to the base class needs the full Application type; a null
// instance stays null.
ApplicationServices* ApplicationServices::current() { return g_instance; }

void ApplicationServices::end() { Application::end(); }

void Application::start() {
    if (_mainLoop) _mainLoop->performFirstStart(_view);
}

// The frames are stopped before the new first start is requested, so the old run does not go on
// beside it. Without a main loop there is nothing to restart.
void Application::restart() {
    if (!_mainLoop) return;
    _mainLoop->stopMainLoop();
    _mainLoop->performFirstStart(_view);
}

void Application::end() {
    if (!g_instance) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(0);
    }
    // Destroying the application here would pull the script engine from under
    // the script call that asked: the run loop ends after this turn instead.
    g_endRequested = true;
    // The flag is set before the loop is told to stop, so whoever looks at isEndRequested() once
    // the loop returns finds it true.
    platform::RunLoop::main().stop(0);
}

bool Application::isEndRequested() { return g_endRequested; }

void Application::setPreferredFramesPerSecond(int fps) {
    _fps = fps;
    if (_mainLoop) _mainLoop->setPreferredFPS(fps);
}

void Application::setMultitouch(bool enabled) {
    // An unchanged setting returns early and leaves the view untouched.
    if (enabled == _multiTouch) return;
    _multiTouch = enabled;
    if (_view) _view->setMultipleTouchEnabled(enabled);
}

void Application::updateViewSize(int width, int height) {
    setViewSize(width, height);
    EventDispatcher::dispatchResizeEvent(width, height);
}

void Application::setViewSize(int width, int height) {
    _viewSize = Vec2(static_cast<float>(width), static_cast<float>(height));
    renderer::ForwardRenderer::setViewSize(_viewSize.x, _viewSize.y);
}

// Falls back to the screen's scale while there is no view.
float Application::getContentScaleFactor() const {
    return _view ? _view->getContentScaleFactor() : platform::Platform::screenScale();
}

// Takes the first entry, so the platform's list must hold at least one language.
std::string Application::getCurrentLanguageCode() const { return platform::Platform::preferredLanguages().front(); }

int Application::getCurrentLanguage() const {
    std::string code = getCurrentLanguageCode();
    // Keeps only the part before the first hyphen: "zh-Hans-CN" becomes "zh" and gives 1. A code
    // with no hyphen is kept whole, because find returns npos and substr then runs to the end.
    code = code.substr(0, code.find('-'));
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t i = 0; i < std::size(kLanguageCodes); ++i)
        if (code == kLanguageCodes[i]) return static_cast<int>(i);
    return 0;
}

int Application::getPlatform() const { return 4; }

std::string Application::getSystemVersion() const { return platform::Platform::systemVersion(); }

bool Application::openURL(const std::string& url) {
    // Only "scheme:..." URLs; nothing that an opener could read as an option.
    const size_t colon = url.find(':');
    const bool wellFormed =
        colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0])) &&
        std::all_of(url.begin(), url.begin() + static_cast<long>(colon),
                    [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!wellFormed || !platform::Platform::hasDesktop()) {
        engine::log("openURL: %s (not opened: %s)", url.c_str(), wellFormed ? "no desktop" : "not a URL");
        return false;
    }
    // Only a missing opener is logged here, but every result other than Opened returns false.
    const platform::Platform::OpenResult result = platform::Platform::openWithDesktop(url);
    if (result == platform::Platform::OpenResult::NoOpener) engine::log("openURL: %s (no opener)", url.c_str());
    return result == platform::Platform::OpenResult::Opened;
}

void Application::copyTextToClipboard(const std::string& text) { platform::Platform::setClipboardText(text); }

} // namespace engine
