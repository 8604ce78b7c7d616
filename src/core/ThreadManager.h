// Runs queued download and extract requests on a background worker and reports their notices.
// Registered as "ThreadManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class ThreadManager : public Manager {
    CORVANTA_COMPONENT(ThreadManager, Manager)
  public:
};

}  // namespace corvanta
