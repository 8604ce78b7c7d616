// What the timer manager calls once per timer period on each registered target.
#pragma once

namespace corvanta {

class ITimerBehaviour {
  public:
    virtual ~ITimerBehaviour() = default;
    virtual void TimerUpdate() = 0;
};

}  // namespace corvanta
