// Runs the host inside the test process, where C++ hooks can watch it: the
// module registration order, native pause/resume listeners, the scheduler's
// frame time and the service layer's script evaluation.

#include "app/AppController.h"
#include "app/ModuleRegistration.h"
#include "app/tests/support/InProcess.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/Application.h"
#include "tests/support/GLRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs script text in the live engine and hands back its completion value. The handle scope is
// opened here because the callers are native callbacks. The engine must already be started, so a
// listener that can fire earlier checks isValid() first.
se::Value evaluate(const char* text) {
    se::AutoHandleScope scope;
    se::Value result;
    se::ScriptEngine::getInstance()->evalString(text, -1, &result);
    return result;
}

// One start's worth of names, 25 in all. The order test indexes this list modulo 25 and expects 50
// names from two starts, so adding or removing an entry means changing those numbers too. Other
// tests use the first entry as their cue to act once per start.
const char* const kModuleOrder[] = {
    "jsb_register_global_variables",
    "JSB_register_opengl",
    "register_all_engine",
    "register_all_engine_manual",
    "register_platform_bindings",
    "register_all_network",
    "register_all_network_manual",
    "register_all_xmlhttprequest",
    "register_all_extension",
    "register_all_gfx",
    "register_all_gfx_manual",
    "register_all_renderer",
    "register_all_renderer_manual",
    "jsb_register_objc_bridge",
    "register_all_audioengine",
    "register_all_websocket",
    "register_all_socketio",
    "register_all_engine_editor_support",
    "register_all_engine_spine",
    "register_all_spine_manual",
    "register_all_engine_dragonbones",
    "register_all_dragonbones_manual",
    "register_all_engine_particle",
    "register_all_video",
    "register_all_webview",
};

TEST(HostInProcess, RegistrationCallbacksRunInTheirFixedOrderAtEveryStart) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    // The restart comes on the second tick. The script then runs afresh with n at 0, and a
    // three-frame run has too few frames left for n to reach 2 again, so there is exactly one
    // restart.
    game.write("main.js", "var n = 0; globalThis.gameTick = function () { if (++n === 2) __restartVM(); };");
    std::vector<std::string> names;
    std::vector<bool> windowSizeFirst;
    jsb_set_module_registration_observer([&](const char* name) {
        // True just before the first name of each start is stored, at sizes 0 and 25, so the
        // window check runs once per start and gives two entries.
        if (names.size() % 25 == 0) {
            // The first start's window-size callback ran before the list.
            windowSizeFirst.push_back(evaluate("window.innerWidth").isNumber());
        }
        names.push_back(name);
    });
    const int status = runInProcess(game, {"--frames", "3", "--fast"});
    // The observer captures this test's locals by reference. It has to be cleared before they go
    // out of scope, or a start in a later test would write through dangling references.
    jsb_set_module_registration_observer(nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(names.size(), 50u); // the first start and the restart
    // The second start is held to the same list: name 30, for example, is compared with entry 30 %
    // 25 = 5, register_all_network.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kModuleOrder[i % 25]) << i;
    EXPECT_EQ(windowSizeFirst, std::vector<bool>({true, true}));
}

// Looks for the name in the kernel's list of files mapped into this process. It is a substring
// match, so "libcurl.so" also finds a versioned file name such as "libcurl.so.4". If the list
// cannot be read, the text is empty and the answer is false.
bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

