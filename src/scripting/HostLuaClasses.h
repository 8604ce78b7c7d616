// Publishes every host class (and the engine's types) to a Lua state. Each published class
// has its registration function in the wrap_<Class>.cpp beside it.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterHostLuaClasses(platform::lua::LuaState& state);

// One per published class, defined in its wrap_<Class>.cpp.
void RegisterLua_Util(platform::lua::LuaState& state);
void RegisterLua_AppConst(platform::lua::LuaState& state);
void RegisterLua_Managers(platform::lua::LuaState& state);
void RegisterLua_LuaManager(platform::lua::LuaState& state);
void RegisterLua_GameManager(platform::lua::LuaState& state);
void RegisterLua_TimerManager(platform::lua::LuaState& state);
void RegisterLua_ThreadManager(platform::lua::LuaState& state);
void RegisterLua_ObjectPoolManager(platform::lua::LuaState& state);
void RegisterLua_LuaHelper(platform::lua::LuaState& state);
void RegisterLua_PanelManager(platform::lua::LuaState& state);
void RegisterLua_LuaBehaviour(platform::lua::LuaState& state);
void RegisterLua_ByteBuffer(platform::lua::LuaState& state);
void RegisterLua_NetworkManager(platform::lua::LuaState& state);
void RegisterLua_MinaClient(platform::lua::LuaState& state);
void RegisterLua_Zipper(platform::lua::LuaState& state);
void RegisterLua_WebRequestDownLoad(platform::lua::LuaState& state);
// Publishes ResourceManager with its bundle members; before the network picture members.
void RegisterLua_ResourceManager(platform::lua::LuaState& state);
// Adds the network picture members to the published ResourceManager.
void RegisterLua_ResourceManagerNetImages(platform::lua::LuaState& state);

}  // namespace corvanta
