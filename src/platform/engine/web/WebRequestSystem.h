// The process-wide driver of every web request: one curl multi handle that the engine advances
// once per frame with Update(). Update never waits; it moves bytes into the requests and runs
// completion callbacks, which therefore always run on the main thread inside Update().
// Tests and tools that have no frame loop use RunUntilDone(); tests start fresh with Reset().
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
    // Aborts every transfer in flight without calling their callbacks, drops undelivered
    // completions and closes all connections. Not to be called from a completion callback.
    static void Reset();

  private:
    friend class WebRequest;
    struct State;

    static void Start(const std::shared_ptr<WebRequest>& request);
    static void Stop(WebRequest& request);
    static void QueueDelivery(const std::shared_ptr<WebRequest>& request);
    static State& GetState();
    static State*& StatePointer();
    static void WaitForSockets(int milliseconds);
};

// Advances the transfers once per frame, in the update phase after everything that may start one.
class WebRequestPump final : public EngineSystem {
  public:
    void RunPhase(FramePhase) override { WebRequestSystem::Update(); }
};

}  // namespace corvanta::platform::engine