TEST(HostInProcess, AGameThatCallsNoMediaSoundHttpOrImageDecoderLoadsNoneOfTheirLibraries) {
    // FFmpeg, OpenAL Soft, libsndfile, libcurl and the JPEG, TIFF and WebP
    // decoders, with the hundred and more libraries they need, are opened at
    // their first call, not with the program. One an earlier test of this
    // process opened is not checked.
    std::vector<const char*> unloaded;
    // Taken before the host runs, so that the check at the end covers just the libraries this run
    // could be responsible for.
    for (const char* library : {"libavformat.so", "libavcodec.so", "libswresample.so", "libavutil.so", "libopenal.so",
                                "libsndfile.so", "libcurl.so", "libjpeg.so", "libtiff.so", "libwebp.so"})
        if (!mapped(library)) unloaded.push_back(library);
    // GTEST_SKIP returns from the test, so the host is not run when there is nothing left to
    // observe.
    if (unloaded.empty()) GTEST_SKIP() << "earlier tests in this process opened them all";
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("main.js", "globalThis.gameTick = function () {};");
    EXPECT_EQ(runInProcess(game, {"--frames", "2", "--fast"}), 0);
    // Each of these was absent before the run, so finding one now means the run itself loaded it.
    for (const char* library : unloaded) EXPECT_FALSE(mapped(library)) << library;
}

// The script handlers leave a flag behind, and each native listener looks at that flag when it is
// called. Had the script gone first, the flag would be set and the recorded name would end in "
// after script", which the expected list does not contain.
TEST(HostInProcess, PauseAndResumeReachNativeListenersBeforeScripts) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "jsb.onPause = function () { globalThis.scriptPaused = true; };"
                                             "jsb.onResume = function () { globalThis.scriptResumed = true; };");
    game.write("main.js", "// a game that only runs frames");
    game.write("events.txt", "1 pause\n2 resume\n");
    std::vector<std::string> seen;
    const int pauseId = engine::EventDispatcher::addCustomEventListener(
        engine::EventDispatcher::EVENT_ON_PAUSE, [&](const engine::CustomEvent& e) {
            // The && matters: evaluate() is reached only when the engine is valid, since a
            // listener may be called before scripts have started.
            const bool scriptFirst =
                se::ScriptEngine::getInstance()->isValid() && evaluate("globalThis.scriptPaused === true").toBoolean();
            seen.push_back(e.name + (scriptFirst ? " after script" : ""));
        });
    const int resumeId = engine::EventDispatcher::addCustomEventListener(
        engine::EventDispatcher::EVENT_ON_RESUME, [&](const engine::CustomEvent& e) {
            // Kept in a variable because it is used twice: it guards the evaluation, and it marks
            // the resume that arrives at launch, before there is an engine to ask.
            const bool valid = se::ScriptEngine::getInstance()->isValid();
            const bool scriptFirst = valid && evaluate("globalThis.scriptResumed === true").toBoolean();
            seen.push_back(e.name + (valid ? "" : " before start") + (scriptFirst ? " after script" : ""));
        });
    const int status = runInProcess(game, {"--frames", "4", "--fast", "--events", game.file("events.txt")});
    // Both listeners write to the local vector by reference, so they are removed by id before the
    // test returns.
    engine::EventDispatcher::removeCustomEventListener(engine::EventDispatcher::EVENT_ON_PAUSE, pauseId);
    engine::EventDispatcher::removeCustomEventListener(engine::EventDispatcher::EVENT_ON_RESUME, resumeId);
    EXPECT_EQ(status, 0);
    // Becoming active at launch happens before the scripts start.
    EXPECT_EQ(seen, std::vector<std::string>({"event_on_resume before start", "event_on_pause", "event_on_resume"}));
}

