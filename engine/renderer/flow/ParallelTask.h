#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace renderer {

// Worker threads kept parked between frames: the main thread wakes them with
// runTasks, does its own share and waits with waitTasks. Only one thread (the
// owner) calls the public operations.
class ParallelTask {
public:
    using Task = std::function<void(int)>;

    ParallelTask() = default;
    // Stops and joins every worker.
    virtual ~ParallelTask();
    ParallelTask(const ParallelTask&) = delete;
    ParallelTask& operator=(const ParallelTask&) = delete;

    // Starts n workers, each with an empty task list.
    void init(int n);
    // Adds to worker tid's list; add before the first run (lists are not locked).
    void addTask(int tid, const Task& task);
    void runTasks();
    // Returns once every worker has run its list.
    void waitTasks();
    // Ends every worker (a parked one without running its list) and joins it.
    void stop();

    int getWorkerCount() const { return _count; }

private:
    enum : uint8_t { REQUESTED = 0, IDLE = 1 };

    void startWorker(int index);
    void workerLoop(int index);
    bool anyRequested() const;

    std::vector<std::vector<Task>> _tasks;
    std::vector<std::unique_ptr<std::thread>> _threads;
    std::unique_ptr<std::atomic<uint8_t>[]> _runFlags;
    std::atomic<bool> _stop{false};
    int _count = 0;
    std::mutex _mutex;
    std::condition_variable _cv;
};

} // namespace renderer
} // namespace engine
