#include "engine/foundation/Liveness.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Scheduler;

struct Fixture : testing::Test {
    Scheduler scheduler;
    int targetA = 0;
    int targetB = 0;
    int targetC = 0;
    std::vector<std::string> log;

    engine::SchedulerFunc record(const std::string& name, std::vector<float>* times = nullptr) {
        return [this, name, times](float t) {
            log.push_back(name);
            if (times != nullptr) {
                times->push_back(t);
            }
        };
    }

    void run(int frames, float dt) {
        for (int i = 0; i < frames; ++i) {
            scheduler.update(dt);
        }
    }
};

using SchedulerTimers = Fixture;

TEST_F(SchedulerTimers, FirstUpdateOnlyStartsTheClock) {
    std::vector<float> times;
    scheduler.schedule(record("t", &times), &targetA, 1.0f, Scheduler::REPEAT_FOREVER, 0.0f, false, "t");
    scheduler.update(100.0f); // not counted
    EXPECT_TRUE(times.empty());
    run(2, 0.4f);
    EXPECT_TRUE(times.empty());
    scheduler.update(0.4f); // elapsed 1.2
    ASSERT_EQ(times.size(), 1u);
    EXPECT_FLOAT_EQ(times[0], 1.0f);
    run(1, 0.4f); // 0.6
    EXPECT_EQ(times.size(), 1u);
    run(1, 0.4f); // 1.0
    EXPECT_EQ(times.size(), 2u);
}

TEST_F(SchedulerTimers, ZeroIntervalTriggersEveryUpdateWithElapsedTime) {
    std::vector<float> times;
    scheduler.schedule(record("z", &times), &targetA, 0.0f, false, "z");
    scheduler.update(0.1f);
    scheduler.update(0.25f);
    scheduler.update(0.5f);
    EXPECT_EQ(times, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(SchedulerTimers, RepeatCountsAndSelfRemoval) {
    struct Case {
        unsigned int repeat;
        size_t triggers;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 3}}) {
        Scheduler s;
        int target = 0;
        size_t count = 0;
        s.schedule([&count](float) { ++count; }, &target, 0.1f, c.repeat, 0.0f, false, "r");
        for (int i = 0; i < 20; ++i) {
            s.update(0.1f);
        }
        EXPECT_EQ(count, c.triggers) << "repeat " << c.repeat;
        // The timer removed itself: scheduling the key again creates a fresh timer.
        s.schedule([&count](float) { count += 100; }, &target, 0.1f, 0, 0.0f, false, "r");
        s.update(0.1f);
        s.update(0.1f);
        EXPECT_EQ(count, c.triggers + 100);
    }
}

TEST_F(SchedulerTimers, DelayThenInterval) {
    std::vector<float> times;
    scheduler.schedule(record("d", &times), &targetA, 0.5f, Scheduler::REPEAT_FOREVER, 2.0f, false, "d");
    scheduler.update(0.0f);
    run(3, 0.5f);
    EXPECT_TRUE(times.empty());
    run(1, 0.5f); // elapsed 2.0
    EXPECT_EQ(times, std::vector<float>{2.0f});
    run(1, 0.5f);
    EXPECT_EQ(times, (std::vector<float>{2.0f, 0.5f}));
}

TEST_F(SchedulerTimers, LongFrameTriggersSeveralTimes) {
    std::vector<float> times;
    scheduler.schedule(record("l", &times), &targetA, 0.25f, false, "l");
    scheduler.update(0.01f);
    scheduler.update(1.0f);
    EXPECT_EQ(times, std::vector<float>(4, 0.25f));
}

