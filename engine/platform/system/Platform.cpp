/*
 * Keeps the whole platform model in one process-wide State, which the static methods read and
 * write without a lock. Screen set-up chooses a matching orientation; later device turns are
 * checked against the orientation mask and may swap the screen's sides. Notifications run their
 * observers synchronously inside the posting call, and the setters here post none themselves.
 * Machine name, desktop, opener and languages are not part of State: they are asked of the system
 * or the environment on each call.
 */
#include "engine/platform/system/Platform.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>

extern char** environ;

namespace engine {
namespace platform {

// Observers are matched by the text of the name, not by pointer, so an equal string from elsewhere
// reaches the same observers.
const char* const DidBecomeActiveNotification = "DidBecomeActiveNotification";
const char* const WillResignActiveNotification = "WillResignActiveNotification";
const char* const DidChangeStatusBarOrientationNotification = "DidChangeStatusBarOrientationNotification";
const char* const KeyWindowEndEditingNotification = "KeyWindowEndEditingNotification";

namespace {
// The owner is only a key for removal and is never dereferenced.
struct ObserverEntry {
    std::string name;
    const void* owner;
    Platform::Observer observer;
};

// Points and pixels are stored side by side, so pixel sizes stay exact whatever the scale; code
// that turns the screen has to swap both pairs. The defaults agree with each other: 1334 x 750
// pixels at scale 2 are 667 x 375 points, a landscape shape.
struct State {
    float widthPoints = 667.0f;
    float heightPoints = 375.0f;
    float scale = 2.0f;
    int widthPixels = 1334;
    int heightPixels = 750;
    ApplicationState applicationState = ApplicationState::Active;
    int deviceOrientation = DeviceOrientationLandscapeLeft;
    int statusBarOrientation = DeviceOrientationLandscapeLeft;
    std::string clipboard;
    std::map<std::string, std::vector<unsigned char>> pasteboard;
    std::vector<ObserverEntry> observers;
    Platform::OrientationMaskQuery orientationMask;
};

// Built on first use, so it also works when called from another file's static initialiser.
State& state() {
    static State s;
    return s;
}

bool isPortrait(int o) { return o == DeviceOrientationPortrait || o == DeviceOrientationPortraitUpsideDown; }
bool isLandscape(int o) { return o == DeviceOrientationLandscapeLeft || o == DeviceOrientationLandscapeRight; }
} // namespace

// For example, 750 x 1334 at scale 2 gives 375 x 667 points and portrait. A square screen counts
// as landscape, and a scale of zero or less becomes 1, which keeps the division valid. The
// orientation mask is not consulted here.
void Platform::configureScreen(int widthPixels, int heightPixels, float scale) {
    State& s = state();
    s.scale = scale > 0.0f ? scale : 1.0f;
    s.widthPoints = static_cast<float>(widthPixels) / s.scale;
    s.heightPoints = static_cast<float>(heightPixels) / s.scale;
    s.widthPixels = widthPixels;
    s.heightPixels = heightPixels;
    s.deviceOrientation = widthPixels >= heightPixels ? DeviceOrientationLandscapeLeft : DeviceOrientationPortrait;
    s.statusBarOrientation = s.deviceOrientation;
}

float Platform::screenScale() { return state().scale; }
float Platform::screenWidth() { return state().widthPoints; }
float Platform::screenHeight() { return state().heightPoints; }
int Platform::screenPixelWidth() { return state().widthPixels; }
int Platform::screenPixelHeight() { return state().heightPixels; }

ApplicationState Platform::applicationState() { return state().applicationState; }
void Platform::setApplicationState(ApplicationState st) { state().applicationState = st; }

int Platform::deviceOrientation() { return state().deviceOrientation; }
int Platform::statusBarOrientation() { return state().statusBarOrientation; }

// The device orientation is stored before any check, so a turn the mask refuses now can be applied
// later by attemptRotationToDeviceOrientation.
void Platform::setDeviceOrientation(int orientation) {
    State& s = state();
    s.deviceOrientation = orientation;
    if (!isPortrait(orientation) && !isLandscape(orientation)) return;
    // Only values 1 to 4 get this far, so the shift is in range. Landscape left is 3: 1 << 3 is 8,
    // which the default mask 30 contains.
    if ((supportedInterfaceOrientations() & (1 << orientation)) == 0) return;
    s.statusBarOrientation = orientation;
    const bool wide = s.widthPoints > s.heightPoints;
    // Swaps only when the shape disagrees with the orientation: 667 x 375 turned to portrait
    // becomes 375 x 667, while going from one landscape to the other changes no size. A square
    // screen is never swapped.
    if ((isPortrait(orientation) && wide) || (isLandscape(orientation) && s.widthPoints < s.heightPoints)) {
        std::swap(s.widthPoints, s.heightPoints);
        std::swap(s.widthPixels, s.heightPixels);
    }
}

void Platform::attemptRotationToDeviceOrientation() { setDeviceOrientation(state().deviceOrientation); }

void Platform::setSupportedInterfaceOrientationsQuery(const OrientationMaskQuery& query) {
    state().orientationMask = query;
}

int Platform::supportedInterfaceOrientations() {
    const State& s = state();
    return s.orientationMask ? s.orientationMask() : AllInterfaceOrientations;
}

std::string Platform::systemVersion() { return "13.0"; }

std::string Platform::machineName() {
    struct utsname info;
    return uname(&info) == 0 ? std::string(info.machine) : std::string();
}

// A variable that is set but empty counts as no session.
bool Platform::hasDesktop() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

Platform::OpenResult Platform::openWithDesktop(const std::string& url) {
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno, so any non-zero result means
    // no opener was started.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return OpenResult::NoOpener;
    int status = 0;
    waitpid(pid, &status, 0);
    // An opener ended by a signal has no exit code and counts as Failed, like a non-zero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenResult::Opened : OpenResult::Failed;
}

// Tags keep their order of preference, LANGUAGE before the locale, without duplicates. LANGUAGE
// "de:en_GB" with LANG "en_GB.UTF-8" gives "de", "en-GB".
std::vector<std::string> Platform::preferredLanguages() {
    std::vector<std::string> result;
    auto addTag = [&result](std::string tag) {
        // "pt_BR.UTF-8@euro" -> "pt-BR"
        tag = tag.substr(0, tag.find_first_of(".@"));
        std::replace(tag.begin(), tag.end(), '_', '-');
        // The suffix is already cut, so "C.UTF-8" is dropped here as well as plain "C".
        if (tag.empty() || tag == "C" || tag == "POSIX") return;
        if (std::find(result.begin(), result.end(), tag) == result.end()) result.push_back(tag);
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string all = list;
        size_t start = 0;
        // After a trailing colon start equals the size; substr accepts that position and yields an
        // empty tag, which addTag drops.
        while (start <= all.size()) {
            const size_t end = all.find(':', start);
            addTag(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // The first non-empty variable decides, even when addTag rejects its value: LC_ALL set to "C"
    // keeps LANG from being read.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            addTag(value);
            break;
        }
    }
    if (result.empty()) result.push_back("en");
    return result;
}

void Platform::setClipboardText(const std::string& text) {
    state().clipboard = text;
    state().pasteboard.clear();
}

void Platform::setPasteboardData(const std::string& type, const std::vector<unsigned char>& bytes) {
    state().clipboard.clear();
    state().pasteboard = {{type, bytes}};
}

std::vector<unsigned char> Platform::pasteboardData(const std::string& type) {
    const auto it = state().pasteboard.find(type);
    return it == state().pasteboard.end() ? std::vector<unsigned char>() : it->second;
}
// Refers to the live string, so later clipboard changes or a reset show through it; copy it to
// keep the text.
const std::string& Platform::clipboardText() { return state().clipboard; }

// Nothing is merged: an observer added twice is called twice.
void Platform::addObserver(const std::string& name, const void* owner, const Observer& observer) {
    state().observers.push_back({name, owner, observer});
}

// Drops the owner's entries under all names; the others keep their order.
void Platform::removeObserver(const void* owner) {
    auto& list = state().observers;
    list.erase(std::remove_if(list.begin(), list.end(), [owner](const ObserverEntry& e) { return e.owner == owner; }),
               list.end());
}

void Platform::postNotification(const std::string& name) {
    // A copy, so observers may come and go while the notification is delivered.
    const std::vector<ObserverEntry> list = state().observers;
    // Since the copy is walked, an observer removed during delivery is still called this time, and
    // one added waits for the next post.
    for (const auto& entry : list)
        if (entry.name == name) entry.observer();
}

// Also forgets the observers and the orientation query, which have to be set again.
void Platform::reset() { state() = State(); }

} // namespace platform
} // namespace engine
