/*
 * Tests two kinds of worker pool: a ThreadPool that grows and shrinks with load, and AsyncTaskPool
 * queues whose callbacks return to the main thread. Tasks parked in a Gate fix how many threads
 * are busy before the next push, so a resize decision depends on known counts and not on timing.
 * The resize tests compare the thread count with the messages captured from stdout around a push.
 * The AsyncTaskPool tests need a main-thread override and have to keep updating its scheduler,
 * because callbacks are delivered from there.
 */
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ThreadPool.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generous bound for waits on other threads; reached only when something is broken.
constexpr auto kWaitLimit = 20s;

// Counts started tasks and holds them until opened.
class Gate {
public:
    // Runs on a pool thread. The wait releases the mutex while the task is parked, so further
    // tasks can enter and _running reaches the real number of overlapping tasks. Once the gate is
    // open, later arrivals pass straight through.
    void enter(int slot) {
        std::unique_lock<std::mutex> lock(_mutex);
        ++_started;
        ++_running;
        _maxRunning = std::max(_maxRunning, _running);
        _slots.push_back(slot);
        // Parked tasks and waiting tests share one condition variable, so every waiter has to be
        // woken; a single wake-up could go to a parked task whose condition is still false and
        // leave the test waiting.
        _changed.notify_all();
        _changed.wait(lock, [this]() { return _open; });
        --_running;
        ++_finished;
        _changed.notify_all();
    }
    // Opening is one-way: nothing sets _open back to false, so a second call, as from OpenOnExit,
    // changes nothing.
    void open() {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    // Returns false when the limit passes, so a stuck pool fails the test instead of hanging it.
    // The test is "at least n", so starts that happen before the call or beyond n still satisfy
    // it.
    bool waitStarted(int n) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, kWaitLimit, [&]() { return _started >= n; });
    }
    bool waitFinished(int n) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, kWaitLimit, [&]() { return _finished >= n; });
    }
    int started() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _started;
    }
    int maxRunning() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _maxRunning;
    }
    // Returns a copy made under the lock, so the caller can iterate while tasks are still
    // appending.
    std::vector<int> slots() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _slots;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
    int _started = 0;
    int _running = 0;
    int _maxRunning = 0;
    int _finished = 0;
    // One entry per entered task in order of start, so a slot number repeats when its thread takes
    // another gated task.
    std::vector<int> _slots;
};

// Exposes the pool's state so tests can wait for threads to settle and age the shrink clock.
class ObservablePool : public engine::ThreadPool {
public:
    ObservablePool(int minThreads, int maxThreads) : ThreadPool(minThreads, maxThreads) {}

    int threadCount() const { return _initedThreadNum; }
    // Waits for exactly n idle threads, not at least n, because the next push decides on this
    // number.
    bool waitIdle(int n) {
        return testsupport::waitFor([this, n] { return idleThreadNum() == n; }, kWaitLimit);
    }
    // Moves the last shrink six seconds into the past, which gets beyond the five-second interval
    // without sleeping.
    void ageShrinkClock() { _lastShrinkTime -= std::chrono::seconds(6); }
    void stretch(int count) { stretchPool(count); }
    void join(int tid) { joinThread(tid); }
};

// Opens the gate when a test leaves early, so the pool's destructor can join its threads.
struct OpenOnExit {
    Gate& gate;
    // Locals are destroyed in reverse order, so this object has to be declared after both the gate
    // and the pool: it then opens the gate first, the pool joins its threads next, and the gate
    // goes last.
    ~OpenOnExit() { gate.open(); }
};

bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// Pushes four blocking tasks to three threads, so exactly one has to wait. The inner block
// destroys the pool before the capture ends, which puts its shutdown output under the same checks.
TEST(ThreadPool, FixedPoolRunsThreeAtOnceOnSlotsZeroToTwo) {
    Gate gate;
    testing::internal::CaptureStdout();
    {
        std::unique_ptr<engine::ThreadPool> pool(engine::ThreadPool::newFixedThreadPool(3));
        ASSERT_NE(pool, nullptr);
        for (int i = 0; i < 4; ++i) {
            pool->pushTask([&gate](int slot) { gate.enter(slot); });
        }
        ASSERT_TRUE(gate.waitStarted(3));
        // Gives a wrongly started fourth task time to show up; without the pause the count could
        // be read before it had entered.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(gate.started(), 3); // the fourth waits in the queue
        const auto firstSlots = gate.slots();
        // The threads may enter in any order, so the slots are compared as a set.
        EXPECT_EQ(std::set<int>(firstSlots.begin(), firstSlots.end()), (std::set<int>{0, 1, 2}));
        gate.open();
        ASSERT_TRUE(gate.waitFinished(4));
        // With the gated tasks finished, these pushes meet idle threads, a state in which a
        // resizable pool might shrink.
        for (int i = 0; i < 20; ++i) {
            pool->pushTask([](int) {});
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "shrink")) << out;
    EXPECT_FALSE(contains(out, "stretch")) << out;
    EXPECT_EQ(gate.maxRunning(), 3);
    for (int slot : gate.slots()) {
        EXPECT_GE(slot, 0);
        EXPECT_LE(slot, 2);
    }
}

// Walks a pool limited to 1..4 threads through its growth: a push that finds no idle thread adds
// two (1 to 3), the next such push has room for one (3 to 4), and at 4 nothing is added.
TEST(ThreadPool, StretchesWhenAllThreadsAreBusyUpToTheMaximum) {
    Gate gate;
    ObservablePool pool(1, 4);
    OpenOnExit opener{gate};
    auto blocker = [&gate](int slot) { gate.enter(slot); };
    // A new thread needs a moment before it counts as idle. Pushing earlier could find no idle
    // thread and stretch the pool too soon.
    ASSERT_TRUE(pool.waitIdle(1));
    pool.pushTask(blocker);
    ASSERT_TRUE(gate.waitStarted(1));
    // The task having started does not mean the idle count has dropped yet, and the following push
    // must see zero.
    ASSERT_TRUE(pool.waitIdle(0));

    testing::internal::CaptureStdout();
    pool.pushTask(blocker);
    // The capture ends straight after the push, so the message and the new count have to come from
    // pushTask itself, before it returns.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "stretch pool from 1 to 3, waste ")) << out;
    EXPECT_EQ(pool.threadCount(), 3);

    ASSERT_TRUE(gate.waitStarted(2));
    ASSERT_TRUE(pool.waitIdle(1));
    pool.pushTask(blocker); // one idle thread: neither stretch nor shrink
    ASSERT_TRUE(gate.waitStarted(3));
    ASSERT_TRUE(pool.waitIdle(0));
    EXPECT_EQ(pool.threadCount(), 3);

    testing::internal::CaptureStdout();
    pool.pushTask(blocker); // only one free slot left
    ASSERT_TRUE(gate.waitStarted(4));
    ASSERT_TRUE(pool.waitIdle(0));
    // Runs under the same capture as the push before it, so an attempt to grow past the maximum
    // would appear as "from 4 to".
    pool.pushTask([](int) {}); // no free slot: nothing starts, the task waits
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "stretch pool from 3 to 4, waste ")) << out;
    EXPECT_FALSE(contains(out, "from 4 to")) << out;
    EXPECT_EQ(pool.threadCount(), 4);
    gate.open();
}

