#pragma once
// Queries and switches over the device: screen density and pixel ratio,
// rotation, model, battery, network type, safe area, vibration, the idle
// timer and the motion sensors.

#include "engine/foundation/math/Vec4.h"

#include <cstdint>
#include <string>

namespace engine {

class Device {
public:
    struct MotionValue {
        float accelerationX = 0.0f;
        float accelerationY = 0.0f;
        float accelerationZ = 0.0f;
        float accelerationIncludingGravityX = 0.0f;
        float accelerationIncludingGravityY = 0.0f;
        float accelerationIncludingGravityZ = 0.0f;
        float rotationRateAlpha = 0.0f;
        float rotationRateBeta = 0.0f;
        float rotationRateGamma = 0.0f;
    };

    // Computed on the first call from the screen's scale, then cached.
    static int32_t getDPI();
    static int32_t getDevicePixelRatio();
    // 0 to 3, from the status-bar orientation.
    static int32_t getDeviceRotation();
    static std::string getDeviceModel();
    // -1 while battery monitoring is off, which it always is.
    static float getBatteryLevel();
    // 0 none, 1 Wi-Fi or LAN, 2 cellular.
    static int32_t getNetworkType();
    // Top, left, bottom, right.
    static Vec4 getSafeAreaEdge();
    static void vibrate(float duration);
    static void setKeepScreenOn(bool keepScreenOn);
    static void setAccelerometerEnabled(bool isEnabled);
    static void setAccelerometerInterval(float interval);
    // Valid until the next read, which overwrites it.
    static const MotionValue* getDeviceMotionValue();

private:
    Device() = delete;
};

} // namespace engine