TEST(HostInProcess, SchedulerTimersKeepWallClockTime) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("main.js", "// a game that only runs frames");
    std::vector<std::chrono::steady_clock::time_point> fires;
    int target = 0;
    jsb_set_module_registration_observer([&](const char* name) {
        // The observer is called for every module, so without this filter the timer would be
        // scheduled 25 times instead of once.
        if (std::string(name) != "jsb_register_global_variables") return;
        // Scheduled from inside the run, when the host has begun its start. The local int is never
        // read here; its address just gives the timer a target, and it outlives the run.
        engine::MainThread::scheduler()->schedule([&](float) { fires.push_back(std::chrono::steady_clock::now()); },
                                                  &target, 0.1f, false, "timer");
    });
    // Paced frames: between its first and last firing, a 0.1 s timer fires
    // about once per 0.1 s of wall-clock time, where the frames' own work
    // time would hardly move it. Start-up and exit, which a loaded machine
    // stretches, lie outside that window.
    const int status = runInProcess(game, {"--frames", "60"});
    jsb_set_module_registration_observer(nullptr);
    EXPECT_EQ(status, 0);
    // Besides giving at least two intervals to measure, this stops the test before front() and
    // back() could be called on an empty vector.
    ASSERT_GE(fires.size(), 3u);
    const double seconds = std::chrono::duration<double>(fires.back() - fires.front()).count();
    // Firings are the ends of intervals, so there is one interval fewer than there are firings.
    const int intervals = static_cast<int>(fires.size()) - 1;
    const double expected = seconds / 0.1;
    // The bounds are loose below and tight above, since slow frames can merge firings but should
    // not add any. With 0.85 s between first and last firing, expected is 8.5, so 3 to 9 intervals
    // pass: int(4.25) - 1 = 3 and int(8.5) + 1 = 9.
    EXPECT_GE(intervals, static_cast<int>(expected * 0.5) - 1) << seconds << " s";
    EXPECT_LE(intervals, static_cast<int>(expected) + 1) << seconds << " s";
}

TEST(HostInProcess, AsyncTaskCallbacksComeBackOnTheMainThreadDuringFrames) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("main.js", "// a game that only runs frames");
    // Atomic because the task is expected to run on a pool thread while this thread reads the
    // result later.
    std::atomic<bool> taskRan{false};
    // A default id matches no running thread, so the last check also fails if the callback never
    // runs.
    std::thread::id callbackThread;
    // runInProcess is called on this thread, which is therefore the host's main thread for the
    // run.
    const std::thread::id mainThread = std::this_thread::get_id();
    jsb_set_module_registration_observer([&](const char* name) {
        if (std::string(name) != "jsb_register_global_variables") return;
        // The completion callback comes before the work in the argument list: the first lambda
        // notes the thread it is called on, the last one is the task itself.
        engine::AsyncTaskPool::getInstance()->enqueue(
            0, [&](void*) { callbackThread = std::this_thread::get_id(); }, nullptr, [&] { taskRan = true; });
    });
    const int status = runInProcess(game, {"--frames", "30"});
    jsb_set_module_registration_observer(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(taskRan);
    EXPECT_EQ(callbackThread, mainThread);
}

TEST(HostInProcess, ServiceLayerScriptTextRunsOnTheMainThreadAtTheNextFrame) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("main.js", "// a game that only runs frames");
    game.write("events.txt", "3 pause\n");
    std::string result;
    jsb_set_module_registration_observer([&](const char* name) {
        if (std::string(name) != "jsb_register_global_variables") return;
        // The calls come from another thread, as service code may make them. join() blocks the
        // main thread meanwhile, so evaluateScriptText has to hand the text over and return; if it
        // waited for the main thread to run it, the test would hang. Joining also ensures both
        // texts are handed over before the start continues.
        std::thread([] {
            AppController::evaluateScriptText("globalThis.fromService = 6 * 7;");
            AppController::evaluateScriptText("this is not script");
        }).join();
    });
    // The pause event is numbered 3, late enough for the text to have run in a frame before it.
    // Reading inside the listener catches the value while the engine is still up. String() turns a
    // missing global into "undefined", so a failure shows readably.
    const int listener = engine::EventDispatcher::addCustomEventListener(
        engine::EventDispatcher::EVENT_ON_PAUSE,
        [&](const engine::CustomEvent&) { result = evaluate("String(globalThis.fromService)").toStringForce(); });
    testing::internal::CaptureStdout();
    const int status = runInProcess(game, {"--frames", "5", "--fast", "--events", game.file("events.txt")});
    const std::string out = testing::internal::GetCapturedStdout();
    jsb_set_module_registration_observer(nullptr);
    engine::EventDispatcher::removeCustomEventListener(engine::EventDispatcher::EVENT_ON_PAUSE, listener);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, "42");
    // Of the two texts only the second fails to parse, so one failure banner is expected; the
    // first must still have given 6 * 7 = 42.
    EXPECT_EQ(countOf(out, "==========fail.=============="), 1u) << out;
}

} // namespace

