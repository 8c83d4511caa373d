#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

class Scheduler;

// Worker slots sharing one task queue. A fixed pool keeps its threads; otherwise the pool starts
// threads when all are busy and ends idle ones (down to the minimum) while work arrives to an empty
// queue.
class ThreadPool {
public:
    // A tag stored with each task; the pool never reads it.
    enum class TaskType : int32_t {
        DEFAULT = 0,
        NETWORK,
        IO,
        AUDIO,
        USER = 1000,
    };

    // Null when the pool cannot be allocated.
    static ThreadPool* newFixedThreadPool(int threadNum);

    ThreadPool(int minThreadNum, int maxThreadNum);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The task receives the index of the slot whose thread runs it.
    void pushTask(const std::function<void(int)>& runnable, TaskType type = TaskType::DEFAULT);

protected:
    using SharedFlag = std::shared_ptr<std::atomic<bool>>;

    struct Task {
        TaskType type;
        std::function<void(int)>* callback;
    };

    void init();
    bool startThread(int tid);
    void threadLoop(int tid, const SharedFlag& abort);
    bool takeTask(Task& task);
    bool shrinkPool();
    void stretchPool(int count);
    void joinThread(int tid);
    void clearTasks();
    void stop();
    int idleThreadNum();

    std::vector<std::unique_ptr<std::thread>> _threads;
    std::vector<SharedFlag> _abortFlags;
    std::vector<SharedFlag> _idleFlags;
    std::vector<SharedFlag> _initedFlags;

    std::queue<Task, std::deque<Task>> _taskQueue;
    std::mutex _taskQueueMutex;

    std::atomic<bool> _isDone;

    int _idleThreadNum;
    std::mutex _idleThreadNumMutex;

    std::mutex _sleepMutex;
    std::condition_variable _sleepCondition;

    int _minThreadNum;
    int _maxThreadNum;
    int _initedThreadNum;

    // A monotonic clock, so wall-clock changes cannot trigger or block shrinking.
    std::chrono::steady_clock::time_point _lastShrinkTime;
    float _shrinkInterval;
    int _shrinkStep;
    int _stretchStep;
    bool _isFixedSize;
};

// Three single-thread queues (numbered 0 to 2). Each runs its tasks in order on a pool of one thread and
// hands every task's callback to the main thread (MainThread::perform).
class AsyncTaskPool {
public:
    using TaskCallBack = std::function<void(void*)>;

    static constexpr int QUEUE_COUNT = 3;

    class ThreadTasks {
    public:
        ThreadTasks();
        ~ThreadTasks();
        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        // Dropped silently when the queue is stopping.
        void enqueue(const TaskCallBack& callback, void* callbackParam, const std::function<void()>& task);
        // Drops the queued tasks and their callbacks, then ends and joins the worker.
        void stop();

    private:
        // One pool task per queued task: runs the front one, if the queue still holds it.
        void runFront();

        std::unique_ptr<ThreadPool> _worker;
        std::queue<std::function<void()>> _taskQueue;
        std::queue<std::pair<TaskCallBack, void*>> _taskCallBacks;
        std::mutex _queueMutex;
        bool _stop;
    };

    // The process-wide pool, created on first use and never destroyed; null when out of memory.
    static AsyncTaskPool* getInstance();

    // Queues a task on queue `queue` (0 to 2).
    void enqueue(int queue, const TaskCallBack& callback, void* callbackParam, const std::function<void()>& task);

private:
    AsyncTaskPool() = default;

    ThreadTasks _threadTasks[QUEUE_COUNT];
};

} // namespace engine
