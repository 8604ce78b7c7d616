// Owns the framework socket client and hands its messages and connection events to the
// scripts on the main thread. Registered as "NetworkManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class NetworkManager : public Manager {
    CORVANTA_COMPONENT(NetworkManager, Manager)
  public:
};

}  // namespace corvanta
