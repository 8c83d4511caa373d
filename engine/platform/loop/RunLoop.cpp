#include "engine/platform/loop/RunLoop.h"

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

namespace engine {
namespace platform {

namespace {
// Set by the handler, read by the loop and the watchdog thread.
std::atomic<bool> g_terminationSignal{false};
// Termination signals since the last reset.
std::atomic<int> g_signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");
sem_t g_watchdogWake;
std::mutex g_interruptMutex;
std::function<void()> g_interrupt;

void onTerminationSignal(int signal) {
    if (g_signalCount.fetch_add(1) > 0) {
        // The second signal: the run did not end on the first one.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_terminationSignal = true;
    sem_post(&g_watchdogWake);
}

// The thread that stops work which never returns to the loop. Started with
// the handlers, joined by endSignalWatchdog; never destroyed, so a process
// that exits without ending it does not abort.
struct Watchdog {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> quit{false};
};

Watchdog& watchdogState() {
    static Watchdog* w = [] {
        sem_init(&g_watchdogWake, 0, 0);
        return new Watchdog();
    }();
    return *w;
}

// Wakes once per first signal after a reset, and to quit.
void watchdog() {
    for (;;) {
        if (sem_wait(&g_watchdogWake) != 0) continue;
        if (watchdogState().quit) return;
        std::lock_guard<std::mutex> lock(g_interruptMutex);
        if (g_terminationSignal && g_interrupt) g_interrupt();
    }
}

constexpr std::chrono::nanoseconds kRefreshPeriod{16666667};
} // namespace

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::performLater(const std::function<void()>& fn) {
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        _posted.push_back(fn);
        // Under the lock: the poller cannot go meanwhile.
        if (_polling) _poller->wake();
    }
    _postedChanged.notify_all();
}

void RunLoop::setPoller(Poller* poller) {
    std::lock_guard<std::mutex> lock(_postedMutex);
    _poller = poller;
}

void RunLoop::idle(std::chrono::nanoseconds wait) {
    std::unique_lock<std::mutex> lock(_postedMutex);
    if (_poller == nullptr) {
        if (wait.count() > 0) _postedChanged.wait_for(lock, wait, [this] { return !_posted.empty(); });
        return;
    }
    // Sockets are serviced on every pass, even a busy one.
    if (!_posted.empty()) wait = std::chrono::nanoseconds(0);
    Poller* poller = _poller;
    _polling = wait.count() > 0;
    lock.unlock();
    poller->poll(wait);
    lock.lock();
    _polling = false;
}

void RunLoop::stop(int status) {
    if (_stopping) return;
    _stopping = true;
    _status = status;
}

void RunLoop::installSignalHandlers() {
    Watchdog& w = watchdogState();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.thread.joinable()) w.thread = std::thread(watchdog);
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RunLoop::endSignalWatchdog() {
    Watchdog& w = watchdogState();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.thread.joinable()) return;
    w.quit = true;
    sem_post(&g_watchdogWake);
    w.thread.join();
    w.quit = false;
    // A signal's wake-up the watchdog never took would wake the next one for nothing.
    while (sem_trywait(&g_watchdogWake) == 0) {
    }
}

bool RunLoop::signalReceived() { return g_signalCount > 0; }

void RunLoop::setSignalInterrupt(const std::function<void()>& interrupt) {
    std::lock_guard<std::mutex> lock(g_interruptMutex);
    g_interrupt = interrupt;
}

void RunLoop::reset() {
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        _posted.clear();
    }
    for (FrameTimer* t : _timers) t->_loop = nullptr;
    _timers.clear();
    _beforeFrame = nullptr;
    _frameLimit = 0;
    _frames = 0;
    _fast = false;
    _stopping = false;
    _status = 0;
    g_terminationSignal = false;
    g_signalCount = 0;
}

void RunLoop::addTimer(FrameTimer* timer) {
    if (std::find(_timers.begin(), _timers.end(), timer) == _timers.end()) _timers.push_back(timer);
}

