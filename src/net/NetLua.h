// Publishes the network floor to Lua: the network manager and the game connection's client.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterNetLua(platform::lua::LuaState& state);

// One per published class, defined in its wrap_<Class>.cpp, called by RegisterNetLua in order.
void RegisterLua_NetworkManager(platform::lua::LuaState& state);
void RegisterLua_MinaClient(platform::lua::LuaState& state);

}  // namespace corvanta
