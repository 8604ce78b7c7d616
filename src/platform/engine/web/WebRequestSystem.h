// The driver of every web request: one curl multi handle that the engine advances once per frame
// with Update(). Update never waits; it moves bytes into the requests and runs completion
// callbacks, which therefore always run on the main thread inside Update(). The transfers belong
// to the current engine (its WebRequestPump): when the engine goes, what is still in flight is
// aborted without callbacks and the next engine starts clean. Tools without an engine use one
// process-wide set of transfers and drive it with RunUntilDone().
#pragma once

#include <cstddef>
#include <memory>

#include "platform/engine/EngineSystem.h"

namespace corvanta::platform::engine {

class WebRequest;

class WebRequestSystem {
  public:
    // Advances all transfers without blocking and delivers the completions that are ready.
    static void Update();
    // Calls Update() with short waits on the sockets in between until the request's completion
    // has been delivered or the time is up; true when delivered. Not for the frame loop.
    static bool RunUntilDone(const std::shared_ptr<WebRequest>& request, double timeoutSeconds);
    // Requests sent and not yet finished.
    static std::size_t ActiveCount();

  private:
    friend class WebRequest;
    friend class WebRequestPump;
    struct State;

    static void Start(const std::shared_ptr<WebRequest>& request);
    static void Stop(WebRequest& request);
    static void QueueDelivery(const std::shared_ptr<WebRequest>& request);
    static State& GetState();
    static State*& StatePointer();
    static void WaitForSockets(int milliseconds);
};

// Owns the engine's transfers and advances them once per frame, in the update phase after
// everything that may start one. Destroying it aborts every transfer in flight without calling
// back, drops undelivered completions and closes the connections.
class WebRequestPump final : public EngineSystem {
  public:
    WebRequestPump();
    ~WebRequestPump() override;
    WebRequestPump(const WebRequestPump&) = delete;
    WebRequestPump& operator=(const WebRequestPump&) = delete;
    void RunPhase(FramePhase) override { WebRequestSystem::Update(); }

  private:
    std::unique_ptr<WebRequestSystem::State> state_;
    WebRequestSystem::State* outer_ = nullptr;  // the transfers in use before this pump
};

}  // namespace corvanta::platform::engine
