// An asynchronous engine operation (bundle open, asset load, resource load). It completes on the
// frame loop, never inside the call that started it; tasks await it with WaitFor.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"

namespace corvanta::platform::engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
  public:
    virtual ~AsyncOperation() = default;
    bool IsDone() const { return done_; }
    float Progress() const { return done_ ? 1.0f : progress_; }
    // Called once, on the main thread, when the operation completes (at once when already done).
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

  protected:
    // Does the work; called by the frame loop at the earliest in the frame after the start.
    virtual void Execute() = 0;
    void Complete();
    float progress_ = 0.0f;

  private:
    friend class AsyncOperationQueue;
    bool done_ = false;
    std::vector<std::function<void(AsyncOperation&)>> callbacks_;
};

// The engine service that runs queued operations: each one runs in the update phase of the
// frame after the one it was queued in.
class AsyncOperationQueue final : public EngineSystem {
  public:
    static constexpr FramePhase kPhase = FramePhase::Update;
    static constexpr int kOrder = system_order::kDefault;

    static void Enqueue(std::shared_ptr<AsyncOperation> operation);
    void RunPhase(FramePhase phase) override;
    std::size_t Pending() const { return queue_.size(); }

  private:
    struct Entry {
        std::shared_ptr<AsyncOperation> op;
        long frameQueued;
    };
    std::vector<Entry> queue_;
};

}  // namespace corvanta::platform::engine
