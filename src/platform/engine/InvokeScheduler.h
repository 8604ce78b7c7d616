// The engine's repeated invocations: a call after a delay of scaled seconds, optionally repeated
// with a period, made in the task phase and cancelled with its owner. Reached through
// Engine::Invoke and its kin.
#pragma once

#include <cstdint>
#include <functional>
#include <list>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {

using InvokeId = std::uint64_t;

class InvokeScheduler final : public EngineSystem {
  public:
    // `now` is the scaled time the delay counts from.
    InvokeId Add(std::function<void()> fn, double now, float delay, float period, Object* owner);
    void Cancel(InvokeId id);
    void CancelOwnedBy(const Object* owner);
    bool IsInvoking(InvokeId id) const;
    void Clear() { invokes_.clear(); }

    // The task phase: makes the calls that are due.
    void RunPhase(FramePhase phase) override;

  private:
    struct Entry {
        InvokeId id;
        std::function<void()> fn;
        double due;
        float period;
        Handle<Object> owner;
        bool hasOwner;
        bool cancelled = false;
    };
    std::list<Entry> invokes_;
    InvokeId nextId_ = 1;
};

}  // namespace corvanta::platform::engine
