/*
 * Keeps one process-wide flag in an atomic, so that threads may set and read it concurrently.
 */
#include "engine/platform/system/IdleTimer.h"

#include <atomic>

namespace engine {
namespace platform {

namespace {
std::atomic<bool> g_disabled{false};
}

void IdleTimer::setDisabled(bool disabled) { g_disabled = disabled; }
bool IdleTimer::isDisabled() { return g_disabled; }

} // namespace platform
} // namespace engine
