#include "tests/support/MainThreadPump.h"

#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/loop/RunLoop.h"

#include <chrono>
#include <memory>

namespace testsupport {

bool runMainThreadUntil(const std::function<bool()>& done, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto last = Clock::now();
    for (;;) {
        if (done()) return true;
        // Returns early when something is posted to the run loop.
        engine::platform::RunLoop::main().runPostedFor(std::chrono::milliseconds(2));
        const auto now = Clock::now();
        if (std::shared_ptr<engine::Scheduler> scheduler = engine::MainThread::scheduler())
            scheduler->update(std::chrono::duration<float>(now - last).count());
        last = now;
        // At least one step, however late this thread ran.
        if (now > deadline) return done();
    }
}

void runMainThreadFor(double seconds) {
    runMainThreadUntil([] { return false; }, seconds);
}

} // namespace testsupport
