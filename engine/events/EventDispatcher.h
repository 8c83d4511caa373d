#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// A native event delivered by name to native listeners.
class CustomEvent {
public:
    union Argument {
        void* ptrVal;
        int64_t longVal;
        int32_t intVal;
        double doubleVal;
        float floatVal;
        bool boolVal;
    };

    CustomEvent() = default;
    explicit CustomEvent(const std::string& eventName) : name(eventName) {}
    virtual ~CustomEvent() = default;

    std::string name;
    Argument args[10];
};

struct TouchInfo {
    float x = 0.0f;
    float y = 0.0f;
    int32_t index = 0; // the view's touch slot, reported as "identifier"
};

struct TouchEvent {
    enum class Type : uint8_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };

    std::vector<TouchInfo> touches;
    Type type = Type::BEGAN;
};

// Delivers input and life-cycle events to the scripts (functions of `jsb` and
// the global "gameTick") and named native events to native listeners.
// Main thread only.
class EventDispatcher {
public:
    using CustomEventListener = std::function<void(const CustomEvent&)>;

    static const char* const EVENT_ON_PAUSE;  // "event_on_pause"
    static const char* const EVENT_ON_RESUME; // "event_on_resume"

    // Drops the cached script objects and the tick function (they are part of
    // the engine start and go with it anyway).
    static void destroy();

    static void dispatchTouchEvent(const TouchEvent& touchEvent);
    static void dispatchTickEvent(float dt);
    static void dispatchResizeEvent(int32_t width, int32_t height);
    static void dispatchOrientationChangeEvent(int32_t rotation);
    static void dispatchOnPauseEvent();
    static void dispatchOnResumeEvent();

    static void dispatchCustomEvent(const CustomEvent& event);
    // Returns the listener's id, never 0.
    static int32_t addCustomEventListener(const std::string& eventName, const CustomEventListener& listener);
    static void removeCustomEventListener(const std::string& eventName, int32_t listenerID);
};

} // namespace engine
