// Repeating timers for the scripts, ticked once per timer period.
// Registered as "TimeManager" (not "TimerManager").
#pragma once

#include "core/Manager.h"

namespace corvanta {

class TimerManager : public Manager {
    CORVANTA_COMPONENT(TimerManager, Manager)
  public:
};

}  // namespace corvanta
