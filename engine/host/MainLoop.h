#pragma once
// Drives the application: the first start of the scripts once the view is
// ready, one frame per tick of the frame timer, and orientation changes.

#include "engine/foundation/Liveness.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace engine {

namespace platform {
class FrameTimer;
}

class Application;
class EngineEAGLView;
class Scheduler;

class MainLoop {
public:
    // How many run-loop turns the first start waits for the view.
    static constexpr int FIRST_START_ATTEMPTS = 100;

    explicit MainLoop(Application* application);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Runs firstStart on a later turn of the main run loop, once however often
    // it is asked before then.
    void performFirstStart(EngineEAGLView* view);
    // Also the restart path: tears the script world down and starts it again.
    void firstStart(EngineEAGLView* view);
    void startMainLoop();
    void stopMainLoop();
    void setPreferredFPS(int fps);
    // One frame.
    void doCaller();

    void appDidBecomeActive();
    void appDidBecomeInactive();
    void statusBarOrientationChanged();

    bool isAppActive() const { return _isAppActive; }
    bool isRunning() const { return _displayLink != nullptr; }
    int32_t lastRotation() const { return _lastRotation; }

    // Rotation index (0 to 3) reported to scripts for a raw orientation value.
    static int32_t rotationFromOrientation(int orientation);

private:
    std::unique_ptr<platform::FrameTimer> _displayLink;
    int32_t _fps = 60;
    float _systemVersion = 0.0f;
    bool _isAppActive = false;
    int32_t _lastRotation = 0;
    Application* _application = nullptr;
    std::shared_ptr<Scheduler> _scheduler;

    // Start of the previous frame; zero before the first frame and after the
    // frames were stopped or skipped.
    std::chrono::steady_clock::time_point _lastFrameStart{};
    int _firstStartAttempts = 0;
    // A start is posted and has not run yet.
    bool _startPending = false;
    // Ends when the loop goes away, so pending first starts do nothing.
    Liveness _liveness;
};

} // namespace engine
