#pragma once
// The main thread's run loop: functions performed on a later turn, and the
// frame timer that stands in for the display link. Each turn runs the
// functions posted before it began, then fires the frame timer when it is due,
// then services the poller's sockets (waiting on them when the loop is idle).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace platform {

class FrameTimer;

class RunLoop {
public:
    // Sockets served on the loop's thread: a library's own poll takes the
    // place of the loop's idle wait, so their events need no other thread.
    class Poller {
    public:
        virtual ~Poller() = default;
        // Services what is ready, waiting up to `timeout` (none: 0) for
        // something to be, or for wake().
        virtual void poll(std::chrono::nanoseconds timeout) = 0;
        // Any thread: a poll in progress, or else the next one, returns soon.
        virtual void wake() = 0;
    };

    static RunLoop& main();

    // On the loop's thread; null for none. Kept across reset().
    void setPoller(Poller* poller);

    // Runs fn on a later turn of the loop, after everything posted before it.
    // Safe from any thread; ends the loop's idle wait.
    void performLater(const std::function<void()>& fn);

    // Frames back to back instead of paced at the timer's rate.
    void setFast(bool fast) { _fast = fast; }
    bool isFast() const { return _fast; }
    // Stops the loop (status 0) once this many frames have fired; 0: no limit.
    void setFrameLimit(uint64_t frames) { _frameLimit = frames; }
    // Called before each frame with the frame's number (0 for the first).
    void setBeforeFrame(const std::function<void(uint64_t)>& fn) { _beforeFrame = fn; }

    // Runs turns until stop() or a termination signal; returns the status.
    int run();
    // Ends run() after the current turn with this exit status (the first
    // status given wins).
    void stop(int status);
    bool isStopping() const { return _stopping; }
    int exitStatus() const { return _status; }
    uint64_t framesFired() const { return _frames; }

    // SIGINT and SIGTERM make run() return 0 through the normal termination
    // path; a second one ends the process at once.
    static void installSignalHandlers();
    // Called on a watchdog thread at the first termination signal, so work
    // that never returns to the loop (a script looping for ever) can be
    // stopped; null for none. Once this returns the call is over or never comes.
    static void setSignalInterrupt(const std::function<void()>& interrupt);
    // Joins the watchdog thread (the handlers stay; installSignalHandlers
    // starts it again). Not on the watchdog thread.
    static void endSignalWatchdog();
    // A termination signal came since the last reset.
    static bool signalReceived();

    // Waits up to `wait` for posted functions (servicing the poller's sockets
    // meanwhile) and runs those posted so far, without timers (callers that
    // pump the loop themselves); true if any ran.
    bool runPostedFor(std::chrono::nanoseconds wait);

    // Forgets everything (tests run several hosts in one process).
    void reset();

private:
    friend class FrameTimer;
    void addTimer(FrameTimer* timer);
    void removeTimer(FrameTimer* timer);
    bool runPosted();
    bool fireTimers();
    // Waits up to `wait` for posted functions or the poller's sockets.
    void idle(std::chrono::nanoseconds wait);

    std::mutex _postedMutex;
    std::condition_variable _postedChanged;
    std::vector<std::function<void()>> _posted;
    // Both under _postedMutex: a poster wakes the poller while it waits.
    Poller* _poller = nullptr;
    bool _polling = false;
    std::vector<FrameTimer*> _timers;
    // Storage for the snapshot of _timers each firing walks.
    std::vector<FrameTimer*> _firing;
    std::function<void(uint64_t)> _beforeFrame;
    uint64_t _frameLimit = 0;
    uint64_t _frames = 0;
    bool _fast = false;
    bool _stopping = false;
    int _status = 0;
};

// The display link: calls its target once per frame at the preferred rate on
// the run loop it was added to.
class FrameTimer {
public:
    explicit FrameTimer(const std::function<void()>& target);
    ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // 0 means the display's own rate (60).
    void setPreferredFramesPerSecond(int fps);
    // Fires every n-th refresh of a 60 Hz display; values below 1 mean 1.
    void setFrameInterval(int interval);
    void addToRunLoop(RunLoop& loop);
    // Stops firing and leaves the run loop.
    void invalidate();

    std::chrono::nanoseconds period() const { return _period; }

private:
    friend class RunLoop;
    // Shared so a target that destroys its own timer (a restart, a new frame
    // rate) runs to its end.
    std::shared_ptr<const std::function<void()>> _target;
    std::chrono::nanoseconds _period;
    std::chrono::steady_clock::time_point _due;
    RunLoop* _loop = nullptr;
};

} // namespace platform
} // namespace engine
