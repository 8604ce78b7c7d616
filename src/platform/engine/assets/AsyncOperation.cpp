/*
 * Runs operations from the frame loop. Enqueue stamps each with the current frame, and RunPhase
 * executes and then completes those stamped in an earlier frame, which fires their callbacks.
 */
#include "platform/engine/assets/AsyncOperation.h"

#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (!callback) return;
    if (done_) {
        callback(*this);
    } else {
        callbacks_.push_back(std::move(callback));
    }
}

void AsyncOperation::Complete() {
    if (done_) return;
    done_ = true;
    progress_ = 1.0f;
    // Moved out so the callbacks and what they capture are released after this call. One
    // registered meanwhile runs at once, as done_ is already set.
    auto callbacks = std::move(callbacks_);
    for (auto& cb : callbacks) {
        try {
            cb(*this);
        } catch (const std::exception& e) {
            Log::Error(std::string("Completion callback failed: ") + e.what());
        }
    }
}

void AsyncOperationQueue::Enqueue(std::shared_ptr<AsyncOperation> operation) {
    Engine& engine = Engine::Current();
    engine.Service<AsyncOperationQueue>().queue_.push_back(
        {std::move(operation), engine.GetClock().frameCount});
}

void AsyncOperationQueue::RunPhase(FramePhase) {
    long frame = Engine::Current().GetClock().frameCount;
    std::vector<Entry> ready;
    std::vector<Entry> waiting;
    for (auto& e : queue_) (e.frameQueued < frame ? ready : waiting).push_back(std::move(e));
    // Replaced before anything runs, so an operation queued by Execute or a callback waits for a
    // later frame.
    queue_ = std::move(waiting);
    for (auto& e : ready) {
        try {
            e.op->Execute();
        } catch (const std::exception& ex) {
            Log::Error(std::string("Asynchronous operation failed: ") + ex.what());
        }
        // Completes even after a failed Execute, so waiters are not left hanging.
        e.op->Complete();
    }
}

}  // namespace corvanta::platform::engine
