// Publishes the host's lowest floor to Lua: Base, Manager and View, the constants, timers, the
// worker thread, object pools and the byte buffer.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterCoreLua(platform::lua::LuaState& state);

// One per published class, defined in its wrap_<Class>.cpp, called by RegisterCoreLua in order.
void RegisterLua_Managers(platform::lua::LuaState& state);
void RegisterLua_AppConst(platform::lua::LuaState& state);
void RegisterLua_TimerManager(platform::lua::LuaState& state);
void RegisterLua_ThreadManager(platform::lua::LuaState& state);
void RegisterLua_ObjectPoolManager(platform::lua::LuaState& state);
void RegisterLua_ByteBuffer(platform::lua::LuaState& state);

}  // namespace corvanta
