/*
 * Reads the motion sensors on request and converts the readings into the units Device reports.
 * Each operation asks the motion manager whether full device motion is available and otherwise
 * uses the plain accelerometer. The enabled flag and the interval are kept here, so an interval
 * set while motion is off takes effect at the next enabling. Readings are written into one shared
 * MotionValue.
 */
#include "engine/host/EngineMotionDispatcher.h"

#include <new>

namespace {
EngineMotionDispatcher* g_shared = nullptr;

// Turns multiples of g into metres per second squared: a reading of -1 becomes -9.80665.
constexpr float kGravity = 9.80665f;
// 180 divided by pi: a turn rate of 1 radian per second is about 57.3 degrees per second.
constexpr float kRadiansToDegrees = 57.29578f;
} // namespace

EngineMotionDispatcher* EngineMotionDispatcher::sharedMotionDispatcher() {
    if (g_shared == nullptr) g_shared = new (std::nothrow) EngineMotionDispatcher();
    return g_shared;
}

// Deleting null does nothing, so this may be called when no instance exists. The destructor clears
// the shared pointer.
void EngineMotionDispatcher::destroySharedMotionDispatcher() { delete g_shared; }

EngineMotionDispatcher::EngineMotionDispatcher()
    : _motionManager(new (std::nothrow) engine::platform::MotionManager()) {}

EngineMotionDispatcher::~EngineMotionDispatcher() {
    if (g_shared == this) g_shared = nullptr;
}

void EngineMotionDispatcher::setMotionEnabled(bool enabled) {
    // Repeating the current state is ignored, so enabling twice doesn't restart the sensor.
    if (enabled == _enabled || !_motionManager) return;
    if (_motionManager->isDeviceMotionAvailable()) {
        if (enabled) {
            _motionManager->startDeviceMotionUpdates();
            // Sends the remembered interval, since setMotionInterval doesn't pass it on while
            // motion is off.
            _motionManager->setDeviceMotionUpdateInterval(_interval);
        } else {
            _motionManager->stopDeviceMotionUpdates();
        }
    } else {
        if (enabled) {
            _motionManager->startAccelerometerUpdates();
            _motionManager->setAccelerometerUpdateInterval(_interval);
        } else {
            _motionManager->stopAccelerometerUpdates();
        }
    }
    _enabled = enabled;
}

void EngineMotionDispatcher::setMotionInterval(float interval) {
    // Stored before the check, so that it isn't lost while motion is off.
    _interval = interval;
    if (!_enabled || !_motionManager) return;
    if (_motionManager->isDeviceMotionAvailable()) {
        _motionManager->setDeviceMotionUpdateInterval(_interval);
    } else {
        _motionManager->setAccelerometerUpdateInterval(_interval);
    }
}

engine::Device::MotionValue* EngineMotionDispatcher::getMotionValue() {
    if (!_motionManager) return &_motionValue;
    if (_motionManager->isDeviceMotionAvailable()) {
        const engine::platform::DeviceMotionSample s = _motionManager->deviceMotion();
        const float ux = static_cast<float>(s.userAcceleration.x);
        const float uy = static_cast<float>(s.userAcceleration.y);
        const float uz = static_cast<float>(s.userAcceleration.z);
        _motionValue.accelerationX = ux * kGravity;
        _motionValue.accelerationY = uy * kGravity;
        _motionValue.accelerationZ = uz * kGravity;
        // Device motion reports movement and gravity apart, so they are added: 0.1 and -1.0 make
        // -0.9 g, about -8.83.
        _motionValue.accelerationIncludingGravityX = static_cast<float>(s.userAcceleration.x + s.gravity.x) * kGravity;
        _motionValue.accelerationIncludingGravityY = static_cast<float>(s.userAcceleration.y + s.gravity.y) * kGravity;
        _motionValue.accelerationIncludingGravityZ = static_cast<float>(s.userAcceleration.z + s.gravity.z) * kGravity;
        _motionValue.rotationRateAlpha = static_cast<float>(s.rotationRate.x) * kRadiansToDegrees;
        _motionValue.rotationRateBeta = static_cast<float>(s.rotationRate.y) * kRadiansToDegrees;
        _motionValue.rotationRateGamma = static_cast<float>(s.rotationRate.z) * kRadiansToDegrees;
    } else {
        // The accelerometer can't separate gravity or measure rotation, so only the
        // gravity-inclusive fields are updated and the others keep their previous values.
        const engine::platform::AccelerometerSample a = _motionManager->accelerometerData();
        _motionValue.accelerationIncludingGravityX = static_cast<float>(a.acceleration.x) * kGravity;
        _motionValue.accelerationIncludingGravityY = static_cast<float>(a.acceleration.y) * kGravity;
        _motionValue.accelerationIncludingGravityZ = static_cast<float>(a.acceleration.z) * kGravity;
    }
    return &_motionValue;
}
