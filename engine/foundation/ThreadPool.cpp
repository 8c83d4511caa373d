/*
 * Runs tasks on worker threads, in a pool of fixed or varying size, and builds serial background
 * queues on top of it. pushTask queues a heap-allocated function and wakes a sleeper; a worker
 * takes it, runs it and deletes it. Workers check for work and go to sleep under the sleep mutex,
 * which pushing, shrinking and stopping also take to signal them. Each AsyncTaskPool queue owns a
 * pool of one thread, so its tasks run in the order they were added, and each task's callback is
 * then handed to the main thread.
 */
#include "engine/foundation/ThreadPool.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

namespace engine {

namespace {

float secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// ThreadPool

ThreadPool* ThreadPool::newFixedThreadPool(int threadNum) {
    auto* pool = new (std::nothrow) ThreadPool(threadNum, threadNum);
    if (pool != nullptr) {
        // The constructor leaves the pool resizable; from here on pushTask skips shrinking and
        // stretching.
        pool->_isFixedSize = true;
    }
    return pool;
}

ThreadPool::ThreadPool(int minThreadNum, int maxThreadNum)
    : _isDone(false), _idleThreadNum(0), _minThreadNum(minThreadNum), _maxThreadNum(maxThreadNum), _initedThreadNum(0),
      _shrinkInterval(5.0f), _shrinkStep(2), _stretchStep(2), _isFixedSize(false) {
    init();
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::init() {
    _lastShrinkTime = std::chrono::steady_clock::now();
    // A maximum below the minimum is raised to it: minimum 2 and maximum 1 give 2 slots.
    if (_maxThreadNum < _minThreadNum) {
        _maxThreadNum = _minThreadNum;
    }
    // A negative maximum must become 0 before the cast, or it would turn into a huge size.
    const auto slots = static_cast<size_t>(_maxThreadNum > 0 ? _maxThreadNum : 0);
    _threads.resize(slots);
    _abortFlags.resize(slots);
    _idleFlags.resize(slots);
    _initedFlags.resize(slots);

    for (int i = 0; i < _maxThreadNum; ++i) {
        _idleFlags[i] = std::make_shared<std::atomic<bool>>(false);
        // Slots beyond the minimum have no thread yet and start out flagged to abort; stretchPool
        // clears the flag before it starts a thread there.
        _abortFlags[i] = std::make_shared<std::atomic<bool>>(i >= _minThreadNum);
        _initedFlags[i] = std::make_shared<std::atomic<bool>>(false);
        // A slot counts as initialised only if its thread really started, so a failed start leaves
        // it free for a later stretchPool.
        if (i < _minThreadNum && startThread(i)) {
            _initedFlags[i]->store(true);
            ++_initedThreadNum;
        }
    }
}

// Leaves the inited flag and the thread count to the caller, which updates them when this returns
// true.
bool ThreadPool::startThread(int tid) {
    // The thread's function holds its own reference to the flag, so the flag lives as long as the
    // thread may read it.
    SharedFlag abort = _abortFlags[tid];
    std::thread* thread = nullptr;
    // The nothrow form covers the allocation alone; std::thread reports that the system refused a
    // thread by throwing system_error.
    try {
        thread = new (std::nothrow) std::thread([this, tid, abort]() { threadLoop(tid, abort); });
    } catch (const std::system_error& e) {
        engine::log("ThreadPool: cannot start thread %d: %s", tid, e.what());
        return false;
    }
    if (thread == nullptr) {
        engine::log("ThreadPool: cannot start thread %d: out of memory", tid);
        return false;
    }
    _threads[tid].reset(thread);
    return true;
}

// Does not wait. On success the caller takes over the callback pointer and must delete it after
// the run.
bool ThreadPool::takeTask(Task& task) {
    std::lock_guard<std::mutex> lock(_taskQueueMutex);
    if (_taskQueue.empty()) {
        return false;
    }
    task = _taskQueue.front();
    _taskQueue.pop();
    return true;
}

void ThreadPool::threadLoop(int tid, const SharedFlag& abort) {
    Task task{TaskType::DEFAULT, nullptr};
    bool hasTask = takeTask(task);
    while (true) {
        while (hasTask) {
            (*task.callback)(tid);
            delete task.callback;
            // A worker picked by shrinkPool may have woken to find a task; it finishes that one
            // and leaves before taking another.
            if (abort->load()) {
                return;
            }
            hasTask = takeTask(task);
        }

        bool finish = false;
        {
            // Held from the check of the queue until wait() releases it, so no signal can fall
            // between the two. The queue and idle-count mutexes are taken inside it; code that
            // holds either must not ask for this one.
            std::unique_lock<std::mutex> lock(_sleepMutex);
            {
                std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
                ++_idleThreadNum;
            }
            _idleFlags[tid]->store(true);
            while (true) {
                // Queued work comes before the stop request, so a stopping pool still runs it.
                hasTask = takeTask(task);
                if (hasTask) {
                    break;
                }
                if (_isDone.load() || abort->load()) {
                    finish = true;
                    break;
                }
                // A wakeup proves nothing by itself: it may be spurious, meant for a picked
                // thread, or another worker may have taken the task. The loop therefore checks
                // everything again.
                _sleepCondition.wait(lock);
            }
            _idleFlags[tid]->store(false);
            {
                std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
                --_idleThreadNum;
            }
        }
        if (finish) {
            return;
        }
    }
}

int ThreadPool::idleThreadNum() {
    std::lock_guard<std::mutex> lock(_idleThreadNumMutex);
    return _idleThreadNum;
}

void ThreadPool::pushTask(const std::function<void(int)>& runnable, TaskType type) {
    // Resizing happens before the new task is queued and on the calling thread, so a push that
    // shrinks the pool also waits for the picked threads to end.
    if (!_isFixedSize) {
        const int idleNum = idleThreadNum();
        // Shrinking needs more idle threads than the minimum, an empty queue, and more than
        // _shrinkInterval seconds since the last shrink or since init().
        if (idleNum > _minThreadNum) {
            bool queueEmpty = false;
            {
                std::lock_guard<std::mutex> lock(_taskQueueMutex);
                queueEmpty = _taskQueue.empty();
            }
            if (queueEmpty) {
                const auto now = std::chrono::steady_clock::now();
                const float seconds = std::chrono::duration<float>(now - _lastShrinkTime).count();
                if (seconds > _shrinkInterval) {
                    shrinkPool();
                    _lastShrinkTime = now;
                }
            }
        } else if (idleNum == 0) {
            stretchPool(_stretchStep);
        }
    }

    auto* callback = new (std::nothrow) std::function<void(int)>([runnable](int tid) { runnable(tid); });
    if (callback == nullptr) {
        engine::log("ThreadPool: out of memory, task dropped");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_taskQueueMutex);
        _taskQueue.push(Task{type, callback});
    }
    // Taken after the push: a worker has either seen the new task or is already waiting and gets
    // the signal. Without this lock the signal could come just before the worker sleeps and be
    // lost.
    std::lock_guard<std::mutex> lock(_sleepMutex);
    _sleepCondition.notify_one();
}

// Returns true once the pool is down to its minimum size.
bool ThreadPool::shrinkPool() {
    printf("shrink pool, _idleThreadNum = %d \n", idleThreadNum());
    fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    std::vector<int> picked;
    {
        // A worker sets and clears its idle flag only while it holds the sleep mutex, so under this
        // lock a set flag means the thread really is waiting: a busy thread is never picked.
        std::lock_guard<std::mutex> lock(_sleepMutex);
        // The pool never goes below its minimum here: with a step of 2, a minimum of 2 and 5
        // threads, the first call may stop min(2, 3) = 2 and the next min(2, 1) = 1.
        const int limit = std::min(_shrinkStep, _initedThreadNum - _minThreadNum);
        for (int i = 0; i < _maxThreadNum && static_cast<int>(picked.size()) < limit; ++i) {
            if (_initedFlags[i]->load() && _idleFlags[i]->load()) {
                _abortFlags[i]->store(true);
                picked.push_back(i);
            }
        }
        // All sleepers share one condition, so all are woken to reach the picked ones; the others
        // find no work and no abort flag and wait again.
        _sleepCondition.notify_all();
    }

    // The sleep mutex must be free by now, because a woken worker needs it to leave wait() and
    // joining under it would never end.
    for (int tid : picked) {
        if (_threads[tid] && _threads[tid]->joinable()) {
            _threads[tid]->join();
        }
        // The slot is emptied and its inited flag cleared so that stretchPool can use it again.
        _threads[tid].reset();
        _initedFlags[tid]->store(false);
        --_initedThreadNum;
    }

    printf("shrink %d threads, waste: %f seconds\n", static_cast<int>(picked.size()),
           static_cast<double>(secondsSince(start)));
    fflush(stdout);
    return _initedThreadNum <= _minThreadNum;
}

void ThreadPool::stretchPool(int count) {
    const auto start = std::chrono::steady_clock::now();
    const int oldThreadCount = _initedThreadNum;
    int started = 0;
    for (int i = 0; i < _maxThreadNum && started < count; ++i) {
        if (_initedFlags[i]->load()) {
            continue;
        }
        // Has to precede the start, because the new thread shares this flag and would quit as soon
        // as it found no work.
        _abortFlags[i]->store(false);
        if (!startThread(i)) {
            // After one failed start the remaining slots are not tried; the pool keeps the threads
            // it already has.
            break;
        }
        _initedFlags[i]->store(true);
        ++_initedThreadNum;
        ++started;
    }
    if (started > 0) {
        printf("stretch pool from %d to %d, waste %f seconds\n", oldThreadCount, _initedThreadNum,
               static_cast<double>(secondsSince(start)));
        fflush(stdout);
    }
}

void ThreadPool::joinThread(int tid) {
    if (tid < 0 || tid >= static_cast<int>(_threads.size())) {
        printf("Invalid thread id %d\n", tid);
        fflush(stdout);
        return;
    }
    // The flag and joinable() keep a thread from being joined twice, which std::thread answers
    // with an exception.
    if (_initedFlags[tid]->load() && _threads[tid] && _threads[tid]->joinable()) {
        _threads[tid]->join();
        _initedFlags[tid]->store(false);
        --_initedThreadNum;
    }
}

// Deletes the queued functions without running them.
void ThreadPool::clearTasks() {
    std::lock_guard<std::mutex> lock(_taskQueueMutex);
    while (!_taskQueue.empty()) {
        delete _taskQueue.front().callback;
        _taskQueue.pop();
    }
}

void ThreadPool::stop() {
    if (_isDone.load()) {
        return;
    }
    // Set before the sleep mutex is taken: a worker then either reads the flag in its check or is
    // already waiting when the signal comes.
    _isDone.store(true);
    {
        std::lock_guard<std::mutex> lock(_sleepMutex);
        _sleepCondition.notify_all();
    }
    for (int i = 0; i < static_cast<int>(_threads.size()); ++i) {
        joinThread(i);
    }
    // Workers empty the queue before they finish, so this finds tasks only if no worker was there
    // to run them.
    clearTasks();
    _threads.clear();
    _abortFlags.clear();
}

// AsyncTaskPool

AsyncTaskPool::ThreadTasks::ThreadTasks() : _worker(ThreadPool::newFixedThreadPool(1)), _stop(_worker == nullptr) {
    // Without a worker nothing would ever run: tasks are refused instead of piling up.
    if (_stop) engine::log("AsyncTaskPool: cannot start a worker thread");
}

AsyncTaskPool::ThreadTasks::~ThreadTasks() { stop(); }

void AsyncTaskPool::ThreadTasks::stop() {
    std::unique_ptr<ThreadPool> worker;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        while (!_taskQueue.empty()) {
            _taskQueue.pop();
        }
        while (!_taskCallBacks.empty()) {
            _taskCallBacks.pop();
        }
        // The pool is moved out under the lock but destroyed after it: its destructor joins the
        // worker, which may itself be waiting for this mutex in runFront().
        worker.swap(_worker);
    }
    // The pool runs what it still holds before it joins: each finds the queue empty.
    worker.reset();
}

void AsyncTaskPool::ThreadTasks::enqueue(const TaskCallBack& callback, void* callbackParam,
                                         const std::function<void()>& task) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    if (_stop) {
        return;
    }
    // The two queues are pushed and popped together under the lock, so their fronts belong to the
    // same call.
    _taskQueue.push(task);
    _taskCallBacks.push(std::make_pair(callback, callbackParam));
    // Under the lock, so stop() cannot take the pool away meanwhile; the pool's task never waits for it.
    _worker->pushTask([this](int) { runFront(); });
}