#include "engine/host/EngineEAGLView.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/system/Platform.h"

namespace {

// An application whose launch only counts itself and succeeds, so the tests below can tell whether
// a start got as far as launching without needing a game folder.
class PlainApplication : public engine::Application {
public:
    PlainApplication(int w, int h) : engine::Application("test", w, h) {}
    bool applicationDidFinishLaunching() override {
        ++launches;
        return true;
    }
    int launches = 0;
};

// Platform and RunLoop::main() hold process-wide state, so they are reset both before and after a
// test. Declare this before the application: locals are destroyed in reverse order, so the
// application is gone before the state beneath it is reset. The screen is 128 x 64 pixels at scale
// 2, that is 64 x 32 points.
struct FreshPlatform {
    FreshPlatform() {
        engine::platform::Platform::reset();
        engine::platform::Platform::configureScreen(128, 64, 2.0f);
        engine::platform::RunLoop::main().reset();
        engine::platform::RunLoop::main().setFast(true);
    }
    ~FreshPlatform() {
        engine::platform::RunLoop::main().reset();
        engine::platform::Platform::reset();
    }
};

TEST(HostInProcess, TheViewsFramebufferIsTheMainFramebufferOnceLaidOut) {
    FreshPlatform fresh;
    PlainApplication app(128, 64);
    engine::EngineEAGLView* view = app.getView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getContext(), nullptr);
    EXPECT_NE(view->defaultFramebuffer(), 0u);
    EXPECT_EQ(static_cast<uint32_t>(app.getMainFBO()), view->defaultFramebuffer());
    // The framebuffer name exists from construction, but it has no sized storage until layout,
    // which is why the view is not ready yet.
    EXPECT_FALSE(view->isReady());

    view->setFrame(64, 32); // points; the scale makes 128 x 64 pixels
    view->layoutSubviews();
    EXPECT_TRUE(view->isReady());
    // This call and the two renderbuffer queries below look at whatever is currently bound, so
    // they rely on layoutSubviews leaving the view's own objects bound.
    EXPECT_EQ(engine::gl::CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint size[2] = {0, 0};
    engine::gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &size[0]);
    engine::gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &size[1]);
    EXPECT_EQ(size[0], 128);
    EXPECT_EQ(size[1], 64);

    // What is drawn and presented is what a screenshot reads back.
    engine::gl::ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    engine::gl::Clear(GL_COLOR_BUFFER_BIT);
    view->swapBuffers();
    int width = 0, height = 0;
    const std::vector<uint8_t> frame = view->readPresentedFrame(&width, &height);
    // Four bytes per pixel, 32768 in all. Asserting the size first protects the indexing below,
    // where the first pixel should have full red and no green.
    ASSERT_EQ(frame.size(), 128u * 64u * 4u);
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(frame[1], 0);
}

