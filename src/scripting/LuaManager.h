// The manager that owns the Lua state, its script loader and the frame pump that forwards
// frame updates into the scripts. Registered as "LuaManager".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Manager.h"
#include "platform/lua/LuaValue.h"

namespace corvanta {

class LuaManager : public Manager {
    CORVANTA_COMPONENT(LuaManager, Manager)
  public:
    // Calls the global function `funcName` with the arguments when there are 1 to 5 of them
    // (none otherwise); nothing when the function does not exist.
    std::optional<std::vector<platform::lua::LuaValue>> CallFunction(
        const std::string& funcName, const std::vector<platform::lua::LuaValue>& args);
    // One full collection of the Lua state.
    void LuaGC();
};

}  // namespace corvanta
