#pragma once
// Waiting for state that other threads change (a worker's progress, a file a
// background writer fills), for tests that have no callback to wait on.

#include <chrono>
#include <functional>

namespace testsupport {

// Checks `condition` until it holds, sleeping `pause` between checks; true
// when it held. `limit` is generous, reached only when something is broken:
// past it the condition is checked once more, however late this thread ran,
// and its answer returned.
bool waitFor(const std::function<bool()>& condition, std::chrono::duration<double> limit = std::chrono::seconds(30),
             std::chrono::milliseconds pause = std::chrono::milliseconds(1));

} // namespace testsupport
