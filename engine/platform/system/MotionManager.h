#pragma once
// The phone's motion manager on a machine without motion sensors. What the
// sensors measure comes from the event source (events file) or from C++
// tests; a manager gives a sample only while its updates run, zeros
// otherwise, as the phone's does.

namespace engine {
namespace platform {

struct MotionVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Accelerations in g, rotation rate in radians per second.
struct DeviceMotionSample {
    MotionVector userAcceleration;
    MotionVector gravity;
    MotionVector rotationRate;
};

struct AccelerometerSample {
    MotionVector acceleration; // gravity included, in g
};

class MotionManager {
public:
    // What the hardware measures now, for every manager. The accelerometer
    // reads userAcceleration + gravity of the same sample.
    static void setMeasuredSample(const DeviceMotionSample& sample);
    // Fused device motion; without it only the accelerometer answers.
    // Available unless a test says otherwise.
    static void setDeviceMotionAvailable(bool available);
    // Back to a fresh process's state.
    static void resetHardware();

    bool isDeviceMotionAvailable() const;

    void startDeviceMotionUpdates();
    void stopDeviceMotionUpdates();
    bool isDeviceMotionActive() const { return _deviceMotionActive; }
    void setDeviceMotionUpdateInterval(double seconds) { _deviceMotionInterval = seconds; }
    double deviceMotionUpdateInterval() const { return _deviceMotionInterval; }
    DeviceMotionSample deviceMotion() const;

    void startAccelerometerUpdates() { _accelerometerActive = true; }
    void stopAccelerometerUpdates() { _accelerometerActive = false; }
    bool isAccelerometerActive() const { return _accelerometerActive; }
    void setAccelerometerUpdateInterval(double seconds) { _accelerometerInterval = seconds; }
    double accelerometerUpdateInterval() const { return _accelerometerInterval; }
    AccelerometerSample accelerometerData() const;

private:
    bool _deviceMotionActive = false;
    bool _accelerometerActive = false;
    double _deviceMotionInterval = 0.01;
    double _accelerometerInterval = 0.01;
};

} // namespace platform
} // namespace engine
