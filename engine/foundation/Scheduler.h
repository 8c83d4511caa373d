#pragma once

#include "engine/foundation/Ref.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Scheduler;

using SchedulerFunc = std::function<void(float)>;

// A timer of the scheduler; the scheduler's timer arrays hold its only reference.
class Timer : public Ref {
public:
    // Advances the timer by dt seconds and triggers it as often as its interval allows.
    void update(float dt);

    void setInterval(float interval) { _interval = interval; }
    float getInterval() const { return _interval; }

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

protected:
    Timer();

    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);

    Scheduler* _scheduler;
    float _elapsed;
    bool _runForever;
    bool _useDelay;
    unsigned int _timesExecuted;
    unsigned int _repeat;
    float _delay;
    float _interval;
};

class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback();
    ~TimerTargetCallback() override;

    bool initWithCallback(Scheduler* scheduler, const SchedulerFunc& callback, void* target, const std::string& key,
                          float seconds, unsigned int repeat, float delay);

    const SchedulerFunc& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }
    void* getTarget() const { return _target; }

    void trigger(float dt) override;
    void cancel() override;

private:
    void* _target;
    SchedulerFunc _callback;
    std::string _key;
};

struct TargetEntry;

// Native timers keyed by (key, target), plus the queue of functions other threads hand to the main
// thread. Everything except performFunctionInMainThread and removeQueuedFunctions is main-thread only.
class Scheduler {
public:
    static const unsigned int REPEAT_FOREVER;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the timers, then the functions queued before this step began.
    void update(float dt);

    // Scheduling an existing key of the target only changes its interval. The paused flag is read only
    // when the target gets its first timer.
    void schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(const SchedulerFunc& callback, void* target, float interval, bool paused, const std::string& key);

    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    // Callable from any thread: the function runs on the main thread at the end of the next update.
    void performFunctionInMainThread(const std::function<void()>& function);
    // Drops every queued function without running it.
    void removeQueuedFunctions();

private:
    friend class Timer;

    void removeTargetEntry(TargetEntry* element);

    TargetEntry* _hashForTimers;
    TargetEntry* _currentTarget;
    bool _currentTargetSalvaged;

    std::vector<std::function<void()>> _functionsToPerform;
    // Mirrors the queue's length so update() can skip the lock when nothing is queued.
    std::atomic<size_t> _functionsQueued;
    std::mutex _performMutex;
};

} // namespace engine
