/*
 * Keeps worker threads parked on one condition variable and runs their task lists on request. The
 * owner fills the lists after init, then pairs runTasks with waitTasks; an atomic flag per worker
 * carries the request out and the completion back. The same condition variable serves both
 * directions, so waiters recheck their flags after waking.
 */
#include "engine/renderer/flow/ParallelTask.h"

namespace engine {
namespace renderer {

ParallelTask::~ParallelTask() { stop(); }

void ParallelTask::init(int n) {
    if (_count > 0 || n < 0) return; // one set of workers at a time
    _stop = false;
    _count = n;
    // Lists and flags get their final size before a thread starts, because workerLoop holds
    // references into both.
    _tasks.resize(static_cast<size_t>(n));
    _threads.resize(static_cast<size_t>(n));
    _runFlags.reset(new std::atomic<uint8_t>[static_cast<size_t>(n)]);
    // REQUESTED is 0, so the flags are set to IDLE explicitly before a worker can read them as a
    // request.
    for (int i = 0; i < n; ++i) _runFlags[static_cast<size_t>(i)] = IDLE;
    for (int i = 0; i < n; ++i) startWorker(i);
}

void ParallelTask::startWorker(int index) {
    _threads[static_cast<size_t>(index)].reset(new std::thread(&ParallelTask::workerLoop, this, index));
}

void ParallelTask::addTask(int tid, const Task& task) {
    if (tid < 0 || static_cast<size_t>(tid) >= _tasks.size()) return;
    _tasks[static_cast<size_t>(tid)].push_back(task);
}

void ParallelTask::runTasks() {
    if (!_runFlags) return;
    for (int i = 0; i < _count; ++i) _runFlags[static_cast<size_t>(i)] = REQUESTED;
    // Notified under the mutex: a worker between its check and its wait
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(_mutex);
    _cv.notify_all();
}

bool ParallelTask::anyRequested() const {
    for (int i = 0; i < _count; ++i) {
        if (_runFlags[static_cast<size_t>(i)] == REQUESTED) return true;
    }
    return false;
}

void ParallelTask::waitTasks() {
    std::unique_lock<std::mutex> lock(_mutex);
    while (_runFlags && _count >= 1 && anyRequested()) _cv.wait(lock);
}

void ParallelTask::workerLoop(int index) {
    std::atomic<uint8_t>& flag = _runFlags[static_cast<size_t>(index)];
    const std::vector<Task>& tasks = _tasks[static_cast<size_t>(index)];
    while (!_stop) {
        if (flag != REQUESTED) {
            std::unique_lock<std::mutex> lock(_mutex);
            while (flag != REQUESTED && !_stop) _cv.wait(lock);
            continue;
        }
        for (const Task& task : tasks) task(index);
        // Set only after the whole list has run, since waitTasks takes a flag that is not
        // REQUESTED as completion.
        flag = IDLE;
        std::lock_guard<std::mutex> lock(_mutex);
        _cv.notify_all();
    }
}

void ParallelTask::stop() {
    {
        // Under the mutex, so a worker between its check and its wait sees it.
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    // Wakes parked workers, which see _stop and leave without running their list. The lists and
    // flags are released only after the joins.
    runTasks();
    for (std::unique_ptr<std::thread>& thread : _threads) {
        if (thread && thread->joinable()) thread->join();
    }
    _tasks.clear();
    _threads.clear();
    _runFlags.reset();
    _count = 0;
}

} // namespace renderer
} // namespace engine