// Shows the three conditions on shrinking: enough time since the last one, more idle threads than
// the minimum, and at most two removed per push. Each stage varies one condition while the others
// are held.
TEST(ThreadPool, ShrinksIdleThreadsTwoAtATimeNeverBelowMinimum) {
    Gate gate;
    ObservablePool pool(1, 4);
    OpenOnExit opener{gate};
    std::atomic<int> quickDone{0};
    auto quick = [&quickDone](int) { quickDone.fetch_add(1); };
    // Pushes a quick task and waits until it ran and the pool settled with `idle` waiting threads.
    // Waits until the quick tasks counted past `before` ran and the pool settled with `idle` waiting threads.
    auto settle = [&](int before, int idle) {
        // The counter is checked first, because the idle count alone could already match before
        // any thread had picked up the task.
        return testsupport::waitFor([&] { return quickDone.load() > before; }, kWaitLimit) && pool.waitIdle(idle);
    };
    auto pushQuick = [&](int idle) {
        // Has to be read before the push; read afterwards, it might already include the new task,
        // and the wait for a higher count would run out.
        const int before = quickDone.load();
        pool.pushTask(quick);
        return settle(before, idle);
    };

    testing::internal::CaptureStdout();
    // Grows the pool from 1 to 4 threads; the capture just keeps the stretch message out of the
    // test output.
    pool.stretch(3);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(pool.threadCount(), 4);
    ASSERT_TRUE(pool.waitIdle(4));
    pool.pushTask([&gate](int slot) { gate.enter(slot); });
    ASSERT_TRUE(gate.waitStarted(1));
    ASSERT_TRUE(pool.waitIdle(3));

    testing::internal::CaptureStdout();
    const bool settled = pushQuick(3); // not yet 5 seconds since creation
    std::string out = testing::internal::GetCapturedStdout();
    // Asserted after the capture has ended, since a failed ASSERT returns at once and would leave
    // stdout captured.
    ASSERT_TRUE(settled);
    EXPECT_FALSE(contains(out, "shrink")) << out;

    pool.ageShrinkClock();
    testing::internal::CaptureStdout();
    // This push is not followed by a settle inside the capture: the shrink belongs to pushTask, so
    // the count has to be 2 as soon as it returns.
    const int beforeShrink = quickDone.load();
    pool.pushTask(quick);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "shrink pool, _idleThreadNum = 3 \n")) << out;
    EXPECT_TRUE(contains(out, "shrink 2 threads, waste: ")) << out;
    EXPECT_EQ(pool.threadCount(), 2);
    // Until the quick task ends the pool has no idle thread, and a push then would stretch it.
    ASSERT_TRUE(settle(beforeShrink, 1));

    // The busy thread and one idle thread remain; one idle thread is not above the minimum.
    ASSERT_TRUE(pushQuick(1));
    // With the clock aged again, the idle count of one is what has to prevent a shrink here.
    pool.ageShrinkClock();
    testing::internal::CaptureStdout();
    const bool settledAgain = pushQuick(1);
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(settledAgain);
    EXPECT_FALSE(contains(out, "shrink")) << out;
    EXPECT_EQ(pool.threadCount(), 2);

    gate.open();
    ASSERT_TRUE(gate.waitFinished(1));
    ASSERT_TRUE(pool.waitIdle(2));
    pool.ageShrinkClock();
    testing::internal::CaptureStdout();
    // Two threads are idle and the minimum is 1, so one is removed although a shrink may take two.
    pool.pushTask(quick);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "shrink 1 threads, waste: ")) << out;
    EXPECT_EQ(pool.threadCount(), 1);
}

// The gate holds the single thread while five tasks queue up behind it, and is opened just before
// the pool is destroyed. The destructor has to work through the queue, and ran and gate live
// outside the block because tasks still use them then.
TEST(ThreadPool, DestroyingRunsQueuedTasksThenJoins) {
    Gate gate;
    std::atomic<int> ran{0};
    {
        std::unique_ptr<engine::ThreadPool> pool(engine::ThreadPool::newFixedThreadPool(1));
        pool->pushTask([&gate](int slot) { gate.enter(slot); });
        for (int i = 0; i < 5; ++i) {
            pool->pushTask([&ran](int) { ran.fetch_add(1); });
        }
        ASSERT_TRUE(gate.waitStarted(1));
        gate.open();
    }
    EXPECT_EQ(ran.load(), 5);
}