TEST(HostInProcess, PresentingDiscardsTheDepthBufferThroughTheSharedDispatch) {
    FreshPlatform fresh;
    PlainApplication app(128, 64);
    engine::EngineEAGLView* view = app.getView();
    ASSERT_NE(view, nullptr);
    view->setFrame(64, 32);
    view->layoutSubviews();
    ASSERT_TRUE(view->isReady());
    // Created after layout, so set-up calls are not recorded and the count belongs to swapBuffers
    // alone.
    testsupport::GLRecorder recorder;
    recorder.record();
    view->swapBuffers();
    const std::vector<std::string> calls = recorder.recorded();
    size_t discards = 0;
    // rfind with position 0 is a starts-with test. 36160 is GL_FRAMEBUFFER and 1 is the number of
    // attachments discarded; the pointer argument after them varies, so the match stops there.
    for (const auto& call : calls) discards += call.rfind("glInvalidateFramebuffer(36160, 1, ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(discards, 1u);
}

TEST(HostInProcess, LayoutInTheBackgroundLeavesTheViewUnready) {
    FreshPlatform fresh;
    PlainApplication app(128, 64);
    // Set after the application is built but before the layout, so that it is the layout alone
    // that meets the background state.
    engine::platform::Platform::setApplicationState(engine::platform::ApplicationState::Background);
    app.getView()->setFrame(64, 32);
    app.getView()->layoutSubviews();
    EXPECT_FALSE(app.getView()->isReady());
    engine::platform::Platform::setApplicationState(engine::platform::ApplicationState::Active);
    // The frame set in the background is still in place, so laying out again is enough to make the
    // view ready.
    app.getView()->layoutSubviews();
    EXPECT_TRUE(app.getView()->isReady());
}

TEST(HostInProcess, FirstStartGivesUpWhenTheViewNeverBecomesReady) {
    FreshPlatform fresh;
    PlainApplication app(128, 64);
    app.start(); // nothing lays the view out
    testing::internal::CaptureStdout();
    // No frame limit is set, so the loop has to be ended by the start giving up, with status 1;
    // otherwise run() would not return.
    const int status = engine::platform::RunLoop::main().run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(app.launches, 0);
    EXPECT_EQ(countOf(out, "the GL view is not ready"), 1u) << out;
}

TEST(HostInProcess, FirstStartWaitsForTheViewThenLaunchesAndRunsFrames) {
    FreshPlatform fresh;
    PlainApplication app(128, 64);
    engine::platform::RunLoop& loop = engine::platform::RunLoop::main();
    // The limit is what ends the loop with status 0 once the launch has succeeded.
    loop.setFrameLimit(3);
    app.start();
    // The view is laid out a few turns later, as a window would do it.
    int turns = 0;
    // The function queues itself again and captures itself by reference, so it must be a named
    // object that lives until run() returns. Calls 1 to 4 only requeue; the fifth lays the view
    // out, and the waiting start can go on.
    std::function<void()> later = [&] {
        if (++turns < 5) {
            loop.performLater(later);
            return;
        }
        app.getView()->setFrame(64, 32);
        app.getView()->layoutSubviews();
    };
    loop.performLater(later);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(app.launches, 1);
    EXPECT_EQ(loop.framesFired(), 3u);
}

} // namespace

#include "app/RootViewController.h"
#include "app/services/ServiceGlue.h"
#include "engine/host/Device.h"
#include "engine/host/EngineMotionDispatcher.h"
#include "engine/platform/system/MotionManager.h"

namespace {

TEST(HostInProcess, MotionFromTheEventsFileReachesTheDevice) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("main.js", "// a game that only runs frames");
    // The nine numbers are three triples: acceleration without gravity, gravity, and rotation
    // rate. The pause comes later and serves as the moment to read the device.
    game.write("events.txt", "1 motion 0.5 -0.25 0 0 -1 0 0 0 2\n3 pause\n");
    engine::platform::MotionManager::resetHardware();
    // Switched on before the run so that the motion event finds the device already listening.
    engine::Device::setAccelerometerEnabled(true);
    engine::Device::MotionValue seen;
    // The value is copied out during the run, because the motion state is torn down before the
    // expectations are checked.
    const int listener = engine::EventDispatcher::addCustomEventListener(
        engine::EventDispatcher::EVENT_ON_PAUSE,
        [&](const engine::CustomEvent&) { seen = *engine::Device::getDeviceMotionValue(); });
    const int status = runInProcess(game, {"--frames", "4", "--fast", "--events", game.file("events.txt")});
    engine::EventDispatcher::removeCustomEventListener(engine::EventDispatcher::EVENT_ON_PAUSE, listener);
    engine::Device::setAccelerometerEnabled(false);
    // The dispatcher and the motion hardware are shared by the process, so they are cleared to
    // keep this reading out of later tests.
    EngineMotionDispatcher::destroySharedMotionDispatcher();
    engine::platform::MotionManager::resetHardware();
    EXPECT_EQ(status, 0);
    // In metres per second squared and degrees per second.
    EXPECT_NEAR(seen.accelerationX, 0.5f * 9.80665f, 1e-4);
    EXPECT_NEAR(seen.accelerationY, -0.25f * 9.80665f, 1e-4);
    // User acceleration and gravity are added before scaling: -0.25 + -1 = -1.25 g, about -12.26
    // metres per second squared.
    EXPECT_NEAR(seen.accelerationIncludingGravityY, -1.25f * 9.80665f, 1e-4);
    // The input is in radians per second: 2 * 57.29578 is about 114.59 degrees per second.
    EXPECT_NEAR(seen.rotationRateGamma, 2.0f * 57.29578f, 1e-3);
}

