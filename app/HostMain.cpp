#include "app/HostMain.h"

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/providers/ServiceProviders.h"
#include "app/providers/StoreProvider.h"
#include "app/services/ServiceGlue.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/foundation/StartupTimes.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"
#include "engine/host/Image.h"
#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/loop/EventSource.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/media/FontManager.h"
#include "engine/platform/media/MediaPlayer.h"
#include "engine/platform/media/TextInput.h"
#include "engine/platform/net/HttpTransfer.h"
#include "engine/platform/system/MemoryTuning.h"
#include "engine/platform/system/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
// The script key built into the program; --script-key replaces it.
const char* const kDefaultScriptKey = "8f3c2a91d7e64b05";

const char* const kUsage = "usage: game-host [options] GAME_DIR\n"
                           "Runs the game in GAME_DIR (jsb-adapter/jsb-builtin.js, then main.js).\n"
                           "  --frames N         end after N frames\n"
                           "  --fast             run frames back to back instead of at the frame rate\n"
                           "  --size WxH         view size in pixels (default 1334x750)\n"
                           "  --scale S          screen scale, 1 to 8 (default 2)\n"
                           "  --writable DIR     writable directory (default: per game under $XDG_DATA_HOME)\n"
                           "  --script-key KEY   key of encrypted .jsc scripts, 16 characters\n"
                           "  --events FILE      input and life-cycle events to inject (see EVENTS.md)\n"
                           "  --services FILE    answers of the local service providers (see README)\n"
                           "  --screenshot FILE  write the last presented frame as PNG\n"
                           "  --ca-bundle FILE   certificates HTTPS servers are checked against\n"
                           "                     (default: /etc/ssl/certs/ca-certificates.crt)\n"
                           "  --audio-output O   null (default), wave:FILE (a WAV file) or device\n"
                           "  --help             this text\n";

// Exit status of a --frames run whose main script did not run.
constexpr int kScriptDidNotRunStatus = 3;

struct Options {
    unsigned long long frames = 0;
    bool fast = false;
    int width = 1334;
    int height = 750;
    float scale = 2.0f;
    std::string writable;
    std::string scriptKey = kDefaultScriptKey;
    std::string events;
    std::string services;
    std::string screenshot;
    std::string caBundle = engine::platform::kDefaultHttpTrustBundle;
    std::string audioOutput;
    std::string gameDir;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "game-host: %s\n%s", message.c_str(), kUsage);
    return 2;
}

bool parseUnsigned(const std::string& text, unsigned long long max, unsigned long long* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
    *out = std::stoull(text);
    return *out <= max;
}

