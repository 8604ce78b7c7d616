// Delivers the event bus's out direction (connection -> game) once per fixed step, before the
// physics step, while at least one connection bridge (clientMinaApp) is enabled. The bridge
// drives delivery by taking part; events fired while none does stay queued until one does.
#pragma once

#include "platform/engine/EngineSystem.h"

namespace corvanta {

class OutEventPump final : public platform::engine::EngineSystem {
  public:
    static constexpr platform::engine::FramePhase kPhase = platform::engine::FramePhase::FixedStep;
    static constexpr int kOrder = platform::engine::system_order::kFirst;

    void RunPhase(platform::engine::FramePhase phase) override;

    // The current engine's pump; null when no engine exists.
    static OutEventPump* Current();
    void AddDriver() { ++drivers_; }
    void RemoveDriver() {
        if (drivers_ > 0) --drivers_;
    }
    int Drivers() const { return drivers_; }

  private:
    int drivers_ = 0;
};

}  // namespace corvanta