// Runs on the worker, once for each enqueue(). It takes whatever is at the front, which is the
// matching task because a single worker serves both queues in order.
void AsyncTaskPool::ThreadTasks::runFront() {
    std::function<void()> task;
    std::pair<TaskCallBack, void*> callback;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // Happens when stop() has cleared the queues while the pool still held calls to this
        // function.
        if (_taskQueue.empty()) {
            return;
        }
        task = std::move(_taskQueue.front());
        _taskQueue.pop();
        callback = std::move(_taskCallBacks.front());
        _taskCallBacks.pop();
    }

    // Runs without the lock, so other threads can add tasks meanwhile and the task itself may call
    // enqueue().
    task();

    // Without a scheduler there is no main thread to hand the callback to: it is dropped.
    MainThread::perform([callback]() { callback.first(callback.second); });
}

AsyncTaskPool* AsyncTaskPool::getInstance() {
    // Created once, even if several threads ask at the same time. It is not deleted here, and the
    // pointer is null if the allocation fails.
    static AsyncTaskPool* instance = new (std::nothrow) AsyncTaskPool();
    return instance;
}

void AsyncTaskPool::enqueue(int queue, const TaskCallBack& callback, void* callbackParam,
                            const std::function<void()>& task) {
    // The number is an array index, so it is checked first. Tasks in different queues have
    // different workers and may overlap.
    if (queue < 0 || queue >= QUEUE_COUNT) {
        engine::log("AsyncTaskPool: invalid queue %d, task dropped", queue);
        return;
    }
    _threadTasks[queue].enqueue(callback, callbackParam, task);
}

} // namespace engine
