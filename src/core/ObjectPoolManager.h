// Pools of reusable scene objects and plain objects for the scripts.
// Registered as "ObjectPoolManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class ObjectPoolManager : public Manager {
    CORVANTA_COMPONENT(ObjectPoolManager, Manager)
  public:
};

}  // namespace corvanta
