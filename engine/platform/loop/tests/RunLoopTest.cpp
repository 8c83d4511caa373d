// The main run loop's frame timers, above all timers that go away while their
// own target runs, and functions posted from other threads.

#include "engine/platform/loop/RunLoop.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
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

// A socket library's stand-in: one "socket" pipe whose bytes it services,
// and a wake pipe.
struct PipePoller : RunLoop::Poller {
    PipePoller() {
        EXPECT_EQ(pipe(socket), 0);
        EXPECT_EQ(pipe(wakePipe), 0);
        RunLoop::main().setPoller(this);
    }
    ~PipePoller() override {
        RunLoop::main().setPoller(nullptr);
        for (int fd : {socket[0], socket[1], wakePipe[0], wakePipe[1]}) close(fd);
    }
    void poll(std::chrono::nanoseconds timeout) override {
        if (std::this_thread::get_id() != loopThread) ++offThread;
        pollfd fds[2] = {{socket[0], POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        polling = timeout.count() > 0;
        ::poll(fds, 2, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
        polling = false;
        char byte;
        if ((fds[1].revents & POLLIN) != 0) {
            EXPECT_EQ(read(wakePipe[0], &byte, 1), 1);
        }
        if ((fds[0].revents & POLLIN) != 0 && read(socket[0], &byte, 1) == 1) onSocket(byte);
    }
    void wake() override { EXPECT_EQ(write(wakePipe[1], "w", 1), 1); }

    int socket[2] = {-1, -1};
    int wakePipe[2] = {-1, -1};
    std::function<void(char)> onSocket = [](char) {};
    const std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<int> offThread{0};
    std::atomic<bool> polling{false};
};

// A loop that never idles (each function posts the next) still services the
// poller's socket on its own thread.
TEST(RunLoop, ThePollersSocketsAreServicedOnTheLoopThreadWhileTheLoopIsBusy) {
    RunLoop::main().reset();
    PipePoller poller;
    poller.onSocket = [](char byte) { RunLoop::main().stop(byte); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::function<void()> busy = [&] {
        if (std::chrono::steady_clock::now() > deadline) RunLoop::main().stop(9);
        RunLoop::main().performLater(busy);
    };
    RunLoop::main().performLater(busy);
    std::thread peer([&] { EXPECT_EQ(write(poller.socket[1], "\5", 1), 1); });
    EXPECT_EQ(RunLoop::main().run(), 5);
    peer.join();
    EXPECT_EQ(poller.offThread, 0);
    RunLoop::main().reset();
}

// Waiting loops wait in the poller, and a function posted from another
// thread meanwhile ends the wait; callers that pump the loop service the
// sockets too.
TEST(RunLoop, APostFromAnotherThreadEndsThePollersWait) {
    RunLoop::main().reset();
    PipePoller poller;
    std::vector<std::string> ran;
    poller.onSocket = [&](char) { RunLoop::main().performLater([&] { ran.push_back("socket"); }); };
    std::thread poster([&] {
        while (!poller.polling) std::this_thread::yield();
        RunLoop::main().performLater([&] { ran.push_back("posted"); });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunLoop::main().runPostedFor(std::chrono::seconds(120)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    poster.join();
    EXPECT_EQ(ran, std::vector<std::string>{"posted"});
    ASSERT_EQ(write(poller.socket[1], "s", 1), 1);
    EXPECT_TRUE(RunLoop::main().runPostedFor(std::chrono::seconds(120)));
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "socket"}));
    EXPECT_EQ(poller.offThread, 0);
    RunLoop::main().reset();
}

} // namespace
