/*
 * Polls a condition on the calling thread against a steady clock, so that changes of the system
 * time neither shorten nor stretch the wait.
 */
#include "tests/support/WaitFor.h"

#include <thread>

namespace testsupport {

bool waitFor(const std::function<bool()>& condition, std::chrono::duration<double> limit,
             std::chrono::milliseconds pause) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
    while (!condition()) {
        if (Clock::now() > deadline) return condition();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace testsupport
