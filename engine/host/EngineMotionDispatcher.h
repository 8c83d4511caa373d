#pragma once
// The shared reader of the motion sensors behind engine::Device: polled by
// the scripts' motion queries, never driven by handlers.

#include "engine/host/Device.h"
#include "engine/platform/system/MotionManager.h"

#include <memory>

class EngineMotionDispatcher {
public:
    static EngineMotionDispatcher* sharedMotionDispatcher();
    // Ends the shared instance (a later call to sharedMotionDispatcher makes a new one).
    static void destroySharedMotionDispatcher();

    void setMotionEnabled(bool enabled);
    void setMotionInterval(float interval);
    engine::Device::MotionValue* getMotionValue();

    const engine::platform::MotionManager& motionManager() const { return *_motionManager; }

    ~EngineMotionDispatcher();

private:
    EngineMotionDispatcher();

    std::unique_ptr<engine::platform::MotionManager> _motionManager;
    engine::Device::MotionValue _motionValue;
    float _interval = 1.0f / 60.0f;
    bool _enabled = false;
};
