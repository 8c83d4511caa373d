#include "engine/foundation/MainThread.h"

#include "engine/foundation/Scheduler.h"

#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<Scheduler> scheduler;
    // Main thread only.
    std::vector<std::pair<const void*, std::function<void()>>> endListeners;
};

// Never destroyed: worker threads may still ask for the scheduler while the
// process exits.
State& state() {
    static State* s = new State();
    return *s;
}

} // namespace

std::shared_ptr<Scheduler> MainThread::scheduler() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.scheduler;
}

bool MainThread::perform(std::function<void()> fn) {
    std::shared_ptr<Scheduler> target = scheduler();
    if (!target) return false;
    perform(*target, std::move(fn));
    return true;
}

bool MainThread::perform(Liveness::Token alive, std::function<void()> fn) {
    return perform([alive = std::move(alive), fn = std::move(fn)] {
        if (alive.alive()) fn();
    });
}

void MainThread::perform(Scheduler& on, std::function<void()> fn) { on.performFunctionInMainThread(fn); }

void MainThread::setScheduler(const std::shared_ptr<Scheduler>& scheduler) {
    std::shared_ptr<Scheduler> previous;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        previous = std::move(s.scheduler);
        s.scheduler = scheduler;
    }
    // The old scheduler (and the functions still queued on it) may go here,
    // outside the lock.
}

void MainThread::addEndListener(const void* owner, const std::function<void()>& listener) {
    auto& listeners = state().endListeners;
    for (auto& entry : listeners) {
        if (entry.first == owner) {
            entry.second = listener;
            return;
        }
    }
    listeners.emplace_back(owner, listener);
}

void MainThread::removeEndListener(const void* owner) {
    auto& listeners = state().endListeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->first == owner) {
            listeners.erase(it);
            return;
        }
    }
}

void MainThread::notifyEnd() {
    // A listener may add or remove listeners: each runs from a list taken now.
    std::vector<std::pair<const void*, std::function<void()>>> listeners;
    listeners.swap(state().endListeners);
    for (auto& entry : listeners) entry.second();
}

MainThread::Override::Override(std::shared_ptr<Scheduler> scheduler)
    : _scheduler(scheduler ? std::move(scheduler) : std::make_shared<Scheduler>()), _previous(MainThread::scheduler()) {
    MainThread::setScheduler(_scheduler);
}

MainThread::Override::~Override() { MainThread::setScheduler(_previous); }

} // namespace engine
