/*
 * Runs timed callbacks grouped by target, then functions queued from any thread. schedule() finds
 * or makes a TargetEntry in the hash table and adds a timer to its array; update() walks the
 * entries, due timers call their callbacks, and a timer that has used up its repeats cancels
 * itself through unschedule(). Callbacks may unschedule timers or whole targets in mid-walk, so
 * the entry and timer in use are only marked, and update() lets go of them after their turn. Only
 * the function queue has a lock, so timers must be handled on the thread that calls update().
 */
#include "engine/foundation/Scheduler.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RefArray.h"

#include <cstdlib>
#include <new>
#include <uthash.h>

namespace engine {

// One per target that has timers; keyed in the hash table by the target pointer.
struct TargetEntry {
    RefArray* timers;
    void* target;
    // Position of update()'s walk through timers; unschedule() moves it back when a removal shifts
    // the array.
    int timerIndex;
    Timer* currentTimer;
    // True once an unschedule call has taken an extra reference on currentTimer, which update()
    // gives back when the timer returns.
    bool currentTimerSalvaged;
    // While set, update() passes the entry over, so its timers gain no elapsed time.
    bool paused;
    UT_hash_handle hh;
};

namespace {

constexpr size_t kFunctionQueueReserve = 30;
constexpr int64_t kTimerArrayCapacity = 10;

} // namespace

const unsigned int Scheduler::REPEAT_FOREVER = 0xFFFFFFFEu;

// Timer

Timer::Timer()
    : _scheduler(nullptr), _elapsed(-1), _runForever(false), _useDelay(false), _timesExecuted(0), _repeat(0),
      _delay(0.0f), _interval(0.0f) {}

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    // -1 marks a clock not yet started; update() sets it to 0 and does not count that call's dt.
    _elapsed = -1;
    _interval = seconds;
    _delay = delay;
    _useDelay = _delay > 0.0f;
    _repeat = repeat;
    _runForever = _repeat == Scheduler::REPEAT_FOREVER;
    _timesExecuted = 0;
}

void Timer::update(float dt) {
    if (_elapsed == -1) {
        // The first update only starts the clock.
        _elapsed = 0;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    if (_useDelay) {
        if (_elapsed < _delay) {
            return;
        }
        // With a delay of 1 and 1.75 elapsed, this triggers once and leaves 0.75, which the
        // interval loop below goes on to use.
        trigger(_delay);
        _elapsed = _elapsed - _delay;
        _timesExecuted += 1;
        _useDelay = false;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            return;
        }
    }

    // A zero interval triggers once per update with the whole elapsed time.
    const float interval = (_interval > 0) ? _interval : _elapsed;
    // A long frame is caught up in steps: with an interval of 0.5 and 1.25 elapsed, the callback
    // runs twice and 0.25 carries over to the next update.
    while (_elapsed >= interval) {
        trigger(interval);
        _elapsed -= interval;
        _timesExecuted += 1;

        // _repeat counts the runs after the first: with _repeat 2, the third trigger makes
        // _timesExecuted 3 and ends the timer. A delayed first trigger is counted too.
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            break;
        }
        // With a zero interval and a dt of 0, interval and _elapsed are both 0, and a timer that
        // runs forever would never leave the loop.
        if (_elapsed <= 0.f) {
            break;
        }
        // Set when a callback has left its target without timers, so the remaining catch-up
        // triggers are dropped.
        if (_scheduler->_currentTargetSalvaged) {
            break;
        }
    }
}

// TimerTargetCallback

TimerTargetCallback::TimerTargetCallback() : _target(nullptr) {}

TimerTargetCallback::~TimerTargetCallback() = default;

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const SchedulerFunc& callback, void* target,
                                           const std::string& key, float seconds, unsigned int repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt) {
    if (_callback) {
        _callback(dt);
    }
}

void TimerTargetCallback::cancel() { _scheduler->unschedule(_key, _target); }

// Scheduler

Scheduler::Scheduler()
    : _hashForTimers(nullptr), _currentTarget(nullptr), _currentTargetSalvaged(false), _functionsQueued(0) {
    _functionsToPerform.reserve(kFunctionQueueReserve);
}

Scheduler::~Scheduler() { unscheduleAll(); }

