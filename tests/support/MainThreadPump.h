#pragma once
// What the main thread runs, for tests that have no frames to run it: the
// run loop's queue (downloader, WebSocket and media reports) and the main
// scheduler's update (its timers with the real time passed, then the
// functions other threads queued). The scheduler is engine::MainThread's:
// the application's, or a test's engine::MainThread::Override.

#include <functional>

namespace testsupport {

// Pumps until `done` holds (checked before each step and after the last) or
// `seconds` pass, at least one step; true when `done` held. Deadlines are generous limits, not expected times.
bool runMainThreadUntil(const std::function<bool()>& done, double seconds = 30.0);
// Pumps for a while whatever happens, to see what (else) arrives.
void runMainThreadFor(double seconds);

} // namespace testsupport
