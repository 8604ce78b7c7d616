/*
 * Runs the registration functions of the core Lua classes one after another on the given Lua
 * state.
 */
#include "core/CoreLua.h"

namespace corvanta {

void RegisterCoreLua(platform::lua::LuaState& state) {
    RegisterLua_Managers(state);
    RegisterLua_AppConst(state);
    RegisterLua_TimerManager(state);
    RegisterLua_ThreadManager(state);
    RegisterLua_ObjectPoolManager(state);
    RegisterLua_ByteBuffer(state);
}

}  // namespace corvanta