// Returns -1 when the options are good, else the exit status.
int parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--fast") {
            o->fast = true;
        } else if (arg == "--frames") {
            if (!value(&v) || !parseUnsigned(v, 1000000000ULL, &o->frames) || o->frames == 0)
                return usageError("--frames needs a positive number");
        } else if (arg == "--size") {
            const size_t x = (value(&v) ? v.find('x') : std::string::npos);
            unsigned long long w = 0, h = 0;
            if (x == std::string::npos || !parseUnsigned(v.substr(0, x), 16384, &w) ||
                !parseUnsigned(v.substr(x + 1), 16384, &h) || w == 0 || h == 0)
                return usageError("--size needs WxH in pixels, e.g. 1334x750");
            o->width = static_cast<int>(w);
            o->height = static_cast<int>(h);
        } else if (arg == "--scale") {
            char* end = nullptr;
            const float s = value(&v) ? std::strtof(v.c_str(), &end) : 0.0f;
            // Below 1 the whole-number pixel ratio the scripts divide by would be 0.
            if (v.empty() || *end != '\0' || !(s >= 1.0f && s <= 8.0f))
                return usageError("--scale needs a number from 1 to 8");
            o->scale = s;
        } else if (arg == "--writable") {
            if (!value(&o->writable) || o->writable.empty()) return usageError("--writable needs a directory");
        } else if (arg == "--script-key") {
            if (!value(&o->scriptKey)) return usageError("--script-key needs a key");
            // The cipher uses exactly 16 bytes of key: any other length would be cut or padded silently.
            if (o->scriptKey.size() != 16)
                return usageError("--script-key needs exactly 16 characters (got " +
                                  std::to_string(o->scriptKey.size()) + ")");
        } else if (arg == "--audio-output") {
            if (!value(&o->audioOutput) || o->audioOutput.empty())
                return usageError("--audio-output needs null, wave:FILE or device");
        } else if (arg == "--events") {
            if (!value(&o->events)) return usageError("--events needs a file");
        } else if (arg == "--services") {
            if (!value(&o->services) || o->services.empty()) return usageError("--services needs a file");
        } else if (arg == "--screenshot") {
            if (!value(&o->screenshot) || o->screenshot.empty()) return usageError("--screenshot needs a file");
        } else if (arg == "--ca-bundle") {
            if (!value(&o->caBundle) || o->caBundle.empty()) return usageError("--ca-bundle needs a file");
            if (access(o->caBundle.c_str(), R_OK) != 0) return usageError("--ca-bundle: cannot read " + o->caBundle);
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (o->gameDir.empty()) {
            o->gameDir = arg;
        } else {
            return usageError("one GAME_DIR only");
        }
    }
    if (o->gameDir.empty()) return usageError("GAME_DIR is missing");
    struct stat st {};
    if (stat(o->gameDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usageError(o->gameDir + " is not a directory");
    return -1;
}

// Loads the GL driver (the display's initialisation opens and relocates
// llvmpipe and LLVM) on a thread of its own while the main thread goes on
// with what needs no GL; joined before the view makes its context, which
// reports any failure of the display as ever.
class DriverLoad {
public:
    DriverLoad() : _thread([] { engine::platform::EGLContext::initializeDisplay(); }) {}
    ~DriverLoad() { join(); }
    DriverLoad(const DriverLoad&) = delete;
    DriverLoad& operator=(const DriverLoad&) = delete;
    void join() {
        if (_thread.joinable()) _thread.join();
    }

private:
    std::thread _thread;
};

bool writeScreenshot(const std::string& path) {
    AppDelegate* app = AppController::application();
    engine::EngineEAGLView* view = app ? app->getView() : nullptr;
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = view ? view->readPresentedFrame(&width, &height) : std::vector<uint8_t>();
    if (pixels.empty()) {
        std::fprintf(stderr, "game-host: no frame was presented; %s not written\n", path.c_str());
        return false;
    }
    // GL reads rows bottom first; images hold them top first.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rows(pixels.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(rows.data() + static_cast<size_t>(y) * stride,
                    pixels.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
    }
    engine::Image* image = new engine::Image();
    const bool ok = image->initWithRawData(rows.data(), static_cast<ssize_t>(rows.size()), width, height, 8) &&
                    image->saveImageToPNG(path, /*isToRGB=*/true);
    image->release();
    if (!ok) std::fprintf(stderr, "game-host: cannot write %s\n", path.c_str());
    return ok;
}
} // namespace

