#pragma once
// The application's idle-timer switch. A headless host has no screen to dim,
// so only the flag is kept.

namespace engine {
namespace platform {

class IdleTimer {
public:
    static void setDisabled(bool disabled);
    static bool isDisabled();
};

} // namespace platform
} // namespace engine
