// The manager that owns the Lua state, its script loader and the frame pump that forwards
// frame updates into the scripts. Registered as "LuaManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class LuaManager : public Manager {
    CORVANTA_COMPONENT(LuaManager, Manager)
  public:
};

}  // namespace corvanta