TEST_F(SchedulerTimers, SameKeyOnlyChangesInterval) {
    std::vector<float> times;
    scheduler.schedule(record("old", &times), &targetA, 1.0f, 1, 0.0f, false, "k");
    scheduler.schedule(record("new"), &targetA, 0.5f, Scheduler::REPEAT_FOREVER, 3.0f, false, "k");
    scheduler.update(0.0f);
    run(10, 0.5f);
    // Old callback and old repeat (two runs), new interval, no delay.
    EXPECT_EQ(log, (std::vector<std::string>{"old", "old"}));
    EXPECT_EQ(times, (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(SchedulerTimers, PausedOnlyWhenTheEntryIsCreated) {
    scheduler.schedule(record("p1"), &targetA, 0.0f, true, "p1");
    scheduler.schedule(record("p2"), &targetA, 0.0f, false, "p2");
    scheduler.schedule(record("b"), &targetB, 0.0f, false, "b");
    run(3, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "b"}));
}

TEST_F(SchedulerTimers, TargetsRunInInsertionOrder) {
    std::vector<int> targets(20);
    for (size_t i = 0; i < targets.size(); ++i) {
        scheduler.schedule(record(std::to_string(i)), &targets[i], 0.0f, false, "x");
    }
    run(2, 0.1f);
    ASSERT_EQ(log.size(), 20u);
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(log[i], std::to_string(i));
    }
}

TEST_F(SchedulerTimers, CallbackUnschedulingItselfFinishesAndLaterTimersRun) {
    scheduler.schedule(
        [this](float) {
            log.push_back("self-start");
            scheduler.unschedule("self", &targetA);
            log.push_back("self-end");
        },
        &targetA, 0.0f, false, "self");
    scheduler.schedule(record("after"), &targetA, 0.0f, false, "after");
    run(3, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"self-start", "self-end", "after", "after"}));
}

TEST_F(SchedulerTimers, CallbackUnschedulingItsTargetEndsTheTurn) {
    scheduler.schedule(
        [this](float) {
            log.push_back("all");
            scheduler.unscheduleAllForTarget(&targetA);
        },
        &targetA, 0.1f, false, "all");
    scheduler.schedule(record("a2"), &targetA, 0.1f, false, "a2");
    scheduler.schedule(record("b"), &targetB, 0.1f, false, "b");
    scheduler.update(0.0f);
    scheduler.update(0.5f); // "all" would trigger five times without the salvage check
    scheduler.update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"all", "b", "b", "b", "b", "b", "b"}));
    // The entry is gone: a new timer for the target is created with a fresh paused flag.
    scheduler.schedule(record("again"), &targetA, 0.0f, true, "again");
    run(2, 0.1f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "again"), 0);
}

TEST_F(SchedulerTimers, TargetAddedDuringUpdateIsVisitedInTheSameWalk) {
    bool added = false;
    std::vector<float> times;
    scheduler.schedule(
        [&](float) {
            if (!added) {
                added = true;
                scheduler.schedule(record("c", &times), &targetC, 0.0f, false, "c");
            }
        },
        &targetA, 0.0f, false, "adder");
    scheduler.update(0.0f);
    scheduler.update(0.1f); // adds C; C's first update only zeroes its clock
    EXPECT_TRUE(times.empty());
    scheduler.update(0.2f);
    EXPECT_EQ(times, std::vector<float>{0.2f});
}

TEST_F(SchedulerTimers, CallbackRemovingAnotherTargetIsSafe) {
    scheduler.schedule(
        [this](float) {
            log.push_back("a");
            scheduler.unscheduleAllForTarget(&targetB);
        },
        &targetA, 0.0f, false, "a");
    scheduler.schedule(record("b"), &targetB, 0.0f, false, "b");
    scheduler.schedule(record("c"), &targetC, 0.0f, false, "c");
    run(3, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "a", "c"}));
}

TEST_F(SchedulerTimers, UnscheduleIgnoresBadArguments) {
    scheduler.schedule(record("empty"), &targetA, 0.0f, false, "");
    scheduler.schedule(record("k"), &targetA, 0.0f, false, "k");
    scheduler.unschedule("", &targetA);
    scheduler.unschedule("k", nullptr);
    scheduler.unschedule("missing", &targetA);
    scheduler.unschedule("k", &targetB);
    scheduler.unscheduleAllForTarget(nullptr);
    scheduler.unscheduleAllForTarget(&targetC);
    run(2, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"empty", "k"}));

    log.clear();
    scheduler.unschedule("k", &targetA);
    run(1, 0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"empty"});

    log.clear();
    scheduler.unscheduleAll();
    run(2, 0.1f);
    EXPECT_TRUE(log.empty());
}

