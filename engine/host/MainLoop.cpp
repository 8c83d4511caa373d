/*
 * Drives the running program: it starts the scripts, runs a frame on each timer tick and passes on
 * changes of activity and orientation. A start is queued on the main run loop and retried until
 * the GL view is ready; it then clears what the previous run left, launches the application and
 * starts the frame timer. Each tick updates the scheduler, sends the tick event and swaps the
 * buffers, unless the application is inactive. The time of the last frame start is shared by these
 * paths, and clearing it makes the next frame report a step of 0.
 */
#include "engine/host/MainLoop.h"

#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/StartupTimes.h"
#include "engine/host/Application.h"
#include "engine/host/Device.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/host/RenderTexture.h"
#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/system/Platform.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
// The view's size in points, as the scripts' window size.
bool windowSizeRegisterCallback(se::Object*) {
    Application* app = Application::getInstance();
    if (!app) return true;
    const Vec2& size = app->getViewSize();
    const float ratio = static_cast<float>(Device::getDevicePixelRatio());
    const float divisor = static_cast<float>(app->getWindowSizeDivisor());
    char text[200];
    // The casts drop fractions: a view 2048 wide with a ratio of 2 and a divisor of 1 gives 1024.
    std::snprintf(text, sizeof(text), "window.innerWidth = %d; window.innerHeight = %d;",
                  static_cast<int>(size.x / ratio / divisor), static_cast<int>(size.y / ratio / divisor));
    se::ScriptEngine::getInstance()->evalString(text);
    gl::DepthMask(GL_TRUE);
    return true;
}
} // namespace

// Portrait and any value not listed give 0; the other results count quarter turns.
int32_t MainLoop::rotationFromOrientation(int orientation) {
    switch (orientation) {
        case platform::DeviceOrientationPortraitUpsideDown: return 2;
        case platform::DeviceOrientationLandscapeLeft: return 1;
        case platform::DeviceOrientationLandscapeRight: return 3;
        default: return 0;
    }
}

MainLoop::MainLoop(Application* application)
    : _fps(60), _systemVersion(std::strtof(platform::Platform::systemVersion().c_str(), nullptr)),
      _isAppActive(platform::Platform::applicationState() == platform::ApplicationState::Active),
      _lastRotation(Device::getDeviceRotation()), _application(application), _scheduler(MainThread::scheduler()) {
    // The callbacks hold a bare this, so the destructor has to remove them; they are registered
    // under this for that purpose.
    platform::Platform::addObserver(platform::DidBecomeActiveNotification, this, [this] { appDidBecomeActive(); });
    platform::Platform::addObserver(platform::WillResignActiveNotification, this, [this] { appDidBecomeInactive(); });
    platform::Platform::addObserver(platform::DidChangeStatusBarOrientationNotification, this,
                                    [this] { statusBarOrientationChanged(); });
}

MainLoop::~MainLoop() {
    // Ended first, so a start still queued on the run loop finds the token dead and returns
    // without touching the object.
    _liveness.end();
    platform::Platform::removeObserver(this);
    stopMainLoop();
}

void MainLoop::performFirstStart(EngineEAGLView* view) {
    // Requests before the start runs are one start: a script that asks for
    // two restarts in a frame gets one.
    if (_startPending) return;
    _startPending = true;
    // The start runs from the run loop and not inside the caller, since firstStart cleans up the
    // script engine and the request may come from a running script. The flag is cleared before
    // firstStart, because a retry calls performFirstStart again and would otherwise be dropped.
    platform::RunLoop::main().performLater([this, alive = _liveness.token(), view] {
        if (!alive.alive()) return;
        _startPending = false;
        firstStart(view);
    });
}

