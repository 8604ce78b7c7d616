// The fog's worker pool: a handful of threads (the fog team sets how many, 2..8) that run
// queued draw actions, the most recently queued first. Idle workers wait on a condition
// variable; everything the pool is asked to do comes from the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::fog {

enum class FogOfWarThreadState { Running = 0, Stopping = 1, Stopped = 2 };

class FogOfWarThreadPool;

class FogOfWarThread {
  public:
    using Action = std::function<void()>;

    FogOfWarThread(FogOfWarThreadPool& pool, Action action);
    ~FogOfWarThread();
    FogOfWarThread(const FogOfWarThread&) = delete;
    FogOfWarThread& operator=(const FogOfWarThread&) = delete;

    FogOfWarThreadState state() const { return _state.load(); }
    bool isRunning() const { return state() == FogOfWarThreadState::Running; }
    // Hands the worker an action; refused (with an error line) while it still holds one.
    void Run(Action action);
    // Running -> Stopping; the worker finishes the action it holds, then ends.
    void Stop();
    bool hasAction() const;  // under the pool's lock

    FogOfWarThreadPool& threadPool;

  private:
    friend class FogOfWarThreadPool;
    void Loop();

    std::atomic<FogOfWarThreadState> _state{FogOfWarThreadState::Running};
    Action action;  // guarded by the pool's lock
    std::thread _thread;
};

class FogOfWarThreadPool {
  public:
    using Action = FogOfWarThread::Action;

    FogOfWarThreadPool() = default;
    ~FogOfWarThreadPool();  // stops and joins every worker
    FogOfWarThreadPool(const FogOfWarThreadPool&) = delete;
    FogOfWarThreadPool& operator=(const FogOfWarThreadPool&) = delete;

    int maxThreads = 2;
    static constexpr int sleepTimeMs = 1;

    void Run(Action action);
    // Nothing queued and no worker holding an action.
    bool hasAllFinished() const;
    // When over maxThreads: drops stopped workers and asks the surplus to stop.
    void Clean();
    void StopAllThreads();
    // The most recently queued action, taken by the worker in one step; empty when none.
    Action RequestNewAction(FogOfWarThread& thread);

    int threadCount() const { return static_cast<int>(_threads.size()); }
    int runningThreadCount() const;

  private:
    friend class FogOfWarThread;
    std::vector<std::unique_ptr<FogOfWarThread>> _threads;
    std::vector<Action> _actionQueue;
    mutable std::mutex _lock;
    std::condition_variable _wake;
};

}  // namespace corvanta::fog
