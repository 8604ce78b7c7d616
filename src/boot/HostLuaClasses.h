// Publishes every class to a Lua state: the platform layers first, then each host floor from
// the lowest, then the feature subsystems and the composition's own classes. Adding a
// subsystem adds its one registration call here.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterHostLuaClasses(platform::lua::LuaState& state);

// The composition's own publications, defined in their wrap_<Class>.cpp beside the class.
void RegisterLua_GameManager(platform::lua::LuaState& state);
void RegisterLua_LuaHelper(platform::lua::LuaState& state);

}  // namespace corvanta