TEST(HostInProcess, TheWindowTurnsOnlyToOrientationsItsMaskAllows) {
    using engine::platform::Platform;
    // Both cases receive the same turn to portrait. Mask 24 (8 + 16) leaves portrait out, so the
    // status bar stays in landscape and the screen 1334 pixels wide; 30 adds the bits 2 and 4, the
    // window follows, and the width becomes 750.
    struct Case {
        int mask;
        int statusBar;
        int pixelWidth;
    } cases[] = {
        {24, engine::platform::DeviceOrientationLandscapeLeft, 1334}, // the mask at launch
        {30, engine::platform::DeviceOrientationPortrait, 750},
    };
    for (const auto& c : cases) {
        GameFolder game;
        game.write("jsb-adapter/jsb-builtin.js", "");
        game.write("main.js", "// a game that only runs frames");
        game.write("events.txt", "1 orientation portrait\n");
        GM::getInstance()->setSuperUIInterfaceOrientation(c.mask);
        bool glueHasController = false;
        // Overwritten at each registration, so it ends up holding the answer from the last one.
        // The controller must exist while modules register and be gone from GM once the run is
        // over.
        jsb_set_module_registration_observer([&](const char*) { glueHasController = GM::viewController() != nullptr; });
        const int status = runInProcess(game, {"--frames", "3", "--fast", "--events", game.file("events.txt")});
        jsb_set_module_registration_observer(nullptr);
        // The mask lives in a shared instance, so the launch value is put back for the next case
        // and for later tests.
        GM::getInstance()->setSuperUIInterfaceOrientation(24);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(glueHasController);
        EXPECT_EQ(GM::viewController(), nullptr);
        // The device turns either way.
        EXPECT_EQ(Platform::deviceOrientation(), engine::platform::DeviceOrientationPortrait) << c.mask;
        EXPECT_EQ(Platform::statusBarOrientation(), c.statusBar) << c.mask;
        EXPECT_EQ(Platform::screenPixelWidth(), c.pixelWidth) << c.mask;
    }
}

TEST(HostInProcess, UnhandledURLsActivitiesAndPushesAnswerNo) {
    AppController controller;
    EXPECT_EQ(controller.supportedInterfaceOrientationsForWindow(), 24);
    EXPECT_FALSE(controller.openURL("game://invite?from=7", OpenURLOptions{"com.example.mail", ""}));
    EXPECT_FALSE(controller.openURL("game://invite?from=7", "com.example.mail", "note"));
    // The attribution client takes every user activity.
    EXPECT_TRUE(controller.continueUserActivity("browsing-web"));
    std::vector<int> results;
    // Collecting results in a vector checks the number of calls as well as the value: a handler
    // that is never called, or called twice, fails the comparison.
    controller.didReceiveRemoteNotification({{"alert", "hello"}}, [&](int result) { results.push_back(result); });
    EXPECT_EQ(results, std::vector<int>({0}));
    // An empty payload with no completion handler must be accepted too. This call and the token
    // call below have no result to compare; the test only requires that they return.
    controller.didReceiveRemoteNotification({}, nullptr);
    controller.didRegisterForRemoteNotificationsWithDeviceToken({0x01, 0xfe});
}

} // namespace