void Scheduler::removeTargetEntry(TargetEntry* element) {
    refArrayFree(element->timers);
    HASH_DEL(_hashForTimers, element);
    free(element);
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat, float delay,
                         bool paused, const std::string& key) {
    TargetEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element == nullptr) {
        // The zeroed block gives null timers and currentTimer, which the code below and the
        // unschedule methods test for.
        element = static_cast<TargetEntry*>(calloc(1, sizeof(TargetEntry)));
        if (element == nullptr) {
            engine::log("Scheduler: out of memory, timer \"%s\" not scheduled", key.c_str());
            return;
        }
        element->target = target;
        HASH_ADD_PTR(_hashForTimers, target, element);
        // The paused flag belongs to the target and is taken only when its entry is made; later
        // calls for the same target leave it as it is.
        element->paused = paused;
    }

    if (element->timers == nullptr) {
        element->timers = refArrayCreate(kTimerArrayCapacity);
        if (element->timers == nullptr) {
            engine::log("Scheduler: out of memory, timer \"%s\" not scheduled", key.c_str());
            if (element != _currentTarget) {
                removeTargetEntry(element);
            }
            return;
        }
    } else {
        for (int64_t i = 0; i < element->timers->num; ++i) {
            auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers->arr[i]);
            if (timer != nullptr && key == timer->getKey()) {
                // A key already in use by this target changes the interval only; the callback,
                // repeat and delay of this call are ignored.
                timer->setInterval(interval);
                return;
            }
        }
        if (!refArrayEnsureExtraCapacity(element->timers, 1)) {
            engine::log("Scheduler: out of memory, timer \"%s\" not scheduled", key.c_str());
            return;
        }
    }

    auto* timer = new (std::nothrow) TimerTargetCallback();
    if (timer == nullptr) {
        engine::log("Scheduler: out of memory, timer \"%s\" not scheduled", key.c_str());
        return;
    }
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    refArrayAppend(element->timers, timer);
    // The timer was created with a count of 1 and the array added its own reference, so this
    // leaves the array as sole owner.
    timer->release();
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (target == nullptr || key.empty() || _hashForTimers == nullptr) {
        return;
    }
    TargetEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element == nullptr || element->timers == nullptr) {
        return;
    }
    for (int64_t i = 0; i < element->timers->num; ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers->arr[i]);
        if (timer == nullptr || key != timer->getKey()) {
            continue;
        }
        // A running timer stays alive until its update returns.
        if (timer == element->currentTimer && !element->currentTimerSalvaged) {
            element->currentTimer->retain();
            element->currentTimerSalvaged = true;
        }
        refArrayRemoveAt(element->timers, i, true);
        // With the walk at 2 and a removal at 1, the running timer now sits at 1; stepping back
        // keeps the loop's increment from skipping the next one. The index may become -1, which
        // the increment brings to 0.
        if (element->timerIndex >= i) {
            element->timerIndex--;
        }
        if (element->timers->num == 0) {
            // update() still reads this entry after the callback returns, so it is marked here and
            // freed there.
            if (_currentTarget == element) {
                _currentTargetSalvaged = true;
            } else {
                removeTargetEntry(element);
            }
        }
        return;
    }
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (target == nullptr) {
        return;
    }
    TargetEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element == nullptr) {
        return;
    }
    if (element->timers != nullptr) {
        if (refArrayContains(element->timers, element->currentTimer) && !element->currentTimerSalvaged) {
            element->currentTimer->retain();
            element->currentTimerSalvaged = true;
        }
        refArrayRemoveAll(element->timers);
    }
    if (_currentTarget == element) {
        _currentTargetSalvaged = true;
    } else {
        removeTargetEntry(element);
    }
}

void Scheduler::unscheduleAll() {
    for (TargetEntry* element = _hashForTimers; element != nullptr;) {
        // Read before the call, which may free the entry.
        auto* next = static_cast<TargetEntry*>(element->hh.next);
        unscheduleAllForTarget(element->target);
        element = next;
    }
}

void Scheduler::performFunctionInMainThread(const std::function<void()>& function) {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(function);
    // Stored under the lock, so the count agrees with the queue whenever the lock is free.
    _functionsQueued.store(_functionsToPerform.size(), std::memory_order_release);
}

void Scheduler::removeQueuedFunctions() {
    std::lock_guard<std::mutex> lock(_performMutex);
    while (!_functionsToPerform.empty()) {
        _functionsToPerform.pop_back();
    }
    _functionsQueued.store(0, std::memory_order_release);
}

void Scheduler::update(float dt) {
    // Entries are walked in the order they were added; the next one is read only after the turn, so
    // an entry added by a callback is visited in this same walk.
    for (TargetEntry* elt = _hashForTimers; elt != nullptr;) {
        _currentTarget = elt;
        _currentTargetSalvaged = false;

        if (!_currentTarget->paused && elt->timers != nullptr) {
            for (elt->timerIndex = 0; elt->timerIndex < elt->timers->num; ++(elt->timerIndex)) {
                elt->currentTimer = static_cast<Timer*>(elt->timers->arr[elt->timerIndex]);
                elt->currentTimerSalvaged = false;

                elt->currentTimer->update(dt);

                if (elt->currentTimerSalvaged) {
                    elt->currentTimer->release();
                }
                elt->currentTimer = nullptr;
            }
        }

        elt = static_cast<TargetEntry*>(elt->hh.next);

        // A callback may remove the last timer and then schedule another for the same target; the
        // count check keeps the entry in that case. The next entry was read above because the
        // removal frees this one.
        if (_currentTargetSalvaged && (_currentTarget->timers == nullptr || _currentTarget->timers->num == 0)) {
            removeTargetEntry(_currentTarget);
        }
    }
    _currentTarget = nullptr;

    // The queue is read only under its lock; the atomic count lets an idle frame skip the lock.
    if (_functionsQueued.load(std::memory_order_acquire) != 0) {
        std::vector<std::function<void()>> temp;
        {
            std::lock_guard<std::mutex> lock(_performMutex);
            // The functions run from a copy after the lock is released, so they may queue more
            // without a deadlock; those wait for the next update.
            temp = _functionsToPerform;
            _functionsToPerform.clear();
            _functionsQueued.store(0, std::memory_order_release);
        }
        for (const auto& function : temp) {
            function();
        }
    }
}

} // namespace engine
