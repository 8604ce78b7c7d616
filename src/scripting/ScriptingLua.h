// Publishes the scripting floor to Lua: Util and its value types, the Lua manager, panels and the
// script behaviours, the script reload helper.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterScriptingLua(platform::lua::LuaState& state);

// One per published class, defined in its wrap_<Class>.cpp, called by RegisterScriptingLua in
// order.
void RegisterLua_Util(platform::lua::LuaState& state);
void RegisterLua_LuaManager(platform::lua::LuaState& state);
void RegisterLua_PanelManager(platform::lua::LuaState& state);
void RegisterLua_LuaBehaviour(platform::lua::LuaState& state);
void RegisterLua_LuaReloadHelper(platform::lua::LuaState& state);

}  // namespace corvanta
