// Calls TimerUpdate on registered targets once per timer period, on the frame loop. Entries are
// paused with a stop flag and removed at the end of the tick after a removal request, which a
// resume before that tick cancels. Ticks once per second from the first frame.
// Registered as "TimeManager" (not "TimerManager").
#pragma once

#include <memory>
#include <vector>

#include "core/Manager.h"
#include "core/TimerInfo.h"
#include "platform/engine/Engine.h"

namespace corvanta {

class TimerManager : public Manager {
    CORVANTA_COMPONENT(TimerManager, Manager)
  public:
    // The period last given to StartTimer, in seconds. Setting it does not restart the timer.
    float Interval() const { return interval; }
    void SetInterval(float seconds) { interval = seconds; }

    // Starts the timer with the configured period.
    void OnStart() override;

    // Runs Run in the next frame and then every `seconds` (scaled time), replacing an earlier
    // StartTimer. A period that is not positive is refused with an error and changes nothing.
    void StartTimer(float seconds);
    void StopTimer();
    bool IsRunning() const;

    // Appends `info` unless it is registered already.
    void AddTimerEvent(const std::shared_ptr<TimerInfo>& info);
    // These only change registered entries. Removal happens at the end of the next tick; a
    // resume before that tick cancels it but leaves a stop in place.
    void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);

    // One tick: every entry that is neither stopped nor marked for removal is called, then the
    // marked ones leave. A target that is not a timer behaviour throws std::runtime_error, which
    // ends the tick before the removals. A destroyed target is not called and its entry leaves.
    void Run();

    const std::vector<std::shared_ptr<TimerInfo>>& Objects() const { return objects; }

  private:
    bool Holds(const std::shared_ptr<TimerInfo>& info) const;

    float interval = 0;
    std::vector<std::shared_ptr<TimerInfo>> objects;
    platform::engine::InvokeId m_Invoke = 0;
};

}  // namespace corvanta
