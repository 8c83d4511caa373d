// The worker set the render flow splits its passes with: wake-ups that are
// never lost, workers that never outlive their owner.
#include "engine/renderer/flow/ParallelTask.h"
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using engine::renderer::ParallelTask;
using flowtest::threadCount;

TEST(ParallelTaskTest, EveryRunIsSeenAndAnsweredOnce) {
    ParallelTask task;
    task.init(1);
    // Plain memory written by the worker and read by the main thread after
    // the wait: the flags must order it.
    uint64_t seen = 0;
    uint64_t current = 0;
    int calls = 0;
    task.addTask(0, [&](int index) {
        EXPECT_EQ(index, 0);
        seen += current;
        ++calls;
    });
    uint64_t expected = 0;
    const int cycles = 100000;
    for (int i = 1; i <= cycles; ++i) {
        current = static_cast<uint64_t>(i);
        expected += current;
        task.runTasks();
        task.waitTasks();
        ASSERT_EQ(calls, i);
    }
    EXPECT_EQ(seen, expected);
}

TEST(ParallelTaskTest, RunBeforeTheWorkerParksStillRunsItsList) {
    for (int round = 0; round < 200; ++round) {
        ParallelTask task;
        std::atomic<int> calls{0};
        task.init(2);
        task.addTask(0, [&](int) { ++calls; });
        task.addTask(1, [&](int index) { calls += index * 10; });
        task.runTasks();
        task.waitTasks();
        ASSERT_EQ(calls, 11) << round;
    }
}

TEST(ParallelTaskTest, StopWhileParkedRunsNothingAndJoins) {
    const int before = threadCount();
    std::atomic<int> calls{0};
    {
        ParallelTask task;
        task.init(3);
        EXPECT_EQ(threadCount(), before + 3);
        for (int i = 0; i < 3; ++i) task.addTask(i, [&](int) { ++calls; });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(threadCount(), before);
}

TEST(ParallelTaskTest, CallsOutsideTheWorkersLifeReturnAtOnce) {
    ParallelTask task;
    int calls = 0;
    // Before init: no flags, no lists.
    task.runTasks();
    task.waitTasks();
    task.addTask(0, [&](int) { ++calls; });
    task.init(2);
    EXPECT_EQ(task.getWorkerCount(), 2);
    // Indices outside the workers are ignored; worker 1 has an empty list
    // and answers at once.
    task.addTask(-1, [&](int) { calls += 100; });
    task.addTask(2, [&](int) { calls += 100; });
    task.addTask(0, [&](int) { ++calls; });
    task.runTasks();
    task.waitTasks();
    EXPECT_EQ(calls, 1);
    task.stop();
    EXPECT_EQ(task.getWorkerCount(), 0);
    task.runTasks();
    task.waitTasks();
    EXPECT_EQ(calls, 1);
    // A second stop (the destructor's) finds nothing to join.
    task.stop();
}
