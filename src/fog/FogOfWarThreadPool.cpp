/*
 * Workers and pool share one mutex and one condition variable: the lock guards the queue and the
 * action a worker holds, while the running state is atomic. The pool's Run starts a new worker for
 * an action until maxThreads exist, then queues it. Loop takes from the back of the queue and
 * keeps its action set while it runs, which is how hasAllFinished sees work in progress. A
 * stopping worker finishes what it holds and leaves the queue alone.
 */
#include "fog/FogOfWarThreadPool.h"

#include <chrono>

#include "platform/engine/system/Log.h"

namespace corvanta::fog {

namespace eng = platform::engine;

FogOfWarThread::FogOfWarThread(FogOfWarThreadPool& pool, Action first)
    : threadPool(pool), action(std::move(first)) {
    _thread = std::thread([this] { Loop(); });
}

FogOfWarThread::~FogOfWarThread() {
    Stop();
    threadPool._wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

void FogOfWarThread::Run(Action a) {
    {
        std::lock_guard lock(threadPool._lock);
        if (!action) {
            action = std::move(a);
            // A moved-from std::function has no specified content, so it is emptied by hand; the
            // test below then means that the action was refused.
            a = nullptr;
        }
    }
    if (a) {
        eng::Log::Error("FogOfWarThread is trying to start process before another ends!");
        return;
    }
    threadPool._wake.notify_all();
}

void FogOfWarThread::Stop() {
    auto expected = FogOfWarThreadState::Running;
    // The exchange leaves a worker that is already Stopped as it is, since Clean removes workers
    // by that state.
    _state.compare_exchange_strong(expected, FogOfWarThreadState::Stopping);
    threadPool._wake.notify_all();
}

bool FogOfWarThread::hasAction() const {
    return static_cast<bool>(action);
}

void FogOfWarThread::Loop() {
    std::unique_lock lock(threadPool._lock);
    while (_state.load() == FogOfWarThreadState::Running || action) {
        if (!action) {
            if (_state.load() != FogOfWarThreadState::Running) break;
            if (!threadPool._actionQueue.empty()) {
                action = std::move(threadPool._actionQueue.back());
                threadPool._actionQueue.pop_back();
            } else {
                // Stop notifies without the lock, so a worker just about to wait can miss it; the
                // timeout makes it look again.
                threadPool._wake.wait_for(
                    lock, std::chrono::milliseconds(FogOfWarThreadPool::sleepTimeMs));
            }
            continue;
        }
        Action run = action;
        lock.unlock();
        // An exception that left the thread's function would terminate the whole process.
        try {
            run();
        } catch (const std::exception& e) {
            eng::Log::Error(std::string("FogOfWarThread action failed: ") + e.what());
        } catch (...) {
            eng::Log::Error("FogOfWarThread action failed");
        }
        // The copy goes before action is cleared, so once hasAllFinished returns true no worker
        // still holds the captures.
        run = nullptr;
        lock.lock();
        action = nullptr;
        threadPool._wake.notify_all();
    }
    _state.store(FogOfWarThreadState::Stopped);
}

FogOfWarThreadPool::~FogOfWarThreadPool() {
    // All workers are told to stop before the first join, so they wind down side by side.
    StopAllThreads();
    // The workers use _lock and _wake, which are declared after _threads and so destroyed before
    // it; joining here keeps both alive long enough.
    _threads.clear();  // each worker joins in its destructor
}

void FogOfWarThreadPool::Run(Action a) {
    if (static_cast<int>(_threads.size()) < maxThreads) {
        _threads.push_back(std::make_unique<FogOfWarThread>(*this, std::move(a)));
        return;
    }
    {
        std::lock_guard lock(_lock);
        _actionQueue.push_back(std::move(a));
    }
    _wake.notify_one();
}

bool FogOfWarThreadPool::hasAllFinished() const {
    // One lock spans both checks, or an action moving from the queue to a worker between them
    // could be missed.
    std::lock_guard lock(_lock);
    if (!_actionQueue.empty()) return false;
    for (const auto& t : _threads)
        if (t->hasAction()) return false;
    return true;
}

void FogOfWarThreadPool::Clean() {
    if (static_cast<int>(_threads.size()) <= maxThreads) return;
    std::erase_if(_threads, [](const std::unique_ptr<FogOfWarThread>& t) {
        return t->state() == FogOfWarThreadState::Stopped;
    });
    // With maxThreads 2 and four running workers, this call stops those at 2 and 3, and a later
    // one removes them once Stopped.
    for (std::size_t i = static_cast<std::size_t>(std::max(maxThreads, 0)); i < _threads.size();
         ++i)
        if (_threads[i]->isRunning()) _threads[i]->Stop();
}

void FogOfWarThreadPool::StopAllThreads() {
    for (auto& t : _threads)
        if (t->isRunning()) t->Stop();
}

FogOfWarThreadPool::Action FogOfWarThreadPool::RequestNewAction(FogOfWarThread& thread) {
    std::lock_guard lock(_lock);
    if (_actionQueue.empty() || thread.action) return nullptr;
    thread.action = std::move(_actionQueue.back());
    _actionQueue.pop_back();
    return thread.action;
}

int FogOfWarThreadPool::runningThreadCount() const {
    int n = 0;
    for (const auto& t : _threads) n += t->isRunning() ? 1 : 0;
    return n;
}

}  // namespace corvanta::fog