// A pool of one thread has just slot 0, so 7 and -1 lie on either side of the valid range. The
// output is compared whole, so any extra line fails the test.
TEST(ThreadPool, JoinOfAnInvalidSlotIsReported) {
    ObservablePool pool(1, 1);
    testing::internal::CaptureStdout();
    pool.join(7);
    pool.join(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid thread id 7\nInvalid thread id -1\n");
}

// Keeps the main-thread side of the asynchronous pool: a scheduler updated until a condition holds.
bool updateUntil(engine::Scheduler& scheduler, const std::function<bool()>& done) {
    // A steady clock keeps the deadline independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The scheduler runs on the calling thread, so callbacks delivered by this update run
        // there too. Each pass advances it by 16 ms whatever the real time spent.
        scheduler.update(0.016f);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(AsyncTaskPool, TasksRunInOrderAndCallbacksOnTheMainThread) {
    auto* pool = engine::AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    // Created before the first enqueue, since a callback without a main thread to return to is
    // dropped.
    engine::MainThread::Override main;
    engine::Scheduler* scheduler = &main.scheduler();

    constexpr int kTasks = 8;
    std::mutex mutex;
    std::vector<int> taskOrder;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> finishedTasks{0};
    std::vector<int> callbackOrder;
    bool callbackBeforeTask = false;
    bool callbackOffMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    // Each task gets a pointer to its own element; a pointer to the loop variable would not keep
    // the value. The array has to outlive the last callback.
    int params[kTasks];

    for (int i = 0; i < kTasks; ++i) {
        params[i] = i;
        pool->enqueue(
            2,
            [&](void* param) {
                const int index = *static_cast<int*>(param);
                callbackOrder.push_back(index);
                // Tasks 0 to index must have ended by now, so the count has to be at least index +
                // 1. For callback 3, a count of 3 or less means it came too early.
                callbackBeforeTask |= finishedTasks.load() <= index;
                callbackOffMainThread |= std::this_thread::get_id() != mainThread;
            },
            &params[i],
            [&, i]() {
                const int now = running.fetch_add(1) + 1;
                int prev = maxRunning.load();
                // Raises the maximum without a lock: a failed exchange reloads prev, and the loop
                // ends once the stored value is at least now.
                while (now > prev && !maxRunning.compare_exchange_weak(prev, now)) {
                }
                // Keeps the task open for a moment, so that a second one running alongside it
                // would be counted in running.
                std::this_thread::sleep_for(1ms);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    taskOrder.push_back(i);
                }
                running.fetch_sub(1);
                finishedTasks.fetch_add(1);
            });
    }
    ASSERT_TRUE(updateUntil(*scheduler, [&]() { return callbackOrder.size() == kTasks; }));
    std::vector<int> expected(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        expected[i] = i;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(taskOrder, expected);
    }
    EXPECT_EQ(callbackOrder, expected);
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_FALSE(callbackBeforeTask);
    EXPECT_FALSE(callbackOffMainThread);
}

TEST(AsyncTaskPool, CallbacksAreDroppedWhenTheSchedulerIsGone) {
    auto* pool = engine::AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    std::atomic<bool> orphanCallback{false};
    std::atomic<bool> orphanTask{false};
    std::atomic<bool> marker{false};
    // No main thread to come back to.
    pool->enqueue(
        1, [&](void*) { orphanCallback = true; }, nullptr, [&]() { orphanTask = true; });
    // The queue runs one task at a time: when the marker runs, the first callback was handled.
    pool->enqueue(
        1, [](void*) {}, nullptr, [&]() { marker = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return marker.load(); }, kWaitLimit));

    engine::MainThread::Override main;
    engine::Scheduler* scheduler = &main.scheduler();
    bool nextCallback = false;
    pool->enqueue(
        1, [&](void*) { nextCallback = true; }, nullptr, []() {});
    // This later callback arriving shows that delivery works again, so the first one was dropped
    // and not merely postponed.
    ASSERT_TRUE(updateUntil(*scheduler, [&]() { return nextCallback; }));
    EXPECT_TRUE(orphanTask.load());
    EXPECT_FALSE(orphanCallback.load());
}

// The first task may or may not run before stop(), so before can be 0 or 1. The second adds 10
// from its task and 100 from its callback, so a wrong total tells which of them ran.
TEST(AsyncTaskPool, StoppedQueueDropsTasks) {
    std::atomic<int> ran{0};
    engine::AsyncTaskPool::ThreadTasks tasks;
    tasks.enqueue(nullptr, nullptr, [&]() { ran.fetch_add(1); });
    tasks.stop();
    const int before = ran.load();
    tasks.enqueue([&](void*) { ran.fetch_add(100); }, nullptr, [&]() { ran.fetch_add(10); });
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran.load(), before);
    EXPECT_LE(before, 1);
}

} // namespace