int runGameHost(int argc, char** argv) {
    engine::startup::begin();
    engine::platform::tuneAllocatorForFrames();
    // Line-buffered, so native and script lines keep their order in pipes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Options options;
    const int status = parseOptions(argc, argv, &options);
    if (status >= 0) return status;

    // Before the first OpenAL call and before any thread starts.
    std::string audioError;
    if (!engine::audio::selectOutput(options.audioOutput, &audioError)) return usageError(audioError);

    // After the audio output: its choice is made in the environment, which the
    // driver reads as it loads.
    DriverLoad driverLoad;

    std::vector<engine::platform::HostEvent> events;
    if (!options.events.empty()) {
        std::string error;
        if (!engine::platform::loadEventsFile(options.events, &events, &error)) return usageError("events: " + error);
    }

    {
        std::string error;
        if (!providers::ServiceProviders::load(options.services, &error)) return usageError("services: " + error);
    }

    char resolved[PATH_MAX];
    const std::string gameDir = realpath(options.gameDir.c_str(), resolved) ? resolved : options.gameDir;
    engine::FileUtilsLinux::setMainBundlePath(gameDir);
    if (!options.writable.empty() && !engine::FileUtilsLinux::setDocumentsDirectory(options.writable)) {
        std::fprintf(stderr, "game-host: cannot create %s\n", options.writable.c_str());
        return 1;
    }
    // A fresh file layer for this game folder.
    engine::FileUtils::setDelegate(nullptr);
    providers::ServiceProviders::setRecordFolder(engine::FileUtils::getInstance()->getWritablePath());

    using engine::platform::Platform;
    using engine::platform::RunLoop;
    Platform::reset();
    engine::platform::Keyboard::reset();
    // The service list belongs to this game folder.
    resetServiceGlue();
    Platform::configureScreen(options.width, options.height, options.scale);
    Platform::setApplicationState(engine::platform::ApplicationState::Inactive);
    RunLoop& loop = RunLoop::main();
    loop.reset();
    loop.setFast(options.fast);
    loop.setFrameLimit(options.frames);
    RunLoop::installSignalHandlers();
    engine::platform::EventSource& source = engine::platform::EventSource::instance();
    source.clear();
    source.push(events);

    AppDelegate::setScriptKey(options.scriptKey);
    engine::platform::setHttpTrustBundle(options.caBundle);
    AppDelegate::clearScriptThatDidNotRun();

    // The script engine's process platform and its first isolate need no GL
    // and show nothing: they are made while the driver loads.
    se::ScriptEngine::getInstance()->prepareIsolate();
    // Nor does the canvas's font map, whose fontconfig set-up (on a thread of
    // pango's own) a first canvas would otherwise wait for.
    engine::platform::FontManager::fontMap();
    // The view's render buffers (at most 8 bytes a pixel) come from the heap
    // and are cleared as they are made: their pages are made resident here in
    // one call, while the driver loads, instead of a fault each later.
    engine::platform::prefaultHeap(static_cast<size_t>(Platform::screenPixelWidth()) *
                                   static_cast<size_t>(Platform::screenPixelHeight()) * 8);
    {
        // What the driver's load took beyond the work beside it.
        engine::startup::Timer timer(engine::startup::Phase::EGLContext);
        driverLoad.join();
    }

    int exitStatus = 0;
    {
        AppController controller;
        controller.didFinishLaunching();

        // Launch done: the application becomes active.
        Platform::setApplicationState(engine::platform::ApplicationState::Active);
        controller.applicationDidBecomeActive();
        Platform::postNotification(engine::platform::DidBecomeActiveNotification);

        loop.setBeforeFrame([&controller, &source, &loop](uint64_t frame) {
            engine::platform::MediaPlayer::deliverDue();
            for (const auto& event : source.takeDue(frame)) {
                controller.handleEvent(event);
                if (loop.isStopping()) break;
            }
        });
        // A script that never returns is stopped by the first signal.
        RunLoop::setSignalInterrupt([] { se::ScriptEngine::terminateExecution(); });
        exitStatus = loop.run();
        RunLoop::setSignalInterrupt(nullptr);
        RunLoop::endSignalWatchdog();
        // A termination that came after the last script ran must not stop the
        // scripts of the termination path.
        se::ScriptEngine::cancelTermination();
        loop.setBeforeFrame(nullptr);
        // No video probe outlives the run.
        engine::platform::MediaPlayer::cancelProbes();
        // Nor a store worker.
        providers::StoreManager::joinWorkers();

        if (!options.screenshot.empty() && !writeScreenshot(options.screenshot) && exitStatus == 0) exitStatus = 1;

        // "close" destroys the application itself; every other end goes
        // through the life cycle's terminate.
        if (!engine::Application::isEndRequested()) controller.applicationWillTerminate();
    }
    // A bounded run (as in CI) whose game did not start is a failure, told
    // after the frames ran as they would have.
    const bool signalled = RunLoop::signalReceived();
    loop.reset();
    source.clear();
    if (options.frames != 0 && exitStatus == 0 && !signalled && !AppDelegate::scriptThatDidNotRun().empty()) {
        std::fprintf(stderr, "game-host: %s did not run\n", AppDelegate::scriptThatDidNotRun().c_str());
        exitStatus = kScriptDidNotRunStatus;
    }
    engine::startup::report(stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return exitStatus;
}
