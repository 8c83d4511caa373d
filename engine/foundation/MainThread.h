#pragma once
// The one way back to the main thread. The main thread runs two queues: the
// scheduler's function queue, run inside each frame after the timers, and
// the run loop's queue (platform::RunLoop::performLater), run between
// frames. Work finished on another thread reaches the scheduler's queue
// through here; the scheduler itself (timers) is found here too. The
// application sets it once; tests that run no application put their own in
// with MainThread::Override.

#include "engine/foundation/Liveness.h"

#include <functional>
#include <memory>

namespace engine {

class Scheduler;

class MainThread {
public:
    // The main thread's scheduler; null when there is none (no application,
    // no override). Any thread.
    static std::shared_ptr<Scheduler> scheduler();

    // Runs fn on the main thread at the end of the scheduler's next update.
    // Without a scheduler fn is dropped (destroyed here) and false comes
    // back. Any thread.
    static bool perform(std::function<void()> fn);
    // The same for work that reports to an object: fn runs only if the
    // object's liveness still holds on the main thread, right before.
    static bool perform(Liveness::Token alive, std::function<void()> fn);
    // The same on a scheduler taken earlier (scheduler()), for work that must
    // reach the run of the application it began under, never one set up
    // after it (a host restart sets a new scheduler). Any thread.
    static void perform(Scheduler& on, std::function<void()> fn);

    // The application's: its scheduler from now on (null: none).
    static void setScheduler(const std::shared_ptr<Scheduler>& scheduler);

    // What must end with the application, though it lives beside it (audio):
    // called on the main thread, in the order added, when the application
    // ends and before its script engine goes. A listener is called once, then
    // forgotten; adding with an owner already there replaces its listener.
    static void addEndListener(const void* owner, const std::function<void()>& listener);
    static void removeEndListener(const void* owner);
    // The application's, as it ends.
    static void notifyEnd();

    // A test's scheduler for the override's lifetime (a fresh one when none
    // is given); the previous one comes back after.
    class Override {
    public:
        explicit Override(std::shared_ptr<Scheduler> scheduler = nullptr);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

        Scheduler& scheduler() const { return *_scheduler; }
        const std::shared_ptr<Scheduler>& shared() const { return _scheduler; }

    private:
        std::shared_ptr<Scheduler> _scheduler;
        std::shared_ptr<Scheduler> _previous;
    };
};

} // namespace engine
