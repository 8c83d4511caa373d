/*
 * Serves device queries from three sources: the platform's static state, the running application,
 * and helper objects fetched on demand. The density and the reachability object are kept in
 * file-level variables after the first request. Motion calls are passed on to the shared motion
 * dispatcher, which holds the enabled state and the interval.
 */
#include "engine/host/Device.h"

#include "engine/host/Application.h"
#include "engine/host/EngineMotionDispatcher.h"
#include "engine/host/Reachability.h"
#include "engine/platform/system/IdleTimer.h"
#include "engine/platform/system/Platform.h"

namespace engine {

namespace {
// -1 means not computed yet; a computed density can't be negative, because the scale is forced
// above zero.
int32_t g_dpi = -1;
Reachability* g_internetReachability = nullptr;

// The phone's point densities by interface idiom; this host is a phone.
constexpr float kPhoneDensity = 163.0f;
} // namespace

int32_t Device::getDPI() {
    if (g_dpi == -1) {
        // A scale of zero or less counts as 1, giving 163. A scale of 2 gives 326, and 3 gives
        // 489.
        const float scale = platform::Platform::screenScale() > 0.0f ? platform::Platform::screenScale() : 1.0f;
        g_dpi = static_cast<int32_t>(scale * kPhoneDensity);
    }
    return g_dpi;
}

// The application's factor wins over the raw screen scale when there is an application. The
// fraction is cut off, so 2.75 reports 2.
int32_t Device::getDevicePixelRatio() {
    const Application* app = Application::getInstance();
    const float scale = app != nullptr ? app->getContentScaleFactor() : platform::Platform::screenScale();
    return static_cast<int32_t>(scale);
}

int32_t Device::getDeviceRotation() {
    // The platform's numbers don't follow the order of rotation, so they are mapped one by one; an
    // unlisted value counts as upright.
    switch (platform::Platform::statusBarOrientation()) {
        case 2: return 2; // upside down
        case 3: return 1; // landscape right
        case 4: return 3; // landscape left
        default: return 0;
    }
}

std::string Device::getDeviceModel() { return platform::Platform::machineName(); }

float Device::getBatteryLevel() { return -1.0f; }

int32_t Device::getNetworkType() {
    if (g_internetReachability == nullptr) {
        g_internetReachability = Reachability::createForInternetConnection();
        // Kept for the life of the process, past the autorelease pool.
        if (g_internetReachability != nullptr) g_internetReachability->retain();
    }
    // With no object the answer is "none", and the pointer stays null, so the next call tries
    // again.
    if (g_internetReachability == nullptr) return 0;
    switch (g_internetReachability->getCurrentReachabilityStatus()) {
        case Reachability::NetworkStatus::REACHABLE_VIA_WIFI: return 1;
        case Reachability::NetworkStatus::REACHABLE_VIA_WWAN: return 2;
        default: return 0;
    }
}

Vec4 Device::getSafeAreaEdge() {
    // The host's screen is a plain rectangle: nothing covers its edges.
    return Vec4(0.0f, 0.0f, 0.0f, 0.0f);
}

void Device::vibrate(float /*duration*/) {
    // No vibration motor on this host.
}

// Keeping the screen on means disabling the idle timer, so the flag passes through without being
// inverted.
void Device::setKeepScreenOn(bool keepScreenOn) { platform::IdleTimer::setDisabled(keepScreenOn); }

void Device::setAccelerometerEnabled(bool isEnabled) {
    if (EngineMotionDispatcher* d = EngineMotionDispatcher::sharedMotionDispatcher()) d->setMotionEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval) {
    // The dispatcher remembers the interval even while motion is off and applies it when motion is
    // enabled.
    if (EngineMotionDispatcher* d = EngineMotionDispatcher::sharedMotionDispatcher()) d->setMotionInterval(interval);
}

const Device::MotionValue* Device::getDeviceMotionValue() {
    // Zeros to point at when there is no dispatcher, so that path doesn't return null.
    static MotionValue none;
    EngineMotionDispatcher* d = EngineMotionDispatcher::sharedMotionDispatcher();
    return d != nullptr ? d->getMotionValue() : &none;
}

} // namespace engine
