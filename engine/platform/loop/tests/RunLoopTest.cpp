// The main run loop's frame timers, above all timers that go away while their
// own target runs, and functions posted from other threads.

#include "engine/platform/loop/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using engine::platform::FrameTimer;
using engine::platform::RunLoop;

namespace {

struct FastLoop {
    explicit FastLoop(uint64_t frames) {
        RunLoop::main().reset();
        RunLoop::main().setFast(true);
        RunLoop::main().setFrameLimit(frames);
    }
    ~FastLoop() { RunLoop::main().reset(); }
};

TEST(RunLoop, ATargetThatReplacesItsOwnTimerRunsToItsEnd) {
    FastLoop fast(4);
    std::unique_ptr<FrameTimer> timer;
    std::vector<bool> aliveAfterReset;
    int calls = 0;
    // The first target's closure holds the only strong reference to the
    // token: it expires exactly when that closure is destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    auto make = [&](std::shared_ptr<int> held) {
        timer = std::make_unique<FrameTimer>([&, held] {
            ++calls;
            // A new frame rate: the timer is replaced from inside its target.
            timer = std::make_unique<FrameTimer>([&] { ++calls; });
            timer->addToRunLoop(RunLoop::main());
            aliveAfterReset.push_back(!watch.expired() && *held == 0);
        });
        timer->addToRunLoop(RunLoop::main());
    };
    make(std::move(token));
    EXPECT_EQ(RunLoop::main().run(), 0);
    EXPECT_EQ(aliveAfterReset, std::vector<bool>({true}));
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(watch.expired());
    timer.reset();
}

TEST(RunLoop, ATimerInvalidatedByItsTargetFiresNoMore) {
    FastLoop fast(0);
    int calls = 0;
    std::unique_ptr<FrameTimer> timer;
    timer = std::make_unique<FrameTimer>([&] {
        if (++calls == 2) {
            timer.reset();
            RunLoop::main().performLater([] { RunLoop::main().stop(3); });
        }
    });
    timer->addToRunLoop(RunLoop::main());
    EXPECT_EQ(RunLoop::main().run(), 3);
    EXPECT_EQ(calls, 2);
}

TEST(RunLoop, FunctionsPostedFromOtherThreadsRunInOrderOnTheLoop) {
    RunLoop::main().reset();
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) RunLoop::main().performLater([&ran, i] { ran.push_back(i); });
    });
    poster.join();
    while (RunLoop::main().runPostedFor(std::chrono::milliseconds(50))) {
    }
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    RunLoop::main().reset();
}

} // namespace

namespace {

TEST(RunLoop, FunctionsPostedFromOtherThreadsAllRunInTheirOrder) {
    RunLoop::main().reset();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, &total, t] {
            for (int i = 0; i < kEach; ++i) {
                RunLoop::main().performLater([&seen, &total, t, i] {
                    seen[t].push_back(i);
                    if (++total == kThreads * kEach) RunLoop::main().stop(7);
                });
            }
        });
    }
    // No timer: the loop idles until the posts wake it.
    EXPECT_EQ(RunLoop::main().run(), 7);
    for (auto& thread : threads) thread.join();
    for (const std::vector<int>& one : seen) {
        ASSERT_EQ(one.size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(one[i], i);
    }
    RunLoop::main().reset();
}

size_t threadCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory() ? 1 : 0;
    return n;
}

// A joined thread leaves the task list a moment after the join returns.
bool threadCountBecomes(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (threadCount() != n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The watchdog is a thread of its own while the handlers are installed;
// ending it joins it, and the next install starts one that still hears the
// first signal.
TEST(RunLoop, TheSignalWatchdogIsJoinedAndStartsAgain) {
    RunLoop::main().reset();
    const size_t before = threadCount();
    RunLoop::installSignalHandlers();
    EXPECT_EQ(threadCount(), before + 1);
    RunLoop::endSignalWatchdog();
    EXPECT_TRUE(threadCountBecomes(before));

    RunLoop::installSignalHandlers();
    std::promise<void> interrupted;
    RunLoop::setSignalInterrupt([&] { interrupted.set_value(); });
    std::raise(SIGTERM);
    EXPECT_EQ(interrupted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(RunLoop::signalReceived());
    RunLoop::setSignalInterrupt(nullptr);
    RunLoop::endSignalWatchdog();
    EXPECT_TRUE(threadCountBecomes(before));
    RunLoop::main().reset();
}

} // namespace