void RunLoop::removeTimer(FrameTimer* timer) {
    _timers.erase(std::remove(_timers.begin(), _timers.end(), timer), _timers.end());
}

bool RunLoop::runPosted() {
    // Functions posted while these run wait for the next turn.
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        batch.swap(_posted);
    }
    if (batch.empty()) return false;
    for (auto& fn : batch) {
        if (g_terminationSignal) stop(0);
        if (_stopping) break;
        fn();
    }
    return true;
}

bool RunLoop::runPostedFor(std::chrono::nanoseconds wait) {
    idle(wait);
    return runPosted();
}

bool RunLoop::fireTimers() {
    if (_timers.empty()) return false;
    const auto now = std::chrono::steady_clock::now();
    bool fired = false;
    // Timers may come and go while targets run: walk a snapshot, in storage
    // kept from one firing to the next (taken, so a nested run gets its own).
    std::vector<FrameTimer*> timers;
    timers.swap(_firing);
    timers.assign(_timers.begin(), _timers.end());
    struct GiveBack {
        std::vector<FrameTimer*>& from;
        std::vector<FrameTimer*>& to;
        ~GiveBack() {
            if (to.capacity() < from.capacity()) to.swap(from);
        }
    } giveBack{timers, _firing};
    for (FrameTimer* timer : timers) {
        if (std::find(_timers.begin(), _timers.end(), timer) == _timers.end()) continue;
        if (!_fast && now < timer->_due) continue;
        timer->_due += timer->_period;
        if (timer->_due < now) timer->_due = now + timer->_period;
        if (_beforeFrame) _beforeFrame(_frames);
        if (_stopping) return true;
        // The hook may have invalidated the timer.
        if (std::find(_timers.begin(), _timers.end(), timer) == _timers.end()) continue;
        // The timer may be gone when the target returns: keep the target
        // alive for the call and touch the timer no more.
        const std::shared_ptr<const std::function<void()>> target = timer->_target;
        (*target)();
        fired = true;
        ++_frames;
        if (_frameLimit != 0 && _frames >= _frameLimit) {
            stop(0);
            return true;
        }
        if (_stopping) return true;
    }
    return fired;
}

int RunLoop::run() {
    // A signal ends the run between any two pieces of work.
    auto signalled = [this] {
        if (g_terminationSignal) stop(0);
        return _stopping;
    };
    while (!signalled()) {
        const bool ranPosted = runPosted();
        if (signalled()) break;
        const bool fired = fireTimers();
        if (_stopping) break;
        // Idle until the next frame is due; short steps keep signals prompt.
        auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(1));
        if (ranPosted || fired) {
            wait = std::chrono::nanoseconds(0);
        } else if (!_timers.empty()) {
            auto due = _timers.front()->_due;
            for (FrameTimer* t : _timers) due = std::min(due, t->_due);
            const auto left = due - std::chrono::steady_clock::now();
            wait =
                std::clamp<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0), std::chrono::milliseconds(10));
        }
        idle(wait);
    }
    return _status;
}

FrameTimer::FrameTimer(const std::function<void()>& target)
    : _target(std::make_shared<const std::function<void()>>(target)), _period(kRefreshPeriod),
      _due(std::chrono::steady_clock::now()) {}

FrameTimer::~FrameTimer() { invalidate(); }

void FrameTimer::setPreferredFramesPerSecond(int fps) {
    _period = fps > 0 ? std::chrono::nanoseconds(1000000000LL / fps) : kRefreshPeriod;
}

void FrameTimer::setFrameInterval(int interval) { _period = kRefreshPeriod * std::max(1, interval); }

void FrameTimer::addToRunLoop(RunLoop& loop) {
    if (_loop) _loop->removeTimer(this);
    _loop = &loop;
    _due = std::chrono::steady_clock::now();
    loop.addTimer(this);
}

void FrameTimer::invalidate() {
    if (_loop) _loop->removeTimer(this);
    _loop = nullptr;
}

} // namespace platform
} // namespace engine