TEST_F(SchedulerTimers, CallbackCanOwnObjectsThatDieWithTheScheduler) {
    auto owned = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owned;
    {
        Scheduler s;
        s.schedule([owned](float) {}, &targetA, 1.0f, false, "own");
        s.performFunctionInMainThread([owned]() {});
        owned.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

using SchedulerQueue = Fixture;

TEST_F(SchedulerQueue, QueuedFunctionsRunAfterTimersInOrder) {
    scheduler.schedule(record("timer"), &targetA, 0.0f, false, "t");
    scheduler.update(0.0f);
    std::thread worker([this]() {
        for (int i = 0; i < 3; ++i) {
            scheduler.performFunctionInMainThread([this, i]() { log.push_back("f" + std::to_string(i)); });
        }
    });
    worker.join();
    EXPECT_TRUE(log.empty());
    scheduler.update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "f0", "f1", "f2"}));
}

TEST_F(SchedulerQueue, FunctionQueuedByAFunctionWaitsForTheNextUpdate) {
    scheduler.performFunctionInMainThread([this]() {
        log.push_back("outer");
        scheduler.performFunctionInMainThread([this]() { log.push_back("inner"); });
    });
    scheduler.update(0.0f);
    EXPECT_EQ(log, std::vector<std::string>{"outer"});
    scheduler.update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(SchedulerQueue, RemoveQueuedFunctionsDiscardsThem) {
    scheduler.performFunctionInMainThread([this]() { log.push_back("never"); });
    scheduler.removeQueuedFunctions();
    scheduler.update(0.0f);
    EXPECT_TRUE(log.empty());
    scheduler.performFunctionInMainThread([this]() { log.push_back("later"); });
    scheduler.update(0.0f);
    EXPECT_EQ(log, std::vector<std::string>{"later"});
}

// Several producers race with the main thread's updates; every function runs exactly once and each
// producer's functions keep their order.
TEST_F(SchedulerQueue, ConcurrentProducersAndUpdates) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 500;
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p]() {
            for (int i = 0; i < kPerProducer; ++i) {
                scheduler.performFunctionInMainThread([&seen, p, i]() { seen[p].push_back(i); });
            }
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kProducers) {
        scheduler.update(0.016f);
    }
    for (auto& t : producers) {
        t.join();
    }
    scheduler.update(0.016f);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kPerProducer));
        for (int i = 0; i < kPerProducer; ++i) {
            EXPECT_EQ(seen[p][i], i);
        }
    }
}

// The liveness form runs its work only while the object it reports to is
// there when the main thread gets to it; without a scheduler nothing is kept.
TEST(MainThreadPerform, WorkForAnObjectRunsOnlyWhileItsLivenessHolds) {
    std::vector<std::string> log;
    {
        engine::MainThread::Override main;
        auto kept = std::make_unique<engine::Liveness>();
        auto gone = std::make_unique<engine::Liveness>();
        EXPECT_TRUE(engine::MainThread::perform(kept->token(), [&log] { log.push_back("kept"); }));
        EXPECT_TRUE(engine::MainThread::perform(gone->token(), [&log] { log.push_back("gone"); }));
        EXPECT_TRUE(engine::MainThread::perform([&log] { log.push_back("plain"); }));
        gone.reset();
        EXPECT_TRUE(log.empty());
        main.scheduler().update(0.0f);
        EXPECT_EQ(log, (std::vector<std::string>{"kept", "plain"}));
    }
    ASSERT_EQ(engine::MainThread::scheduler(), nullptr);
    auto owned = std::make_shared<int>(0);
    engine::Liveness liveness;
    EXPECT_FALSE(engine::MainThread::perform(liveness.token(), [owned] {}));
    EXPECT_EQ(owned.use_count(), 1);
}

// Work begun under one scheduler reaches that one even once another is the
// main thread's (a restart's), and never the new one.
TEST(MainThreadPerform, WorkOnATakenSchedulerStaysWithIt) {
    std::vector<std::string> log;
    engine::MainThread::Override first;
    const std::shared_ptr<Scheduler> taken = engine::MainThread::scheduler();
    engine::MainThread::Override second;
    std::thread worker([&] { engine::MainThread::perform(*taken, [&log] { log.push_back("taken"); }); });
    worker.join();
    second.scheduler().update(0.0f);
    EXPECT_TRUE(log.empty());
    first.scheduler().update(0.0f);
    EXPECT_EQ(log, std::vector<std::string>{"taken"});
}

} // namespace