void MainLoop::firstStart(EngineEAGLView* view) {
    if (!view || !view->isReady()) {
        // A view that never gets a complete framebuffer would keep this
        // going forever: give up after a while and end the program.
        if (++_firstStartAttempts >= FIRST_START_ATTEMPTS) {
            engine::log("engine: the GL view is not ready after %d attempts; the scripts are not started",
                        _firstStartAttempts);
            platform::RunLoop::main().stop(1);
            return;
        }
        performFirstStart(view);
        return;
    }
    // A later restart gets the full number of attempts again.
    _firstStartAttempts = 0;
    std::shared_ptr<Scheduler> scheduler = MainThread::scheduler();
    if (scheduler) {
        // Functions and timers of the previous run are dropped before the engine is cleaned up, so
        // none of them fires into the new one.
        scheduler->removeQueuedFunctions();
        scheduler->unscheduleAll();
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->cleanup();
    drainAutoreleasePool();
    renderer::GLStateCache::reset();
    engine->addRegisterCallback(windowSizeRegisterCallback);
    // The frame timer is started only when the launch reports success.
    if (_application->applicationDidFinishLaunching()) startMainLoop();
}

// Any earlier timer is stopped first, so two never drive frames together.
void MainLoop::startMainLoop() {
    stopMainLoop();
    _displayLink = std::make_unique<platform::FrameTimer>([this] { doCaller(); });
    // Older systems take an interval in screen refreshes instead of a rate: 30 frames per second
    // becomes 60 / 30 = 2. A rate of 0 is caught to avoid dividing by zero.
    if (_systemVersion >= 10.0f)
        _displayLink->setPreferredFramesPerSecond(_fps);
    else
        _displayLink->setFrameInterval(_fps != 0 ? 60 / _fps : 0);
    _displayLink->addToRunLoop(platform::RunLoop::main());
}

// May be called with no timer running.
void MainLoop::stopMainLoop() {
    if (_displayLink) {
        _displayLink->invalidate();
        _displayLink.reset();
    }
    _lastFrameStart = {};
}

// The new rate takes effect through a new timer, so this also starts the loop if it was stopped.
void MainLoop::setPreferredFPS(int fps) {
    _fps = fps;
    startMainLoop();
}

void MainLoop::doCaller() {
    if (!_isAppActive) return;
    EngineEAGLView* view = _application->getView();
    if (platform::EGLContext* context = view->getContext()) {
        // Another context may have been made current between frames; its pending commands are
        // flushed before the switch.
        if (!context->isCurrent()) {
            gl::Flush();
            context->makeCurrent();
        }
    }
    // The scheduler gets the time between frame starts, so timers keep wall-clock time.
    const auto frameStart = std::chrono::steady_clock::now();
    float dt = 0.0f;
    if (_lastFrameStart.time_since_epoch().count() != 0)
        dt = static_cast<float>(
                 std::chrono::duration_cast<std::chrono::microseconds>(frameStart - _lastFrameStart).count()) /
             1000000.0f;
    _lastFrameStart = frameStart;

    // Read once, so bind and present stay paired even if a script changes the mode during the
    // frame.
    const bool offscreen = _application->isOffscreenRender();
    if (offscreen) _application->getRenderTexture()->bind();
    if (_scheduler) _scheduler->update(dt);
    EventDispatcher::dispatchTickEvent(dt);
    if (offscreen) _application->getRenderTexture()->present();

    view->swapBuffers();
    drainAutoreleasePool();
    startup::frameDone(frameStart);
}

void MainLoop::appDidBecomeActive() {
    _isAppActive = true;
    // The inactive stretch is not frame time.
    _lastFrameStart = {};
}

void MainLoop::appDidBecomeInactive() { _isAppActive = false; }

void MainLoop::statusBarOrientationChanged() {
    const int32_t rotation = rotationFromOrientation(platform::Platform::deviceOrientation());
    // The orientation event goes out only on a real change, while the resize below is sent on
    // every notification.
    if (rotation != _lastRotation) {
        EventDispatcher::dispatchOrientationChangeEvent(rotation);
        _lastRotation = rotation;
    }
    const int width = platform::Platform::screenPixelWidth();
    const int height = platform::Platform::screenPixelHeight();
    // The view size is stored before the resize event, so that handlers asking for it find the new
    // one.
    _application->setViewSize(width, height);
    EventDispatcher::dispatchResizeEvent(width, height);
}

} // namespace engine
