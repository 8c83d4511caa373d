/*
 * All managers read one process-wide hardware record, while the switches that start and stop
 * updates belong to each manager. Samples are worked out when asked for, so a new measurement
 * shows at once in the managers whose updates run.
 */
#include "engine/platform/system/MotionManager.h"

namespace engine {
namespace platform {

namespace {
struct Hardware {
    bool deviceMotionAvailable = true;
    DeviceMotionSample sample;
};

Hardware& hardware() {
    static Hardware h;
    return h;
}
} // namespace

void MotionManager::setMeasuredSample(const DeviceMotionSample& sample) { hardware().sample = sample; }
void MotionManager::setDeviceMotionAvailable(bool available) { hardware().deviceMotionAvailable = available; }
void MotionManager::resetHardware() { hardware() = Hardware(); }

bool MotionManager::isDeviceMotionAvailable() const { return hardware().deviceMotionAvailable; }

void MotionManager::startDeviceMotionUpdates() {
    if (hardware().deviceMotionAvailable) _deviceMotionActive = true;
}

void MotionManager::stopDeviceMotionUpdates() { _deviceMotionActive = false; }

DeviceMotionSample MotionManager::deviceMotion() const {
    // Availability is checked again here, so a manager started earlier gives zeros while device
    // motion is withdrawn.
    return _deviceMotionActive && hardware().deviceMotionAvailable ? hardware().sample : DeviceMotionSample();
}

AccelerometerSample MotionManager::accelerometerData() const {
    AccelerometerSample a;
    if (!_accelerometerActive) return a;
    const DeviceMotionSample& s = hardware().sample;
    // At rest, with gravity alone at -1 on one axis, that axis reads -1 rather than 0.
    a.acceleration.x = s.userAcceleration.x + s.gravity.x;
    a.acceleration.y = s.userAcceleration.y + s.gravity.y;
    a.acceleration.z = s.userAcceleration.z + s.gravity.z;
    return a;
}

} // namespace platform
} // namespace engine
